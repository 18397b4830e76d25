// The module panel frame and its four panels: layout, the switch bound to the
// module's enable parameter, enablement under the switch and the bypass, and
// the icon resampled per pixel scale and kept in the image cache.

#include "ParameterTreeHost.h"
#include "test_editor_support.h"
#include "ui/editor/dynamics/CompressorEditorModule.h"
#include "ui/editor/loudness/LimiterEditorModule.h"
#include "ui/editor/noise_reduction/NoiseReductionEditorModule.h"
#include "ui/editor/spectral_correction/AutoEQEditorModule.h"
#include "ui/kit/UIConstants.h"

#include <functional>

namespace
{
// The four module records on one parameter tree.
struct Contexts
{
    // The one parameter tree all four module records point at; it is declared first, so it is
    // built before the records and outlives them.
    ParameterTreeHost host;
    NoiseReductionUIContext noiseReduction;
    CompressorUIContext compressor;
    AutoEQUIContext autoEQ;
    LimiterUIContext limiter;

    // Pointing every record at the same tree lets a test drive any panel's switch through host.set
    // and read the result back from host.tree.
    Contexts()
    {
        noiseReduction.valueTreeState = &host.tree;
        compressor.valueTreeState = &host.tree;
        autoEQ.valueTreeState = &host.tree;
        limiter.valueTreeState = &host.tree;
    }
};

// One row per module: the title expected in the label and the switch tooltip, the enable
// parameter's id, the name used in snapshot file names, and a factory that builds the panel on the
// shared records.
struct Panel
{
    const char* title;
    const char* parameter;
    const char* name;
    std::function<std::unique_ptr<ModuleEditor>(Contexts&)> make;
};

// Tests pick rows by index: 0 is Noise Reduction, 1 Dynamics Control, 3 Loudness Boost.
const Panel panels[] = {
    { "Noise Reduction", "noise_reduction_enabled", "NoiseReduction",
      [](Contexts& c) { return std::make_unique<NoiseReductionEditorModule>(c.noiseReduction); } },
    { "Dynamics Control", "compression_enabled", "DynamicsControl",
      [](Contexts& c) { return std::make_unique<CompressorEditorModule>(c.compressor); } },
    { "Spectral Correction", "eq_enabled", "SpectralCorrection",
      [](Contexts& c) { return std::make_unique<AutoEQEditorModule>(c.autoEQ); } },
    { "Loudness Boost", "limiter_enabled", "LoudnessBoost",
      [](Contexts& c) { return std::make_unique<LimiterEditorModule>(c.limiter); } },
};

// The top-left 46 x 40 is the header to the left of the title, which starts at x 46 in a 40-pixel
// header, so only the icon can ink it.
juce::Image iconOf(const juce::Image& frameSnapshot)
{
    return frameSnapshot.getClippedImage({ 0, 0, 46, 40 });
}

class ModuleFrame : public editortest::EditorTest
{
protected:
    Contexts contexts;
};
} // namespace

TEST_F(ModuleFrame, LaysOutHeaderAndContent)
{
    using R = juce::Rectangle<int>;
    // From the rows: the switch is 50 wide and ends 8 pixels from the right edge (236 - 8 - 50 =
    // 178), and the title runs from 46 to 12 pixels short of it. The header is 40 high or the
    // whole height if less, and the content takes the rest, down to zero (30 high gives content
    // height 0).
    const struct
    {
        int width, height;
        R title, onOff, content;
    } cases[] = {
        { 236, 313, { 46, 0, 120, 40 }, { 178, 0, 50, 40 }, { 0, 40, 236, 273 } },
        { 100, 100, { 46, 0, 46, 40 }, { 92, 0, 0, 40 }, { 0, 40, 100, 60 } },
        { 50, 60, { 42, 0, 0, 40 }, { 42, 0, 0, 40 }, { 0, 40, 50, 20 } },
        { 10, 313, { 8, 0, 0, 40 }, { 8, 0, 0, 40 }, { 0, 40, 10, 273 } },
        { 236, 30, { 46, 0, 120, 30 }, { 178, 0, 50, 30 }, { 0, 30, 236, 0 } },
    };

    // One frame serves every size, so each setSize lays out the same children again.
    auto frame = panels[0].make(contexts);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        frame->setSize(c.width, c.height);
        EXPECT_EQ(frame->titleLabel.getBounds(), c.title);
        EXPECT_EQ(frame->onOffSwitch.getBounds(), c.onOff);
        EXPECT_EQ(frame->content->getBounds(), c.content);
    }

    // Without a module the frame draws nothing and lays out only its header.
    ModuleEditor bare;
    bare.setSize(236, 313);
    EXPECT_EQ(bare.titleLabel.getBounds(), R(46, 0, 120, 40));
    // With no module there is no icon, so the clipped header area has no ink.
    EXPECT_TRUE(uitest::inkBounds(iconOf(editortest::snapshot(bare))).isEmpty());
}

TEST_F(ModuleFrame, EachPanelShowsItsModuleAndSwitchesItsParameter)
{
    // At display scale 1 and global scale 1 the icon is 35 pixels wide, as the first rows of the
    // cache-key table show.
    const auto displays = editortest::singleDisplay(1.0);
    for (const auto& panel : panels)
    {
        SCOPED_TRACE(panel.title);
        auto frame = panel.make(contexts);
        frame->setBounds(0, 0, 236, 313);

        EXPECT_EQ(frame->titleLabel.getText(), panel.title);
        EXPECT_EQ(frame->onOffSwitch.getTooltip(), juce::String("Enable/disable ") + panel.title + " module.");
        ASSERT_NE(frame->content, nullptr);
        EXPECT_EQ(frame->content->getParentComponent(), frame.get());
        EXPECT_TRUE(frame->content->isVisible());
        EXPECT_EQ(frame->titleLabel.getFont().getHeight(), 15.0f);
        EXPECT_EQ(frame->titleLabel.getJustificationType(), juce::Justification::centredLeft);

        // Host to switch, at once on the message thread; switch to host.
        auto* parameter = contexts.host.tree.getParameter(panel.parameter);
        // The enable parameter starts on, so a fresh switch is on.
        EXPECT_TRUE(frame->onOffSwitch.getToggleState());
        // On the message thread the host's change reaches the switch at once, with no messages
        // pumped.
        contexts.host.set(panel.parameter, 0.0f);
        EXPECT_FALSE(frame->onOffSwitch.getToggleState());
        // A synchronous notification writes the parameter before setToggleState returns.
        frame->onOffSwitch.setToggleState(true, juce::sendNotificationSync);
        EXPECT_EQ(parameter->getValue(), 1.0f);

        // The icon lands on the 35 x 35 square at (8, 1).
        const auto ink = uitest::inkBounds(iconOf(editortest::snapshot(*frame)));
        EXPECT_TRUE(juce::Rectangle<int>(8, 1, 35, 35).contains(ink)) << ink.toString();
        // A width of at least 30 shows the whole icon was drawn, not a fragment.
        EXPECT_GE(ink.getWidth(), 30);
    }
}

TEST_F(ModuleFrame, GreysOutWhileOffOrBypassed)
{
    const auto displays = editortest::singleDisplay(1.0);
    auto frame = panels[0].make(contexts);
    frame->setBounds(0, 0, 236, 313);
    frame->setBypassedView(false);
    EXPECT_EQ(frame->getTimerInterval(), ModuleEditor::timerPeriodMs);
    EXPECT_EQ(ModuleEditor::dimmedTitleColour, juce::Colour(0xFF9C9C9C));

    // Active means both the content is enabled and the title has the normal colour; inactive means
    // disabled content and the dimmed title colour.
    auto shows = [&](bool active) {
        return frame->content->isEnabled() == active
               && frame->titleLabel.findColour(juce::Label::textColourId)
                      == (active ? config::defaultFontColour : ModuleEditor::dimmedTitleColour);
    };

    // Rows run in order, each starting from the previous row's state; the fifth checks that ending
    // the bypass while the switch is off keeps the panel grey.
    const struct
    {
        const char* what;
        bool switchOn, bypassed, active;
    } cases[] = {
        { "on", true, false, true },
        { "switched off", false, false, false },
        { "bypassed", true, true, false },
        { "off and bypassed", false, true, false },
        { "bypass ended with the switch off", false, false, false },
        { "back on", true, false, true },
    };
    // Kept from the last active row and checked after the loop. An inactive icon is drawn at half
    // alpha, about 128 of 255.
    int activeIconAlpha = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The switch through the host reaches the view on the frame's timer, the
        // bypass at once.
        contexts.host.set("noise_reduction_enabled", c.switchOn ? 1.0f : 0.0f);
        frame->setBypassedView(c.bypassed);
        // The switch reaches the view only on the frame's timer, so the check pumps messages until
        // the state shows.
        EXPECT_TRUE(editortest::pumpUntil([&] { return shows(c.active); }));
        EXPECT_EQ(frame->onOffSwitch.getToggleState(), c.switchOn);

        const int iconAlpha = uitest::maxAlpha(iconOf(editortest::snapshot(*frame)));
        if (c.active)
        {
            activeIconAlpha = iconAlpha;
        }
        else
        {
            EXPECT_NEAR(iconAlpha, 128, 2);
        }
    }
    EXPECT_GE(activeIconAlpha, 250);

    // A click while bypassed writes the parameter but leaves the panel grey.
    frame->setBypassedView(true);
    // Turning the switch off here writes 0. The click then turns it back on and writes 1, and
    // three timer periods give the timer time to run.
    frame->onOffSwitch.setToggleState(false, juce::sendNotificationSync);
    frame->onOffSwitch.triggerClick();
    editortest::pump(3 * ModuleEditor::timerPeriodMs);
    EXPECT_TRUE(frame->onOffSwitch.getToggleState());
    EXPECT_EQ(contexts.host.tree.getParameter("noise_reduction_enabled")->getValue(), 1.0f);
    // Bypass still greys the panel even though the switch is on. Clearing it makes the panel
    // active again at once, with no timer step.
    EXPECT_TRUE(shows(false));
    frame->setBypassedView(false);
    EXPECT_TRUE(shows(true));
}

TEST_F(ModuleFrame, IconCacheKeysFollowThePixelScale)
{
    // These pin the 64-bit hashes of two keys, so a change in the key's text shows up here as well
    // as in the string check below.
    EXPECT_EQ(ModuleEditor::iconCacheKey("Noise Reduction", true, 70.0f).hashCode64(), 2099004243284426223LL);
    EXPECT_EQ(ModuleEditor::iconCacheKey("Loudness Boost", false, 52.5f).hashCode64(), -3917006593573274045LL);

    // The rows show that the icon side is 35 times the pixel scale, held between 1 and 4. A pixel
    // scale of 0.8 gives 35, and 1.5 x 4 = 6 gives 140. The key keeps the fractional size (52.5),
    // and the image side is truncated (52).
    const struct
    {
        float globalScale;
        double displayScale;
        const char* sizeText;
        int side;
    } cases[] = {
        { 0.8f, 1.0, "35_35", 35 }, { 1.0f, 1.0, "35_35", 35 },    { 1.0f, 1.5, "52.5_52.5", 52 },
        { 1.0f, 2.0, "70_70", 70 }, { 1.5f, 2.0, "105_105", 105 }, { 1.5f, 4.0, "140_140", 140 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.globalScale) + " on a display of " + juce::String(c.displayScale));
        const auto displays = editortest::singleDisplay(c.displayScale);
        // The frame sits in a window scaled globally, so PixelScale::forComponent sees the product
        // of the global and display scales.
        editortest::ScaledWindow window(c.globalScale);
        auto frame = panels[1].make(contexts);
        window.addAndMakeVisible(*frame);
        frame->setBounds(15, 64, 236, 313);
        const float pixelScale = PixelScale::forComponent(frame.get());
        EXPECT_FLOAT_EQ(pixelScale, c.globalScale * (float) c.displayScale);

        for (const bool on : { true, false })
        {
            contexts.host.set("compression_enabled", on ? 1.0f : 0.0f);
            frame->setBypassedView(false);
            const auto key = ModuleEditor::iconCacheKey("Dynamics Control", on, ModuleEditor::iconSizeFor(pixelScale));
            EXPECT_EQ(key, juce::String("Dynamics Control_png") + (on ? "en" : "dis") + c.sizeText);

            // Painting stores the icon for the switch state in juce::ImageCache under the key's
            // hash, which the next lines look up.
            editortest::snapshot(*frame);
            const auto cached = juce::ImageCache::getFromHashCode(key.hashCode64());
            ASSERT_TRUE(cached.isValid());
            EXPECT_EQ(cached.getWidth(), c.side);
            EXPECT_EQ(cached.getHeight(), c.side);
            EXPECT_EQ(cached.getFormat(), juce::Image::ARGB);
        }
    }
}

TEST_F(ModuleFrame, CachesAFullAndAHalfAlphaIconPerScaleAndReusesThemOnReopen)
{
    const auto displays = editortest::singleDisplay(1.5);
    const auto title = juce::String(panels[3].title);
    // Display scale 1.5 at global scale 1 gives a pixel scale of 1.5, and so an icon size of 52.5
    // in the key.
    const auto hash = [&](bool on) { return ModuleEditor::iconCacheKey(title, on, 52.5f).hashCode64(); };

    // Each call builds a new frame, paints it on and then off, and returns what the cache holds
    // for both keys.
    auto openAndPaintBoth = [&] {
        auto frame = panels[3].make(contexts);
        frame->setBounds(0, 0, 236, 313);
        for (const bool on : { true, false })
        {
            contexts.host.set(panels[3].parameter, on ? 1.0f : 0.0f);
            frame->setBypassedView(false);
            editortest::snapshot(*frame);
        }
        return std::pair { juce::ImageCache::getFromHashCode(hash(true)),
                           juce::ImageCache::getFromHashCode(hash(false)) };
    };

    const auto [enabled, disabled] = openAndPaintBoth();
    ASSERT_TRUE(enabled.isValid());
    ASSERT_TRUE(disabled.isValid());
    // The two states are separate images, not one image drawn at two alphas.
    EXPECT_NE(enabled.getPixelData(), disabled.getPixelData());
    int opaque = 0;
    for (int y = 0; y < enabled.getHeight(); ++y)
        for (int x = 0; x < enabled.getWidth(); ++x)
        {
            const int alpha = enabled.getPixelAt(x, y).getAlpha();
            opaque += alpha == 255 ? 1 : 0;
            // Every disabled pixel's alpha is half of the enabled one, within 1 for rounding.
            ASSERT_NEAR(disabled.getPixelAt(x, y).getAlpha(), alpha / 2, 1) << x << "," << y;
        }
    // More than half of the 52 x 52 pixels are opaque, so the halving is checked on a real icon
    // rather than on mostly empty pixels.
    EXPECT_GT(opaque, 52 * 52 / 2);

    // A second frame gets the very same pixel data back from the cache instead of rendering new
    // images.
    const auto [enabledAgain, disabledAgain] = openAndPaintBoth();
    EXPECT_EQ(enabledAgain.getPixelData(), enabled.getPixelData());
    EXPECT_EQ(disabledAgain.getPixelData(), disabled.getPixelData());
}

TEST_F(ModuleFrame, SnapshotsOfEachPanelOnAndOff)
{
    // Drawn at twice the size for a display of scale 2, so the icon is sharp.
    const auto displays = editortest::singleDisplay(2.0);
    for (const auto& panel : panels)
    {
        auto frame = panel.make(contexts);
        frame->setBounds(0, 0, 236, 313);
        for (const bool on : { true, false })
        {
            contexts.host.set(panel.parameter, on ? 1.0f : 0.0f);
            frame->setBypassedView(false);
            // The snapshot is taken at scale 2 and put on the editor's background before saving,
            // as frame-<name>-on or -off.
            const auto file = editortest::savePNG(editortest::onEditorGround(editortest::snapshot(*frame, 2.0f)),
                                                  juce::String("frame-") + panel.name + (on ? "-on" : "-off"));
            EXPECT_TRUE(file.existsAsFile());
        }
    }
}
