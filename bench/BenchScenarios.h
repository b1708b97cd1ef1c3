#pragma once

#include "processor/ParameterCatalogue.h"

#include <vector>

// The settings the bench times the chain under. The test that compares the shipped chain with its
// exact-math reference runs the same table, so every scenario timed is also held to that bound.
namespace bench
{
    // A parameter by identifier and plain (unnormalised) value.
    struct Setting
    {
        const char* parameterID;
        float plainValue;
    };

    struct Scenario
    {
        const char* name;

        // Applied before prepare.
        std::vector<Setting> settings;

        // Automation: called before every block; returns true and fills the setting when this
        // block changes one. Null for none.
        bool (*automate) (long long blockIndex, Setting& change) = nullptr;

        // Run live, the block's result depends on when the designer thread hands over a new kernel,
        // so two runs can differ: no exact comparison is possible.
        bool dependsOnKernelHandOver = false;

        // A calibration and an input analysis under way in every block: each is requested again as
        // soon as it ends.
        bool keepMeasuring = false;
    };

    // "EQ Low" bounces between -12 and +12 dB, 0.25 dB a block: every block asks for a new kernel.
    inline bool sweepLowBand (long long blockIndex, Setting& change)
    {
        constexpr long long stepsPerSweep = 96;
        const auto position = blockIndex % (2 * stepsPerSweep);
        const auto step = position < stepsPerSweep ? position : 2 * stepsPerSweep - position;
        change = { ids::tone::low, -12.0f + 0.25f * (float) step };
        return true;
    }

    // Every stage of the chain running at once: the heaviest settings a performer can choose. A
    // dynamics amount below 35 % keeps the bus compressor running beside the multiband.
    inline std::vector<Setting> everythingOn()
    {
        return { { ids::engine::mixMode, plainValueOf (MixMode::totalBeast) },
                 { ids::macro::beast, 0.7f },
                 { ids::macro::transientAttack, 0.6f },
                 { ids::macro::live, 0.8f },
                 { ids::macro::flavour, 0.6f },
                 { ids::macro::air, 0.8f },
                 { ids::macro::width, 0.8f },
                 { ids::macro::sub, 0.9f },
                 { ids::engine::adaptiveHit, 1.0f },
                 { ids::output::autoGain, 1.0f },
                 { ids::input::cupped, 1.0f },
                 { ids::input::popFilter, 1.0f },
                 { ids::output::speaker, plainValueOf (Speaker::smallRoom) },
                 { ids::input::feedbackFrequency1, plainValueOf (FeedbackNotch::hz315) },
                 { ids::input::feedbackFrequency2, plainValueOf (FeedbackNotch::hz1000) },
                 { ids::input::feedbackFrequency3, plainValueOf (FeedbackNotch::hz4000) },
                 { ids::output::target, plainValueOf (OutputTarget::livePa) },
                 { ids::amount::dynamics, 0.3f } };
    }

    inline const std::vector<Scenario>& scenarios()
    {
        static const std::vector<Scenario> table {
            { "default settings", {} },

            // The default settings without the saturation, transient shaper and multiband: the
            // reference their cost is read against.
            { "saturation, transient shaper and multiband off",
              { { ids::module::saturation, 0.0f }, { ids::knobOn::punch, 0.0f }, { ids::module::dynamics, 0.0f } } },

            // "Total Beast" saturation beside the default transient shaper and multiband.
            { "Total Beast saturation and multiband on",
              { { ids::engine::mixMode, plainValueOf (MixMode::totalBeast) } } },
            { "everything on", everythingOn() },
            { "linear-phase EQ, EQ Low swept", { { ids::tone::linearPhase, 1.0f } }, sweepLowBand, true },
            { "everything on, calibrating and analysing", everythingOn(), nullptr, false, true },
        };

        return table;
    }
} // namespace bench
