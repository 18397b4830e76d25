#pragma once

#include "ui/editor/spectral_correction/SpectralViewComponent.h"

// The transparent layer of band handles over the equaliser curve, shown in
// static mode: one round handle for the low shelf, the peak and the high
// shelf. Dragging a handle sets its band's frequency and gain parameters,
// pressing it selects the band, whose Q the mouse wheel then changes, and a
// click on the layer outside the handles clears the selection.
//
// A handle sits where its band's frequency and gain fall on the display axes.
// It shows the band's parameters (the gain read as the equaliser reads it, see
// bandGainFromStoredValue), which in static mode are the values the equaliser
// plays; so a handle follows a drag at once, without waiting for the audio
// thread to install the edit. The low cut has a handle too, placed like the
// others, which is never shown and takes no input.
class VisualBandControlsWrapper : public SpectralViewComponent
{
public:
    class VisualBandControl;

    explicit VisualBandControlsWrapper(AutoEQUIContext& contextToUse);
    ~VisualBandControlsWrapper() override;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override {}
    void resized() override;

    // Rebuilds handle index's icon and places it.
    void updateSingleBand(int index);

    // The panel timer's step: re-places every handle after the equaliser has
    // changed a band, while the layer is visible. A hidden layer leaves the
    // change pending for the tick after it is shown again.
    void refresh();

    int getNumControls() const noexcept { return controls.size(); }
    VisualBandControl& getControl(int index) const { return *controls[index]; }

private:
    juce::OwnedArray<VisualBandControl> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VisualBandControlsWrapper)
};
