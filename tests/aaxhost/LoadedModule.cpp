/*
 * Opens a module with dlopen and resolves its entry points by their exported names, each cast to
 * its function type. A missing symbol leaves its member null, which hasAllEntryPoints reports; a
 * failed dlopen is a test failure and leaves all of them null. Only close releases the handle.
 */
#include "LoadedModule.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace AAXHost
{
    LoadedModule::LoadedModule (const char* path)
        : handle (dlopen (path, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
        {
            ADD_FAILURE() << "dlopen failed: " << dlerror();
            return;
        }

        startup           = symbol<OrvaneAAXStartupFunction> ("ACFStartup");
        shutdown          = symbol<OrvaneAAXShutdownFunction> ("ACFShutdown");
        registerPlugin    = symbol<OrvaneAAXRegisterPluginFunction> ("ACFRegisterPlugin");
        registerComponent = symbol<OrvaneAAXRegisterComponentFunction> ("ACFRegisterComponent");
        getClassFactory   = symbol<OrvaneAAXGetClassFactoryFunction> ("ACFGetClassFactory");
        canUnloadNow      = symbol<OrvaneAAXCanUnloadNowFunction> ("ACFCanUnloadNow");
        getSDKVersion     = symbol<OrvaneAAXGetSDKVersionFunction> ("ACFGetSDKVersion");
    }

    void LoadedModule::close()
    {
        if (handle != nullptr)
            dlclose (handle);

        // Cleared even when it was already null, so a second close does nothing and findSymbol
        // afterwards returns null.
        handle = nullptr;
    }

    bool LoadedModule::hasAllEntryPoints() const
    {
        return startup != nullptr && shutdown != nullptr && registerPlugin != nullptr && registerComponent != nullptr
            && getClassFactory != nullptr && canUnloadNow != nullptr && getSDKVersion != nullptr;
    }

    void* LoadedModule::findSymbol (const char* name) const
    {
        return handle != nullptr ? dlsym (handle, name) : nullptr;
    }

    OrvaneAAXHostServices LogCollector::services()
    {
        // The collector's own address is the context, so it must outlive every call the module
        // makes through these services.
        return { this, [] (void* context, const char* message) { static_cast<LogCollector*> (context)->lines.emplace_back (message); } };
    }
} // namespace AAXHost
