// The equaliser's band handles: where they sit, what a drag and the mouse
// wheel write, selection, the hidden low-cut handle, the refresh after band
// changes, and the change gestures of a drag that the handle always ends.

#include "test_auto_eq_support.h"
#include "test_editor_eq_support.h"
#include "test_editor_support.h"
#include "ui/editor/spectral_correction/VisualBandControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Handle = VisualBandControlsWrapper::VisualBandControl;

constexpr int width = 228;
constexpr int height = 192;

// The display axes, computed independently of the views.
float xOf(float frequency)
{
    return width * std::log2(frequency / 50.0f) / 8.6f;
}
float yOfDb(float decibels)
{
    return height - (decibels + 15.0f) / 20.0f * height;
}

struct EqBandHandles : editortest::EditorTest
{
    EqBandHandles()
    {
        module.processor->prepare({ 48000.0, 64, 2 });
        module.host.set("eq_static", 1.0f);
        layer.setSize(width, height);
        layer.setVisible(true);
    }

    float value(const char* id) { return module.host.tree.getRawParameterValue(id)->load(); }
    juce::RangedAudioParameter& parameter(const char* id) { return *module.host.tree.getParameter(id); }
    Handle& handle(int band) { return layer.getControl(band); }

    juce::Point<float> centreInLayer(int band) { return handle(band).getBounds().getCentre().toFloat(); }
    void press(int band) { handle(band).mouseDown(eqview::mouseAt(handle(band), { 11.0f, 11.0f })); }
    void dragTo(int band, juce::Point<float> inLayer)
    {
        handle(band).mouseDrag(eqview::mouseAt(handle(band), inLayer - handle(band).getPosition().toFloat(), true));
    }
    void release(int band) { handle(band).mouseUp(eqview::mouseAt(handle(band), { 11.0f, 11.0f })); }
    void turnWheel(float deltaY)
    {
        juce::MouseWheelDetails wheel { 0.0f, deltaY, false, false, false };
        layer.mouseWheelMove(eqview::mouseAt(layer, { 100.0f, 100.0f }), wheel);
    }

    eq_test::Module module;
    VisualBandControlsWrapper layer { module.context };
};
} // namespace

TEST_F(EqBandHandles, HandlesSitOnTheirBandsFrequencyAndStoredGain)
{
    const struct
    {
        int band;
        float frequency, storedGain, shownDb;
    } cases[] = {
        { 1, 150.0f, 1.0f, 0.0f },
        { 2, 800.0f, 0.5f, -6.0206f },
        { 3, 6000.0f, 1.77f, 4.9595f },
        // Decibels as a fresh instance or an older project stores them.
        { 2, 1200.0f, 0.0f, 0.0f },
        { 2, 1200.0f, -6.0f, -6.0f },
        { 1, 100.0f, -15.0f, -15.0f },
        // Factors beyond the range sit at its edge.
        { 3, 8000.0f, 5.0f, 5.0f },
        // A host may send a value that is not a number: unity.
        { 1, 200.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "band " << c.band << ", stored gain " << c.storedGain);
        const auto band = "eq_band" + juce::String(c.band);
        module.host.set((band + "_freq").toRawUTF8(), c.frequency);
        module.host.set((band + "_gain").toRawUTF8(), c.storedGain);
        layer.updateSingleBand(c.band);
        const auto bounds = handle(c.band).getBounds();
        EXPECT_NEAR(bounds.getX(), static_cast<int>(xOf(c.frequency)) - 11, 1);
        EXPECT_NEAR(bounds.getY(), static_cast<int>(yOfDb(c.shownDb)) - 11, 1);
        EXPECT_EQ(bounds.getWidth(), 22);
        EXPECT_EQ(bounds.getHeight(), 22);
    }
}

TEST_F(EqBandHandles, IconsFitTheMiddleEightPixelsOfTheirHandle)
{
    layer.resized();
    for (int band = 0; band < 4; ++band)
    {
        const auto icon = handle(band).getShape().getBounds();
        EXPECT_NEAR(icon.getX(), 7.0f, 0.05f) << band;
        EXPECT_NEAR(icon.getY(), 7.0f, 0.05f) << band;
        EXPECT_NEAR(icon.getWidth(), 8.0f, 0.05f) << band;
        EXPECT_NEAR(icon.getHeight(), 8.0f, 0.05f) << band;
    }
    // Where each icon starts: the low cut, low shelf and peak at the bottom
    // left, the high shelf at the top left.
    const float startY[] = { 15.0f, 15.0f, 15.0f, 7.0f };
    for (int band = 0; band < 4; ++band)
    {
        juce::Path::Iterator it(handle(band).getShape());
        ASSERT_TRUE(it.next());
        EXPECT_NEAR(it.x1, 7.0f, 0.05f) << band;
        EXPECT_NEAR(it.y1, startY[band], 0.05f) << band;
    }
}

TEST_F(EqBandHandles, ADragWritesFrequencyAndGainInsideTheClampsAndTheHandleFollows)
{
    const struct
    {
        const char* where;
        juce::Point<float> to;
        float frequency, decibels;
    } cases[] = {
        // Y stops at 5: 20 dB * 187 / 192 - 15 dB; X at 5 gives 57 Hz, below the band's range.
        { "beyond the top left", { -20.0f, -50.0f }, 300.0f, 20.0f * 187.0f / 192.0f - 15.0f },
        // Y stops at H - 15.
        { "beyond the bottom right", { 500.0f, 500.0f }, 3000.0f, 20.0f * 15.0f / 192.0f - 15.0f },
        { "on the 0 dB line", { 106.0f, 48.0f }, 799.0f, 0.0f },
    };
    editortest::ParameterRecorder gestures { &parameter("eq_band2_freq"), &parameter("eq_band2_gain") };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        press(2);
        EXPECT_TRUE(handle(2).isPressed());
        dragTo(2, c.to);
        release(2);

        EXPECT_NEAR(value("eq_band2_freq"), c.frequency, 0.5f);
        const float gain = std::pow(10.0f, c.decibels / 20.0f);
        EXPECT_NEAR(value("eq_band2_gain"), gain, 0.0051f);
        // Placed from the parameters just written: at the clamped frequency.
        const auto centre = centreInLayer(2);
        EXPECT_NEAR(centre.x, xOf(c.frequency), 1.0f);
        EXPECT_NEAR(centre.y, yOfDb(20.0f * std::log10(value("eq_band2_gain"))), 1.0f);
        EXPECT_FALSE(handle(2).isPressed());
    }
    EXPECT_EQ(gestures.begun, 6);
    EXPECT_EQ(gestures.ended, 6);
}

TEST_F(EqBandHandles, TheDragCoversAbout13Point4dBDownTo4Point5dBUpAtHeight192)
{
    press(3);
    dragTo(3, { 190.0f, 0.0f });
    const float top = 20.0f * std::log10(value("eq_band3_gain"));
    dragTo(3, { 190.0f, static_cast<float>(height) });
    const float bottom = 20.0f * std::log10(value("eq_band3_gain"));
    release(3);
    EXPECT_NEAR(top, 4.48f, 0.03f);
    EXPECT_NEAR(bottom, -13.44f, 0.3f); // the stored factor's step is coarse down there
}

TEST_F(EqBandHandles, TheWheelChangesTheSelectedBandsQWithinItsLimits)
{
    const struct
    {
        int selected;
        float before, deltaY, after;
    } cases[] = {
        { 1, 0.95f, 0.1f, 1.0f }, { 2, 0.95f, 0.1f, 1.15f }, { 3, 0.95f, 0.1f, 1.0f },
        { 2, 7.95f, 0.1f, 8.0f }, { 2, 0.6f, -0.1f, 0.5f },  { 1, 0.7f, -0.05f, 0.6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "band " << c.selected << " from " << c.before);
        const auto id = "eq_band" + juce::String(c.selected) + "_quality";
        module.host.set(id.toRawUTF8(), c.before);
        module.context.selectedBand = c.selected;
        turnWheel(c.deltaY);
        EXPECT_NEAR(value(id.toRawUTF8()), c.after, 1e-4f);
    }

    // Nothing selected, or the low cut: no Q changes.
    for (const int selected : { -1, 0, 4 })
    {
        module.context.selectedBand = selected;
        for (const char* id : { "eq_band1_quality", "eq_band2_quality", "eq_band3_quality" })
            module.host.set(id, 0.7f);
        turnWheel(0.1f);
        for (const char* id : { "eq_band1_quality", "eq_band2_quality", "eq_band3_quality" })
            EXPECT_FLOAT_EQ(value(id), 0.7f) << selected << " " << id;
    }
}

TEST_F(EqBandHandles, PressingSelectsWithAGreyFillAndARedRingUntilReleaseAClickAsideClears)
{
    layer.resized();
    const auto colours = [&](int band) {
        const auto image = editortest::snapshot(layer);
        const auto origin = handle(band).getPosition();
        return std::pair { eqview::argb(image, origin.x + 5, origin.y + 11),   // fill, beside the icon
                           eqview::argb(image, origin.x + 11, origin.y + 2) }; // ring, top
    };
    EXPECT_EQ(colours(2), std::pair(0xff000000u, 0xffffa500u));

    press(2);
    EXPECT_EQ(module.context.selectedBand, 2);
    EXPECT_EQ(colours(2), std::pair(0xff808080u, 0xffff0000u));
    release(2);
    EXPECT_EQ(colours(2), std::pair(0xff808080u, 0xffffa500u));
    EXPECT_EQ(colours(1), std::pair(0xff000000u, 0xffffa500u));

    layer.mouseDown(eqview::mouseAt(layer, { 5.0f, 180.0f }));
    EXPECT_EQ(module.context.selectedBand, -1);
    EXPECT_EQ(colours(2), std::pair(0xff000000u, 0xffffa500u));

    layer.setEnabled(false);
    EXPECT_EQ(colours(2).second, 0xff2f4f4fu);
}

TEST_F(EqBandHandles, TheLowCutHandleIsNeverShownAndTakesNoInput)
{
    ASSERT_EQ(layer.getNumControls(), 4);
    EXPECT_EQ(layer.getNumChildComponents(), 3);
    EXPECT_EQ(handle(0).getParentComponent(), nullptr);
    for (int band = 1; band < 4; ++band)
        EXPECT_EQ(handle(band).getParentComponent(), &layer);
    EXPECT_EQ(layer.getChildComponent(2), &handle(3)); // the high shelf on top
    EXPECT_TRUE(handle(1).getTooltip().contains("Lowshelf"));
    EXPECT_TRUE(handle(0).getTooltip().isEmpty());

    handle(0).mouseDown(eqview::mouseAt(handle(0), { 11.0f, 11.0f }));
    EXPECT_EQ(module.context.selectedBand, -1);
    EXPECT_FALSE(handle(0).isPressed());
    // Placed like the others: the fixed 50 Hz low cut, whose gain has no
    // decibel value, on the bottom left corner.
    layer.updateSingleBand(0);
    EXPECT_EQ(handle(0).getBounds(), juce::Rectangle<int>(-11, height - 11, 22, 22));
}

TEST_F(EqBandHandles, HandlesAreReplacedAfterBandChangesOnlyWhileTheLayerIsVisible)
{
    layer.resized();
    module.context.bandValuesChanged = false;
    const auto before = handle(1).getBounds();

    module.host.set("eq_band1_freq", 300.0f);
    // The equaliser installs the edit with the next block and flags it.
    std::vector<std::vector<float>> silence(2, std::vector<float>(64, 0.0f));
    module.run(silence);
    ASSERT_TRUE(module.context.bandValuesChanged.load());

    layer.setVisible(false);
    layer.refresh();
    EXPECT_TRUE(module.context.bandValuesChanged.load());
    EXPECT_EQ(handle(1).getBounds(), before);

    layer.setVisible(true);
    layer.refresh();
    EXPECT_FALSE(module.context.bandValuesChanged.load());
    EXPECT_NEAR(centreInLayer(1).x, xOf(300.0f), 1.0f);
}

TEST_F(EqBandHandles, GesturesBegunByAPressEndWhenTheHandleIsDisabledMidDrag)
{
    editortest::ParameterRecorder gestures { &parameter("eq_band1_freq"), &parameter("eq_band1_gain") };
    press(1);
    dragTo(1, { 40.0f, 60.0f });
    EXPECT_EQ(gestures.begun, 2);

    layer.setEnabled(false);
    EXPECT_EQ(gestures.ended, 2);
    EXPECT_FALSE(handle(1).isPressed());

    // The rest of the drag writes nothing; the release ends nothing twice.
    const float frequency = value("eq_band1_freq");
    dragTo(1, { 10.0f, 60.0f });
    release(1);
    EXPECT_EQ(value("eq_band1_freq"), frequency);
    EXPECT_EQ(gestures.ended, 2);

    // A disabled handle takes no press.
    press(1);
    EXPECT_EQ(gestures.begun, 2);
    EXPECT_FALSE(handle(1).isPressed());
}

TEST_F(EqBandHandles, AHandleDestroyedMidDragEndsItsGestures)
{
    editortest::ParameterRecorder gestures { &parameter("eq_band3_freq"), &parameter("eq_band3_gain") };
    {
        VisualBandControlsWrapper another(module.context);
        another.setSize(width, height);
        auto& h = another.getControl(3);
        h.mouseDown(eqview::mouseAt(h, { 11.0f, 11.0f }));
    }
    EXPECT_EQ(gestures.begun, 2);
    EXPECT_EQ(gestures.ended, 2);
}
