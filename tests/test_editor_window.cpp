// The editor window: children and layout, background, the panels' bypassed
// view, the stored scale restored after opening, keys, and closing it in the
// middle of things.

#include "test_editor_support.h"
#include "ui/editor/PluginEditor.h"
#include "ui/kit/QuarvelKnob.h"

#include <gtest/gtest.h>

using editortest::pump;

namespace
{
// Each test gets its own processor that is never prepared unless the test asks, so an editor can
// be built before any audio runs.
class EditorWindow : public editortest::EditorTest
{
protected:
    // Each test starts with no stored scale (the processor opens its settings
    // when the first editor asks).
    EditorWindow() { chrometest::storeScaling(nullptr); }

    // The editor is built straight on the processor; the 10 ms pump lets messages posted while it
    // was being built run before the test looks.
    std::unique_ptr<Orvalis2AudioProcessorEditor> open()
    {
        auto editor = std::make_unique<Orvalis2AudioProcessorEditor>(running.processor);
        pump(10);
        return editor;
    }

    // The layout cases and the bypass checks index panels in this order, which is not the child
    // order: the auto EQ panel is the back-most child.
    static std::vector<ModuleEditor*> panelsInChainOrder(Orvalis2AudioProcessorEditor& editor)
    {
        return { &editor.noiseReductionModule, &editor.compressorModule, &editor.autoEQModule, &editor.limiterModule };
    }

    editortest::RunningProcessor running;
};

// A depth-first search that checks each child before descending into it, so it returns the first
// match in that order; null when there is none.
template <typename Type>
Type* findDescendant(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*>(child))
            return found;
        if (auto* deeper = findDescendant<Type>(*child))
            return deeper;
    }
    return nullptr;
}
} // namespace

TEST_F(EditorWindow, StacksItsChildrenAndLaysThemOutInChainOrder)
{
    auto editor = open();
    // Index 0 is drawn first and is hidden behind later children; the overlay is front-most and
    // starts hidden.
    const std::vector<juce::Component*> backToFront { &editor->autoEQModule,     &editor->noiseReductionModule,
                                                      &editor->compressorModule, &editor->limiterModule,
                                                      &editor->header,           &editor->footer,
                                                      &editor->overlay };
    ASSERT_EQ(editor->getNumChildComponents(), (int) backToFront.size());
    for (size_t i = 0; i < backToFront.size(); ++i)
        EXPECT_EQ(editor->getChildComponent((int) i), backToFront[i]) << "child " << i;
    EXPECT_FALSE(editor->overlay.isVisible());

    using R = juce::Rectangle<int>;
    // In the 1028 × 400 case the footer sits at 400 − 18 = 382 and the panels step 254 apart (236
    // wide plus 18). At 500 wide the second panel shrinks to 216 and the last two collapse to zero
    // width at x = 503.
    const struct
    {
        int width, height;
        R header, footer;
        std::vector<R> panels; // chain order
    } cases[] = {
        { 1028,
          400,
          { 0, 0, 1028, 54 },
          { 0, 382, 1028, 18 },
          { { 15, 64, 236, 313 }, { 269, 64, 236, 313 }, { 523, 64, 236, 313 }, { 777, 64, 236, 313 } } },
        { 500,
          100,
          { 0, 0, 500, 54 },
          { 0, 82, 500, 18 },
          { { 15, 64, 236, 13 }, { 269, 64, 216, 13 }, { 503, 64, 0, 13 }, { 503, 64, 0, 13 } } },
        { 1028,
          50,
          { 0, 0, 1028, 50 },
          { 0, 50, 1028, 0 },
          { { 15, 55, 236, 0 }, { 269, 55, 236, 0 }, { 523, 55, 236, 0 }, { 777, 55, 236, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        editor->setSize(c.width, c.height);
        EXPECT_EQ(editor->header.getBounds(), c.header);
        EXPECT_EQ(editor->footer.getBounds(), c.footer);
        // The overlay always covers the whole editor.
        EXPECT_EQ(editor->overlay.getBounds(), R(0, 0, c.width, c.height));
        const auto panels = panelsInChainOrder(*editor);
        for (size_t i = 0; i < panels.size(); ++i)
            EXPECT_EQ(panels[i]->getBounds(), c.panels[i]) << "panel " << i;
    }
}

// Wrappers fit the editor to their window through its constrainer. An LV2
// host that keeps its window larger when the scale shrinks does not stretch
// the layout over it; a smaller area (a host's late answer to a size request)
// is followed, and the host may not resize the editor.
TEST_F(EditorWindow, AWrapperMayFitItIntoASmallerAreaButNeverStretchIt)
{
    auto editor = open();
    using R = juce::Rectangle<int>;
    const struct
    {
        R area;
        int width, height;
    } cases[] = { { { 0, 0, 1926, 750 }, 1028, 400 },
                  { { 0, 0, 1027, 400 }, 1027, 400 },
                  { { 0, 0, 1100, 300 }, 1028, 300 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.area.toString());
        // A 1926 × 750 area leaves 1028 × 400 (no stretching), 1027 × 400 is followed, and 1100 ×
        // 300 keeps the width at 1028 and takes the height.
        editor->setBoundsConstrained(c.area);
        EXPECT_EQ(editor->getWidth(), c.width);
        EXPECT_EQ(editor->getHeight(), c.height);
    }
    // The host may not resize the editor.
    EXPECT_FALSE(editor->isResizable());
}

TEST_F(EditorWindow, OpensWithThePanelsBypassedWhenTheHostIsBypassed)
{
    auto* raw = running.tree().getRawParameterValue("bypass");
    const struct
    {
        float bypass;
        bool bypassed;
    } cases[] = { { 0.0f, false }, { 0.49f, false }, { 0.5f, true }, { 1.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bypass);
        // Storing the raw value sends no parameter notification, so the editor can only learn the
        // bypass state by reading it when it opens; 0.5 is where bypass begins.
        raw->store(c.bypass); // as the host's last value left it
        auto editor = open();
        for (auto* panel : panelsInChainOrder(*editor))
            EXPECT_EQ(panel->content->isEnabled(), ! c.bypassed) << panel->titleLabel.getText();
    }

    // This time the value is set through the parameter, so hosts and listeners are notified.
    running.set("bypass", 1.0f);
    auto editor = open();
    editortest::savePNG(editortest::snapshot(*editor), "editor-bypassed");
    // Hosts switch bypass from any thread; the view follows on the message thread.
    std::thread([&] { running.set("bypass", 0.0f); }).join();
    // True once every panel is enabled again within the default five seconds.
    EXPECT_TRUE(editortest::pumpUntil([&] {
        for (auto* panel : panelsInChainOrder(*editor))
            if (! panel->content->isEnabled())
                return false;
        return true;
    }));
}

TEST_F(EditorWindow, RestoresTheStoredScaleAfterOpening)
{
    const struct
    {
        const char* stored;
        const char* shown;
        float scale;
    } cases[] = { { "3", "150%", 1.5f }, { nullptr, "100%", 1.0f }, { "1", "80%", 0.8f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "nothing stored");
        // The previous case left the global scale at its stored value.
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
        editortest::RunningProcessor fresh; // reads the settings file anew
        // The scaling is written after the processor is built but before the editor, which works
        // because the settings are first opened when an editor asks.
        chrometest::storeScaling(c.stored);
        Orvalis2AudioProcessorEditor editor(fresh.processor);
        EXPECT_TRUE(editortest::pumpUntil([&] {
            // Stored "3" shows 150% at a global scale of 1.5, nothing stored shows 100%, and "1"
            // shows 80%.
            return editor.footer.scaleBox.getText() == c.shown
                   && juce::Desktop::getInstance().getGlobalScaleFactor() == c.scale;
        }));
        // The editor keeps its logical size; the global scale enlarges the window instead.
        EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 0, 1028, 400));
    }
}

TEST_F(EditorWindow, PassesEveryKeyOnToTheHost)
{
    auto editor = open();
    for (const auto& key :
         { juce::KeyPress(juce::KeyPress::escapeKey), juce::KeyPress(juce::KeyPress::spaceKey), juce::KeyPress('a'),
           juce::KeyPress(juce::KeyPress::returnKey), juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0) })
        EXPECT_FALSE(editor->keyPressed(key)) << key.getTextDescription();
}

TEST_F(EditorWindow, PaintsThePictureDimmedOverTheGroundOrTheGroundAlone)
{
    auto editor = open();
    // The five-pixel gap under the header shows the ground.
    const auto gap = [](const juce::Image& image) { return image.getClippedImage({ 0, 55, 1028, 3 }); };
    const auto withPicture = gap(editortest::snapshot(*editor));
    // The 13 bytes of text cannot be parsed as an image, so the picture becomes null and the
    // editor paints ground alone.
    editor->backgroundImage = juce::Drawable::createFromImageData("not a picture", 13);
    ASSERT_EQ(editor->backgroundImage, nullptr);
    const auto groundOnly = gap(editortest::snapshot(*editor));

    int differing = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 1028; ++x)
        {
            // Without the picture, every gap pixel is the plain ground colour.
            ASSERT_EQ(groundOnly.getPixelAt(x, y), juce::Colour(0xff191919)) << x << ", " << y;
            differing += withPicture.getPixelAt(x, y) != groundOnly.getPixelAt(x, y);
        }
    // More than one row's worth of the 3084 gap pixels must differ, so the dimmed picture shows
    // through across the gap.
    EXPECT_GT(differing, 1028);
}

TEST_F(EditorWindow, TheVeilTakesThePressOnTheLogoSoNoSecondBoxOpens)
{
    auto editor = open();
    chrometest::OnDesktop window(*editor);
    // The logo press opens the about box at 200 × 160, centred: (1028 − 200) / 2 = 414 and (400 −
    // 160) / 2 = 120.
    window.click({ 26, 25 }); // the logo
    ASSERT_NE(editor->aboutWindow, nullptr);
    EXPECT_EQ(editor->aboutWindow->getBounds(), juce::Rectangle<int>(414, 120, 200, 160));
    // The box is the front-most child.
    EXPECT_EQ(editor->getChildren().getLast(), editor->aboutWindow.getComponent());
    EXPECT_TRUE(editor->overlay.isVisible());
    editortest::savePNG(editortest::snapshot(*editor), "editor-about");

    // The second press lands on the visible overlay, which closes the box instead of letting the
    // logo open another one; the children are back to seven.
    window.click({ 26, 25 });
    EXPECT_EQ(editor->aboutWindow, nullptr);
    EXPECT_FALSE(editor->overlay.isVisible());
    EXPECT_EQ(editor->getNumChildComponents(), 7);
}

TEST_F(EditorWindow, ClosingWithTheAboutBoxOpenLeavesNoWindow)
{
    auto editor = open();
    editor->toggleAboutWindow();
    // The safe pointer turns null when the box is deleted, which shows that destroying the editor
    // removed it.
    juce::Component::SafePointer<AboutWindow> box(editor->aboutWindow.getComponent());
    ASSERT_NE(box, nullptr);
    editor.reset();
    EXPECT_EQ(box, nullptr);
    // Any message still queued for the box or editor runs now; the test passes if nothing touches
    // freed memory.
    pump(50);
}

// Closing before the scale notification, the first tick or a bypass update
// arrives leaves nothing that could run later on a deleted editor.
TEST_F(EditorWindow, ClosingWithUpdatesStillPendingLeavesNothingBehind)
{
    for (int i = 0; i < 3; ++i)
    {
        auto editor = open();
        // Bypass alternates 1, 0, 1 from another thread, so an update is posted just before the
        // editor is destroyed.
        std::thread([&] { running.set("bypass", i % 2 == 0 ? 1.0f : 0.0f); }).join();
        editor.reset();
        // 150 ms is enough for posted updates and the first timer ticks to fire after deletion.
        pump(150);
    }
    // Leaves the processor unbypassed.
    running.set("bypass", 0.0f);
}

TEST_F(EditorWindow, ClosingDuringAKnobDragEndsTheHostsGesture)
{
    editortest::HostGestureCounter gestures;
    running.processor.addListener(&gestures);
    {
        auto editor = open();
        chrometest::OnDesktop window(*editor);
        auto* knob = findDescendant<juce::QuarvelKnob>(editor->noiseReductionModule);
        ASSERT_NE(knob, nullptr);
        // The knob centre in editor coordinates, which is where the peer expects mouse positions.
        const auto centre = editor->getLocalPoint(knob, knob->getLocalBounds().getCentre()).toFloat();
        auto* peer = editor->getPeer();
        const auto time = chrometest::nextEventTime();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, centre,
                               juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time);
        // Dragging 20 pixels up with the button held, 50 ms later, starts the knob's change
        // gesture without releasing it.
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, centre.translated(0, -20),
                               juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time + 50);
        EXPECT_EQ(gestures.begun, 1);
        EXPECT_EQ(gestures.ended, 0);
    }
    // The editor is destroyed with the button still down; every gesture the host saw begin must
    // have ended.
    EXPECT_EQ(gestures.ended, gestures.begun);
    // The counter is removed before it goes out of scope.
    running.processor.removeListener(&gestures);
}

TEST_F(EditorWindow, DefaultSnapshot)
{
    running.prepare();
    auto editor = open();
    // Two seconds at 48 kHz is 375 blocks of 256.
    running.feedSeconds(2.0);
    // 500 ms lets the editor's timers show the fed audio before the snapshot.
    pump(500);
    editortest::savePNG(editortest::snapshot(*editor), "editor");
}
