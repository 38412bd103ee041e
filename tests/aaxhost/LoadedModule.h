#pragma once

#include <OrvaneAAX/HostInterface.h>

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// A module on the AAX stand-in layer opened with dlopen, as a host opens it, and its seven
// entry points; and host services that collect what a module logs.
//
// Thread contract: one thread, the host's message thread, as the entry points require.
namespace AAXHost
{
    class LoadedModule final
    {
    public:
        // Opens the module and looks its entry points up; a module that cannot be opened is a
        // test failure, and leaves every entry point null.
        explicit LoadedModule (const char* path);

        // Closes the module, as a host does once it is done with it; a module is not closed
        // otherwise.
        void close();

        bool hasAllEntryPoints() const;
        void* findSymbol (const char* name) const;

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
            return reinterpret_cast<Function> (findSymbol (name));
        }

        void* handle = nullptr;

        JUCE_DECLARE_NON_COPYABLE (LoadedModule)
    };

    /** Host services that collect what the module logs. */
    struct LogCollector
    {
        std::vector<std::string> lines;

        OrvaneAAXHostServices services();
    };
} // namespace AAXHost
