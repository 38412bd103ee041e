/*
 * Drives the module through its exported entry points the way a host does, mostly through the
 * AAXModule fixture, whose module, definition, factory, identifier and log the tests read and
 * replace. The fixture tests pin what registration publishes, value by value and in order, then
 * the lifecycle rules: canUnloadNow and shutdown answer busy while any effect or view lives, and
 * after a shutdown registerPlugin, getClassFactory and shutdown answer not started until
 * startAndRegister runs again. Re-registration must keep the previous factory and description
 * usable for the objects made from them. The AAXRegistrationFailure tests open their own modules
 * with LoadedModule and close them at the end.
 */
#include "AAXHostTestSupport.h"

#include "StemFormatLayouts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <utility>
#include <vector>

// The module as a host finds it: a bundle with seven entry points, the description that
// registration fills in, starting and shutting down, and a registration that fails.
namespace AAXHost
{
    TEST_F (AAXModule, IsABundleThatExportsItsEntryPointsAndKeepsItsCodePrivate)
    {
        // The bundle layout is checked by suffix only, so the test passes wherever the build tree
        // lies.
        EXPECT_TRUE (juce::String (ORVANE_AAX_MODULE_PATH).endsWith ("/AAX/Orvane.aaxplugin/Contents/x86_64-linux/Orvane.aaxplugin"));

        // The plug-in's own code and its copy of JUCE stay private to the module.
        EXPECT_EQ (module->findSymbol ("_Z18createPluginFilterv"), nullptr);

        // getSDKVersion writes through its pointer and must answer a null one with its own error
        // code; registerComponent is exported yet must answer not implemented.
        uint64_t version = 0;
        EXPECT_EQ (module->getSDKVersion (&version), kOrvaneAAX_Success);
        EXPECT_EQ (version, ORVANE_AAX_INTERFACE_VERSION);
        EXPECT_EQ (module->getSDKVersion (nullptr), kOrvaneAAX_ErrorNullArgument);
        EXPECT_EQ (module->registerComponent(), kOrvaneAAX_ErrorNotImplemented);
    }

    TEST_F (AAXModule, RegistersOrvanesDescription)
    {
        // The package names and version are fixed values of the description, pinned so that any
        // change to them shows up here.
        EXPECT_STREQ (definition->manufacturerName, "Quillfen");
        ASSERT_EQ (definition->numPackageNames, 2);
        EXPECT_STREQ (definition->packageNames[0], "Orvane");
        EXPECT_STREQ (definition->packageNames[1], "Orvane");
        EXPECT_EQ (definition->packageVersion, 131330u);

        // Exactly one effect is described, and its categories value is compared as one whole
        // bitmask.
        ASSERT_EQ (definition->numEffects, 1);
        const auto& effect = definition->effects[0];
        EXPECT_STREQ (effect.identifier, "com.Quillfen.Orvane");
        ASSERT_EQ (effect.numNames, 1);
        EXPECT_STREQ (effect.names[0], "Orvane");
        EXPECT_EQ (effect.categories, 0x2040u);

        // Two procedures in this order, the editor first and the parameters second, and each must
        // carry a callable pointer.
        ASSERT_EQ (effect.numProcedures, 2);
        EXPECT_EQ (effect.procedures[0].id, kOrvaneAAX_Procedure_CreateEffectGUI);
        EXPECT_EQ (effect.procedures[1].id, kOrvaneAAX_Procedure_CreateEffectParameters);
        EXPECT_NE (effect.procedures[0].procedure, nullptr);
        EXPECT_NE (effect.procedures[1].procedure, nullptr);

        // The plug-in's own editor is used: the host supplies no generic one.
        const int32_t genericEditor = 0;

        // One row per published component: the layout label only feeds SCOPED_TRACE, and the stem
        // format fills both the 51 and 52 property rows.
        struct ExpectedComponent
        {
            const char* layout;
            int32_t stemFormat;
            const char* nativeID;
            const char* audioSuiteID;
        };

        // Mono before stereo, matching components[0] and components[1]; each layout has IDs of its
        // own.
        const ExpectedComponent expected[] {
            { "mono to mono",     kOrvaneAAX_StemFormat_Mono,   "jcbb", "jybb" },
            { "stereo to stereo", kOrvaneAAX_StemFormat_Stereo, "jccc", "jycc" },
        };

        ASSERT_EQ (effect.numComponents, 2);

        for (size_t i = 0; i < std::size (expected); ++i)
        {
            SCOPED_TRACE (expected[i].layout);
            const auto& component = effect.components[i];

            // The whole property list of a component in the order the module writes it; only the
            // stem-format rows and the two plug-in ID rows differ between components.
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

            // The count is asserted first, so the indexed loop below never reads past the module's
            // array.
            ASSERT_EQ (component.numProperties, static_cast<int32_t> (expectedProperties.size()));

            // Ids are compared position by position, so a property moved to another slot fails
            // even when its value is right.
            for (size_t p = 0; p < expectedProperties.size(); ++p)
            {
                const auto [id, value] = component.properties[p];
                EXPECT_EQ (id, expectedProperties[p].first) << "property " << p;

                // For the two plug-in ID properties the listed value is ignored and the value's
                // four characters are compared instead: the stereo component's native ID must read
                // jccc.
                if (id == kOrvaneAAX_Property_NativePlugInID)
                    EXPECT_EQ (fourCharacters (value), expected[i].nativeID);
                else if (id == kOrvaneAAX_Property_AudioSuitePlugInID)
                    EXPECT_EQ (fourCharacters (value), expected[i].audioSuiteID);
                else
                    EXPECT_EQ (value, expectedProperties[p].second) << "property " << id;
            }
        }

        // Pinned to raw values, so a change to either constant fails here instead of only shifting
        // the expected rows above, which are built from the same constants.
        EXPECT_EQ (kOrvaneAAX_StemFormat_Mono, 0x00000001);
        EXPECT_EQ (kOrvaneAAX_StemFormat_Stereo, 0x00010002);
    }

    TEST_F (AAXModule, StemFormatTableMatchesJucesChannelSets)
    {
        // Each row pairs a stem format with a JUCE channel set: the channel count packed into the
        // stem format must equal the set's size, and no set may be disabled.
        const auto& layouts = AAXClient::stemFormatLayouts();
        ASSERT_EQ (layouts.size(), 34u);

        for (size_t i = 0; i < layouts.size(); ++i)
        {
            SCOPED_TRACE (layouts[i].channels.getDescription().toStdString());
            EXPECT_EQ (ORVANE_AAX_STEM_FORMAT_CHANNEL_COUNT (layouts[i].stemFormat), layouts[i].channels.size());
            EXPECT_FALSE (layouts[i].channels.isDisabled());

            // Comparing each row with all earlier ones checks every pair once, 34 × 33 / 2 = 561
            // pairs, so no stem format and no channel set may appear twice.
            for (size_t j = 0; j < i; ++j)
            {
                EXPECT_NE (layouts[i].stemFormat, layouts[j].stemFormat);
                EXPECT_NE (layouts[i].channels, layouts[j].channels);
            }
        }
    }

    TEST_F (AAXModule, RefusesToShutDownWhileEffectsLiveAndNeedsStartingAgain)
    {
        {
            // The effect lives only inside this block; leaving it destroys the effect, and only
            // then may the module unload and shut down.
            auto effect = createEffect();
            EXPECT_EQ (module->canUnloadNow(), kOrvaneAAX_ErrorBusy);
            EXPECT_EQ (module->shutdown(), kOrvaneAAX_ErrorBusy);
        }

        EXPECT_EQ (module->canUnloadNow(), kOrvaneAAX_Success);
        EXPECT_EQ (module->shutdown(), kOrvaneAAX_Success);

        // These start holding the earlier registration's pointers, so the checks below show that a
        // failing call writes null over them.
        const OrvaneAAXPluginDefinition* notRegistered = definition;
        const OrvaneAAXClassFactory* noFactory = factory;
        EXPECT_EQ (module->registerPlugin (&notRegistered), kOrvaneAAX_ErrorNotStarted);
        EXPECT_EQ (notRegistered, nullptr);
        EXPECT_EQ (module->getClassFactory (identifier, &noFactory), kOrvaneAAX_ErrorNotStarted);
        EXPECT_EQ (noFactory, nullptr);
        EXPECT_EQ (module->shutdown(), kOrvaneAAX_ErrorNotStarted);

        // startAndRegister restores the fixture's state; an unknown identifier then answers not
        // registered rather than not started, and nothing of the sequence is logged.
        startAndRegister();
        EXPECT_EQ (module->getClassFactory ("com.Quillfen.Other", &noFactory), kOrvaneAAX_ErrorNotRegistered);
        EXPECT_TRUE (log.lines.empty());
    }

    // A host that rescans while instances live: the factory that made them, and the description
    // it came with, stay usable until the last of them is destroyed; new effects come from the
    // new registration. Reading a freed factory or description is what AddressSanitizer catches.
    TEST_F (AAXModule, RegisteringAgainKeepsTheFactoryOfLiveEffectsValid)
    {
        // Kept aside because the loop below overwrites the fixture's definition and factory.
        const auto* firstFactory = factory;
        const auto* firstDefinition = definition;

        OrvaneAAXEffect* effect = nullptr;
        ASSERT_EQ (firstFactory->createEffect (firstFactory, &effect), kOrvaneAAX_Success);
        OrvaneAAXEffectGUI* gui = nullptr;
        ASSERT_EQ (firstFactory->createGUI (firstFactory, effect, &gui), kOrvaneAAX_Success);

        // Twice, so that a registration replaced without live objects is dropped on the way.
        for (int rescan = 0; rescan < 2; ++rescan)
        {
            ASSERT_EQ (module->registerPlugin (&definition), kOrvaneAAX_Success);
            ASSERT_EQ (module->getClassFactory (identifier, &factory), kOrvaneAAX_Success);
        }

        // The first description must still be readable and still describe the same effect with its
        // two components.
        EXPECT_STREQ (firstDefinition->effects[0].identifier, identifier);
        EXPECT_EQ (firstDefinition->effects[0].numComponents, 2);
        EXPECT_STREQ (definition->effects[0].identifier, identifier);

        // Calls through the first factory must still reach the live effect and view; the value
        // round-trips exactly, 0.5 in and 0.5 out.
        ASSERT_EQ (firstFactory->setParameterValue (effect, "mix", 0.5), kOrvaneAAX_Success);
        double mix = 0.0;
        ASSERT_EQ (firstFactory->getParameterValue (effect, "mix", &mix), kOrvaneAAX_Success);
        EXPECT_EQ (mix, 0.5);
        int32_t width = 0, height = 0;
        EXPECT_EQ (firstFactory->getViewSize (gui, &width, &height), kOrvaneAAX_Success);

        {
            auto fromTheNewFactory = createEffect();
            // The new effect reads mix as 1.0, untouched by the 0.5 set on the first one.
            EXPECT_EQ (parameterValue (fromTheNewFactory.get(), "mix"), 1.0);
        }

        // The first effect and view still count as live after both rescans; only destroying them
        // through the first factory lets the module report that it can unload.
        EXPECT_EQ (module->canUnloadNow(), kOrvaneAAX_ErrorBusy);
        firstFactory->destroyGUI (gui);
        firstFactory->destroyEffect (effect);
        EXPECT_EQ (module->canUnloadNow(), kOrvaneAAX_Success);
        EXPECT_TRUE (log.lines.empty());
    }

    // JUCE's messages need a thread of the module to dispatch them while anything of JUCE's lives
    // there: the same threads for all effects and views, gone once the last of them is
    // destroyed, so that nothing of the module runs when the host unloads it. (A thread that the
    // message thread starts, such as JUCE's timer thread, inherits its name.)
    TEST_F (AAXModule, DispatchesJucesMessagesOnOneThreadWhileObjectsLive)
    {
        constexpr auto threadName = "Orvane messages";
        // Counting down to zero uses waitUntil, because the threads may take a while to end once
        // their last user is gone.
        const auto noThreadLeft = [&] { return waitUntil ([&] { return threadsNamed (threadName) == 0; }); };

        EXPECT_TRUE (noThreadLeft()) << "after the registration";

        {
            auto first = createEffect();
            // The count for one effect is the baseline instead of a fixed 1, because threads that
            // the message thread starts take its name; a second effect and a view must not raise
            // it.
            const auto forOneEffect = threadsNamed (threadName);
            EXPECT_GE (forOneEffect, 1);

            auto second = createEffect();
            OrvaneAAXEffectGUI* gui = nullptr;
            ASSERT_EQ (factory->createGUI (factory, second.get(), &gui), kOrvaneAAX_Success);
            EXPECT_EQ (threadsNamed (threadName), forOneEffect);

            // Destroying the first effect must leave the threads running while the second effect
            // and its view remain.
            first.reset();
            EXPECT_EQ (threadsNamed (threadName), forOneEffect) << "while the second effect and its view live";
            factory->destroyGUI (gui);
        }

        EXPECT_TRUE (noThreadLeft()) << "after the last effect";
        EXPECT_EQ (module->canUnloadNow(), kOrvaneAAX_Success);
    }

    //==============================================================================
    TEST (AAXRegistrationFailure, LogsTheExceptionAndRegistersNothing)
    {
        struct Case
        {
            // Which throwing build to load, whether startup receives the log services or null, and
            // the one line either path must produce.
            const char* module;
            bool hostLogs;
            const char* expectedLine;
        };

        // Both throwing builds log to the host; the standard-exception build also runs without
        // services, where the same line must go to stderr.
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
            ASSERT_EQ (module.startup (c.hostLogs ? &services : nullptr), kOrvaneAAX_Success);

            const OrvaneAAXPluginDefinition* definition = nullptr;
            // Stderr is captured only around registration, so the stderr case must yield exactly
            // the expected line plus one newline, and the host-log cases nothing.
            testing::internal::CaptureStderr();
            const auto result = module.registerPlugin (&definition);
            const auto stderrText = testing::internal::GetCapturedStderr();

            EXPECT_EQ (result, kOrvaneAAX_ErrorRegistrationFailed);
            // A failed registration writes null to the definition out-parameter.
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
            // Startup succeeded, so shutdown must too even though registration failed; close drops
            // the module before the next case opens one.
            EXPECT_EQ (module.shutdown(), kOrvaneAAX_Success);
            module.close();
        }
    }

    // A module whose second registration throws: the failure is reported and logged, and the
    // first registration, its description and its factory stay as they were.
    TEST (AAXRegistrationFailure, AFailedRegistrationKeepsThePreviousOne)
    {
        LoadedModule module (ORVANE_AAX_THROWS_ON_SECOND_REGISTRATION_PATH);
        ASSERT_TRUE (module.hasAllEntryPoints());

        LogCollector log;
        auto services = log.services();
        ASSERT_EQ (module.startup (&services), kOrvaneAAX_Success);

        const OrvaneAAXPluginDefinition* first = nullptr;
        ASSERT_EQ (module.registerPlugin (&first), kOrvaneAAX_Success);
        const OrvaneAAXClassFactory* firstFactory = nullptr;
        ASSERT_EQ (module.getClassFactory ("com.Quillfen.HalfDescribed", &firstFactory), kOrvaneAAX_Success);

        // second starts as the first pointer, so the check below sees the failed call clear it.
        const OrvaneAAXPluginDefinition* second = first;
        EXPECT_EQ (module.registerPlugin (&second), kOrvaneAAX_ErrorRegistrationFailed);
        EXPECT_EQ (second, nullptr);
        EXPECT_EQ (log.lines, std::vector<std::string> { "AAXRegisterPlugin exception caught: no processor for the description" });

        const OrvaneAAXClassFactory* factory = nullptr;
        // The lookup must hand back the very same factory pointer, and the first description must
        // read as before.
        EXPECT_EQ (module.getClassFactory ("com.Quillfen.HalfDescribed", &factory), kOrvaneAAX_Success);
        EXPECT_EQ (factory, firstFactory);
        ASSERT_EQ (first->numEffects, 1);
        EXPECT_STREQ (first->effects[0].identifier, "com.Quillfen.HalfDescribed");
        EXPECT_STREQ (first->effects[0].names[0], "Half described");

        EXPECT_EQ (module.shutdown(), kOrvaneAAX_Success);
        module.close();
    }
} // namespace AAXHost
