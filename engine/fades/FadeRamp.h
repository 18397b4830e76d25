#pragma once

// A gain that moves linearly between 0 and 1 over a few milliseconds: the
// ramp of every crossfade and fade of the chain.
class FadeRamp
{
public:
    static constexpr double fadeSeconds = 0.005;

    // Takes the ramp's length for the rate; the gain stays where it is.
    void prepare(double sampleRate) noexcept;

    // The gain goes to the target at once.
    void jumpTo(float target) noexcept;
    // The gain moves towards the target from the next sample on.
    void setTarget(float target) noexcept { targetGain = target; }

    bool isMoving() const noexcept { return gain != targetGain; }
    float getGain() const noexcept { return gain; }
    float getTarget() const noexcept { return targetGain; }

    // Advances one sample and returns the gain for it.
    float next() noexcept;

    // dry at gain 0, wet at gain 1, linear between.
    static float blend(float dry, float wet, float gain) noexcept { return dry + gain * (wet - dry); }

private:
    float gain = 1.0f;
    float targetGain = 1.0f;
    float step = 1.0f;
};
