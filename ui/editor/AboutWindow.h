#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AboutWindow;

// The translucent grey veil over the whole editor behind the about box. A
// press on it closes the box, if one is open, and hides the veil.
class OverlayComponent : public juce::Component
{
public:
    // aboutWindow is the editor's pointer to the open box, null while none is.
    explicit OverlayComponent(juce::Component::SafePointer<AboutWindow>& aboutWindow);
    ~OverlayComponent() override;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    // Closes the open box and hides the veil; otherwise opens a new box,
    // centred in the veil's parent in front of every other child, over the
    // veil.
    void toggleAboutWindow();

private:
    juce::Component::SafePointer<AboutWindow>& aboutWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OverlayComponent)
};

// The about box: a dialog window without a title bar, living inside the
// editor. It deletes itself on Escape, on its close button, and when the
// keyboard focus goes to the plug-in's own top-level window.
class AboutWindow : public juce::DialogWindow
{
public:
    static constexpr int width = 200;
    static constexpr int height = 160;

    AboutWindow();
    ~AboutWindow() override = default;

    void focusLost(FocusChangeType) override;
    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutWindow)
};

// The content of the about box: product and version, the maker's copyright
// notice, and links to the maker's support mail and web site.
class AboutSection : public juce::Component
{
public:
    static constexpr const char* supportAddress = "support@quarvel.example";
    static constexpr const char* webHost = "quarvel.example";

    explicit AboutSection(const juce::String& version);
    ~AboutSection() override = default;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    juce::Label versionLabel;
    juce::HyperlinkButton mailLink;
    juce::Label noticeLabel;
    juce::HyperlinkButton webLink;
    int fontHeight = 12;
    int rowHeight = 12;
    int topMargin = 10;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutSection)
};
