/*
 * Loads a VST3 bundle's shared object and keeps its factory until destruction. load finds the
 * shared object for this machine, opens it, calls ModuleEntry when exported and asks
 * GetPluginFactory for the factory. It returns nullptr at the first failing step with the reason
 * in error; the partly built module's destructor undoes what was done.
 */
#include "PluginModule.h"

#include <dlfcn.h>
#include <sys/utsname.h>

namespace Vst3Host
{
    juce::File PluginModule::getSharedObject (const juce::File& bundle)
    {
        utsname machine {};
        uname (&machine);

        // For a bundle Gain.vst3 on a machine reporting x86_64 this gives
        // Gain.vst3/Contents/x86_64-linux/Gain.so.
        return bundle.getChildFile ("Contents")
                     .getChildFile (juce::String (machine.machine) + "-linux")
                     .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    }

    std::unique_ptr<PluginModule> PluginModule::load (const juce::File& bundle, juce::String& error)
    {
        const auto sharedObject = getSharedObject (bundle);

        if (! sharedObject.existsAsFile())
        {
            error = "no shared object at " + sharedObject.getFullPathName();
            return {};
        }

        // Created before dlopen so every early return below destroys it, closing the library if it
        // was opened.
        std::unique_ptr<PluginModule> module (new PluginModule());
        // RTLD_LOCAL keeps this module's symbols from resolving those of other modules loaded
        // later.
        module->library = dlopen (sharedObject.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);

        if (module->library == nullptr)
        {
            error = "dlopen failed: " + juce::String (dlerror());
            return {};
        }

        using EntryFunction = bool (*) (void*);
        using ExitFunction = bool (*)();
        using FactoryFunction = Steinberg::IPluginFactory* (*)();

        // ModuleEntry is optional for a host to find, but a module that has it needs it called.
        if (auto* entry = reinterpret_cast<EntryFunction> (module->findExport ("ModuleEntry")))
        {
            if (! entry (module->library))
            {
                error = "ModuleEntry failed";
                return {};
            }

            // ModuleExit is looked up only after ModuleEntry succeeds, so a failed entry is never
            // followed by an exit call.
            module->moduleExit = reinterpret_cast<ExitFunction> (module->findExport ("ModuleExit"));
        }

        auto* getFactory = reinterpret_cast<FactoryFunction> (module->findExport ("GetPluginFactory"));

        if (getFactory == nullptr)
        {
            error = "the module exports no GetPluginFactory";
            return {};
        }

        module->factory = getFactory();

        if (module->factory == nullptr)
        {
            error = "GetPluginFactory returned no factory";
            return {};
        }

        return module;
    }

    PluginModule::~PluginModule()
    {
        // The factory is released before ModuleExit and dlclose, while the library's code is still
        // loaded.
        if (factory != nullptr)
            factory->release();

        if (moduleExit != nullptr)
            moduleExit();

        if (library != nullptr)
            dlclose (library);
    }

    void* PluginModule::findExport (const char* name) const noexcept
    {
        // dlsym gives nullptr for a missing name, which load treats as absent.
        return dlsym (library, name);
    }
} // namespace Vst3Host
