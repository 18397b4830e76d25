// The open editor's cost on the message thread: the CPU time that thread
// spends (the panels' timers, painting and putting the pictures on the screen)
// per second of wall time, with the processor running on the example in real
// time on a thread of its own and the editor in a window at 100 % and 150 %.
// The messages are pumped as a host's event loop does, sleeping until the next
// one; the thread's share without the editor, measured first, is taken off.
// Needs a display large enough for the window at 150 %:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/orvalis2_bench --benchmark_filter=Editor

#include "LoopPlayer.h"
#include "plugin/PluginProcessor.h"
#include "tests/test_example_audio.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace juce
{
// The framework's own event loop step (not in its headers): dispatches the next
// message, waiting for one when none is pending.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
}

// The host's window: the editor on the desktop, deleted with the window.
class EditorWindow : public juce::Component
{
public:
    explicit EditorWindow(juce::AudioProcessorEditor* pluginEditor) : editor(pluginEditor)
    {
        addAndMakeVisible(*editor);
        setSize(editor->getWidth(), editor->getHeight());
        addToDesktop(0);
        setVisible(true);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Messages for the span, each dispatched as it comes and the thread asleep
// between them, as in the framework's own event loop (the loop that tests use
// polls instead, at a cost of its own). A 50 ms timer bounds each wait.
void pump(double seconds)
{
    struct Heartbeat : juce::Timer
    {
        void timerCallback() override {}
    } heartbeat;
    heartbeat.startTimer(50);
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
}

// The message thread's CPU time over the wall time of pumping for the seconds.
double messageThreadShare(double seconds)
{
    const auto cpuStart = threadCpuSeconds();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    pump(seconds);
    return (threadCpuSeconds() - cpuStart) / ((juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0);
}
} // namespace

static void BM_EditorMessageThread(benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return;
    }
    const auto percent = state.range(0);
    constexpr double secondsPerIteration = 5.0;

    Orvalis2AudioProcessor processor;
    LoopPlayer player(processor, example_audio::read().samples, 256);
    player.prepare(48000.0);
    player.start();
    const double idleShare = messageThreadShare(secondsPerIteration);

    auto window = std::make_unique<EditorWindow>(processor.createEditorIfNeeded());
    // Past the first tick (the stored scale) and the displays' first fill.
    pump(1.0);
    juce::Desktop::getInstance().setGlobalScaleFactor(static_cast<float>(percent) / 100.0f);
    pump(1.0);

    double shares = 0.0;
    int iterations = 0;
    for (auto _ : state)
    {
        const auto share = messageThreadShare(secondsPerIteration);
        state.SetIterationTime(share * secondsPerIteration);
        shares += share;
        ++iterations;
    }
    state.counters["editor_percent"] = 100.0 * (shares / iterations - idleShare);
    state.counters["without_editor_percent"] = 100.0 * idleShare;
    state.SetLabel("editor at " + std::to_string(percent) + " %, message-thread CPU time per 5 s");

    processor.editorBeingDeleted(window->editor.get());
    window.reset();
    player.stop();
    juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
BENCHMARK(BM_EditorMessageThread)->Arg(100)->Arg(150)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
