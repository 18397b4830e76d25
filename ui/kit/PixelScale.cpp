/*
 * Works out screen pixels per logical unit as the product of the desktop's global scale, the
 * component's transform scale and its display's scale. Displays come from the desktop, or from the
 * innermost live ScopedDisplayList. That scope swaps a file-level pointer in and restores the
 * previous one when destroyed, so nested scopes must end in reverse order.
 */
#include "ui/kit/PixelScale.h"

#include <limits>

namespace
{
const PixelScale::DisplayList* displayListOverride = nullptr;

const PixelScale::DisplayList& currentDisplays()
{
    if (displayListOverride != nullptr)
        return *displayListOverride;
    return juce::Desktop::getInstance().getDisplays().displays;
}
} // namespace

float PixelScale::forComponent(const juce::Component* component)
{
    float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    // Without a component only the global scale applies.
    if (component == nullptr)
        return scale;

    scale *= juce::Component::getApproximateScaleFactorForComponent(component);

    const auto topLeft = component->localPointToGlobal(juce::Point<int>());
    // Only the component's top-left corner picks the display; with no displays the display factor
    // is left out. A global 1.25 on a display of scale 2 gives 2.5.
    if (const auto displayScale = displayScaleAt(topLeft, currentDisplays()))
        scale = (float) ((double) scale * *displayScale);

    return scale;
}

std::optional<double> PixelScale::displayScaleAt(juce::Point<int> screenPoint, const DisplayList& displays)
{
    std::optional<double> nearestScale;
    int nearestDistance = std::numeric_limits<int>::max();

    for (const auto& display : displays)
    {
        if (display.totalArea.contains(screenPoint))
            return display.scale;

        const int distance = display.totalArea.getCentre().getDistanceFrom(screenPoint);
        if (distance <= nearestDistance)
        {
            nearestDistance = distance;
            nearestScale = display.scale;
        }
    }

    return nearestScale;
}

PixelScale::ScopedDisplayList::ScopedDisplayList(DisplayList displaysToUse)
    : displays(std::move(displaysToUse)),
      previous(displayListOverride)
{
    // Pointing at the member keeps the overriding list alive exactly as long as the scope.
    displayListOverride = &displays;
}

PixelScale::ScopedDisplayList::~ScopedDisplayList()
{
    displayListOverride = previous;
}
