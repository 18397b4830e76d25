/*
 * The veil and the about box share one SafePointer that belongs to the editor: the veil holds a
 * reference to it, toggleAboutWindow creates the box, adds it to the veil's parent and stores it
 * there, and every path that ends the box (a press on the veil, a second toggle, or the box
 * deleting itself) goes through a plain delete, which nulls the pointer. AboutSection only lays
 * out its labels and links in fixed rows.
 */
#include "ui/editor/AboutWindow.h"

OverlayComponent::OverlayComponent(juce::Component::SafePointer<AboutWindow>& window) : aboutWindow(window)
{
}

OverlayComponent::~OverlayComponent() = default;

void OverlayComponent::mouseDown(const juce::MouseEvent&)
{
    // A delete through a null pointer does nothing, so this also works after the box has deleted
    // itself; then the press only hides the veil that stayed up.
    delete aboutWindow.getComponent();
    setVisible(false);
}

void OverlayComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0x99828282));
}

void OverlayComponent::toggleAboutWindow()
{
    // Null here means no box is open, including when the box deleted itself on Escape, its close
    // button or a focus change, so that press opens a new one.
    if (aboutWindow != nullptr)
    {
        delete aboutWindow.getComponent();
        setVisible(false);
        return;
    }

    auto* parent = getParentComponent();
    // A veil not yet added to the editor has nowhere to put the box, so nothing opens.
    if (parent == nullptr)
        return;

    auto window = std::make_unique<AboutWindow>();
    window->setSize(AboutWindow::width, AboutWindow::height);
    window->setResizable(false, false);
    auto section = std::make_unique<AboutSection>(JucePlugin_VersionString);
    section->setSize(AboutWindow::width, AboutWindow::height);
    // The window takes ownership of the section, and the true makes the window resize to fit it.
    window->setContentOwned(section.release(), true);
    window->setTitleBarHeight(0);
    window->setVisible(true);

    // Centred in the parent, for example a parent 1000 px wide gives x = (1000 - 200) / 2 = 400; a
    // parent narrower than the box gives a negative offset.
    const auto x = static_cast<int>((static_cast<float>(parent->getWidth()) - AboutWindow::width) / 2.0f);
    const auto y = static_cast<int>((static_cast<float>(parent->getHeight()) - AboutWindow::height) / 2.0f);
    window->setBounds(x, y, AboutWindow::width, AboutWindow::height);
    window->setResizable(false, false);
    window->setUsingNativeTitleBar(false);

    // The pointer is stored before release so the SafePointer tracks the box; addAndMakeVisible
    // does not take ownership, so from here only the deletes in this file, the box's own handlers
    // and the editor's destructor end it.
    aboutWindow = window.get();
    // Added after the veil, so the box is in front of it and in front of every other child.
    parent->addAndMakeVisible(window.release());
    setVisible(true);
}

// escapeKeyTriggersCloseButton is true and addToDesktop is false, so the box is an ordinary child
// component inside the editor and not a desktop window.
AboutWindow::AboutWindow() : juce::DialogWindow("About", juce::Colour(0xff141414), true, false)
{
}

// Going back to the plug-in's window (the host names it after the plug-in)
// closes the box.
void AboutWindow::focusLost(FocusChangeType)
{
    // The box deletes itself only when the window that became active carries the plug-in's name;
    // focus going to any other window leaves it open.
    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        if (active->getName().equalsIgnoreCase(JucePlugin_Name))
            delete this;
}

void AboutWindow::closeButtonPressed()
{
    // Nothing touches a member after delete this, and the SafePointer held by the editor becomes
    // null.
    delete this;
}

bool AboutWindow::escapeKeyPressed()
{
    delete this;
    return true;
}

// Both links are built from the class's constants; the version is placed in the subject of the
// mail link.
AboutSection::AboutSection(const juce::String& version)
    : mailLink(supportAddress,
               juce::URL(juce::String("mailto:") + supportAddress + "?subject=Orvalis Version:" + version)),
      webLink(webHost, juce::URL(juce::String("https://") + webHost))
{
    addAndMakeVisible(versionLabel);
    addAndMakeVisible(mailLink);
    addAndMakeVisible(noticeLabel);
    addAndMakeVisible(webLink);

    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), static_cast<float>(fontHeight), juce::Font::plain);
    versionLabel.setFont(font);
    noticeLabel.setFont(font);
    mailLink.setFont(font, false, juce::Justification::left);
    webLink.setFont(font, false, juce::Justification::left);

    versionLabel.setText("Quarvel Orvalis\nVersion: " + version, juce::dontSendNotification);
    noticeLabel.setText("Copyright (c) 2024 Quarvel.\n"
                        "All rights reserved.\n"
                        "Neural speech clean-up for\n"
                        "voice recordings.",
                        juce::dontSendNotification);
}

void AboutSection::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xffffffff));
    g.drawRect(getLocalBounds().toFloat(), 1.0f);
}

// With rows of 12 px and a 10 px top margin, the version takes 10 to 34, the notice 46 to 106, the
// mail link 118 to 130 and the web link 130 to 142, inside the 160 px box; the links are indented
// 5 px more than the labels.
void AboutSection::resized()
{
    const int w = getWidth() - 20;
    versionLabel.setBounds(10, topMargin, w, 2 * rowHeight);
    noticeLabel.setBounds(10, topMargin + 3 * rowHeight, w, 5 * rowHeight);
    mailLink.setBounds(15, topMargin + 9 * rowHeight, w, rowHeight);
    webLink.setBounds(15, topMargin + 10 * rowHeight, w, rowHeight);
}
