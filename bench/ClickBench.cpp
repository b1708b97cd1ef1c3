// The click of every live change on the same hum: the peak of what the output holds above 3 kHz
// around the change that neither the old nor the new steady state explains.
#include "ClickMeasure.h"

#include <cstdio>

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Hum: 120 Hz, partials up to 960 Hz, peak -13 dBFS; %g Hz, blocks of %d; change after 1 s.\n",
                 clicks::sampleRate, clicks::blockSize);
    std::printf ("%-52s %s\n", "change", "residual above 3 kHz (dBFS), and where it peaks (ms after the change)");

    constexpr int warmUpBlocks = 188, settleBlocks = 94;

    const auto print = [] (const clicks::Change& change)
    {
        const auto click = clicks::measureClick (change, warmUpBlocks, settleBlocks);
        std::printf ("%-52s %8.1f %8.1f ms\n", change.name, click.levelDb, click.peakMs);
    };

    // The floor of the measure: the same render with nothing changed.
    print ({ "(no change)", {}, {} });

    for (const auto& change : clicks::changes())
        print (change);

    return 0;
}
