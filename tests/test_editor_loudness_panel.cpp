// The Loudness Boost panel: layout, the static and automatic presentations and
// the gain line, the view under the module switch, the freeze and
// automatic-mode buttons on a running processor, and snapshots with the
// history of the example recording.

#include "ParameterTreeHost.h"
#include "test_editor_support.h"
#include "ui/editor/loudness/LimiterEditor.h"
#include "ui/editor/loudness/LimiterEditorModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using editortest::pump;
using editortest::snapshot;

// The content area of the module: the module itself is 236 by 313, and the panel test below places
// this 273-high content 40 pixels down (40 + 273 = 313).
constexpr int contentWidth = 236;
constexpr int contentHeight = 273;

// Cyan here means green and blue both exceed red by more than 20, so (0, 180, 180) counts, while a
// grey such as (120, 120, 120) does not because its differences are zero.
bool isCyan(juce::Colour c)
{
    return c.getGreen() > c.getRed() + 20 && c.getBlue() > c.getRed() + 20;
}

// Scans row by row and stops at the first cyan pixel; an image with no pixels gives false.
bool hasCyan(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isCyan(image.getPixelAt(x, y)))
                return true;
    return false;
}

// Takes the value in the parameter's own units, such as 4.5 for 4.5 dB, and converts it to the 0
// to 1 range before notifying, so listeners see the change at once; the id must name a parameter
// of the tree.
void setParameter(juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    auto* parameter = tree.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Which parts should be visible; knob stands for both the knob and its caption label.
struct PresentationState
{
    bool knob, caption, freeze, automatic;
};

// The same checks as expectPresentation but returned as a bool, so it can serve as a pumpUntil
// condition without failing the test while the panel is still catching up.
bool showsPresentation(const LimiterEditor& editor, PresentationState expected)
{
    return editor.gainKnob.isVisible() == expected.knob && editor.gainKnob.label.isVisible() == expected.knob
           && editor.automaticModeLabel.isVisible() == expected.caption
           && editor.freezeButton.isVisible() == expected.freeze
           && editor.automaticButton.isVisible() == expected.automatic;
}

void expectPresentation(const LimiterEditor& editor, PresentationState expected)
{
    EXPECT_EQ(editor.gainKnob.isVisible(), expected.knob);
    EXPECT_EQ(editor.gainKnob.label.isVisible(), expected.knob);
    EXPECT_EQ(editor.automaticModeLabel.isVisible(), expected.caption);
    EXPECT_EQ(editor.freezeButton.isVisible(), expected.freeze);
    EXPECT_EQ(editor.automaticButton.isVisible(), expected.automatic);
}

// The two presentations are exact complements: static mode shows the knob and the button to start
// automatic mode, automatic mode the caption and the freeze button.
const PresentationState staticMode { true, false, false, true };
const PresentationState automaticMode { false, true, true, false };

class PanelFixture : public editortest::EditorTest
{
protected:
    // Set before any editor is made, so every editor built from this context reads and writes the
    // host's tree.
    PanelFixture() { context.valueTreeState = &host.tree; }

    std::unique_ptr<LimiterEditor> makeEditor()
    {
        auto editor = std::make_unique<LimiterEditor>(context);
        // Sizing the editor runs its layout, which the layout and snapshot tests rely on.
        editor->setSize(contentWidth, contentHeight);
        return editor;
    }

    ParameterTreeHost host;
    LimiterUIContext context;
};

// The panel on a processor that plays the example recording.
class PanelOnProcessor : public editortest::EditorTest
{
protected:
    PanelOnProcessor()
    {
        running.prepare();
        panel.setSize(contentWidth, 313);
    }

    // The module owns its content; this assumes it is a LimiterEditor.
    LimiterEditor& content() { return *dynamic_cast<LimiterEditor*>(panel.content.get()); }

    // Plays the recording for the time given, stepping the panel's views
    // after every 80 ms of audio as its timer would.
    void play(double seconds, bool stepViews)
    {
        // The tick count is seconds / 0.08 truncated toward zero, so 4.0 s gives about 50 ticks
        // and 2.0 s about 25; a remainder shorter than 80 ms is never fed.
        for (int tick = 0; tick < static_cast<int>(seconds / 0.08); ++tick)
        {
            running.feedSeconds(0.08);
            // Without stepping, only the processor advances, and the panel's history and gain line
            // stay as they were until the event loop runs their timer.
            if (stepViews)
            {
                content().visualizer.updateInfo();
                content().visualizer.lufsView.update();
            }
        }
    }

    juce::Image onGround() { return editortest::onEditorGround(snapshot(panel)); }

    editortest::RunningProcessor running;
    // The panel is built from the running processor's limiter context; running is declared first,
    // so it is constructed before panel and that context already exists.
    LimiterEditorModule panel { running.context().limiterContext };
};
} // namespace

TEST_F(PanelFixture, LaysOutTheViewKnobCaptionAndButtons)
{
    // The knob is centred: (236 - 70) / 2 = 83 and (100 - 70) / 2 = 15; the view keeps a 4-pixel
    // margin, so 100 by 150 gives 92 by 142.
    const struct
    {
        int w, h;
        juce::Rectangle<int> view, caption, knob, buttons;
    } cases[] = {
        { contentWidth,
          contentHeight,
          { 4, 4, 228, 192 },
          { 83, 227, 70, 36 },
          { 83, 220, 70, 60 },
          { 159, 225, 50, 40 } },
        // A smaller area does not shrink the knob and the buttons.
        { 100, 150, { 4, 4, 92, 142 }, { 15, 177, 70, 0 }, { 15, 147, 70, 60 }, { 23, 157, 50, 40 } },
    };
    auto editor = makeEditor();
    for (const auto& c : cases)
    {
        // Tags any failure with the size, such as "236x273".
        SCOPED_TRACE(juce::String(c.w) + "x" + juce::String(c.h));
        editor->setSize(c.w, c.h);
        EXPECT_EQ(editor->visualizer.getBounds(), c.view);
        EXPECT_EQ(editor->automaticModeLabel.getBounds(), c.caption);
        EXPECT_EQ(editor->gainKnob.getBounds(), c.knob);
        EXPECT_EQ(editor->freezeButton.getBounds(), c.buttons);
        EXPECT_EQ(editor->automaticButton.getBounds(), c.buttons);
    }

    // Back at full size, the curve fills the view and the gain line takes its bottom 20 rows (172
    // + 20 = 192).
    editor->setSize(contentWidth, contentHeight);
    EXPECT_EQ(editor->visualizer.lufsView.getBounds(), juce::Rectangle<int>(0, 0, 228, 192));
    EXPECT_EQ(editor->visualizer.gainLabel.getBounds(), juce::Rectangle<int>(0, 172, 228, 20));
    // The knob's caption sits directly above it, in the panel.
    EXPECT_EQ(editor->gainKnob.label.getParentComponent(), editor.get());
    // The caption's bottom equals the knob's top edge of 220 and shares its x of 83.
    EXPECT_EQ(editor->gainKnob.label.getBottom(), 220);
    EXPECT_EQ(editor->gainKnob.label.getX(), 83);
}

TEST_F(PanelFixture, ANewInstanceOpensInStaticModeWithTheKnob)
{
    auto editor = makeEditor();
    expectPresentation(*editor, staticMode);
    EXPECT_EQ(editor->gainKnob.label.getText(), "Gain");
    EXPECT_EQ(editor->gainKnob.getComponentID(), "loudness_gain");
    EXPECT_EQ(editor->gainKnob.getTooltip(), "Set the amount of gain correction to achieve the target loudness.");
    EXPECT_EQ(editor->automaticButton.getTooltip(), "Start automatic gain adaptation.");

    // The knob is bound to the gain.
    setParameter(host.tree, "loudness_gain", 4.5f);
    EXPECT_DOUBLE_EQ(editor->gainKnob.getValue(), 4.5);
    EXPECT_EQ(editor->gainKnob.getTextFromValue(4.5), "4.5dB");

    // Lets the timer run; in static mode no tick shows the gain line.
    pump(200);
    EXPECT_FALSE(editor->visualizer.gainLabel.isVisible());
}

TEST_F(PanelFixture, AutomaticModeShowsTheCaptionFreezeButtonAndGainLine)
{
    // Switching to automatic before the editor exists makes it open in that mode; currentGainDb is
    // the value the gain line reads.
    setParameter(host.tree, "loudness_static", 0.0f);
    context.currentGainDb = 2.0f;
    auto editor = makeEditor();
    expectPresentation(*editor, automaticMode);
    EXPECT_EQ(editor->automaticModeLabel.getText(), "Automatic Mode");
    EXPECT_EQ(editor->automaticModeLabel.getTooltip(),
              "Gain is being automatically estimated. (Recommended to switch to static mode when ideal gain has "
              "been found)");
    EXPECT_EQ(editor->freezeButton.getTooltip(), "Freeze current gain estimate and switch to static mode.");

    // The gain line appears with the first tick.
    EXPECT_TRUE(editortest::pumpUntil([&] { return editor->visualizer.gainLabel.getText().isNotEmpty(); }));
    EXPECT_TRUE(editor->visualizer.gainLabel.isVisible());
    EXPECT_EQ(editor->visualizer.gainLabel.getText(), "Current Gain: 2.0dB");
}

TEST_F(PanelFixture, WritesTheGainWithOneDecimalAndNoSpaceBeforeTheUnit)
{
    setParameter(host.tree, "loudness_static", 0.0f);
    // A bare view on the context, stepped by calling updateInfo directly instead of its timer.
    LimiterVisualizerComponent visualizer(context);
    const struct
    {
        float gain;
        const char* text;
    } cases[] = {
        { 3.27f, "Current Gain: 3.3dB" },  { -12.0f, "Current Gain: -12.0dB" }, { 3.2f, "Current Gain: 3.2dB" },
        { -1.0f, "Current Gain: -1.0dB" }, { 0.0f, "Current Gain: 0.0dB" },     { 29.96f, "Current Gain: 30.0dB" },
    };
    for (const auto& c : cases)
    {
        // Read on every call, with or without a new-gain flag.
        context.currentGainDb = c.gain;
        visualizer.updateInfo();
        EXPECT_EQ(visualizer.gainLabel.getText(), juce::String(c.text));
    }
}

TEST_F(PanelFixture, FollowsAHostChangeOfTheModeWithinOneTick)
{
    auto editor = makeEditor();
    // Automatic first, then back to static; the gain line is visible only in automatic mode, where
    // the value is below 0.5.
    for (const auto& [value, state] : { std::pair { 0.0f, automaticMode }, std::pair { 1.0f, staticMode } })
    {
        setParameter(host.tree, "loudness_static", value);
        // Waits for both the buttons and the gain line, since each may follow the parameter on a
        // different tick.
        EXPECT_TRUE(editortest::pumpUntil([&] {
            return showsPresentation(*editor, state) && editor->visualizer.gainLabel.isVisible() == (value < 0.5f);
        }));
        expectPresentation(*editor, state);
        EXPECT_EQ(editor->visualizer.gainLabel.isVisible(), value < 0.5f);
    }
}

TEST_F(PanelFixture, TheModeButtonsShowTheirIconInGreyCyanAndWhite)
{
    auto editor = makeEditor();
    const struct
    {
        juce::Button::ButtonState state;
        juce::Colour colour;
    } cases[] = {
        { juce::Button::buttonNormal, juce::Colour(0xffb4b4b4) },
        { juce::Button::buttonOver, juce::Colour(0xff00ffff) },
        { juce::Button::buttonDown, juce::Colour(0xffffffff) },
    };
    // For each button in each state, every fully opaque pixel must have the state's colour, and
    // partly transparent edge pixels are skipped.
    for (auto* button : { &editor->freezeButton, &editor->automaticButton })
        for (const auto& c : cases)
        {
            button->setState(c.state);
            const auto image = snapshot(*button);
            int opaque = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt(x, y).getAlpha() == 255)
                    {
                        ++opaque;
                        EXPECT_EQ(image.getPixelAt(x, y), c.colour);
                    }
            // Requiring more than 20 opaque pixels keeps a blank image from passing with no pixel
            // checked.
            EXPECT_GT(opaque, 20);
        }
}

TEST_F(PanelFixture, SwitchedOffTheViewFrameDimsAndTheHistoryKeepsMoving)
{
    // A module built on the fixture's own context, with no processor behind it.
    LimiterEditorModule panel(context);
    panel.setSize(contentWidth, 313);
    auto& editor = *dynamic_cast<LimiterEditor*>(panel.content.get());
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 40, contentWidth, contentHeight));
    // Column 0 is the view's left border, and row 96 is its middle height (192 / 2).
    const auto borderPixel = [&] { return snapshot(editor.visualizer).getPixelAt(0, 96); };
    EXPECT_EQ(borderPixel(), juce::Colour(0xffb4b4b4));

    // Turning the module off disables the editor and dims the border from b4 to 78 grey.
    setParameter(host.tree, "limiter_enabled", 0.0f);
    EXPECT_TRUE(editortest::pumpUntil([&] { return ! editor.isEnabled(); }));
    EXPECT_EQ(borderPixel(), juce::Colour(0xff787878));

    // A measurement of -8 LUFS (row 29) shows as a grey dot on the right edge.
    context.outputShortTermLoudness = -8.0f;
    context.newLoudnessAvailable = true;
    const auto dotPixel = [&] { return snapshot(editor.visualizer).getPixelAt(226, 29); };
    // Waits until the dot has been drawn; the dot is grey, so its red equals its blue.
    EXPECT_TRUE(editortest::pumpUntil([&] { return dotPixel().getRed() > 0x08; }));
    const auto dot = dotPixel();
    EXPECT_GT(dot.getRed(), 0x08);
    EXPECT_EQ(dot.getRed(), dot.getBlue());

    // Turning it back on restores the normal border colour.
    setParameter(host.tree, "limiter_enabled", 1.0f);
    EXPECT_TRUE(editortest::pumpUntil([&] { return borderPixel() == juce::Colour(0xffb4b4b4); }));
}

TEST_F(PanelOnProcessor, FreezingCopiesTheGainOfThatMoment)
{
    auto& tree = running.tree();
    auto& editor = content();
    running.set("loudness_static", 0.0f);
    // Reads the stored gain straight from the processor's tree, not through the knob.
    const auto gain = [&] { return tree.getRawParameterValue("loudness_gain")->load(); };
    float previous = gain();
    // The second round aims lower, so the estimate moves on from the first.
    for (const float target : { -18.0f, -25.0f })
    {
        SCOPED_TRACE(target);
        running.set("loudness_lufs", target);
        // Four seconds without stepping the views, so only the processor's own estimate changes.
        play(4.0, false);
        const float estimate = running.context().limiterContext.currentGainDb.load();
        // The boost has moved away from where the knob was.
        EXPECT_GT(std::abs(estimate - previous), 0.5f);

        editor.freezeButton.triggerClick();
        EXPECT_TRUE(editortest::pumpUntil([&] {
            return tree.getRawParameterValue("loudness_static")->load() > 0.5f && showsPresentation(editor, staticMode);
        }));
        EXPECT_EQ(tree.getRawParameterValue("loudness_static")->load(), 1.0f);
        // Freezing sets static mode to 1 and stores the estimate as the gain to within 0.05 dB;
        // the knob shows that same value.
        EXPECT_NEAR(gain(), estimate, 0.05f);
        EXPECT_FLOAT_EQ(static_cast<float>(editor.gainKnob.getValue()), gain());
        expectPresentation(editor, staticMode);

        editor.automaticButton.triggerClick();
        EXPECT_TRUE(editortest::pumpUntil([&] {
            return tree.getRawParameterValue("loudness_static")->load() < 0.5f
                   && showsPresentation(editor, automaticMode);
        }));
        EXPECT_EQ(tree.getRawParameterValue("loudness_static")->load(), 0.0f);
        expectPresentation(editor, automaticMode);
        // The stored gain after returning to automatic mode is the baseline the next round must
        // move away from.
        previous = gain();
    }
}

TEST_F(PanelOnProcessor, SnapshotsOfBothModesWithTheExampleHistory)
{
    running.set("loudness_static", 0.0f);
    // Ten seconds with the views stepped fills the history before the first snapshot.
    play(10.0, true);
    EXPECT_TRUE(editortest::pumpUntil(
        [&] { return showsPresentation(content(), automaticMode) && content().visualizer.gainLabel.isVisible(); }));
    const auto automatic = onGround();
    EXPECT_TRUE(content().visualizer.gainLabel.isVisible());
    EXPECT_TRUE(content().visualizer.gainLabel.getText().startsWith("Current Gain: "));

    content().freezeButton.triggerClick();
    EXPECT_TRUE(editortest::pumpUntil(
        [&] { return showsPresentation(content(), staticMode) && ! content().visualizer.gainLabel.isVisible(); }));
    // Two more seconds after freezing, so the static snapshot shows the history still moving with
    // no gain line.
    play(2.0, true);
    const auto frozen = onGround();
    EXPECT_FALSE(content().visualizer.gainLabel.isVisible());

    // Speech of the example leaves dots in the history in both modes (the
    // view lies at (4, 44) in the panel; the gain line covers its bottom).
    for (const auto& image : { automatic, frozen })
        EXPECT_TRUE(hasCyan(image.getClippedImage({ 4, 44, 228, 170 })));
    editortest::savePNG(automatic, "loudness_panel_automatic");
    editortest::savePNG(frozen, "loudness_panel_static");
}

TEST_F(PanelOnProcessor, TheEditorShowsItAtTheRightGreyedOutWhileBypassed)
{
    // The shared helper checks the panel at these bounds inside the full editor while bypass is
    // switched.
    editortest::expectPanelInEditorFollowsBypass<LimiterEditorModule>(running, { 777, 64, 236, 313 });
}
