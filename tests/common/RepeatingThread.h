#pragma once

#include <atomic>
#include <functional>
#include <thread>

// Calls a step over and over on its own thread, as a host's audio thread calls processBlock, until
// stopped. A test can hold it between two steps while it takes readings.
class RepeatingThread
{
public:
    explicit RepeatingThread (std::function<void()> stepToRepeat)
        : step (std::move (stepToRepeat))
        , thread ([this] { run(); })
    {
    }

    ~RepeatingThread() { stop(); }

    void stop()
    {
        running.store (false);

        if (thread.joinable())
            thread.join();
    }

    int stepsDone() const { return steps.load(); }

    // Waits until count more steps have finished.
    void waitForSteps (int count) const
    {
        const auto target = steps.load() + count;

        while (steps.load() < target && running.load())
            std::this_thread::yield();
    }

    void pause()
    {
        pauseRequested.store (true);

        while (! paused.load() && running.load())
            std::this_thread::yield();
    }

    void resume()
    {
        pauseRequested.store (false);

        while (paused.load())
            std::this_thread::yield();
    }

private:
    void run()
    {
        while (running.load())
        {
            while (pauseRequested.load() && running.load())
            {
                paused.store (true);
                std::this_thread::yield();
            }

            paused.store (false);
            step();
            steps.fetch_add (1);
        }
    }

    std::function<void()> step;
    std::atomic<bool> running { true }, pauseRequested { false }, paused { false };
    std::atomic<int> steps { 0 };
    std::thread thread; // last: it starts running once everything above exists
};
