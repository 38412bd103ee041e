#pragma once

#include "HostObjects.h"
#include "PluginInstance.h"
#include "PluginModule.h"

#include "ReferenceProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

// What the host tests share: the module under test, loaded once per test suite, the host's
// own objects, the parameter numbers a host sees, audio buffers, and the reference processor
// (tests/ReferenceProcessor.h) built in-process from the same shared code as the module.
namespace Vst3Host
{
    // The bundle under test: the one this build made, unless the environment names another.
    juce::File getBundle();

    juce::String toString (const Vst::TChar* text);

    // The parameter numbers, in host order: JUCE's 31-based hash of each parameter ID with the
    // top bit cleared. "output" hashes to 0xC4111901, so the clearing shows there.
    constexpr std::array<Vst::ParamID, 6> parameterNumbers { 0x747BFAAC,   // "param_toy"
                                                             0x747BB65B,   // "param_bit"
                                                             0x4F5B676A,   // "param_filter"
                                                             0x05FB57CA,   // "input"
                                                             0x0001A65C,   // "mix"
                                                             0x44111901 }; // "output"

    constexpr Vst::ParamID bypassNumber = 0x62797073; // "byps"

    // A parameter change as a host delivers it: a normalised value at sample offset 0.
    struct Setting
    {
        Vst::ParamID id;
        Vst::ParamValue normalised;
    };

    using Automation = std::vector<Setting>;

    // Changes to all six parameters, given as normalised values in host order.
    Automation settingsInHostOrder (const std::array<double, 6>& normalised);

    void fill (ParameterChanges& changes, const Automation& automation);

    //==============================================================================
    // Channel buffers for blocks of up to a maximum size, input and output kept apart.
    class AudioBuffers
    {
    public:
        AudioBuffers (int numChannels, int maximumBlockSize);

        int getNumChannels() const noexcept { return static_cast<int> (inputPointers.size()); }

        float* const* inputs() noexcept  { return inputPointers.data(); }
        float* const* outputs() noexcept { return outputPointers.data(); }

        // A different, deterministic mix of tones and noise on every channel, continuing
        // from one block to the next.
        void fillInput (int numSamples);
        void copyInputTo (AudioBuffers& other, int numSamples) const;

    private:
        std::vector<std::vector<float>> inputData, outputData;
        std::vector<float*> inputPointers, outputPointers;
        juce::int64 position = 0;
        std::minstd_rand noise { 7 };
    };

    //==============================================================================
    // The processor that the module wraps, run in-process; JUCE's VST3 client hands a block's
    // parameter changes to it before the block.
    using OrvaneTest::ReferenceProcessor;
    using OrvaneTest::firstDifference;

    // Sets the parameters only; the bypass has no parameter here.
    void applyAutomation (ReferenceProcessor& reference, const Automation& automation);

    //==============================================================================
    // Loads the module before a suite's first test and unloads it after its last one.
    class ModuleTest : public ::testing::Test
    {
    public:
        static void SetUpTestSuite();
        static void TearDownTestSuite();

    protected:
        void SetUp() override;

        static IPluginFactory& factory() { return module->getFactory(); }
        static PluginModule& loadedModule() { return *module; }

        // A new, fully set-up instance, or nullptr (and a failure) when it cannot be made.
        std::unique_ptr<PluginInstance> createInstance();

        static inline HostApplication host;

    private:
        static inline std::unique_ptr<PluginModule> module;
        static inline juce::String loadError;
    };
} // namespace Vst3Host
