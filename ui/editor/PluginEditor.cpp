#include "ui/editor/PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "ui/editor/SettingsFile.h"
#include "ui/kit/UIConstants.h"

#include <BinaryData.h>

Orvalis2AudioProcessorEditor::Orvalis2AudioProcessorEditor(Orvalis2AudioProcessor& processorToUse)
    : juce::AudioProcessorEditor(processorToUse),
      pluginProcessor(processorToUse),
      autoEQModule(processorToUse.getUIContext().autoEQContext),
      noiseReductionModule(processorToUse.getUIContext().noiseReductionContext),
      compressorModule(processorToUse.getUIContext().compressorContext),
      limiterModule(processorToUse.getUIContext().limiterContext),
      header(processorToUse.getUIContext()),
      bypassAttachment(*processorToUse.getParameterTree().getParameter("bypass"),
                       [this](float bypass) { setBypassedView(bypass); }),
      footer(processorToUse.getUIContext())
{
    for (auto* child : std::initializer_list<juce::Component*> { &autoEQModule, &noiseReductionModule,
                                                                 &compressorModule, &limiterModule, &header, &footer,
                                                                 &overlay })
        addAndMakeVisible(child);
    overlay.setVisible(false);

    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_LV2)
        footer.applyScaleFactor = [this](float factor) { applyChosenScaleToThisEditor(factor); };

    startTimer(timerPeriodMs);
    header.aboutCallback = [this] { toggleAboutWindow(); };
    setBypassedView(pluginProcessor.getParameterTree().getRawParameterValue("bypass")->load());
    backgroundImage = juce::Drawable::createFromImageData(BinaryData::background_jpg,
                                                          static_cast<size_t>(BinaryData::background_jpgSize));
    setSize(defaultWidth, defaultHeight);
}

// A drag in progress ends first, then an about box still open goes; the
// members then go in reverse order, the bypass attachment (with any update
// still pending) before the panels.
Orvalis2AudioProcessorEditor::~Orvalis2AudioProcessorEditor()
{
    releaseMouseDrags();
    delete aboutWindow.getComponent();
}

// A control being dragged when the host closes the window would never see the
// button's release, and the change gesture it began for the host would stay
// open: it gets the release now.
void Orvalis2AudioProcessorEditor::releaseMouseDrags()
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* target = source.getComponentUnderMouse();
        if (! source.isDragging() || target == nullptr || ! isParentOf(target))
            continue;
        const juce::MouseEvent release(source, target->getLocalPoint(nullptr, source.getScreenPosition()),
                                       juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
                                       source.getCurrentPressure(), source.getCurrentOrientation(),
                                       source.getCurrentRotation(), source.getCurrentTilt(true),
                                       source.getCurrentTilt(false), target, target, juce::Time::getCurrentTime(),
                                       target->getLocalPoint(nullptr, source.getLastMouseDownPosition()),
                                       source.getLastMouseDownTime(), source.getNumberOfMultipleClicks(),
                                       source.hasMovedSignificantlySincePressed());
        target->mouseUp(release);
    }
}

void Orvalis2AudioProcessorEditor::setBypassedView(float bypass)
{
    const bool bypassed = bypass >= 0.5f;
    for (auto* panel : std::initializer_list<ModuleEditor*> { &noiseReductionModule, &compressorModule,
                                                              &autoEQModule, &limiterModule })
        panel->setBypassedView(bypassed);
}

void Orvalis2AudioProcessorEditor::setScaleFactor(float newScale)
{
    hostScale = newScale;
    juce::AudioProcessorEditor::setScaleFactor(hostScale * chosenScale);
}

// The framework's LV2 wrapper sizes the host's window from the editor's own
// size and ignores the desktop-wide scale, so there a chosen scale enlarged
// the editor inside a window left at its old size, cutting off its right and
// bottom, the scale choice included. There the choice scales this editor
// instead, on top of the host's own scale, and the wrapper is told of the new
// size through a resize, which is what it listens for.
void Orvalis2AudioProcessorEditor::applyChosenScaleToThisEditor(float factor)
{
    chosenScale = factor;
    juce::AudioProcessorEditor::setScaleFactor(hostScale * chosenScale);
    setSize(defaultWidth - 1, defaultHeight);
    setSize(defaultWidth, defaultHeight);
}

void Orvalis2AudioProcessorEditor::toggleAboutWindow()
{
    overlay.toggleAboutWindow();
}

void Orvalis2AudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(config::backgroundColour);
    if (backgroundImage != nullptr)
        backgroundImage->draw(g, 0.45f);
}

bool Orvalis2AudioProcessorEditor::keyPressed(const juce::KeyPress&)
{
    return false;
}

void Orvalis2AudioProcessorEditor::resized()
{
    auto area = getLocalBounds();
    header.setBounds(area.removeFromTop(54));
    area.removeFromTop(5);
    footer.setBounds(area.removeFromBottom(18));
    area.removeFromLeft(6);
    area.removeFromRight(6);
    for (auto* panel : std::initializer_list<ModuleEditor*> { &noiseReductionModule, &compressorModule,
                                                              &autoEQModule, &limiterModule })
        panel->setBounds(area.removeFromLeft(254).reduced(9, 5));
    overlay.setBounds(getLocalBounds());
}

// The footer has already selected the stored scale; selecting it again once
// the host has shown the window applies it should the first selection have
// come too early for the host. The window keeps its size.
void Orvalis2AudioProcessorEditor::timerCallback()
{
    if (scaleRestored)
        return;
    footer.scaleBox.setSelectedId(SettingsFile::storedUiScaling(pluginProcessor.getUIContext().userSettings),
                                  juce::sendNotificationAsync);
    setSize(defaultWidth, defaultHeight);
    scaleRestored = true;
    stopTimer();
}
