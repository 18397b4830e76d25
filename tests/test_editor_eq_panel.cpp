// The Spectral Correction panel's content: layout, the presentation of the
// two modes, the mode buttons, the make-up knob, the disabled look, and the
// freeze of an estimate the real processor made from the example recording,
// with PNG snapshots of both modes.

#include "test_auto_eq_support.h"
#include "test_editor_eq_support.h"
#include "test_editor_support.h"
#include "ui/editor/spectral_correction/AutoEQEditor.h"
#include "ui/editor/spectral_correction/AutoEQEditorModule.h"
#include "ui/editor/spectral_correction/VisualBandControl.h"
#include "ui/kit/UIConstants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The first layout case expects the display at (4, 4, 228, 192) for this size, so 236 leaves a
// 4-pixel inset on each side of the 228-pixel display.
constexpr int panelWidth = 236;
constexpr int panelHeight = 273;

// Whether the component is shown: its own flag and its parents' up to the panel.
bool shown(const juce::Component& component, const juce::Component& panel)
{
    // Walks up the parent chain from the component until it reaches the panel. Reaching a null
    // parent means the component is not inside the panel, which counts as not shown. The panel's
    // own visibility is never checked.
    for (auto* c = &component; c != &panel; c = c->getParentComponent())
        if (c == nullptr || ! c->isVisible())
            return false;
    return true;
}

// The editor is built from module.context in its member initialiser, so module must stay declared
// before editor.
struct SpectralCorrectionPanel : editortest::EditorTest
{
    SpectralCorrectionPanel()
    {
        // The processor is prepared at 48 kHz with 64-sample blocks and two channels before the
        // editor is sized.
        module.processor->prepare({ 48000.0, 64, 2 });
        editor.setSize(panelWidth, panelHeight);
    }

    eq_test::Module module;
    AutoEQEditor editor { module.context };
};

// The panel in its frame on a processor that has heard the whole example
// recording in automatic mode, so the equaliser holds an estimate.
struct SpectralCorrectionPanelOnProcessor : editortest::EditorTest
{
    // Feeds 13.2 seconds of audio so the automatic equaliser has produced an estimate. One direct
    // timer tick then shows that state without waiting for the panel's timer. The height of 313 is
    // the 273-pixel content plus the 40-pixel header.
    SpectralCorrectionPanelOnProcessor()
    {
        running.prepare();
        running.feedSeconds(13.2);
        panel.setSize(panelWidth, 313);
        content().timerCallback();
    }

    // The module's content is the AutoEQEditor under test.
    AutoEQEditor& content() { return *dynamic_cast<AutoEQEditor*>(panel.content.get()); }
    const ParametricEQ& eq() { return running.processor.getAutoEQProcessor().getParametricEQ(); }
    float value(const char* id) { return running.tree().getRawParameterValue(id)->load(); }

    // The panel over the editor's ground, as a person sees it.
    juce::Image onGround() { return editortest::onEditorGround(editortest::snapshot(panel)); }

    // The panel is built from running's context, so running must stay declared first.
    editortest::RunningProcessor running;
    AutoEQEditorModule panel { running.context().autoEQContext };
};

// Rows of the column (between the given rows) whose pixel is the colour.
std::vector<int> rowsOfColour(const juce::Image& image, int x, int top, int bottom, juce::uint32 colour)
{
    // Scans the half-open range [top, bottom) and compares full ARGB values. Blended edge pixels
    // of another shade are therefore not counted.
    std::vector<int> rows;
    for (int y = top; y < bottom; ++y)
        if (eqview::argb(image, x, y) == colour)
            rows.push_back(y);
    return rows;
}
} // namespace

TEST_F(SpectralCorrectionPanel, LayoutKeepsControlSizesHoweverLittleRoomIsLeftBelowTheDisplay)
{
    // For each panel size, these are the bounds the display, knob, caption label and the two mode
    // buttons should have. The two mode buttons share one place.
    const struct
    {
        int width, height;
        juce::Rectangle<int> display, knob, label, button;
    } cases[] = {
        { 236, 273, { 4, 4, 228, 192 }, { 88, 220, 60, 60 }, { 83, 227, 70, 36 }, { 164, 225, 40, 40 } },
        { 236, 210, { 4, 4, 228, 192 }, { 88, 197, 60, 60 }, { 83, 227, 70, 0 }, { 164, 207, 40, 40 } },
        { 100, 150, { 4, 4, 92, 142 }, { 20, 147, 60, 60 }, { 15, 177, 70, 0 }, { 28, 157, 40, 40 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // The knob keeps 60 by 60 and the buttons 40 by 40 at every size. The knob stays centred,
        // for example (236 - 60) / 2 = 88 and (100 - 60) / 2 = 20, and the 70-wide label likewise
        // sits at 83 or 15. As the height drops from 273 to 210, the label's height shrinks from
        // 36 to 0 instead of the controls shrinking.
        editor.setSize(c.width, c.height);
        EXPECT_EQ(editor.visualizer.getBounds(), c.display);
        EXPECT_EQ(editor.makeUpKnob.getBounds(), c.knob);
        EXPECT_EQ(editor.automaticModeLabel.getBounds(), c.label);
        EXPECT_EQ(editor.freezeButton.getBounds(), c.button);
        EXPECT_EQ(editor.automaticButton.getBounds(), c.button);
        // The gain curve and the handle layer cover the whole display, in the display's own
        // coordinates.
        EXPECT_EQ(editor.visualizer.gainCurve.getBounds(), c.display.withZeroOrigin());
        EXPECT_EQ(editor.visualizer.bandHandles.getBounds(), c.display.withZeroOrigin());
    }
}

TEST_F(SpectralCorrectionPanel, EachModeShowsItsControlsAndAnOutsideChangeShowsAtTheNextTick)
{
    // In static mode the handles, the make-up knob with its caption and the automatic button are
    // shown, while the automatic-mode label and the freeze button are hidden. Automatic mode is
    // the reverse. The gain curve is shown in both modes, and only its staticMode flag follows the
    // mode.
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

    // As a restore or the host would change it; the panel's own timer shows it.
    module.host.set("eq_static", 1.0f);
    // Setting the parameter alone changes nothing on screen. The change appears only once the
    // panel's timer has ticked, which pumpUntil waits for.
    expectMode(false);
    EXPECT_TRUE(editortest::pumpUntil([&] { return editor.automaticButton.isVisible(); }));
    expectMode(true);

    module.host.set("eq_static", 0.0f);
    EXPECT_TRUE(editortest::pumpUntil([&] { return editor.freezeButton.isVisible(); }));
    expectMode(false);
}

TEST_F(SpectralCorrectionPanel, TheModeButtonsSetEqStaticWithoutAGesture)
{
    // The recorder counts value changes and gesture begins and ends on eq_static.
    editortest::ParameterRecorder recorder(*module.host.tree.getParameter("eq_static"));
    editor.freezeButton.onClick();
    EXPECT_EQ(module.host.tree.getRawParameterValue("eq_static")->load(), 1.0f);
    editor.automaticButton.onClick();
    EXPECT_EQ(module.host.tree.getRawParameterValue("eq_static")->load(), 0.0f);
    // Each click writes one change with no surrounding gesture, so there are two changes and zero
    // begins or ends.
    EXPECT_EQ(recorder.changes, 2);
    EXPECT_EQ(recorder.begun + recorder.ended, 0);
}

TEST_F(SpectralCorrectionPanel, ControlsCarryTheirHelpTexts)
{
    const std::pair<juce::SettableTooltipClient*, const char*> cases[] = {
        { &editor.makeUpKnob, "Set the amount of Make-Up gain to compensate Spectral Correction." },
        { &editor.freezeButton, "Freeze current Spectral Correction estimate and switch to static mode." },
        { &editor.automaticButton, "Start automatic adaptation of Spectral Correction." },
        { &editor.automaticModeLabel, "EQ is being automatically estimated." },
    };
    for (const auto& [control, text] : cases)
        EXPECT_EQ(control->getTooltip(), juce::String(text));
    const auto& handles = editor.visualizer.bandHandles;
    // Only bands 1 to 3 carry a help text. Band 0 is the low cut, whose handle is never shown.
    for (const auto& [band, filter] : { std::pair(1, "Lowshelf"), std::pair(2, "Peak"), std::pair(3, "Highshelf") })
        EXPECT_EQ(handles.getControl(band).getTooltip(),
                  "Drag icon to change frequency/gain of the " + juce::String(filter)
                      + " filter. When selected use mouse-wheel to modify Q of the filter.");
}

TEST_F(SpectralCorrectionPanel, TheMakeUpKnobShowsEqMakeupWithItsCaptionAbove)
{
    EXPECT_EQ(editor.makeUpKnob.getComponentID(), "eq_makeup");
    EXPECT_EQ(editor.makeUpKnob.label.getText(), "Make-Up");
    EXPECT_EQ(editor.makeUpKnob.label.getAttachedComponent(), &editor.makeUpKnob);
    EXPECT_FALSE(editor.makeUpKnob.label.isAttachedOnLeft());
    EXPECT_EQ(editor.makeUpKnob.label.findColour(juce::Label::textColourId), AutoEQConfig::defaultFontColour);
    EXPECT_EQ(editor.makeUpKnob.getTextValueSuffix(), "dB");

    // The knob is tied both ways. A parameter change moves the knob, and a synchronous knob change
    // writes the parameter.
    module.host.set("eq_makeup", 4.5f);
    EXPECT_DOUBLE_EQ(editor.makeUpKnob.getValue(), 4.5);
    editor.makeUpKnob.setValue(7.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(module.host.tree.getRawParameterValue("eq_makeup")->load(), 7.25f);
}

// Through the window's peer, as a user's mouse reaches the handles.
TEST_F(SpectralCorrectionPanel, AHandleTakesADragAndTheWheelThroughTheWindow)
{
    // Switching to static mode and ticking the timer makes the handles visible before the window
    // opens.
    module.host.set("eq_static", 1.0f);
    editor.timerCallback();
    editortest::OnDesktop window(editor);
    auto& tree = module.host.tree;
    const auto raw = [&](const char* id) { return tree.getRawParameterValue(id)->load(); };
    editortest::ParameterRecorder gestures { tree.getParameter("eq_band2_freq"), tree.getParameter("eq_band2_gain") };
    const float frequency = raw("eq_band2_freq");
    const float gain = raw("eq_band2_gain");
    const float quality = raw("eq_band2_quality");

    auto& handle = editor.visualizer.bandHandles.getControl(2);
    // The press starts at the handle's centre, in editor coordinates. The target lies 30 pixels
    // right and 20 up, which should raise both the frequency and the gain, since y grows downward.
    const auto from = editor.getLocalPoint(&handle, handle.getLocalBounds().getCentre()).toFloat();
    const auto to = from + juce::Point<float>(30.0f, -20.0f);
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    // Each later event gets a timestamp after the one before it, so the peer sees an ordered
    // press, drag and release.
    const auto time = editortest::nextEventTime();
    const auto send = [&](juce::Point<float> at, juce::ModifierKeys buttons, juce::int64 when) {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               when);
    };
    send(from, juce::ModifierKeys::leftButtonModifier, time);
    send(to, juce::ModifierKeys::leftButtonModifier, time + 50);
    // An empty set of modifiers means the button is up, so this event is the release.
    send(to, juce::ModifierKeys(), time + 100);

    EXPECT_GT(raw("eq_band2_freq"), frequency);
    EXPECT_GT(raw("eq_band2_gain"), gain);
    EXPECT_EQ(gestures.begun, 2);
    EXPECT_EQ(gestures.ended, 2);
    EXPECT_EQ(module.context.selectedBand, 2);
    // The handle follows the drag, and its centre ends within a pixel of the release point
    // horizontally.
    EXPECT_NEAR(editor.getLocalPoint(&handle, handle.getLocalBounds().getCentre()).x, to.x, 1.0f);

    // The wheel over the handle reaches the layer: the selected band's Q.
    peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, to, time + 200,
                           { 0.0f, 0.25f, false, false, false });
    // A wheel delta of 0.25 raises Q by 0.5, the same two-to-one ratio as in the layer's tests,
    // where 0.1 took 0.95 to 1.15.
    EXPECT_NEAR(raw("eq_band2_quality"), quality + 0.5f, 1e-3f);
}

TEST_F(SpectralCorrectionPanel, ADisabledPanelGreysTheBorderCurveAndHandles)
{
    module.host.set("eq_static", 1.0f);
    editor.timerCallback();

    // Samples the display border at the middle of its top edge: x 4 + 114 is half of the 228-pixel
    // width, and y 4 is the inset.
    const auto border = [&](const juce::Image& image) { return eqview::argb(image, 4 + 114, 4); };
    const auto enabled = editortest::snapshot(editor);
    EXPECT_EQ(border(enabled), 0xffb4b4b4u);
    // The flat curve of the unity bands on the 0 dB line (y 48 in the display).
    EXPECT_FALSE(rowsOfColour(enabled, 4 + 20, 4, 200, 0xff00ffff).empty());

    editor.setEnabled(false);
    const auto disabled = editortest::snapshot(editor);
    EXPECT_EQ(border(disabled), 0xff787878u);
    // When the panel is disabled, the cyan curve is replaced by grey 0xff646464 in the same
    // column.
    EXPECT_TRUE(rowsOfColour(disabled, 4 + 20, 4, 200, 0xff00ffff).empty());
    EXPECT_FALSE(rowsOfColour(disabled, 4 + 20, 4, 200, 0xff646464).empty());
    // The ring's top pixel sits at the handle's position, plus the display's 4-pixel offset, plus
    // (11, 2): horizontally centred in the 22-pixel handle and 2 pixels below its top.
    const auto ring
        = editor.visualizer.bandHandles.getControl(2).getBounds().getPosition() + juce::Point(4 + 11, 4 + 2);
    EXPECT_EQ(eqview::argb(disabled, ring.x, ring.y), 0xff2f4f4fu);
}

TEST_F(SpectralCorrectionPanelOnProcessor, FreezeWritesTheProcessorsEstimateIntoTheTenParameters)
{
    const auto& eq = this->eq();
    // The failure message treats band 2 still at 800 Hz as the sign that no estimate reached the
    // equaliser.
    ASSERT_NE(eq.getBand(2).frequency, 800.0f) << "no estimate arrived";

    // What each parameter holds when the estimate is written: within its range, on its step.
    auto& tree = running.tree();
    // A round trip through the normalised range gives the clamped, step-snapped value the
    // parameter will actually hold once written.
    const auto heldAfterWriting = [&](const juce::String& id, float written) {
        auto* parameter = tree.getParameter(id);
        return parameter->convertFrom0to1(parameter->convertTo0to1(written));
    };
    std::vector<std::pair<juce::String, float>> expected;
    for (int band = 1; band <= 3; ++band)
    {
        const auto prefix = "eq_band" + juce::String(band);
        expected.emplace_back(prefix + "_freq", heldAfterWriting(prefix + "_freq", eq.getBand(band).frequency));
        expected.emplace_back(prefix + "_quality", heldAfterWriting(prefix + "_quality", eq.getBand(band).quality));
        expected.emplace_back(prefix + "_gain", heldAfterWriting(prefix + "_gain", eq.getBand(band).gain));
    }
    // The make-up is stored in decibels, so the equaliser's linear make-up gain is converted
    // before the round trip.
    expected.emplace_back(
        "eq_makeup", heldAfterWriting("eq_makeup", juce::Decibels::gainToDecibels(eq.getMakeupGain().getGainLinear())));

    // Freezing switches eq_static to 1 and writes all ten values: frequency, Q and gain for each
    // of three bands, plus make-up.
    content().freezeButton.onClick();
    EXPECT_EQ(value("eq_static"), 1.0f);
    for (const auto& [id, held] : expected)
        EXPECT_FLOAT_EQ(value(id.toRawUTF8()), held) << id;

    // The next tick shows the frozen values: the knob and the handles.
    content().timerCallback();
    EXPECT_NEAR(content().makeUpKnob.getValue(), value("eq_makeup"), 1e-6);
    auto& layer = content().visualizer.bandHandles;
    for (int band = 1; band <= 3; ++band)
    {
        const auto prefix = "eq_band" + juce::String(band);
        const auto centre = layer.getControl(band).getBounds().getCentre();
        // The expected centres come from the layer's own axis functions, truncated to int to match
        // the integer bounds.
        EXPECT_EQ(centre.x, static_cast<int>(layer.xOfFrequency(value((prefix + "_freq").toRawUTF8())))) << band;
        EXPECT_EQ(centre.y, static_cast<int>(layer.yOfGain(value((prefix + "_gain").toRawUTF8())))) << band;
    }
}

TEST_F(SpectralCorrectionPanelOnProcessor, SnapshotsOfBothModesWithTheExamplesEstimate)
{
    EXPECT_EQ(panel.titleLabel.getText(), "Spectral Correction");
    EXPECT_EQ(panel.onOffSwitch.getTooltip(), "Enable/disable Spectral Correction module.");
    auto& layer = content().visualizer.bandHandles;
    // The display's area in the panel: below the 40-pixel header, inset by 4.
    const juce::Rectangle<int> display(4, 44, 228, 192);

    const auto automatic = onGround();
    editortest::savePNG(automatic, "spectral_correction_automatic");
    // The estimated curve is drawn; no handle is.
    int curvePixels = 0, ringPixels = 0;
    for (int y = display.getY(); y < display.getBottom(); ++y)
        for (int x = display.getX(); x < display.getRight(); ++x)
        {
            // Counts cyan curve pixels and orange handle-ring pixels in the display. More than 228
            // curve pixels means more than one per column on average, while automatic mode must
            // draw no ring at all.
            curvePixels += eqview::argb(automatic, x, y) == 0xff00ffffu;
            ringPixels += eqview::argb(automatic, x, y) == 0xffffa500u;
        }
    EXPECT_GT(curvePixels, 228);
    EXPECT_EQ(ringPixels, 0);

    content().freezeButton.onClick();
    content().timerCallback();
    const auto frozen = onGround();
    editortest::savePNG(frozen, "spectral_correction_static");
    for (int band = 1; band <= 3; ++band)
    {
        const auto ring = display.getPosition() + layer.getControl(band).getBounds().getPosition() + juce::Point(11, 2);
        // A handle near an edge can have its ring's top pixel outside the display, so only rings
        // inside the display are checked.
        if (display.contains(ring))
        {
            EXPECT_EQ(eqview::argb(frozen, ring.x, ring.y), 0xffffa500u) << band;
        }
    }
}

TEST_F(SpectralCorrectionPanelOnProcessor, TheEditorShowsItThirdAndGreyedOutWhileBypassed)
{
    // The helper is given the panel's expected bounds inside the full editor.
    editortest::expectPanelInEditorFollowsBypass<AutoEQEditorModule>(running, { 523, 64, 236, 313 });
}
