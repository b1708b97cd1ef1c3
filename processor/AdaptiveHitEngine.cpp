#include "processor/AdaptiveHitEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
    constexpr float fastFollowerSeconds = 0.0022f;
    constexpr float slowFollowerSeconds = 0.04f;
    constexpr float lowBandHz = 220.0f;
    constexpr float highBandHz = 3000.0f;

    constexpr float learnWindowSeconds = 1.15f;

    // Keeps the band ratios defined for a silent block.
    constexpr float ratioGuard = 0.000001f;

    // The low weight W rises from 0 at this low-band ratio, with this slope.
    constexpr float lowWeightStart = 0.48f;
    constexpr float lowWeightSlope = 3.0f;

    // In HitClass order from kick, so score c belongs to class c + 1.
    enum ScoreIndex
    {
        kickScore,
        snareScore,
        hiHatScore,
        inwardKScore,
        numScores
    };

    // Linear part of each class's score, in score order.
    struct FeatureWeights
    {
        float transient, lowRatio, highRatio, zcr, lowWeight;
    };

    constexpr FeatureWeights scoreWeights[numScores] {
        { 1.22f, 2.05f, -0.68f, -0.55f, 0.62f },
        { 1.18f, 0.0f, 0.2f, 0.0f, -0.36f },
        { 0.46f, -0.76f, 1.42f, 1.85f, -0.4f },
        { 0.95f, 0.0f, 0.66f, 1.12f, -0.26f },
    };

    // A snare scores best when the low and high bands are nearly balanced...
    constexpr float snareBalanceWeight = 0.56f;
    constexpr float snareBalanceCentre = 0.52f;
    // ...and an inward K the less low band there is.
    constexpr float inwardKLowDeficitWeight = 0.32f;

    // A low-heavy block with some attack pushes toward kick and away from the others.
    constexpr float emphasisLowRatio = 0.58f;
    constexpr float emphasisTransient = 0.0014f;
    constexpr float emphasisSlope = 3.5f;

    struct EmphasisShift
    {
        float base, perAmount;
    };

    constexpr EmphasisShift emphasisShifts[numScores] {
        { 0.18f, 0.24f },
        { -0.07f, -0.1f },
        { -0.14f, -0.18f },
        { -0.08f, -0.12f },
    };

    // A clearly low block is neither a hi-hat nor an inward K.
    constexpr float vetoLowRatio = 0.64f;
    constexpr float hiHatVeto = 0.2f;
    constexpr float inwardKVeto = 0.13f;

    // Distance of a block from a learned profile, per unit of each feature.
    constexpr float transientDistance = 220.0f;
    constexpr float lowRatioDistance = 1.9f;
    constexpr float highRatioDistance = 1.7f;
    constexpr float zcrDistance = 140.0f;

    constexpr float profileBaseWeight = 0.24f;
    constexpr float profileWeightPerPass = 0.085f;
    constexpr float profileMaxWeight = 0.58f;

    constexpr float confidenceScale = 2.7f;
    constexpr float confidenceOffset = 0.48f;
    constexpr float minimumBestScore = 0.01f;

    constexpr float kickThreshold = 0.5f;
    constexpr float otherThreshold = 0.58f;
    constexpr float kickHoldSeconds = 0.06f;
    constexpr float otherHoldSeconds = 0.042f;

    // A near-kick winner in a low-heavy block with some attack is taken as a kick.
    constexpr float kickLikeMargin = 0.1f;
    constexpr float kickLikeLowRatio = 0.56f;
    constexpr float kickLikeTransient = 0.0012f;
    constexpr float kickLikeBaseConfidence = 0.52f;
    constexpr float kickLikeConfidencePerWeight = 0.25f;

    constexpr float heldConfidenceDrop = 0.03f;

    constexpr float keptShare = 0.64f;
    constexpr float newShare = 0.36f;

    constexpr int numLearnable = 3;

    float clamp01 (float x) noexcept
    {
        return std::clamp (x, 0.0f, 1.0f);
    }

    int bitOf (int classIndex) noexcept
    {
        return 1 << classIndex;
    }
} // namespace

void AdaptiveHitEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto newSampleRate = spec.sampleRate;
    sampleRate = newSampleRate;

    const auto dt = static_cast<float> (1.0 / newSampleRate);
    fastCoefficient = 1.0f - std::exp (-dt / fastFollowerSeconds);
    slowCoefficient = 1.0f - std::exp (-dt / slowFollowerSeconds);
    lowCoefficient = dt / (dt + 1.0f / (juce::MathConstants<float>::twoPi * lowBandHz));
    highCoefficient = dt / (dt + 1.0f / (juce::MathConstants<float>::twoPi * highBandHz));

    fastEnvelope = slowEnvelope = 0.0f;
    lowState = highState = 0.0f;
    previousSample = 0.0f;
    holdSamples = 0;
    heldClass = 0;
    heldConfidence = 0.0f;

    closeWindow();
    windowTransient = windowLowRatio = windowHighRatio = windowZcr = 0.0f;
    windowWeight = 0.0f;

    // The learned profiles belong to the performer and survive a prepare; a forget request that a
    // state restore left pending must still leave them gone.
    if (clearRequested.exchange (false))
        forgetProfiles();

    learnRequest.store (0);
    learningClass.store (0);
    learnProgress.store (0.0f);
}

HitDetection AdaptiveHitEngine::classifyBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    audioBusy.store (true);
    const auto epoch = importEpoch.load();

    if (windowClass > 0 && windowEpoch != epoch)
    {
        closeWindow();
        learningClass.store (0);
        learnProgress.store (0.0f);
    }

    if (! isImporting (epoch))
        takeRequests (epoch);

    // A buffer without channels has nothing to measure and counts as an empty block.
    const auto numChannels = buffer.getNumChannels();
    const auto n = numChannels > 0 ? buffer.getNumSamples() : 0;
    const auto* left = numChannels > 0 ? buffer.getReadPointer (0) : nullptr;
    const auto* right = numChannels > 1 ? buffer.getReadPointer (1) : left;

    int crossings = 0;
    float flux = 0.0f, lowSum = 0.0f, highSum = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto m = (left[i] + right[i]) * 0.5f;

        if ((m >= 0.0f) != (previousSample >= 0.0f))
            ++crossings;

        previousSample = m;

        const auto magnitude = std::abs (m);
        fastEnvelope += (magnitude - fastEnvelope) * fastCoefficient;
        slowEnvelope += (magnitude - slowEnvelope) * slowCoefficient;
        flux += std::max (fastEnvelope - slowEnvelope, 0.0f);

        lowState += (m - lowState) * lowCoefficient;
        highState += ((m - lowState) - highState) * highCoefficient;
        lowSum += std::abs (lowState);
        highSum += std::abs (highState);
    }

    const auto length = static_cast<float> (std::max (n, 1));
    const auto lowMean = lowSum / length;
    const auto highMean = highSum / length;
    const auto bandSum = lowMean + highMean + ratioGuard;

    const auto L = lowMean / bandSum;
    const auto H = highMean / bandSum;
    const auto Z = static_cast<float> (crossings) / length;
    const auto T = flux / length;
    const auto W = clamp01 (lowWeightSlope * (L - lowWeightStart));

    float scores[numScores];

    for (int c = 0; c < numScores; ++c)
    {
        const auto& w = scoreWeights[c];
        scores[c] = w.lowRatio * L + w.transient * T + w.lowWeight * W + w.highRatio * H + w.zcr * Z;
    }

    scores[snareScore] += snareBalanceWeight * (1.0f - std::abs (L - snareBalanceCentre));
    scores[inwardKScore] += inwardKLowDeficitWeight * (1.0f - L);

    if (L > emphasisLowRatio && T > emphasisTransient)
    {
        const auto a = clamp01 (emphasisSlope * (L - emphasisLowRatio));

        for (int c = 0; c < numScores; ++c)
            scores[c] += emphasisShifts[c].base + emphasisShifts[c].perAmount * a;
    }

    if (L > vetoLowRatio)
    {
        scores[hiHatScore] -= hiHatVeto;
        scores[inwardKScore] -= inwardKVeto;
    }

    if (learnedMask.load() != 0)
    {
        for (int i = 0; i < numLearnable; ++i)
        {
            const auto passes = count[i].load();

            if (passes <= 0)
                continue;

            const auto distance = transientDistance * std::abs (T - transient[i].load())
                                  + lowRatioDistance * std::abs (L - lowRatio[i].load())
                                  + highRatioDistance * std::abs (H - highRatio[i].load())
                                  + zcrDistance * std::abs (Z - zcr[i].load());
            const auto similarity = clamp01 (1.0f - distance);
            const auto weight =
                std::min (profileBaseWeight + profileWeightPerPass * static_cast<float> (passes), profileMaxWeight);

            scores[i] += weight * similarity;
        }
    }

    int winner = kickScore;

    for (int c = kickScore + 1; c < numScores; ++c)
        if (scores[c] > scores[winner])
            winner = c;

    const auto best = scores[winner];
    auto runnerUp = -std::numeric_limits<float>::infinity();

    for (int c = 0; c < numScores; ++c)
        if (c != winner)
            runnerUp = std::max (runnerUp, scores[c]);

    auto confidence = best < minimumBestScore ? 0.0f : clamp01 (confidenceScale * (best - runnerUp) + confidenceOffset);
    auto hitClass = static_cast<int> (HitClass::kick) + winner;
    auto threshold = kickThreshold;
    auto holdSeconds = kickHoldSeconds;

    if (winner != kickScore)
    {
        if (best - scores[kickScore] < kickLikeMargin && L > kickLikeLowRatio && T > kickLikeTransient)
        {
            hitClass = static_cast<int> (HitClass::kick);
            confidence = std::max (kickLikeBaseConfidence + kickLikeConfidencePerWeight * W, confidence);
        }
        else
        {
            threshold = otherThreshold;
            holdSeconds = otherHoldSeconds;
        }
    }

    HitDetection result;

    if (confidence >= threshold)
    {
        heldClass = hitClass;
        heldConfidence = confidence;
        holdSamples = juce::roundToInt (static_cast<float> (sampleRate) * holdSeconds);
        result = { static_cast<HitClass> (hitClass), confidence };
    }
    else if (holdSamples > 0)
    {
        result = { static_cast<HitClass> (heldClass), std::max (heldConfidence - heldConfidenceDrop, 0.0f) };
        holdSamples -= n;
    }
    else
    {
        heldClass = 0;
        heldConfidence = 0.0f;
    }

    accumulateLearning (T, L, H, Z, n);

    // Release is enough here: an import waiting for the block then sees everything it wrote.
    audioBusy.store (false, std::memory_order_release);
    return result;
}

void AdaptiveHitEngine::accumulateLearning (float transientValue, float lowRatioValue, float highRatioValue,
                                            float zcrValue, int numSamples) noexcept
{
    if (windowClass <= 0 || windowSamplesLeft <= 0)
        return;

    const auto w = static_cast<float> (std::max (numSamples, 1));
    windowSamplesLeft -= numSamples;
    windowTransient += w * transientValue;
    windowLowRatio += w * lowRatioValue;
    windowHighRatio += w * highRatioValue;
    windowZcr += w * zcrValue;
    windowWeight += w;

    if (windowTotal > 0)
        learnProgress.store (
            clamp01 (1.0f - static_cast<float> (std::max (windowSamplesLeft, 0)) / static_cast<float> (windowTotal)));

    if (windowSamplesLeft > 0 || windowWeight <= 0.0f)
        return;

    const auto i = std::clamp (windowClass - 1, 0, numLearnable - 1);
    const auto blend = [hasProfile = count[i].load() > 0] (std::atomic<float>& stored, float mean)
    { stored.store (hasProfile ? keptShare * stored.load() + newShare * mean : mean); };

    blend (transient[i], windowTransient / windowWeight);
    blend (lowRatio[i], windowLowRatio / windowWeight);
    blend (highRatio[i], windowHighRatio / windowWeight);
    blend (zcr[i], windowZcr / windowWeight);
    count[i].store (std::min (count[i].load() + 1, maxLearnCount));
    learnedMask.fetch_or (bitOf (i));

    closeWindow();
    learningClass.store (0);
    learnProgress.store (0.0f);
}

LearnedHitProfiles AdaptiveHitEngine::exportLearnedProfiles() const
{
    LearnedHitProfiles profiles;

    for (size_t i = 0; i < profiles.count.size(); ++i)
    {
        profiles.transient[i] = transient[i].load();
        profiles.lowRatio[i] = lowRatio[i].load();
        profiles.highRatio[i] = highRatio[i].load();
        profiles.zcr[i] = zcr[i].load();
        profiles.count[i] = count[i].load();
    }

    return profiles;
}

void AdaptiveHitEngine::importLearnedProfiles (const LearnedHitProfiles& profiles)
{
    // The audio thread never takes this lock and never waits. An import marks itself by making the
    // epoch odd, then waits for any classifyBlock that might have read the even epoch before: that
    // block may have carried out a clear or ended a learn pass, but it finishes before the values
    // below are stored, so they overwrite what it wrote. Every later block sees the new epoch (the
    // epoch increment and the busy flag are ordered like Dekker's flags: either the block reads the
    // new epoch or this thread sees the block busy), so it closes the window it finds open. While
    // the epoch is odd a block takes no request: a clear or a new window taken in the middle of the
    // stores would leave half a record, or a mask that disagrees with the counts; such a request
    // is served once the import has finished.
    const std::lock_guard<std::mutex> lock (importMutex);

    learnRequest.store (0);
    clearRequested.store (false);
    importEpoch.fetch_add (1);

    while (audioBusy.load())
        std::this_thread::yield();

    int mask = 0;

    for (size_t i = 0; i < profiles.count.size(); ++i)
    {
        transient[i].store (profiles.transient[i]);
        lowRatio[i].store (profiles.lowRatio[i]);
        highRatio[i].store (profiles.highRatio[i]);
        zcr[i].store (profiles.zcr[i]);

        const auto passes = std::max (profiles.count[i], 0);
        count[i].store (passes);

        if (passes > 0)
            mask |= bitOf (static_cast<int> (i));
    }

    learnedMask.store (mask);
    learningClass.store (0);
    learnProgress.store (0.0f);

    importEpoch.fetch_add (1);
}

void AdaptiveHitEngine::takeRequests (int epoch) noexcept
{
    // Each request is read before it is exchanged: most blocks find none, and a read costs far less.
    if (clearRequested.load() && clearRequested.exchange (false))
    {
        forgetProfiles();
        closeWindow();
        learningClass.store (0);
        learnProgress.store (0.0f);
    }

    const auto requested = learnRequest.load() != 0 ? learnRequest.exchange (0) : 0;

    if (requested < static_cast<int> (HitClass::kick) || requested > static_cast<int> (HitClass::hiHat))
        return;

    windowClass = requested;
    windowTransient = windowLowRatio = windowHighRatio = windowZcr = 0.0f;
    windowWeight = 0.0f;
    windowTotal = windowSamplesLeft =
        std::max (1, juce::roundToInt (static_cast<float> (sampleRate) * learnWindowSeconds));
    windowEpoch = epoch;
    learningClass.store (requested);
    learnProgress.store (0.0f);
}

void AdaptiveHitEngine::forgetProfiles() noexcept
{
    for (int i = 0; i < numLearnable; ++i)
    {
        transient[i].store (0.0f);
        lowRatio[i].store (0.0f);
        highRatio[i].store (0.0f);
        zcr[i].store (0.0f);
        count[i].store (0);
    }

    learnedMask.store (0);
}

void AdaptiveHitEngine::closeWindow() noexcept
{
    windowClass = 0;
    windowSamplesLeft = 0;
    windowTotal = 0;
}
