#include "processor/LiveMasterProcessor.h"

void LiveMasterProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void LiveMasterProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        replaceParameterState (juce::ValueTree::fromXml (*xml));
}
