#pragma once

// The host tests' message loop: runs it for a while, or until a condition
// holds.

#include <juce_events/juce_events.h>

#include <functional>

namespace realhost
{
inline void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Whether the condition came to hold within the time.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pump(20);
    }
    return true;
}
} // namespace realhost
