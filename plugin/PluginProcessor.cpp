#include "plugin/PluginProcessor.h"

#include "engine/ParameterIDs.h"
#include "plugin/HostState.h"
#include "plugin/Parameters.h"
#include "plugin/SpeechProbability.h"
#include "ui/editor/PluginEditor.h"
#include "ui/editor/SettingsFile.h"
#include "ui/kit/QuarvelLookandFeel.h"

#include <cmath>

Orvalis2AudioProcessor::Orvalis2AudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree(*this, nullptr, "Orvalis2", Parameters::createLayout()),
      uiContext(parameterTree, SettingsFile::makeOptions()),
      autoEQProcessor(uiContext.autoEQContext),
      compressorProcessor(uiContext.compressorContext),
      limiterProcessor(uiContext.limiterContext),
      noiseReductionProcessor(uiContext.noiseReductionContext)
{
    bypassValue = parameterTree.getRawParameterValue(ParameterIDs::bypass);
    if (wrapperType == wrapperType_LV2)
        valuePublisher = std::make_unique<ParameterValuePublisher>(parameterTree);
}

Orvalis2AudioProcessor::~Orvalis2AudioProcessor()
{
    if (auto* editor = getActiveEditor())
    {
        editorBeingDeleted(editor);
        delete editor;
    }
}

const juce::String Orvalis2AudioProcessor::getName() const
{
    return "Orvalis2";
}

void Orvalis2AudioProcessor::releaseResources()
{
}

void Orvalis2AudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The chain keeps running, so the output can fade back to it.
    bypassedByHost = true;
    processBlock(buffer, midi);
    bypassedByHost = false;
}

double Orvalis2AudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool Orvalis2AudioProcessor::acceptsMidi() const
{
    return false;
}
bool Orvalis2AudioProcessor::producesMidi() const
{
    return false;
}
bool Orvalis2AudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorParameter* Orvalis2AudioProcessor::getBypassParameter() const
{
    // The LV2 wrapper writes the host's enable port into this parameter on
    // every block, over the editor's and automation's value, and reports each
    // write to the host. There the host's switch goes to processBlockBypassed
    // instead, and "bypass" stays an ordinary parameter.
    if (wrapperType == wrapperType_LV2)
        return nullptr;
    return parameterTree.getParameter(ParameterIDs::bypass);
}

juce::AudioProcessorEditor* Orvalis2AudioProcessor::createEditor()
{
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel.get());
    return new Orvalis2AudioProcessorEditor(*this);
}

bool Orvalis2AudioProcessor::hasEditor() const
{
    return true;
}
int Orvalis2AudioProcessor::getNumPrograms()
{
    return 1;
}
int Orvalis2AudioProcessor::getCurrentProgram()
{
    return 0;
}
void Orvalis2AudioProcessor::setCurrentProgram(int)
{
}
const juce::String Orvalis2AudioProcessor::getProgramName(int)
{
    return "Default";
}
void Orvalis2AudioProcessor::changeProgramName(int, const juce::String&)
{
}

bool Orvalis2AudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void Orvalis2AudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedSampleRate = sampleRate;
    preparedBlockSize = maximumExpectedSamplesPerBlock;
    const int numChannels = getTotalNumOutputChannels();
    const int chunk = std::clamp(maximumExpectedSamplesPerBlock, 0, maxChunkLength);
    chunkBuffer.setSize(numChannels, chunk, false, false, true);
    chunkPosition = 0;

    // Each module picks its transform size for the rate and publishes what its
    // editor panel shows of the preparation.
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32>(chunk),
                                        static_cast<juce::uint32>(numChannels) };
    autoEQProcessor.prepare(spec);
    noiseReductionProcessor.prepare(spec);
    limiterProcessor.prepare(spec);
    compressorProcessor.prepare(spec);
    vadProcessor.prepare(spec);
    // The meter is read once per chunk of the stream, whatever the buffer.
    outputLUFSProcessor.prepare({ sampleRate, static_cast<juce::uint32>(maxChunkLength), spec.numChannels });

    // Prime the voice-activity analysis with a little silence.
    vadProcessor.pushSilence(256);

    const int latency = noiseReductionProcessor.fftSize + autoEQProcessor.latencySamples;
    setLatencySamples(latency);
    latencyBypass.prepare(sampleRate, numChannels, latency, maximumExpectedSamplesPerBlock,
                          ParameterIDs::isOn(bypassValue->load()));
    restoreFade.prepare(sampleRate, maximumExpectedSamplesPerBlock);
    // The wrapper listens by now, and the host reads the values from the
    // next block on.
    if (valuePublisher != nullptr)
        valuePublisher->publishSoon();
}

void Orvalis2AudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    const int total = buffer.getNumSamples();
    const int chunkLength = chunkBuffer.getNumSamples();
    if (total == 0 || chunkLength == 0)
        return;

    restoreFade.processInput(buffer);
    latencyBypass.keepInput(buffer);

    const int channels = std::min(buffer.getNumChannels(), chunkBuffer.getNumChannels());
    for (int start = 0; start < total;)
    {
        if (chunkPosition == 0)
            beginChunk();
        const int n = std::min({ total - start, chunkLength, maxChunkLength - chunkPosition });
        for (int channel = 0; channel < channels; ++channel)
        {
            chunkBuffer.copyFrom(channel, 0, buffer, channel, start, n);
            // A non-finite sample would latch into every filter and estimator.
            auto* samples = chunkBuffer.getWritePointer(channel);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite(samples[i]))
                    samples[i] = 0.0f;
        }
        processChunk(n);
        for (int channel = 0; channel < channels; ++channel)
            buffer.copyFrom(channel, start, chunkBuffer, channel, 0, n);
        start += n;
        chunkPosition += n;
        if (chunkPosition == maxChunkLength)
            finishChunk();
    }

    latencyBypass.apply(buffer, bypassedByHost || ParameterIDs::isOn(bypassValue->load()));
    restoreFade.processOutput(buffer);
}

void Orvalis2AudioProcessor::beginChunk()
{
    // The frame that the previous chunk's last sample completed counts for
    // this chunk, as it would once this chunk's first sample arrived.
    vadProcessor.completePendingFrame();
    const float smoothed
        = smoothSpeechProbability(uiContext.speechProbability.load(), vadProcessor.getSpeechProbability());
    uiContext.speechProbability = smoothed;
    uiContext.limiterContext.speechProbability = smoothed;
    uiContext.compressorContext.speechProbability = smoothed;
    uiContext.autoEQContext.speechProbability = smoothed;
    chunkMetered = smoothed > 0.75f && ! ParameterIDs::isOn(bypassValue->load());
}

void Orvalis2AudioProcessor::processChunk(int numSamples)
{
    juce::dsp::AudioBlock<float> block(chunkBuffer.getArrayOfWritePointers(),
                                       static_cast<size_t>(chunkBuffer.getNumChannels()), 0,
                                       static_cast<size_t>(numSamples));
    juce::dsp::ProcessContextReplacing<float> context(block);

    vadProcessor.process(context);

    // Each module performs its editor's reset request itself.
    noiseReductionProcessor.process(context);
    compressorProcessor.process(context);
    autoEQProcessor.process(context);
    limiterProcessor.process(context);

    if (chunkMetered)
        outputLUFSProcessor.process(context);
}

void Orvalis2AudioProcessor::finishChunk()
{
    auto& limiterContext = uiContext.limiterContext;
    limiterContext.outputShortTermLoudness = chunkMetered ? outputLUFSProcessor.getShortTermLufs() : -80.0f;
    limiterContext.newLoudnessAvailable = true;
    chunkPosition = 0;
}

void Orvalis2AudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = parameterTree.copyState();
    auto xml = state.createXml();
    if (currentVersion.isEmpty())
        currentVersion = JucePlugin_VersionString;
    xml->setAttribute(HostState::versionAttribute, currentVersion);
    destData.reset();
    copyXmlToBinary(*xml, destData);
}

void Orvalis2AudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto contents = HostState::decode(data, sizeInBytes);
    const bool restoresParameters
        = contents && contents->tag.equalsIgnoreCase(parameterTree.state.getType().toString());
    // The restore resets the chain: while audio plays, the output fades out
    // first and the input in after.
    const bool playing = restoresParameters && restoreFade.fadeOutAndWait();

    // No block runs while the state changes (the framework's wrappers hold
    // the callback lock around processing and skip it while suspended).
    const bool wasSuspended = isSuspended();
    suspendProcessing(true);

    auto& eq = uiContext.autoEQContext;
    auto& compressor = uiContext.compressorContext;
    auto& limiter = uiContext.limiterContext;
    eq.isRestoringState = true;
    compressor.isRestoringState = true;
    limiter.isRestoringState = true;

    if (restoresParameters)
    {
        parameterTree.replaceState(HostState::restoredState(*contents, parameterTree));
        // Listeners are not told of values equal to the present ones.
        reloadModuleParameters();
    }
    if (contents && contents->version.isNotEmpty())
        currentVersion = contents->version;

    eq.isRestoringState = false;
    compressor.isRestoringState = false;
    limiter.isRestoringState = false;

    if (restoresParameters)
    {
        startLikeAFreshInstance();
        if (playing)
            restoreFade.fadeIn();
    }
    suspendProcessing(wasSuspended);
}

void Orvalis2AudioProcessor::startLikeAFreshInstance()
{
    // What preparation keeps: the estimators' learning (the equaliser's
    // reset clears its analyser's), envelopes, counters and gates.
    autoEQProcessor.reset();
    compressorProcessor.restart();
    limiterProcessor.restart();
    noiseReductionProcessor.restart();
    vadProcessor.restart();
    uiContext.speechProbability = 0.0f;
    // The rest: filters, ramps, transforms, networks and meters.
    if (preparedSampleRate > 0.0)
        prepareToPlay(preparedSampleRate, preparedBlockSize);
}

void Orvalis2AudioProcessor::reloadModuleParameters()
{
    autoEQProcessor.reloadParameters();
    compressorProcessor.reloadParameters();
    limiterProcessor.reloadParameters();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Orvalis2AudioProcessor();
}
