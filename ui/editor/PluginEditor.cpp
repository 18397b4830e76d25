#include "ui/editor/PluginEditor.h"

#include "engine/ParameterIDs.h"
#include "plugin/PluginProcessor.h"
#include "ui/editor/SettingsFile.h"
#include "ui/kit/UIConstants.h"

#include <BinaryData.h>

namespace
{
// The editors open in this process; used on the message thread only.
juce::Array<Orvalis2AudioProcessorEditor*>& openEditors()
{
    static juce::Array<Orvalis2AudioProcessorEditor*> editors;
    return editors;
}

bool isLoadedAs(juce::AudioProcessor::WrapperType type)
{
    return juce::PluginHostType::getPluginLoadedAs() == type;
}
} // namespace

Orvalis2AudioProcessorEditor::Orvalis2AudioProcessorEditor(Orvalis2AudioProcessor& processorToUse)
    : juce::AudioProcessorEditor(processorToUse),
      pluginProcessor(processorToUse),
      autoEQModule(processorToUse.getUIContext().autoEQContext),
      noiseReductionModule(processorToUse.getUIContext().noiseReductionContext),
      compressorModule(processorToUse.getUIContext().compressorContext),
      limiterModule(processorToUse.getUIContext().limiterContext),
      header(processorToUse.getUIContext()),
      bypassAttachment(*processorToUse.getParameterTree().getParameter(ParameterIDs::bypass),
                       [this](float bypass) { setBypassedView(bypass); }),
      footer(processorToUse.getUIContext())
{
    for (auto* child : std::initializer_list<juce::Component*> {
             &autoEQModule, &noiseReductionModule, &compressorModule, &limiterModule, &header, &footer, &overlay })
        addAndMakeVisible(child);
    overlay.setVisible(false);

    openEditors().add(this);
    footer.applyScaleFactor = [](float factor) { applyChosenScale(factor); };

    startTimer(timerPeriodMs);
    header.aboutCallback = [this] { toggleAboutWindow(); };
    setBypassedView(pluginProcessor.getParameterTree().getRawParameterValue(ParameterIDs::bypass)->load());
    backgroundImage = juce::Drawable::createFromImageData(BinaryData::background_jpg,
                                                          static_cast<size_t>(BinaryData::background_jpgSize));
    noStretching.setSizeLimits(defaultWidth, defaultHeight, defaultWidth, defaultHeight);
    setConstrainer(&noStretching);
    setSize(defaultWidth, defaultHeight);
}

// A drag in progress ends first, then an about box still open goes; the
// members then go in reverse order, the bypass attachment (with any update
// still pending) before the panels.
Orvalis2AudioProcessorEditor::~Orvalis2AudioProcessorEditor()
{
    openEditors().removeFirstMatchingValue(this);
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
        const juce::MouseEvent release(
            source, target->getLocalPoint(nullptr, source.getScreenPosition()),
            juce::ModifierKeys::currentModifiers.withoutMouseButtons(), source.getCurrentPressure(),
            source.getCurrentOrientation(), source.getCurrentRotation(), source.getCurrentTilt(true),
            source.getCurrentTilt(false), target, target, juce::Time::getCurrentTime(),
            target->getLocalPoint(nullptr, source.getLastMouseDownPosition()), source.getLastMouseDownTime(),
            source.getNumberOfMultipleClicks(), source.hasMovedSignificantlySincePressed());
        target->mouseUp(release);
    }
}

void Orvalis2AudioProcessorEditor::setBypassedView(float bypass)
{
    const bool bypassed = ParameterIDs::isOn(bypass);
    for (auto* panel : std::initializer_list<ModuleEditor*> { &noiseReductionModule, &compressorModule, &autoEQModule,
                                                              &limiterModule })
        panel->setBypassedView(bypassed);
}

void Orvalis2AudioProcessorEditor::setScaleFactor(float newScale)
{
    hostScale = newScale;
    juce::AudioProcessorEditor::setScaleFactor(hostScale * chosenScale);
}

// Every open editor takes a chosen scale at once. The VST3 wrapper tells its
// host the new size of the window for the desktop-wide scale; the
// Standalone's window stays at its old size in pixels, its editor cut off or
// stretched to fill it, so there every editor asks for its size again and
// the window around it is sized anew for the scale. The framework's LV2 wrapper
// sizes the host's window from the editor's own size and ignores the
// desktop-wide scale: there the choice scales each editor itself instead.
void Orvalis2AudioProcessorEditor::applyChosenScale(float factor)
{
    const bool editorsScaleThemselves = isLoadedAs(juce::AudioProcessor::wrapperType_LV2);
    if (! editorsScaleThemselves)
        juce::Desktop::getInstance().setGlobalScaleFactor(factor);
    for (auto* editor : openEditors())
    {
        if (editorsScaleThemselves)
            editor->applyChosenScaleToThisEditor(factor);
        else
            editor->fitWindowToScale();
    }
}

// On top of the host's own scale.
void Orvalis2AudioProcessorEditor::applyChosenScaleToThisEditor(float factor)
{
    chosenScale = factor;
    juce::AudioProcessorEditor::setScaleFactor(hostScale * chosenScale);
    askForSizeAgain();
}

// Only in the Standalone: a plug-in's resize requests beyond the wrapper's own
// reach the host from the plug-in's message thread in some hosts.
void Orvalis2AudioProcessorEditor::fitWindowToScale()
{
    if (! isLoadedAs(juce::AudioProcessor::wrapperType_Standalone))
        return;
    askForSizeAgain();
    keepWindowOnItsScreen();
}

// The wrappers size the window around the editor when the editor's size
// changes, so it changes twice, ending at the fixed size.
void Orvalis2AudioProcessorEditor::askForSizeAgain()
{
    setSize(defaultWidth - 1, defaultHeight);
    setSize(defaultWidth, defaultHeight);
}

// A window that grew with the scale (or was placed for a smaller scale) is
// moved back within the screen that shows most of it, its frame included;
// it is never moved off the screen's top or left.
void Orvalis2AudioProcessorEditor::keepWindowOnItsScreen()
{
    auto* window = getTopLevelComponent();
    if (window == this || ! window->isOnDesktop())
        return;
    auto outer = window->getBounds();
    if (auto* peer = window->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            outer = frame->addedTo(outer);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(outer);
    if (display == nullptr)
        return;
    // The screen's area in units of the scale is rounded to whole units; one
    // unit less keeps the window's last pixels on the screen.
    const auto area = display->userArea.withTrimmedRight(1).withTrimmedBottom(1);
    const auto within = [](int start, int length, int areaStart, int areaEnd) {
        return juce::jmax(areaStart, juce::jmin(start, areaEnd - length));
    };
    const auto inside = outer.withPosition(within(outer.getX(), outer.getWidth(), area.getX(), area.getRight()),
                                           within(outer.getY(), outer.getHeight(), area.getY(), area.getBottom()));
    if (inside != outer)
        window->setTopLeftPosition(window->getPosition() + inside.getPosition() - outer.getPosition());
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
    for (auto* panel : std::initializer_list<ModuleEditor*> { &noiseReductionModule, &compressorModule, &autoEQModule,
                                                              &limiterModule })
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
