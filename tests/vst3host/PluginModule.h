#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <juce_core/juce_core.h>

#include <memory>

// A VST3 bundle loaded the way a Linux host loads one: the shared object from the bundle's
// Contents/<machine>-linux folder is opened, its ModuleEntry called with the library handle,
// and GetPluginFactory asked for the factory. Destruction releases the factory, calls
// ModuleExit and closes the library, in that order.
//
// Thread contract: load and destroy on one thread; the factory follows the VST3 rules.
namespace Vst3Host
{
    class PluginModule final
    {
    public:
        // The loaded module, or nullptr with the reason in `error`.
        static std::unique_ptr<PluginModule> load (const juce::File& bundle, juce::String& error);

        ~PluginModule();

        // The shared object inside a bundle for this machine's architecture.
        static juce::File getSharedObject (const juce::File& bundle);

        Steinberg::IPluginFactory& getFactory() const noexcept { return *factory; }
        void* findExport (const char* name) const noexcept;

    private:
        PluginModule() = default;

        void* library = nullptr;
        bool (*moduleExit)() = nullptr;
        Steinberg::IPluginFactory* factory = nullptr;

        JUCE_DECLARE_NON_COPYABLE (PluginModule)
    };
} // namespace Vst3Host
