#pragma once

#include "ParameterTreeHost.h"
#include "engine/plugin/SettingsFile.h"
#include "engine/plugin/UIContext.h"
#include "test_editor_support.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Support for the tests of the editor's header, footer, about box and window,
// beside the shared editor test support.
namespace chrometest
{
using editortest::pump;

// A parameter tree and the shared display record on it, with the plug-in's
// settings file.
struct Contexts
{
    Contexts() { ui.userSettings.setStorageParameters(SettingsFile::makeOptions()); }

    ParameterTreeHost host;
    UIContext ui { host.tree };
};

inline juce::File settingsFile() { return SettingsFile::makeOptions().getDefaultFile(); }

// Writes the settings file with the given "ui_scaling" text, or deletes it for
// a null text.
inline void storeScaling(const char* text)
{
    settingsFile().deleteFile();
    if (text == nullptr)
        return;
    juce::PropertiesFile file(SettingsFile::makeOptions());
    file.setValue(SettingsFile::uiScalingKey, text);
    ASSERT_TRUE(file.save());
}

inline int storedScaling(UIContext& context)
{
    return SettingsFile::userSettings(context.userSettings)->getIntValue(SettingsFile::uiScalingKey, -1);
}

// Times for synthetic mouse events: increasing through the whole test run, a
// second apart, so that no two clicks count as a double click.
inline juce::int64 nextEventTime()
{
    static juce::int64 time = juce::Time::currentTimeMillis();
    return time += 1000;
}

// Puts a top-level component on the (virtual) desktop for the life of the
// object, so that mouse presses reach it as they reach a host's window.
class OnDesktop
{
public:
    explicit OnDesktop(juce::Component& c) : component(c)
    {
        component.addToDesktop(0);
        component.setVisible(true);
    }
    ~OnDesktop() { component.removeFromDesktop(); }

    // A left-button press and release at a point of the component, through
    // the window's peer like a real click.
    void click(juce::Point<int> position)
    {
        auto* peer = component.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto at = position.toFloat();
        const auto time = nextEventTime();
        for (const int buttons : { int(juce::ModifierKeys::leftButtonModifier), 0 })
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(buttons),
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, time);
    }

private:
    juce::Component& component;
};
} // namespace chrometest
