#include "ui/kit/QuarvelLookandFeel.h"

QuarvelLookandFeel::QuarvelLookandFeel()
{
    setColour(juce::AlertWindow::backgroundColourId, juce::Colours::black);
    setColour(juce::ProgressBar::backgroundColourId, juce::Colour(0xff464646));
    setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xff00ffff));
    setColour(juce::Slider::thumbColourId, juce::Colour(0xff00ffff));
    setColour(juce::TextButton::buttonColourId, juce::Colour(0xff000000));
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff000000));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0xffffffff));
    setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff00ffff));
    setColour(juce::HyperlinkButton::textColourId, juce::Colour(0xff00c8e6));
    setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff000000));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff000000));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff141414));
    setColour(juce::PopupMenu::textColourId, juce::Colours::white);
    setColour(juce::TableHeaderComponent::textColourId, juce::Colours::white);
    setColour(juce::TableHeaderComponent::backgroundColourId, juce::Colour(0xff000000));
    setColour(juce::TableHeaderComponent::outlineColourId, juce::Colours::black.withAlpha(0.0f));
    setColour(juce::TableHeaderComponent::highlightColourId, juce::Colour(0xff646464));
    setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xffcccccc));
    setColour(juce::ScrollBar::backgroundColourId, juce::Colour(0xff3b3b3b));
    setColour(juce::TooltipWindow::textColourId, juce::Colour(0xff00ffff));
}
