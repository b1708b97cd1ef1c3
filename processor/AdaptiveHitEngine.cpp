#include "processor/AdaptiveHitEngine.h"

void AdaptiveHitEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
}

HitDetection AdaptiveHitEngine::classifyBlock (const juce::AudioBuffer<float>&) noexcept
{
    return {};
}

LearnedHitProfiles AdaptiveHitEngine::exportLearnedProfiles() const
{
    return {};
}

void AdaptiveHitEngine::importLearnedProfiles (const LearnedHitProfiles&) {}
