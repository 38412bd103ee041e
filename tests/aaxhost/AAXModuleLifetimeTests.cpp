#include "AAXHostTestSupport.h"

#include "MappedFiles.h"

#include <functional>

// The module leaves the process when the host closes it after its last object, as hosts expect
// when they rescan or update plug-ins: nothing of it, the thread that dispatches JUCE's
// messages included, may still run then.
//
// This test loads and closes the module itself; it does not run inside an AAXModule suite, so
// no other load of it is open while it runs.
namespace AAXHost
{
    namespace
    {
        // What a host does with a loaded and registered module before it closes it again.
        struct ModuleUse
        {
            const char* description;
            std::function<void (const OrvaneAAXClassFactory&)> run;
        };

        OrvaneAAXEffect* newEffect (const OrvaneAAXClassFactory& factory)
        {
            OrvaneAAXEffect* effect = nullptr;
            EXPECT_EQ (factory.createEffect (&factory, &effect), kOrvaneAAX_Success);
            return effect;
        }

        void processAFewBlocks (const OrvaneAAXClassFactory& factory)
        {
            auto* effect = newEffect (factory);
            const auto setup = setupFor (kOrvaneAAX_StemFormat_Stereo);
            ASSERT_EQ (factory.initialise (effect, &setup), kOrvaneAAX_Success);

            auto signal = OrvaneTest::toneWithNoise (2, maximumBlockSize);

            for (int block = 0; block < 4; ++block)
                factory.process (effect, signal.getArrayOfReadPointers(), signal.getArrayOfWritePointers(), maximumBlockSize);

            factory.destroyEffect (effect);
        }

        void createAndDestroyTheEditorView (const OrvaneAAXClassFactory& factory)
        {
            auto* effect = newEffect (factory);
            OrvaneAAXEffectGUI* gui = nullptr;
            ASSERT_EQ (factory.createGUI (&factory, effect, &gui), kOrvaneAAX_Success);
            factory.destroyGUI (gui);
            factory.destroyEffect (effect);
        }

        const ModuleUse moduleUses[] {
            { "only registered", [] (const OrvaneAAXClassFactory&) {} },
            { "an effect processes audio and is destroyed", processAFewBlocks },
            { "an effect's editor view is created and destroyed", createAndDestroyTheEditorView },
        };
    } // namespace

    TEST (AAXModuleLifetime, LeavesTheProcessAfterTheLastClose)
    {
        const juce::File sharedObject (ORVANE_AAX_MODULE_PATH);

        for (const auto& use : moduleUses)
        {
            SCOPED_TRACE (use.description);
            ASSERT_FALSE (OrvaneTest::isMappedIntoThisProcess (sharedObject)) << "an earlier load stayed in the process";

            LoadedModule module (ORVANE_AAX_MODULE_PATH);
            ASSERT_TRUE (module.hasAllEntryPoints());
            ASSERT_EQ (module.startup (nullptr), kOrvaneAAX_Success);
            const OrvaneAAXPluginDefinition* definition = nullptr;
            ASSERT_EQ (module.registerPlugin (&definition), kOrvaneAAX_Success);
            const OrvaneAAXClassFactory* factory = nullptr;
            ASSERT_EQ (module.getClassFactory (identifier, &factory), kOrvaneAAX_Success);

            use.run (*factory);

            EXPECT_EQ (module.canUnloadNow(), kOrvaneAAX_Success);
            EXPECT_EQ (module.shutdown(), kOrvaneAAX_Success);
            EXPECT_TRUE (waitUntil ([] { return threadsNamed ("Orvane messages") == 0; }));
            module.close();

            EXPECT_FALSE (OrvaneTest::isMappedIntoThisProcess (sharedObject));
        }
    }
} // namespace AAXHost
