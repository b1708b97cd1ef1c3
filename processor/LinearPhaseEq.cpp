/*
 * Prepare only records the sample rate, and reset leaves all state as it is.
 */
#include "processor/LinearPhaseEq.h"

LinearPhaseEq::LinearPhaseEq() = default;
LinearPhaseEq::~LinearPhaseEq() = default;

void LinearPhaseEq::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void LinearPhaseEq::reset() {}
