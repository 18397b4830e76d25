#pragma once

#include "auto_eq/AutoEQUIContext.h"
#include "auto_eq/ParametricEQ.h"
#include "auto_eq/SignalAnalyzer.h"
#include "engine/fades/SwitchCrossfade.h"

#include <juce_dsp/juce_dsp.h>

#include <span>
#include <string_view>

// Spectral correction: the parametric equaliser and the analyser that
// estimates its bands and make-up gain from the speech.
//
// Per block: a reset request from the editor is carried out first, whatever
// the switches; then the values the equaliser's listener posted are
// installed. While the module is on and in automatic mode the block feeds the
// analyser (before it is filtered, also while the plug-in is bypassed) and a
// new estimate goes straight to bands 1 to 3 and, limited to 0 .. 12 dB, to
// the make-up target. While the module is on and the plug-in not bypassed
// the block is filtered; turning either switch crossfades briefly between
// filtered and unfiltered. Estimates never reach the host parameters; static
// mode writes them there when it turns on (see ParametricEQ).
class AutoEQProcessor : public juce::dsp::ProcessorBase
{
public:
    static constexpr float maximumMakeupDb = 12.0f;

    explicit AutoEQProcessor(AutoEQUIContext& contextToUse,
                             std::span<const std::string_view> networkTexts = eqGruWeightTexts(),
                             std::span<const std::string_view> estimatorTexts = eqParEstimatorWeightTexts());

    // Analysis transform size for the rate: the spectral-correction column of
    // the nearest supported rate's row.
    static int fftSizeFor(double sampleRate) noexcept;

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    // The block must hold at least the channels given to prepare.
    void process(const juce::dsp::ProcessContextReplacing<float>& context) override;
    // Clears what the analyser has learnt: the network's recurrent state and
    // the warm-up. Bands and make-up keep the last estimate.
    void reset() override;

    // Pushes every listened parameter through the equaliser's listener;
    // called while a restore is running.
    void reloadParameters() { parametricEQ.reloadParameters(); }

    const ParametricEQ& getParametricEQ() const noexcept { return parametricEQ; }
    const AutoEQ::SignalAnalyzer& getSignalAnalyzer() const noexcept { return signalAnalyzer; }

    // The latency the module adds to the plug-in's: none.
    int latencySamples = 0;

private:
    void applyEstimate() noexcept;
    // Neither bypassed nor disabled.
    bool isSwitchedOn() const noexcept;

    AutoEQUIContext* uiContext;
    ParametricEQ parametricEQ;
    AutoEQ::SignalAnalyzer signalAnalyzer;
    SwitchCrossfade switchFade;
    std::atomic<float>* staticValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* enabledValue = nullptr;
};
