#pragma once

#include "LoadedModule.h"

#include "ReferenceProcessor.h"
#include "TestSignals.h"

#include <OrvaneAAX/HostInterface.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the AAX host tests share: the Orvane module, started and registered once per test suite,
// the effects its class factory makes, the host's view of their parameters and chunks, and the
// reference processor (tests/ReferenceProcessor.h) built in-process from the same shared code.
//
// Thread contract: the tests run on one thread, which plays the host's message and audio threads
// in turn.
namespace AAXHost
{
    using OrvaneTest::ReferenceProcessor;
    using OrvaneTest::firstDifference;

    constexpr auto identifier = "com.Quillfen.Orvane";
    constexpr uint32_t juceChunkType = 0x6A756365; // "juce"

    // How the host sets up an effect, and the reference with it.
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlockSize = 256;

    // A four-character code as text, the first character in the top byte.
    std::string fourCharacters (int32_t code);

    //==============================================================================
    /** The Orvane module, loaded, started and registered once for all tests of a suite that
        use it, as a host keeps a module that it may use again, and closed after them. */
    class AAXModule : public ::testing::Test
    {
    public:
        static void SetUpTestSuite();
        static void TearDownTestSuite();

        static void startAndRegister();

        inline static LoadedModule* module = nullptr;
        inline static LogCollector log;
        inline static const OrvaneAAXPluginDefinition* definition = nullptr;
        inline static const OrvaneAAXClassFactory* factory = nullptr;
    };

    //==============================================================================
    struct EffectDeleter
    {
        void operator() (OrvaneAAXEffect* effect) const { AAXModule::factory->destroyEffect (effect); }
    };

    using EffectPointer = std::unique_ptr<OrvaneAAXEffect, EffectDeleter>;

    EffectPointer createEffect();

    OrvaneAAXEffectSetup setupFor (int32_t stemFormat);

    std::vector<std::string> parameterIDsOf (const OrvaneAAXEffect* effect);
    double parameterValue (const OrvaneAAXEffect* effect, const char* id);
    juce::MemoryBlock chunkOf (OrvaneAAXEffect* effect);

    /** Initialises the effect for stereo at the tests' rate and block size, and prepares the
        reference alike. */
    ::testing::AssertionResult initialiseInStereo (OrvaneAAXEffect* effect, ReferenceProcessor& reference);

    /** Sets a parameter the same way in the module's effect and in the reference. */
    void setParameter (OrvaneAAXEffect* effect, ReferenceProcessor& reference, const char* id, float value);

    /** How many threads of this process carry the name, as the system lists them. */
    int threadsNamed (const juce::String& name);

    /** Polls a condition until it holds or the time is up; tells which. */
    bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000);
} // namespace AAXHost
