// A stand-in AAX host: loads the built AAX module with dlopen, registers it, creates effects
// through its class factory and compares them with a processor made in this process.
#include <gtest/gtest.h>

#include <OrvaneAAX/HostInterface.h>

#include "ParameterIDs.h"
#include "StemFormatLayouts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
    //==============================================================================
    /** A module opened with dlopen and its seven entry points. */
    class LoadedModule final
    {
    public:
        // Opens with RTLD_NOW so every undefined symbol is resolved at load time and a broken
        // module fails here rather than partway through a test, and with RTLD_LOCAL so its symbols
        // are not offered to objects loaded later, which keeps the separate test modules from
        // resolving against one another.
        explicit LoadedModule (const char* path)
            : handle (dlopen (path, RTLD_NOW | RTLD_LOCAL))
        {
            if (handle == nullptr)
            {
                // ADD_FAILURE is non-fatal, so the constructor still returns an object whose
                // handle and seven entry points are all null; callers assert hasAllEntryPoints
                // before calling through any of them.
                ADD_FAILURE() << "dlopen failed: " << dlerror();
                return;
            }

            // Each lookup goes through findSymbol and is cast to that entry point's function type;
            // a name the module does not export leaves just that member null instead of failing
            // here.
            startup           = symbol<OrvaneAAXStartupFunction> ("ACFStartup");
            shutdown          = symbol<OrvaneAAXShutdownFunction> ("ACFShutdown");
            registerPlugin    = symbol<OrvaneAAXRegisterPluginFunction> ("ACFRegisterPlugin");
            registerComponent = symbol<OrvaneAAXRegisterComponentFunction> ("ACFRegisterComponent");
            getClassFactory   = symbol<OrvaneAAXGetClassFactoryFunction> ("ACFGetClassFactory");
            canUnloadNow      = symbol<OrvaneAAXCanUnloadNowFunction> ("ACFCanUnloadNow");
            getSDKVersion     = symbol<OrvaneAAXGetSDKVersionFunction> ("ACFGetSDKVersion");
        }

        // The Orvane module stays loaded for the whole run, as a host keeps a module it may use
        // again; the small test-only modules are closed.
        void close()
        {
            // Clearing the handle after dlclose makes a second close do nothing and makes a later
            // findSymbol return null. The class has no destructor of its own, so a LoadedModule
            // that is deleted or goes out of scope leaves its module mapped unless close was
            // called.
            if (handle != nullptr)
                dlclose (handle);

            handle = nullptr;
        }

        // True only when all seven lookups succeeded; a module that failed to open has none of
        // them.
        bool hasAllEntryPoints() const
        {
            return startup != nullptr && shutdown != nullptr && registerPlugin != nullptr && registerComponent != nullptr
                && getClassFactory != nullptr && canUnloadNow != nullptr && getSDKVersion != nullptr;
        }

        // Returns null for an unopened or closed module instead of passing a null handle to dlsym;
        // on glibc a null handle equals RTLD_DEFAULT, which would search the process's global
        // symbols.
        void* findSymbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }

        // The entry points as resolved at construction, each null when its symbol is missing or
        // the module did not open. They are public and called directly, with no null check of
        // their own.
        OrvaneAAXStartupFunction startup = nullptr;
        OrvaneAAXShutdownFunction shutdown = nullptr;
        OrvaneAAXRegisterPluginFunction registerPlugin = nullptr;
        OrvaneAAXRegisterComponentFunction registerComponent = nullptr;
        OrvaneAAXGetClassFactoryFunction getClassFactory = nullptr;
        OrvaneAAXCanUnloadNowFunction canUnloadNow = nullptr;
        OrvaneAAXGetSDKVersionFunction getSDKVersion = nullptr;

    private:
        template <typename Function>
        Function symbol (const char* name) const
        {
            // Converting the void pointer from dlsym to a function pointer is conditionally
            // supported in C++, but POSIX dlsym relies on it.
            return reinterpret_cast<Function> (findSymbol (name));
        }

        // Null when dlopen failed or after close.
        void* handle = nullptr;
    };

    /** Host services that collect what the module logs. */
    struct LogCollector
    {
        // One entry per logged message, in the order they arrive; each is copied into a
        // std::string, so the text outlives the module's buffer.
        std::vector<std::string> lines;

        OrvaneAAXHostServices services()
        {
            // The lambda captures nothing, so it converts to a plain function pointer that the C
            // interface can hold; it finds the collector again through the context pointer. That
            // pointer is raw, so the collector must outlive every use of these services.
            return { this, [] (void* context, const char* message) { static_cast<LogCollector*> (context)->lines.emplace_back (message); } };
        }
    };

    // The effect identifier the tests ask the class factory for; RegistersOrvanesDescription
    // checks that the registered effect carries the same text.
    constexpr auto identifier = "com.Quillfen.Orvane";
    constexpr uint32_t juceChunkType = 0x6A756365; // "juce"

    // Renders a 32-bit code as four characters, most significant byte first, so juceChunkType
    // reads back as the "juce" its comment names. Converting to uint32_t before shifting keeps a
    // negative code from depending on signed right shifts; the mask then keeps one byte per step.
    std::string fourCharacters (int32_t code)
    {
        std::string text;

        for (int shift = 24; shift >= 0; shift -= 8)
            text += static_cast<char> ((static_cast<uint32_t> (code) >> shift) & 0xff);

        return text;
    }

    //==============================================================================
    /** The Orvane module, started and registered once for all tests that use it. */
    class AAXModule : public ::testing::Test
    {
    public:
        // Runs once before the suite's first test. ASSERT_TRUE here returns only from this
        // function, so a module without all entry points skips startAndRegister and leaves
        // definition and factory null.
        static void SetUpTestSuite()
        {
            // Allocated with new and held in a static pointer, so the module stays loaded across
            // every test of the suite; it is deleted in TearDownTestSuite, which never calls
            // close.
            module = new LoadedModule (ORVANE_AAX_MODULE_PATH);
            ASSERT_TRUE (module->hasAllEntryPoints());
            startAndRegister();
        }

        static void TearDownTestSuite()
        {
            // Shutdown can succeed here only if every effect the tests created has been destroyed
            // and the module is started at this point;
            // RefusesToShutDownWhileEffectsLiveAndNeedsStartingAgain restarts it for that reason.
            EXPECT_EQ (module->shutdown(), kOrvaneAAX_Success);
            delete module;
            module = nullptr;
        }

        // The order is required: startup installs the host services, registerPlugin then fills
        // definition, and getClassFactory for identifier fills factory. Before startup, both later
        // calls are expected to fail as not started.
        static void startAndRegister()
        {
            // The services point at the suite-wide collector, so later tests can check what the
            // module has logged since.
            auto services = log.services();
            ASSERT_EQ (module->startup (&services), kOrvaneAAX_Success);
            ASSERT_EQ (module->registerPlugin (&definition), kOrvaneAAX_Success);
            ASSERT_NE (definition, nullptr);
            ASSERT_EQ (module->getClassFactory (identifier, &factory), kOrvaneAAX_Success);
            ASSERT_NE (factory, nullptr);
        }

        // Suite-wide state shared by every TEST_F and by the free helpers below; definition and
        // factory come from the module and are used only while it is started and registered.
        inline static LoadedModule* module = nullptr;
        inline static LogCollector log;
        inline static const OrvaneAAXPluginDefinition* definition = nullptr;
        inline static const OrvaneAAXClassFactory* factory = nullptr;
    };

    //==============================================================================
    struct EffectDeleter
    {
        // Destroys through the shared factory, so an EffectPointer must be released while that
        // factory is still valid. unique_ptr does not call the deleter for a null pointer, so a
        // failed createEffect destroys nothing.
        void operator() (OrvaneAAXEffect* effect) const { AAXModule::factory->destroyEffect (effect); }
    };

    using EffectPointer = std::unique_ptr<OrvaneAAXEffect, EffectDeleter>;

    EffectPointer createEffect()
    {
        OrvaneAAXEffect* effect = nullptr;
        // The factory takes itself as its first argument. A failed creation is only a non-fatal
        // expectation and yields an empty pointer, which later calls would pass on as null.
        EXPECT_EQ (AAXModule::factory->createEffect (AAXModule::factory, &effect), kOrvaneAAX_Success);
        return EffectPointer (effect);
    }

    // Shared by setupFor and ReferenceProcessor, so the module's effect and the reference are
    // prepared alike; the tests split longer blocks for the reference.
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlockSize = 256;

    OrvaneAAXEffectSetup setupFor (int32_t stemFormat)
    {
        // The same stem format for input and output, because mixed layouts are expected to be
        // refused.
        return { stemFormat, stemFormat, sampleRate, maximumBlockSize };
    }

    std::vector<std::string> parameterIDsOf (const OrvaneAAXEffect* effect)
    {
        std::vector<std::string> ids;

        // Asks for the count on each pass and collects the IDs in index order;
        // EffectExposesTheSixParametersAndMasterBypass compares that order with a fixed list.
        for (int32_t i = 0; i < AAXModule::factory->getNumParameters (effect); ++i)
            ids.emplace_back (AAXModule::factory->getParameterID (effect, i));

        return ids;
    }

    double parameterValue (const OrvaneAAXEffect* effect, const char* id)
    {
        // Starts at -1, outside the normalised range, so a call that fails without writing shows
        // up as an implausible value rather than a believable 0.
        double value = -1.0;
        EXPECT_EQ (AAXModule::factory->getParameterValue (effect, id, &value), kOrvaneAAX_Success) << id;
        return value;
    }

    juce::MemoryBlock chunkOf (OrvaneAAXEffect* effect)
    {
        // A two-step read, as a host does it: query the size, allocate exactly that much, then
        // fetch. The fetch writes the bytes it used back into size, which must equal the
        // allocation; for example, a 900-byte chunk gives 900, a 900-byte block, and 900 again
        // after getChunk.
        uint32_t size = 0;
        EXPECT_EQ (AAXModule::factory->getChunkSize (effect, juceChunkType, &size), kOrvaneAAX_Success);

        juce::MemoryBlock chunk (size);
        EXPECT_EQ (AAXModule::factory->getChunk (effect, juceChunkType, chunk.getData(), size, &size), kOrvaneAAX_Success);
        EXPECT_EQ (size, chunk.getSize());
        return chunk;
    }

    //==============================================================================
    /** The processor made in this process, set up like the module's effect. */
    struct ReferenceProcessor
    {
        explicit ReferenceProcessor (const juce::AudioChannelSet& channels)
        {
            // The layout is set before prepareToPlay, so the processor prepares for that channel
            // count. Input and output use the same set, as setupFor does for the effect.
            processor->setBusesLayout ({ { channels }, { channels } });
            processor->prepareToPlay (sampleRate, maximumBlockSize);
        }

        juce::AudioProcessorParameter& parameter (const juce::String& id)
        {
            // A linear search by ID that skips parameters without one. An unknown ID throws, so a
            // mistyped ID fails the test loudly instead of returning a reference to nothing.
            for (auto* candidate : processor->getParameters())
                if (auto* withID = dynamic_cast<juce::HostedAudioProcessorParameter*> (candidate))
                    if (withID->getParameterID() == id)
                        return *candidate;

            throw std::invalid_argument (id.toStdString());
        }

        // Created in this process through createPluginFilter. The module keeps its own copy of
        // that function hidden (see the first test), so the two never share an instance.
        std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
    };

    /** Sets a parameter the same way in the module's effect and in the reference. */
    void setParameter (OrvaneAAXEffect* effect, ReferenceProcessor& reference, const char* id, float value)
    {
        // ASSERT_EQ in a void helper returns only from the helper, which leaves the reference
        // unchanged, so the caller's later comparison fails too. The float is widened to double
        // for the effect and set as is on the reference.
        ASSERT_EQ (AAXModule::factory->setParameterValue (effect, id, value), kOrvaneAAX_Success) << id;
        reference.parameter (id).setValueNotifyingHost (value);
    }

    /** A deterministic test signal: a tone with some noise, different on every channel. */
    juce::AudioBuffer<float> testSignal (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> signal (numChannels, numSamples);
        // A fixed seed makes every call return identical samples, so signals built in separate
        // calls compare equal. Channel c uses the rate 0.031 * (c + 1), so channels differ and a
        // swapped channel would be caught. The noise adds at most ±0.1, so peaks stay within ±0.8.
        juce::Random random (1234);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                signal.setSample (channel, i, 0.7f * std::sin (0.031f * (float) (i * (channel + 1)))
                                                  + 0.2f * (random.nextFloat() - 0.5f));

        return signal;
    }

    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // A bitwise memcmp, not a tolerance, so the two outputs must be identical floats. Because
        // bits are compared, +0 and -0 count as different, and two NaNs count as equal only when
        // their bit patterns match.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
} // namespace

//==============================================================================
TEST_F (AAXModule, IsABundleThatExportsItsEntryPointsAndKeepsItsCodePrivate)
{
    // The build supplies the path; the test checks that the binary sits in the bundle's
    // architecture folder for 64-bit x86 Linux.
    EXPECT_TRUE (juce::String (ORVANE_AAX_MODULE_PATH).endsWith ("/AAX/Orvane.aaxplugin/Contents/x86_64-linux/Orvane.aaxplugin"));

    // The plug-in's own code and its copy of JUCE stay private to the module.
    EXPECT_EQ (module->findSymbol ("_Z18createPluginFilterv"), nullptr);

    // The reported version must equal the interface version this test was built against, and a
    // null out-argument must be refused rather than written through.
    uint64_t version = 0;
    EXPECT_EQ (module->getSDKVersion (&version), kOrvaneAAX_Success);
    EXPECT_EQ (version, ORVANE_AAX_INTERFACE_VERSION);
    EXPECT_EQ (module->getSDKVersion (nullptr), kOrvaneAAX_ErrorNullArgument);
    // The entry point is exported, but it is expected to report that it is not implemented.
    EXPECT_EQ (module->registerComponent(), kOrvaneAAX_ErrorNotImplemented);
}

TEST_F (AAXModule, RegistersOrvanesDescription)
{
    EXPECT_STREQ (definition->manufacturerName, "Quillfen");
    ASSERT_EQ (definition->numPackageNames, 2);
    EXPECT_STREQ (definition->packageNames[0], "Orvane");
    EXPECT_STREQ (definition->packageNames[1], "Orvane");
    EXPECT_EQ (definition->packageVersion, 131330u);

    // effects[0] is read only after numEffects has been asserted, so an empty list is never
    // indexed.
    ASSERT_EQ (definition->numEffects, 1);
    const auto& effect = definition->effects[0];
    EXPECT_STREQ (effect.identifier, "com.Quillfen.Orvane");
    ASSERT_EQ (effect.numNames, 1);
    EXPECT_STREQ (effect.names[0], "Orvane");
    EXPECT_EQ (effect.categories, 0x2040u);

    // Procedures are checked by position: the GUI procedure first, then the parameters procedure,
    // and both must be non-null.
    ASSERT_EQ (effect.numProcedures, 2);
    EXPECT_EQ (effect.procedures[0].id, kOrvaneAAX_Procedure_CreateEffectGUI);
    EXPECT_EQ (effect.procedures[1].id, kOrvaneAAX_Procedure_CreateEffectParameters);
    EXPECT_NE (effect.procedures[0].procedure, nullptr);
    EXPECT_NE (effect.procedures[1].procedure, nullptr);

    // The plug-in's own editor is used: the host supplies no generic one.
    const int32_t genericEditor = 0;

    struct ExpectedComponent
    {
        const char* layout;
        int32_t stemFormat;
        const char* nativeID;
        const char* audioSuiteID;
    };

    // One component per accepted layout, mono first, each with its own four-character native and
    // AudioSuite plug-in IDs.
    const ExpectedComponent expected[] {
        { "mono to mono",     kOrvaneAAX_StemFormat_Mono,   "jcbb", "jybb" },
        { "stereo to stereo", kOrvaneAAX_StemFormat_Stereo, "jccc", "jycc" },
    };

    ASSERT_EQ (effect.numComponents, 2);

    // components[i] is paired with expected[i], so the module must list its components in this
    // order.
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].layout);
        const auto& component = effect.components[i];

        // Properties are compared by position as well as by ID, so the module must emit exactly
        // this sequence; two entries carry the component's own stem format.
        const std::vector<std::pair<int32_t, int32_t>> expectedProperties {
            { 11,  0x51756665 },
            { 12,  0x4F727674 },
            { 60,  1 },
            { 51,  expected[i].stemFormat },
            { 52,  expected[i].stemFormat },
            { 151, genericEditor },
            { 13,  0 },
            { 14,  0 },
            { 304, 1 },
            { 309, 1 },
        };

        // Asserting the count first keeps the loop from reading past the module's property array.
        ASSERT_EQ (component.numProperties, (int32_t) expectedProperties.size());

        for (size_t p = 0; p < expectedProperties.size(); ++p)
        {
            const auto [id, value] = component.properties[p];
            EXPECT_EQ (id, expectedProperties[p].first) << "property " << p;

            // For the native and AudioSuite plug-in ID properties, the table's value is ignored
            // and the module's value is rendered with fourCharacters instead; mono's native ID,
            // for example, must read jcbb.
            if (id == kOrvaneAAX_Property_NativePlugInID)
                EXPECT_EQ (fourCharacters (value), expected[i].nativeID);
            else if (id == kOrvaneAAX_Property_AudioSuitePlugInID)
                EXPECT_EQ (fourCharacters (value), expected[i].audioSuiteID);
            else
                EXPECT_EQ (value, expectedProperties[p].second) << "property " << id;
        }
    }

    // Pins the two stem-format constants, so a changed value in the shared header fails here as
    // well.
    EXPECT_EQ (kOrvaneAAX_StemFormat_Mono, 0x00000001);
    EXPECT_EQ (kOrvaneAAX_StemFormat_Stereo, 0x00010002);
}

TEST_F (AAXModule, StemFormatTableMatchesJucesChannelSets)
{
    const auto& layouts = AAXClient::stemFormatLayouts();
    // Each entry's channel count, as the macro extracts it from the stem format, must equal the
    // JUCE set's size. The inner loop visits each pair once (j < i), so 34 entries give 561
    // comparisons, and neither the formats nor the sets may repeat.
    ASSERT_EQ (layouts.size(), 34u);

    for (size_t i = 0; i < layouts.size(); ++i)
    {
        SCOPED_TRACE (layouts[i].channels.getDescription().toStdString());
        EXPECT_EQ (ORVANE_AAX_STEM_FORMAT_CHANNEL_COUNT (layouts[i].stemFormat), layouts[i].channels.size());
        EXPECT_FALSE (layouts[i].channels.isDisabled());

        for (size_t j = 0; j < i; ++j)
        {
            EXPECT_NE (layouts[i].stemFormat, layouts[j].stemFormat);
            EXPECT_NE (layouts[i].channels, layouts[j].channels);
        }
    }
}

// Shuts the shared module down, so it must end with the module started and registered again for
// the tests that follow.
TEST_F (AAXModule, RefusesToShutDownWhileEffectsLiveAndNeedsStartingAgain)
{
    {
        // While the effect lives, both unload and shutdown report busy; the inner scope destroys
        // the effect before the shutdown that succeeds.
        auto effect = createEffect();
        EXPECT_EQ (module->canUnloadNow(), kOrvaneAAX_ErrorBusy);
        EXPECT_EQ (module->shutdown(), kOrvaneAAX_ErrorBusy);
    }

    EXPECT_EQ (module->canUnloadNow(), kOrvaneAAX_Success);
    EXPECT_EQ (module->shutdown(), kOrvaneAAX_Success);

    // The out-arguments are seeded with the current non-null pointers, so the test can see that a
    // refused call clears them to null.
    const OrvaneAAXPluginDefinition* notRegistered = definition;
    const OrvaneAAXClassFactory* noFactory = factory;
    EXPECT_EQ (module->registerPlugin (&notRegistered), kOrvaneAAX_ErrorNotStarted);
    EXPECT_EQ (notRegistered, nullptr);
    EXPECT_EQ (module->getClassFactory (identifier, &noFactory), kOrvaneAAX_ErrorNotStarted);
    EXPECT_EQ (noFactory, nullptr);
    // A second shutdown is refused because the module is no longer started.
    EXPECT_EQ (module->shutdown(), kOrvaneAAX_ErrorNotStarted);

    // Restores the suite's shared state by rewriting definition and factory for later tests.
    startAndRegister();
    // After a successful start, an identifier that was never registered gets its own error.
    EXPECT_EQ (module->getClassFactory ("com.Quillfen.Other", &noFactory), kOrvaneAAX_ErrorNotRegistered);
    // The collector is shared across the suite, so this checks that no test up to this point made
    // the module log anything.
    EXPECT_TRUE (log.lines.empty());
}

//==============================================================================
TEST (AAXRegistrationFailure, LogsTheExceptionAndRegistersNothing)
{
    // Uses separate small modules whose registration throws, each loaded and closed within its
    // case, independent of the shared suite module.
    struct Case
    {
        const char* module;
        bool hostLogs;
        const char* expectedLine;
    };

    // Both kinds of exception are tried with host logging, and the standard one once more without
    // it; in that case the same line is expected on stderr, followed by a newline.
    const Case cases[] {
        { ORVANE_AAX_THROWS_STD_EXCEPTION_PATH, true,  "AAXRegisterPlugin exception caught: no processor for the description" },
        { ORVANE_AAX_THROWS_NON_STANDARD_PATH,  true,  "AAXRegisterPlugin exception caught: unknown" },
        { ORVANE_AAX_THROWS_STD_EXCEPTION_PATH, false, "AAXRegisterPlugin exception caught: no processor for the description" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.module) + (c.hostLogs ? ", host log" : ", stderr"));

        LoadedModule module (c.module);
        ASSERT_TRUE (module.hasAllEntryPoints());

        LogCollector log;
        auto services = log.services();
        // Null services make this the case where the message is expected on stderr instead of in
        // the collector.
        ASSERT_EQ (module.startup (c.hostLogs ? &services : nullptr), kOrvaneAAX_Success);

        const OrvaneAAXPluginDefinition* definition = nullptr;
        // Capture starts right before registerPlugin and ends right after it, so only that call's
        // output is compared; these are gtest's internal helpers.
        testing::internal::CaptureStderr();
        const auto result = module.registerPlugin (&definition);
        const auto stderrText = testing::internal::GetCapturedStderr();

        EXPECT_EQ (result, kOrvaneAAX_ErrorRegistrationFailed);
        EXPECT_EQ (definition, nullptr);

        if (c.hostLogs)
        {
            EXPECT_EQ (log.lines, std::vector<std::string> { c.expectedLine });
            EXPECT_EQ (stderrText, "");
        }
        else
        {
            EXPECT_EQ (stderrText, std::string (c.expectedLine) + "\n");
        }

        // The effect described before the exception is not registered.
        const OrvaneAAXClassFactory* factory = nullptr;
        EXPECT_EQ (module.getClassFactory ("com.Quillfen.HalfDescribed", &factory), kOrvaneAAX_ErrorNotRegistered);
        // Shutdown must still succeed after a failed registration.
        EXPECT_EQ (module.shutdown(), kOrvaneAAX_Success);
        // Unloads the module before the next case opens one; the third case reopens the first
        // case's file.
        module.close();
    }
}

//==============================================================================
TEST_F (AAXModule, EffectExposesTheSixParametersAndMasterBypass)
{
    auto effect = createEffect();
    ReferenceProcessor reference (juce::AudioChannelSet::stereo());

    // The six plug-in parameters plus the master bypass, in this exact order.
    const std::vector<std::string> expectedIDs { "param_toy", "param_bit", "param_filter", "input", "mix", "output", "MasterBypassID" };
    const std::vector<std::string> expectedNames { "Toy", "Bit", "Filter", "Input", "Mix", "Output", "Master Bypass" };

    ASSERT_EQ (parameterIDsOf (effect.get()), expectedIDs);

    for (int32_t i = 0; i < (int32_t) expectedIDs.size(); ++i)
    {
        const auto* id = expectedIDs[(size_t) i].c_str();
        EXPECT_STREQ (factory->getParameterName (effect.get(), i), expectedNames[(size_t) i].c_str());

        // The six defaults come from the reference processor, and the bypass must start at 0. The
        // float default is widened to double and compared exactly.
        const auto expectedDefault = i < 6 ? reference.parameter (id).getValue() : 0.0f;
        EXPECT_EQ (parameterValue (effect.get(), id), (double) expectedDefault) << id;
    }

    // Index 7 is one past the last parameter and -1 is negative; both must give null rather than
    // read out of range.
    EXPECT_EQ (factory->getParameterID (effect.get(), 7), nullptr);
    EXPECT_EQ (factory->getParameterID (effect.get(), -1), nullptr);

    // A value is kept at the parameter's own resolution; bad values change nothing.
    ASSERT_EQ (factory->setParameterValue (effect.get(), "mix", 0.25), kOrvaneAAX_Success);
    EXPECT_EQ (parameterValue (effect.get(), "mix"), 0.25);

    double value = 0.0;
    EXPECT_EQ (factory->setParameterValue (effect.get(), "volume", 0.5), kOrvaneAAX_ErrorUnknownParameter);
    EXPECT_EQ (factory->getParameterValue (effect.get(), "volume", &value), kOrvaneAAX_ErrorUnknownParameter);

    // Values outside [0, 1], NaN and infinity are all refused, and the read below shows that the
    // earlier 0.25 survived all four.
    for (const double bad : { -0.1, 1.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (factory->setParameterValue (effect.get(), "mix", bad), kOrvaneAAX_ErrorInvalidValue) << bad;

    EXPECT_EQ (parameterValue (effect.get(), "mix"), 0.25);
}

TEST_F (AAXModule, EffectAcceptsOnlyMonoAndStereoLayouts)
{
    struct Case
    {
        const char* name;
        OrvaneAAXEffectSetup setup;
        OrvaneAAXResult expected;
    };

    // Only the two matching mono and stereo pairs succeed. Other layouts are refused as
    // unsupported, while a zero or NaN sample rate or a zero block size is refused as an invalid
    // value.
    const Case cases[] {
        { "mono to mono",      { kOrvaneAAX_StemFormat_Mono,   kOrvaneAAX_StemFormat_Mono,   sampleRate, 256 }, kOrvaneAAX_Success },
        { "stereo to stereo",  { kOrvaneAAX_StemFormat_Stereo, kOrvaneAAX_StemFormat_Stereo, sampleRate, 256 }, kOrvaneAAX_Success },
        { "mono to stereo",    { kOrvaneAAX_StemFormat_Mono,   kOrvaneAAX_StemFormat_Stereo, sampleRate, 256 }, kOrvaneAAX_ErrorUnsupportedLayout },
        { "stereo to mono",    { kOrvaneAAX_StemFormat_Stereo, kOrvaneAAX_StemFormat_Mono,   sampleRate, 256 }, kOrvaneAAX_ErrorUnsupportedLayout },
        { "none to stereo",    { kOrvaneAAX_StemFormat_None,   kOrvaneAAX_StemFormat_Stereo, sampleRate, 256 }, kOrvaneAAX_ErrorUnsupportedLayout },
        { "5.1 to 5.1",        { kOrvaneAAX_StemFormat_5_1,    kOrvaneAAX_StemFormat_5_1,    sampleRate, 256 }, kOrvaneAAX_ErrorUnsupportedLayout },
        { "unknown format",    { 0x7fff0002,                   0x7fff0002,                   sampleRate, 256 }, kOrvaneAAX_ErrorUnsupportedLayout },
        { "zero sample rate",  { kOrvaneAAX_StemFormat_Stereo, kOrvaneAAX_StemFormat_Stereo, 0.0,        256 }, kOrvaneAAX_ErrorInvalidValue },
        { "NaN sample rate",   { kOrvaneAAX_StemFormat_Stereo, kOrvaneAAX_StemFormat_Stereo, std::nan (""), 256 }, kOrvaneAAX_ErrorInvalidValue },
        { "zero block size",   { kOrvaneAAX_StemFormat_Stereo, kOrvaneAAX_StemFormat_Stereo, sampleRate, 0 },   kOrvaneAAX_ErrorInvalidValue },
    };

    for (const auto& c : cases)
    {
        // A fresh effect for each case, so one refusal cannot affect the next.
        auto effect = createEffect();
        EXPECT_EQ (factory->initialise (effect.get(), &c.setup), c.expected) << c.name;
    }

    // A refused setup leaves the earlier one in place: the effect still processes in stereo.
    auto effect = createEffect();
    const auto stereo = setupFor (kOrvaneAAX_StemFormat_Stereo);
    ASSERT_EQ (factory->initialise (effect.get(), &stereo), kOrvaneAAX_Success);
    // cases[2] is mono to stereo.
    EXPECT_EQ (factory->initialise (effect.get(), &cases[2].setup), kOrvaneAAX_ErrorUnsupportedLayout);

    auto signal = testSignal (2, 64);
    auto expected = signal;
    ReferenceProcessor reference (juce::AudioChannelSet::stereo());
    juce::MidiBuffer midi;
    // The reference, at default parameters, processes the same 64 samples, which is within the
    // prepared maximum, so no split is needed.
    reference.processor->processBlock (expected, midi);

    // The read and write pointer arrays point into the same buffer, so this call processes in
    // place.
    factory->process (effect.get(), signal.getArrayOfReadPointers(), signal.getArrayOfWritePointers(), 64);
    EXPECT_TRUE (sameSamples (signal, expected));
}

TEST_F (AAXModule, EffectProcessesLikeTheProcessorInThisProcess)
{
    struct Case
    {
        const char* name;
        int32_t stemFormat;
        juce::AudioChannelSet channels;
        bool inPlace;
    };

    const Case cases[] {
        { "mono, separate buffers",   kOrvaneAAX_StemFormat_Mono,   juce::AudioChannelSet::mono(),   false },
        { "stereo, separate buffers", kOrvaneAAX_StemFormat_Stereo, juce::AudioChannelSet::stereo(), false },
        { "stereo, in place",         kOrvaneAAX_StemFormat_Stereo, juce::AudioChannelSet::stereo(), true },
    };

    // Block sizes as a host might vary them, one longer than the prepared maximum.
    const int blockSizes[] { 256, 100, 1, 37, 600, 256 };
    // 256 + 100 + 1 + 37 + 600 + 256 gives 1250 samples per channel.
    int totalSamples = 0;

    for (auto size : blockSizes)
        totalSamples += size;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto numChannels = c.channels.size();

        auto effect = createEffect();
        const auto setup = setupFor (c.stemFormat);
        ASSERT_EQ (factory->initialise (effect.get(), &setup), kOrvaneAAX_Success);
        ReferenceProcessor reference (c.channels);

        // Both sides get the same six values before any audio, so they start from identical
        // settings.
        setParameter (effect.get(), reference, "param_toy", 0.6f);
        setParameter (effect.get(), reference, "param_bit", 0.4f);
        setParameter (effect.get(), reference, "param_filter", 0.5f);
        setParameter (effect.get(), reference, "input", 0.55f);
        setParameter (effect.get(), reference, "mix", 0.7f);
        setParameter (effect.get(), reference, "output", 0.45f);

        // In place, the host's input and output are one buffer.
        const auto input = testSignal (numChannels, totalSamples);
        // The reference processes expected in place. hostInput is the module's input, and in the
        // in-place case the output pointers alias it.
        auto expected = input;
        auto hostInput = input;
        juce::AudioBuffer<float> separateOutput (numChannels, totalSamples);
        auto& hostOutput = c.inPlace ? hostInput : separateOutput;

        int offset = 0;

        for (size_t block = 0; block < std::size (blockSizes); ++block)
        {
            // The change comes before the fourth block, the 37 samples starting at sample 357, so
            // a mid-stream change must land at the same sample on both sides.
            if (block == 3)
            {
                setParameter (effect.get(), reference, "param_bit", 0.8f);
                setParameter (effect.get(), reference, "param_filter", 0.3f);
            }

            const auto size = blockSizes[block];
            std::vector<const float*> inputs;
            std::vector<float*> outputs;

            for (int channel = 0; channel < numChannels; ++channel)
            {
                // Per-channel pointers into the long buffers at this block's offset, as a host
                // passes them for one block.
                inputs.push_back (hostInput.getReadPointer (channel, offset));
                outputs.push_back (hostOutput.getWritePointer (channel, offset));
            }

            factory->process (effect.get(), inputs.data(), outputs.data(), size);

            // The reference sees the same samples in blocks of at most the prepared maximum.
            for (int start = 0; start < size; start += maximumBlockSize)
            {
                // A non-owning view over expected at offset + start. The 600-sample block reaches
                // the reference as 256, 256 and 88 samples, while the module gets all 600 in one
                // call.
                juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), numChannels,
                                               offset + start, std::min (maximumBlockSize, size - start));
                juce::MidiBuffer midi;
                reference.processor->processBlock (view, midi);
            }

            offset += size;
        }

        // Bit-identical output is required even though the module and the reference split the
        // samples differently.
        EXPECT_TRUE (sameSamples (hostOutput, expected));
        EXPECT_FALSE (sameSamples (hostOutput, input)) << "the settings should change the signal";
    }
}

TEST_F (AAXModule, MasterBypassPassesTheInputThroughAndProcessingResumesAfterIt)
{
    auto effect = createEffect();
    const auto setup = setupFor (kOrvaneAAX_StemFormat_Stereo);
    ASSERT_EQ (factory->initialise (effect.get(), &setup), kOrvaneAAX_Success);
    ReferenceProcessor reference (juce::AudioChannelSet::stereo());
    setParameter (effect.get(), reference, "param_toy", 0.8f);
    setParameter (effect.get(), reference, "param_bit", 0.3f);

    constexpr int blockSize = 128;
    // Bypass is on for blocks 1 and 2 only, so the test covers entering bypass, staying in it and
    // leaving it.
    const bool bypassed[] { false, true, true, false, false };
    const auto input = testSignal (2, blockSize * (int) std::size (bypassed));
    auto expected = input;
    juce::AudioBuffer<float> output (2, input.getNumSamples());

    for (size_t block = 0; block < std::size (bypassed); ++block)
    {
        const auto offset = (int) block * blockSize;
        // Bypass is set only through the effect's parameter; the reference instead calls
        // processBlockBypassed for those blocks.
        ASSERT_EQ (factory->setParameterValue (effect.get(), "MasterBypassID", bypassed[block] ? 1.0 : 0.0), kOrvaneAAX_Success);

        const float* inputs[] { input.getReadPointer (0, offset), input.getReadPointer (1, offset) };
        float* outputs[] { output.getWritePointer (0, offset), output.getWritePointer (1, offset) };
        factory->process (effect.get(), inputs, outputs, blockSize);

        juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), 2, offset, blockSize);
        juce::MidiBuffer midi;

        if (bypassed[block])
            reference.processor->processBlockBypassed (view, midi);
        else
            reference.processor->processBlock (view, midi);

        // During bypass the output must also equal the input bit for bit, besides matching the
        // reference.
        if (bypassed[block])
        {
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (std::memcmp (output.getReadPointer (channel, offset), input.getReadPointer (channel, offset),
                                        sizeof (float) * blockSize), 0) << "block " << block;
        }
    }

    EXPECT_TRUE (sameSamples (output, expected));
    // The last block had bypass off, so it reads back as 0.
    EXPECT_EQ (parameterValue (effect.get(), "MasterBypassID"), 0.0);
}

TEST_F (AAXModule, EffectSavesAndRestoresTheProcessorsBlockAsAJuceChunk)
{
    auto source = createEffect();
    ReferenceProcessor reference (juce::AudioChannelSet::stereo());
    setParameter (source.get(), reference, "param_toy", 0.3f);
    setParameter (source.get(), reference, "param_filter", 0.2f);
    setParameter (source.get(), reference, "output", 0.9f);

    // Exactly one chunk exists, at index 0, and its type must read "juce"; index 1 is out of
    // range.
    ASSERT_EQ (factory->getNumChunks (source.get()), 1);
    uint32_t chunkID = 0;
    ASSERT_EQ (factory->getChunkID (source.get(), 0, &chunkID), kOrvaneAAX_Success);
    EXPECT_EQ (fourCharacters ((int32_t) chunkID), "juce");
    EXPECT_EQ (factory->getChunkID (source.get(), 1, &chunkID), kOrvaneAAX_ErrorUnknownChunk);

    // The chunk is the processor's own saved block, byte for byte.
    const auto chunk = chunkOf (source.get());
    juce::MemoryBlock expected;
    reference.processor->getStateInformation (expected);
    // The reference got the same three parameter values, so its getStateInformation must produce
    // the identical bytes.
    EXPECT_EQ (chunk, expected);

    auto restored = createEffect();
    // Restored into a fresh effect, then every parameter is compared with the source's value and
    // the chunk must read back unchanged.
    ASSERT_EQ (factory->setChunk (restored.get(), juceChunkType, chunk.getData(), (uint32_t) chunk.getSize()), kOrvaneAAX_Success);

    for (const auto& id : parameterIDsOf (source.get()))
        EXPECT_EQ (parameterValue (restored.get(), id.c_str()), parameterValue (source.get(), id.c_str())) << id;

    EXPECT_EQ (chunkOf (restored.get()), chunk);

    // A block that is not the processor's own changes nothing.
    const char notAState[] = "VC2?garbage";
    // The call still reports success for a block that is refused; the read after it shows that the
    // state was kept.
    EXPECT_EQ (factory->setChunk (restored.get(), juceChunkType, notAState, sizeof (notAState)), kOrvaneAAX_Success);
    EXPECT_EQ (chunkOf (restored.get()), chunk);

    // A buffer too small for the chunk is left as it was, and the size needed is reported.
    std::vector<char> small (16, 'x');
    uint32_t size = 0;
    // The 16-byte buffer is smaller than the chunk here, so the call must leave it all 'x' while
    // size carries the length needed.
    EXPECT_EQ (factory->getChunk (source.get(), juceChunkType, small.data(), (uint32_t) small.size(), &size), kOrvaneAAX_ErrorBufferTooSmall);
    EXPECT_EQ (size, chunk.getSize());
    EXPECT_EQ (small, std::vector<char> (16, 'x'));

    const uint32_t otherType = 0x6F746872; // "othr"
    // An unknown chunk type is refused alike by the size query, the read and the write.
    EXPECT_EQ (factory->getChunkSize (source.get(), otherType, &size), kOrvaneAAX_ErrorUnknownChunk);
    EXPECT_EQ (factory->getChunk (source.get(), otherType, small.data(), (uint32_t) small.size(), &size), kOrvaneAAX_ErrorUnknownChunk);
    EXPECT_EQ (factory->setChunk (source.get(), otherType, chunk.getData(), (uint32_t) chunk.getSize()), kOrvaneAAX_ErrorUnknownChunk);
}

TEST_F (AAXModule, EditorViewShowsTheProcessorsEditor)
{
    auto effect = createEffect();
    ReferenceProcessor reference (juce::AudioChannelSet::stereo());

    OrvaneAAXEffectGUI* gui = nullptr;
    // Like createEffect, createGUI takes the factory itself as its first argument.
    const auto result = factory->createGUI (factory, effect.get(), &gui);

    ASSERT_EQ (result, kOrvaneAAX_Success);
    // The reference's editor is created only to read its size. It is declared after reference, so
    // it is destroyed before the processor it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> expectedEditor (reference.processor->createEditorIfNeeded());
    int32_t width = 0, height = 0;
    EXPECT_EQ (factory->getViewSize (gui, &width, &height), kOrvaneAAX_Success);
    EXPECT_EQ (width, expectedEditor->getWidth());
    EXPECT_EQ (height, expectedEditor->getHeight());

    OrvaneAAXEffectGUI* second = nullptr;
    // Only one view is expected per effect; a second request reports busy.
    EXPECT_EQ (factory->createGUI (factory, effect.get(), &second), kOrvaneAAX_ErrorBusy);

    // Destroying the effect first takes the editor down with it; the view then answers "none".
    effect.reset();
    EXPECT_EQ (factory->getViewSize (gui, &width, &height), kOrvaneAAX_ErrorNotImplemented);
    factory->destroyGUI (gui);
    // With both the effect and its view destroyed, the module is expected to report that it can
    // unload.
    EXPECT_EQ (module->canUnloadNow(), kOrvaneAAX_Success);
}
