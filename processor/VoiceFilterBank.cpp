#include "processor/VoiceFilterBank.h"

void VoiceFilterBank::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
}
