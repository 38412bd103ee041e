#include "SharedObjectProbe.h"
#include "Vst3HostTestSupport.h"

#include <pluginterfaces/gui/iplugview.h>

#include <elf.h>

#include <functional>

// The module as a shared object: the names it gives the host's dynamic linker, and that it
// leaves the process when the host closes it for the last time, as hosts expect when they
// rescan or update plug-ins.
//
// These tests load and close the module themselves; they do not run inside a ModuleTest
// suite, so no other load of it is open while they run.
namespace Vst3Host
{
    namespace
    {
        juce::File getSharedObject()
        {
            return PluginModule::getSharedObject (getBundle());
        }

        // What a host does with a loaded module before it closes it again.
        struct ModuleUse
        {
            const char* description;
            std::function<void (IPluginFactory&, FUnknown* hostContext)> run;
        };

        void processAFewBlocks (IPluginFactory& factory, FUnknown* hostContext)
        {
            PluginInstance instance (factory, hostContext);
            ASSERT_TRUE (instance.getError().isEmpty()) << instance.getError();
            ASSERT_EQ (instance.setChannels (2), kResultTrue);
            ASSERT_TRUE (instance.start (48000.0, 256));

            AudioBuffers buffers (2, 256);

            for (int block = 0; block < 4; ++block)
            {
                buffers.fillInput (256);
                ASSERT_EQ (instance.process (buffers.inputs(), buffers.outputs(), 2, 256, nullptr), kResultTrue);
            }

            instance.stop();
            EXPECT_TRUE (instance.shutDown());
        }

        void openAndCloseTheEditorView (IPluginFactory& factory, FUnknown* hostContext)
        {
            PluginInstance instance (factory, hostContext);
            ASSERT_TRUE (instance.getError().isEmpty()) << instance.getError();

            auto* view = instance.getController().createView (Vst::ViewType::kEditor);
            ASSERT_NE (view, nullptr);
            view->release();

            EXPECT_TRUE (instance.shutDown());
        }

        const std::array<ModuleUse, 3> moduleUses {{
            { "only the factory is asked for its classes",
              [] (IPluginFactory& factory, FUnknown*) { EXPECT_EQ (factory.countClasses(), 3); } },
            { "an instance is set up, processes audio and is torn down", processAFewBlocks },
            { "an instance's editor view is created and released", openAndCloseTheEditorView },
        }};
    } // namespace

    TEST (Vst3Module, ExportsOnlyItsThreeEntryPoints)
    {
        juce::String error;
        const auto symbols = readDynamicSymbols (getSharedObject(), error);
        ASSERT_TRUE (error.isEmpty()) << error;

        juce::StringArray exported, unique;

        for (const auto& symbol : symbols)
        {
            if (symbol.defined && symbol.binding != STB_LOCAL)
                exported.add (symbol.name);

            if (symbol.binding == STB_GNU_UNIQUE)
                unique.add (symbol.name);
        }

        exported.sort (false);
        EXPECT_EQ (exported.joinIntoString (" "), "GetPluginFactory ModuleEntry ModuleExit");

        // glibc never unloads an object that defines a GNU unique symbol.
        EXPECT_TRUE (unique.isEmpty()) << unique.joinIntoString (" ");
    }

    TEST (Vst3Module, LeavesTheProcessAfterTheLastClose)
    {
        const auto sharedObject = getSharedObject();

        for (const auto& use : moduleUses)
        {
            SCOPED_TRACE (use.description);

            // Every earlier load, this test's and other tests', has been closed by now.
            ASSERT_FALSE (isMappedIntoThisProcess (sharedObject)) << "an earlier load stayed in the process";

            HostApplication host;
            juce::String error;
            auto module = PluginModule::load (getBundle(), error);
            ASSERT_NE (module, nullptr) << error;
            ASSERT_TRUE (isMappedIntoThisProcess (sharedObject));

            if (FUnknownPtr<IPluginFactory3> factory3 { &module->getFactory() })
                factory3->setHostContext (&host);

            use.run (module->getFactory(), &host);

            // The host's last close: the factory released, ModuleExit, dlclose.
            module.reset();

            EXPECT_EQ (host.getReferencesHeldByPlugIn(), 0);
            EXPECT_FALSE (isMappedIntoThisProcess (sharedObject));
        }
    }
} // namespace Vst3Host
