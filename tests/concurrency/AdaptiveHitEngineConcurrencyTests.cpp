#include "processor/AdaptiveHitEngine.h"

#include "HitFixtures.h"
#include "RepeatingThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// The engine's audio thread never waits for an import; an import waits for the block in progress.
// These tests run the audio thread flat out while other threads restore profiles, ask for learning
// and clearing, and read the published values, as a host, the editor and the state restore do.
//
// Why a restore cannot be undone by the audio thread: an import first drops the pending requests,
// then makes the import epoch odd and waits until no block is in progress. A block that read the
// old epoch has stored its busy flag before that read, and the import reads the busy flag after
// making the epoch odd, so the import sees that block busy and waits for it: whatever the block did
// (a clear it took, a pass it ended) is written before the imported values, which overwrite it.
// Every later block reads the odd or the new even epoch: it closes the window it finds open, so no
// pass opened before the import can end afterwards, and while the epoch is odd it takes no request.

namespace
{
    // A sanitizer runs the same rounds several times slower.
    constexpr int slowdown = LIVEMASTER_SANITIZER_BUILD ? 4 : 1;

    // A low rate keeps learn windows short (2300 samples), so passes end often while imports run.
    constexpr double rate = 2000.0;

    // The engine reads only the rate from the spec.
    const juce::dsp::ProcessSpec spec { rate, 512, 2 };

    // Runs classifyBlock over and over, over blocks of varying size and layout, and counts any
    // published value that leaves its range.
    class AudioThread
    {
    public:
        explicit AudioThread (AdaptiveHitEngine& e)
            : engine (e)
        {
        }

        void stop() { thread.stop(); }
        void waitForBlocks (int count) const { thread.waitForSteps (count); }
        void pause() { thread.pause(); }
        void resume() { thread.resume(); }
        int outOfRange() const { return badValues.load(); }

    private:
        void classifyNextBlock()
        {
            const auto& source = blockIndex % 2 == 0 ? kicks : snares;
            const auto length = lengths[blockIndex % std::size (lengths)];
            ++blockIndex;

            if (position + length > source.getNumSamples())
                position = 0;

            const juce::AudioBuffer<float> view (const_cast<float* const*> (source.getArrayOfReadPointers()),
                                                 source.getNumChannels(), position, length);
            position += length;

            const auto hit = engine.classifyBlock (view);
            const auto hitClass = static_cast<int> (hit.hitClass);
            const auto progress = engine.learnProgress.load();
            const auto learning = engine.learningClass.load();
            const auto mask = engine.learnedMask.load();

            if (hitClass < 0 || hitClass > 4 || ! (hit.confidence >= 0.0f && hit.confidence <= 1.0f)
                || ! (progress >= 0.0f && progress <= 1.0f) || learning < 0 || learning > 3 || mask < 0 || mask > 7)
                badValues.fetch_add (1);
        }

        AdaptiveHitEngine& engine;
        const juce::AudioBuffer<float> kicks = HitFixtures::makePerformance (HitFixtures::Kind::kick, rate, 4, 512, 2);
        const juce::AudioBuffer<float> snares =
            HitFixtures::makePerformance (HitFixtures::Kind::snare, rate, 4, 512, 1);
        static constexpr int lengths[] { 256, 64, 0, 512, 1, 300 };
        size_t blockIndex = 0;
        int position = 0;
        std::atomic<int> badValues { 0 };
        RepeatingThread thread { [this] { classifyNextBlock(); } };
    };

    LearnedHitProfiles record (int seed)
    {
        LearnedHitProfiles r;

        for (size_t i = 0; i < 3; ++i)
        {
            const auto s = static_cast<float> (seed % 97 + 1) + static_cast<float> (i) * 0.25f;
            r.transient[i] = 0.0001f * s;
            r.lowRatio[i] = 0.01f * s;
            r.highRatio[i] = 1.0f - 0.01f * s;
            r.zcr[i] = 0.001f * s;
            r.count[i] = (seed + static_cast<int> (i)) % 7 - 2;
        }

        return r;
    }

    // What an import of r leaves behind.
    LearnedHitProfiles imported (LearnedHitProfiles r)
    {
        for (auto& c : r.count)
            c = std::max (c, 0);

        return r;
    }

    int maskOf (const LearnedHitProfiles& r)
    {
        int mask = 0;

        for (size_t i = 0; i < 3; ++i)
            if (r.count[i] > 0)
                mask |= 1 << i;

        return mask;
    }

    bool same (const LearnedHitProfiles& a, const LearnedHitProfiles& b)
    {
        return a.transient == b.transient && a.lowRatio == b.lowRatio && a.highRatio == b.highRatio && a.zcr == b.zcr
               && a.count == b.count;
    }

    bool isEmpty (const LearnedHitProfiles& r)
    {
        return same (r, LearnedHitProfiles {});
    }

    // Spins for a short, varying while so that two threads' next steps interleave differently.
    void spin (juce::Random& random)
    {
        for (int k = random.nextInt (300); k > 0; --k)
            std::this_thread::yield();
    }

    bool isSettledOn (AdaptiveHitEngine& engine, const LearnedHitProfiles& r)
    {
        return same (engine.exportLearnedProfiles(), imported (r)) && engine.learnedMask.load() == maskOf (r)
               && engine.learningClass.load() == 0 && engine.learnProgress.load() == 0.0f
               && engine.learnRequest.load() == 0 && ! engine.clearRequested.load();
    }
} // namespace

// The state restore asks for a clear and then imports, here after learn requests whose windows may
// be open or just ending: once the import returns, exactly the imported record is in place.
TEST (AdaptiveHitEngineConcurrency, RestoreWhileAudioRunsLeavesExactlyTheImportedProfiles)
{
    AdaptiveHitEngine engine;
    engine.prepare (spec);
    AudioThread audio (engine);

    const int restores = 10000 / slowdown;
    int unsettled = 0;

    for (int n = 0; n < restores; ++n)
    {
        engine.learnRequest.store (n % 3 + 1);

        // Leave the window anywhere from unopened to just ended (it spans about 9 to 20 blocks).
        audio.waitForBlocks (n % 24);

        if (n % 2 == 0)
            engine.clearRequested.store (true);

        const auto r = record (n);
        engine.importLearnedProfiles (r);

        if (! isSettledOn (engine, r))
            ++unsettled;

        audio.waitForBlocks (1);

        if (! isSettledOn (engine, r))
            ++unsettled;
    }

    audio.stop();
    EXPECT_EQ (unsettled, 0);
    EXPECT_EQ (audio.outOfRange(), 0);
}

// The editor asks for learning and clearing at random while two host threads restore profiles and
// export them. Afterwards one last import, while the audio still runs, must leave exactly its record.
TEST (AdaptiveHitEngineConcurrency, EditorAndHostsHammerWhileAudioRuns)
{
    AdaptiveHitEngine engine;
    engine.prepare (spec);
    AudioThread audio (engine);

    std::atomic<int> kickPassesSeen { 0 };
    std::atomic<int> badExports { 0 };
    std::atomic<int> hostsRunning { 2 };

    std::thread editor (
        [&]
        {
            juce::Random random (7);

            // Every import closes the open learn window, so while the hosts import every few blocks a
            // pass rarely gets to end. On a loaded machine the hosts can outlast the editor's rounds:
            // the editor then keeps going until they are done and a pass has ended, within a bound.
            const auto rounds = 12000 / slowdown;

            for (int n = 0; n < rounds || ((hostsRunning.load() > 0 || kickPassesSeen.load() == 0) && n < 10 * rounds);
                 ++n)
            {
                if (random.nextInt (8) == 0)
                    engine.clearRequested.store (true);
                else
                    engine.learnRequest.store (random.nextInt (5) - 1);

                for (int k = random.nextInt (20); k > 0; --k)
                {
                    audio.waitForBlocks (1);

                    // The host's records never hold a kick, so a kick bit means a kick pass ended.
                    if ((engine.learnedMask.load() & 1) != 0)
                        kickPassesSeen.fetch_add (1);

                    engine.learningClass.load();
                    engine.learnProgress.load();
                }
            }
        });

    auto host = [&] (int seed)
    {
        for (int n = 0; n < 5000 / slowdown; ++n)
        {
            auto r = record (seed + n);
            r.count[0] = 0;
            engine.importLearnedProfiles (r);
            audio.waitForBlocks (n % 16);

            for (auto c : engine.exportLearnedProfiles().count)
                if (c < 0 || c > AdaptiveHitEngine::maxLearnCount)
                    badExports.fetch_add (1);
        }

        hostsRunning.fetch_sub (1);
    };

    std::thread firstHost (host, 0), secondHost (host, 1000);

    editor.join();
    firstHost.join();
    secondHost.join();

    const auto last = record (4242);
    engine.importLearnedProfiles (last);
    audio.waitForBlocks (3);
    audio.stop();

    EXPECT_TRUE (isSettledOn (engine, last));
    EXPECT_EQ (audio.outOfRange(), 0);
    EXPECT_EQ (badExports.load(), 0);
    EXPECT_GT (kickPassesSeen.load(), 0) << "no learn pass ended during the run";
}

// The editor's request lands at a random moment around an import made from another thread. A clear
// then either comes before the import (and is dropped) or after it (and forgets everything), never
// in between; a learn window that opens then runs with learningClass showing it.
TEST (AdaptiveHitEngineConcurrency, RequestRacingAnImportIsTakenBeforeOrAfterIt)
{
    AdaptiveHitEngine engine;
    engine.prepare (spec);
    AudioThread audio (engine);

    const int rounds = 20000 / slowdown;
    std::atomic<int> posted { -1 }, answered { -1 };
    int mixed = 0, inconsistent = 0;

    std::thread editor (
        [&]
        {
            juce::Random random (3);

            for (int n = 0; n < rounds; ++n)
            {
                while (posted.load() < n)
                    std::this_thread::yield();

                spin (random);

                if (n % 2 == 0)
                    engine.clearRequested.store (true);
                else
                    engine.learnRequest.store (n % 3 + 1);

                answered.store (n);
            }
        });

    juce::Random random (5);

    for (int n = 0; n < rounds; ++n)
    {
        const auto r = record (n);
        posted.store (n);
        spin (random);
        engine.importLearnedProfiles (r);

        while (answered.load() < n)
            std::this_thread::yield();

        audio.waitForBlocks (2);

        // A learn window opened in an odd round may end at any time while the audio thread runs, so
        // the readings are taken with it held between two blocks.
        audio.pause();
        const auto profiles = engine.exportLearnedProfiles();

        if (maskOf (profiles) != engine.learnedMask.load())
            ++inconsistent;

        if (n % 2 == 0 && ! same (profiles, imported (r)) && ! isEmpty (profiles))
            ++mixed;

        if (n % 2 == 1 && engine.learnProgress.load() > 0.0f && engine.learningClass.load() != n % 3 + 1)
            ++inconsistent;

        audio.resume();
    }

    editor.join();
    audio.stop();

    EXPECT_EQ (mixed, 0);
    EXPECT_EQ (inconsistent, 0);
    EXPECT_EQ (audio.outOfRange(), 0);
}
