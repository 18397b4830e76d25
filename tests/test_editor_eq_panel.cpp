// The Spectral Correction panel's content: layout, the presentation of the
// two modes, the mode buttons, the make-up knob, the disabled look, and the
// freeze of an estimate the real processor made from the example recording,
// with PNG snapshots of both modes.

#include "engine/plugin/PluginProcessor.h"
#include "test_auto_eq_support.h"
#include "test_editor_eq_support.h"
#include "test_example_audio.h"
#include "ui/editor/spectral_correction/AutoEQEditor.h"
#include "ui/editor/spectral_correction/VisualBandControl.h"
#include "ui/kit/UIConstants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int panelWidth = 236;
constexpr int panelHeight = 273;

// Whether the component is shown: its own flag and its parents' up to the panel.
bool shown(const juce::Component& component, const juce::Component& panel)
{
    for (auto* c = &component; c != &panel; c = c->getParentComponent())
        if (c == nullptr || ! c->isVisible())
            return false;
    return true;
}

struct PanelFixture : ::testing::Test, eqview::LookAndFeelFixture
{
    PanelFixture()
    {
        module.processor->prepare({ 48000.0, 64, 2 });
        editor.setSize(panelWidth, panelHeight);
    }

    eq_test::Module module;
    AutoEQEditor editor { module.context };
};

// A processor that has heard the example recording in automatic mode, so the
// equaliser holds an estimate, with the panel on its context.
struct EstimatingPanel : eqview::LookAndFeelFixture
{
    EstimatingPanel()
    {
        auto example = example_audio::read();
        processor.setBusesLayout({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });
        processor.prepareToPlay(example.sampleRate, 512);
        juce::MidiBuffer midi;
        auto& signal = example.samples;
        for (int start = 0; start < signal.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> view(signal.getArrayOfWritePointers(), 1, start,
                                          std::min(512, signal.getNumSamples() - start));
            processor.processBlock(view, midi);
        }
        editor = std::make_unique<AutoEQEditor>(context());
        editor->setSize(panelWidth, panelHeight);
        editor->timerCallback();
    }

    AutoEQUIContext& context() { return processor.getUIContext().autoEQContext; }
    const ParametricEQ& eq() { return processor.getAutoEQProcessor().getParametricEQ(); }
    float value(const char* id) { return processor.getParameterTree().getRawParameterValue(id)->load(); }

    Orvalis2AudioProcessor processor;
    std::unique_ptr<AutoEQEditor> editor;
};

// Rows of the column (between the given rows) whose pixel is the colour.
std::vector<int> rowsOfColour(const juce::Image& image, int x, int top, int bottom, juce::uint32 colour)
{
    std::vector<int> rows;
    for (int y = top; y < bottom; ++y)
        if (eqview::argb(image, x, y) == colour)
            rows.push_back(y);
    return rows;
}
} // namespace

TEST_F(PanelFixture, LayoutKeepsControlSizesHoweverLittleRoomIsLeftBelowTheDisplay)
{
    const struct
    {
        int width, height;
        juce::Rectangle<int> display, knob, label, button;
    } cases[] = {
        { 236, 273, { 4, 4, 228, 192 }, { 88, 220, 60, 60 }, { 83, 227, 70, 36 }, { 164, 225, 40, 40 } },
        { 236, 210, { 4, 4, 228, 192 }, { 88, 197, 60, 60 }, { 83, 227, 70, 0 }, { 164, 207, 40, 40 } },
        { 100, 150, { 4, 4, 92, 142 }, { 20, 145, 60, 60 }, { 15, 175, 70, 0 }, { 28, 155, 40, 40 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        editor.setSize(c.width, c.height);
        EXPECT_EQ(editor.visualizer.getBounds(), c.display);
        EXPECT_EQ(editor.makeUpKnob.getBounds(), c.knob);
        EXPECT_EQ(editor.automaticModeLabel.getBounds(), c.label);
        EXPECT_EQ(editor.freezeButton.getBounds(), c.button);
        EXPECT_EQ(editor.automaticButton.getBounds(), c.button);
        EXPECT_EQ(editor.visualizer.gainCurve.getBounds(), c.display.withZeroOrigin());
        EXPECT_EQ(editor.visualizer.bandHandles.getBounds(), c.display.withZeroOrigin());
    }
}

TEST_F(PanelFixture, EachModeShowsItsControlsAndAnOutsideChangeShowsAtTheNextTick)
{
    const auto expectMode = [&](bool isStatic) {
        EXPECT_EQ(shown(editor.visualizer.bandHandles, editor), isStatic);
        EXPECT_EQ(shown(editor.makeUpKnob, editor), isStatic);
        EXPECT_EQ(shown(editor.makeUpKnob.label, editor), isStatic);
        EXPECT_EQ(shown(editor.automaticButton, editor), isStatic);
        EXPECT_EQ(shown(editor.automaticModeLabel, editor), ! isStatic);
        EXPECT_EQ(shown(editor.freezeButton, editor), ! isStatic);
        EXPECT_TRUE(shown(editor.visualizer.gainCurve, editor));
        EXPECT_EQ(editor.visualizer.gainCurve.staticMode, isStatic);
    };
    expectMode(false);
    EXPECT_EQ(editor.automaticModeLabel.getText(), "Automatic Mode");

    // As a restore or the host would change it.
    module.host.set("eq_static", 1.0f);
    expectMode(false);
    editor.timerCallback();
    expectMode(true);

    module.host.set("eq_static", 0.0f);
    editor.timerCallback();
    expectMode(false);
}

TEST_F(PanelFixture, TheModeButtonsSetEqStaticWithoutAGesture)
{
    struct : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool) override { ++gestures; }
        int gestures = 0;
    } listener;
    auto* staticSwitch = module.host.tree.getParameter("eq_static");
    staticSwitch->addListener(&listener);

    editor.freezeButton.onClick();
    EXPECT_EQ(module.host.tree.getRawParameterValue("eq_static")->load(), 1.0f);
    editor.automaticButton.onClick();
    EXPECT_EQ(module.host.tree.getRawParameterValue("eq_static")->load(), 0.0f);
    staticSwitch->removeListener(&listener);
    EXPECT_EQ(listener.gestures, 0);
}

TEST_F(PanelFixture, TheMakeUpKnobShowsEqMakeupWithItsCaptionAbove)
{
    EXPECT_EQ(editor.makeUpKnob.getComponentID(), "eq_makeup");
    EXPECT_EQ(editor.makeUpKnob.label.getText(), "Make-Up");
    EXPECT_EQ(editor.makeUpKnob.label.getAttachedComponent(), &editor.makeUpKnob);
    EXPECT_FALSE(editor.makeUpKnob.label.isAttachedOnLeft());
    EXPECT_EQ(editor.makeUpKnob.label.findColour(juce::Label::textColourId), AutoEQConfig::defaultFontColour);
    EXPECT_EQ(editor.makeUpKnob.getTextValueSuffix(), "dB");

    module.host.set("eq_makeup", 4.5f);
    EXPECT_DOUBLE_EQ(editor.makeUpKnob.getValue(), 4.5);
    editor.makeUpKnob.setValue(7.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(module.host.tree.getRawParameterValue("eq_makeup")->load(), 7.25f);
}

TEST_F(PanelFixture, ADisabledPanelGreysTheBorderCurveAndHandles)
{
    module.host.set("eq_static", 1.0f);
    editor.timerCallback();

    const auto border = [&](const juce::Image& image) { return eqview::argb(image, 4 + 114, 4); };
    const auto enabled = uitest::render(editor);
    EXPECT_EQ(border(enabled), 0xffb4b4b4u);
    // The flat curve of the unity bands on the 0 dB line (y 48 in the display).
    EXPECT_FALSE(rowsOfColour(enabled, 4 + 20, 4, 200, 0xff00ffff).empty());

    editor.setEnabled(false);
    const auto disabled = uitest::render(editor);
    EXPECT_EQ(border(disabled), 0xff787878u);
    EXPECT_TRUE(rowsOfColour(disabled, 4 + 20, 4, 200, 0xff00ffff).empty());
    EXPECT_FALSE(rowsOfColour(disabled, 4 + 20, 4, 200, 0xff646464).empty());
    const auto ring = editor.visualizer.bandHandles.getControl(2).getBounds().getPosition() + juce::Point(4 + 11, 4 + 2);
    EXPECT_EQ(eqview::argb(disabled, ring.x, ring.y), 0xff2f4f4fu);
}

TEST(SpectralCorrectionPanel, FreezeWritesTheProcessorsEstimateIntoTheTenParameters)
{
    EstimatingPanel panel;
    const auto& eq = panel.eq();
    ASSERT_NE(eq.getBand(2).frequency, 800.0f) << "no estimate arrived";

    // What each parameter holds when the estimate is written: within its range, on its step.
    auto& tree = panel.processor.getParameterTree();
    const auto held = [&](const juce::String& id, float written) {
        auto* parameter = tree.getParameter(id);
        return parameter->convertFrom0to1(parameter->convertTo0to1(written));
    };
    std::vector<std::pair<juce::String, float>> expected;
    for (int band = 1; band <= 3; ++band)
    {
        const auto prefix = "eq_band" + juce::String(band);
        expected.emplace_back(prefix + "_freq", held(prefix + "_freq", eq.getBand(band).frequency));
        expected.emplace_back(prefix + "_quality", held(prefix + "_quality", eq.getBand(band).quality));
        expected.emplace_back(prefix + "_gain", held(prefix + "_gain", eq.getBand(band).gain));
    }
    expected.emplace_back("eq_makeup", held("eq_makeup", juce::Decibels::gainToDecibels(eq.getMakeupGain().getGainLinear())));

    panel.editor->freezeButton.onClick();
    EXPECT_EQ(panel.value("eq_static"), 1.0f);
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ(panel.value(id.toRawUTF8()), value) << id;

    // The next tick shows the frozen values: the knob and the handles.
    panel.editor->timerCallback();
    EXPECT_NEAR(panel.editor->makeUpKnob.getValue(), panel.value("eq_makeup"), 1e-6);
    auto& layer = panel.editor->visualizer.bandHandles;
    for (int band = 1; band <= 3; ++band)
    {
        const auto prefix = "eq_band" + juce::String(band);
        const auto centre = layer.getControl(band).getBounds().getCentre();
        EXPECT_EQ(centre.x, static_cast<int>(layer.xOfFrequency(panel.value((prefix + "_freq").toRawUTF8())))) << band;
        EXPECT_EQ(centre.y, static_cast<int>(layer.yOfGain(panel.value((prefix + "_gain").toRawUTF8())))) << band;
    }
}

TEST(SpectralCorrectionPanel, SnapshotsOfBothModesWithTheExamplesEstimate)
{
    EstimatingPanel panel;
    auto& editor = *panel.editor;
    auto& layer = editor.visualizer.bandHandles;

    const auto automatic = uitest::render(editor);
    eqview::saveSnapshot("spectral_correction_automatic", automatic);
    // The estimated curve is drawn; no handle is.
    int curvePixels = 0, ringPixels = 0;
    for (int y = 4; y < 196; ++y)
        for (int x = 4; x < 232; ++x)
        {
            curvePixels += eqview::argb(automatic, x, y) == 0xff00ffffu;
            ringPixels += eqview::argb(automatic, x, y) == 0xffffa500u;
        }
    EXPECT_GT(curvePixels, 228);
    EXPECT_EQ(ringPixels, 0);

    editor.freezeButton.onClick();
    editor.timerCallback();
    const auto frozen = uitest::render(editor);
    eqview::saveSnapshot("spectral_correction_static", frozen);
    for (int band = 1; band <= 3; ++band)
    {
        const auto ring = layer.getControl(band).getBounds().getPosition() + juce::Point(4 + 11, 4 + 2);
        if (juce::Rectangle<int>(4, 4, 228, 192).contains(ring))
        {
            EXPECT_EQ(eqview::argb(frozen, ring.x, ring.y), 0xffffa500u) << band;
        }
    }
}
