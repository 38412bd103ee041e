#include "StandInInternals.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace OrvaneAAX::StandInInternals
{
namespace
{
    /** A registered collection together with the plain C view of it that the host reads. The
        view points into the collection, so the object never moves once built. */
    class RegisteredPlugin final
    {
    public:
        explicit RegisteredPlugin (Collection collectionToRegister)
            : collection (std::move (collectionToRegister))
        {
            for (auto& name : collection.getPackageNames())
                packageNames.push_back (name.c_str());

            effectViews.resize (collection.getEffects().size());

            for (size_t i = 0; i < effectViews.size(); ++i)
                effectDescriptions.push_back (buildEffectView (collection.getEffects()[i], effectViews[i]));

            definition.manufacturerName = collection.getManufacturerName().c_str();
            definition.packageNames     = packageNames.data();
            definition.numPackageNames  = static_cast<int32_t> (packageNames.size());
            definition.packageVersion   = collection.getPackageVersion();
            definition.effects          = effectDescriptions.data();
            definition.numEffects       = static_cast<int32_t> (effectDescriptions.size());
        }

        const OrvaneAAXPluginDefinition& getDefinition() const noexcept { return definition; }

        const OrvaneAAXClassFactory* findFactory (const char* identifier) const noexcept
        {
            for (size_t i = 0; i < effectViews.size(); ++i)
                if (collection.getEffects()[i].identifier == identifier)
                    return &effectViews[i].factory;

            return nullptr;
        }

    private:
        struct EffectView
        {
            std::vector<const char*> names;
            std::vector<OrvaneAAXProcedure> procedures;
            std::vector<OrvaneAAXComponentDescription> components;
            OrvaneAAXClassFactory factory {};
        };

        static OrvaneAAXEffectDescription buildEffectView (const Collection::Effect& effect, EffectView& view)
        {
            const auto& descriptor = effect.descriptor;

            for (auto& name : descriptor.getNames())
                view.names.push_back (name.c_str());

            if (auto procedure = descriptor.getCreateGUIProcedure())
                view.procedures.push_back ({ kOrvaneAAX_Procedure_CreateEffectGUI, reinterpret_cast<const void*> (procedure) });

            if (auto procedure = descriptor.getCreateParametersProcedure())
                view.procedures.push_back ({ kOrvaneAAX_Procedure_CreateEffectParameters, reinterpret_cast<const void*> (procedure) });

            for (auto& component : descriptor.getComponents())
                view.components.push_back ({ component.getProperties().data(),
                                             static_cast<int32_t> (component.getProperties().size()) });

            view.factory = makeClassFactory (descriptor);

            OrvaneAAXEffectDescription description {};
            description.identifier    = effect.identifier.c_str();
            description.names         = view.names.data();
            description.numNames      = static_cast<int32_t> (view.names.size());
            description.categories    = descriptor.getCategories();
            description.procedures    = view.procedures.data();
            description.numProcedures = static_cast<int32_t> (view.procedures.size());
            description.components    = view.components.data();
            description.numComponents = static_cast<int32_t> (view.components.size());
            return description;
        }

        Collection collection;
        std::vector<const char*> packageNames;
        std::vector<EffectView> effectViews;
        std::vector<OrvaneAAXEffectDescription> effectDescriptions;
        OrvaneAAXPluginDefinition definition {};
    };

    // The module's state between ACFStartup and ACFShutdown; the entry points run on the
    // host's message thread, so it needs no lock.
    struct ModuleState
    {
        bool started = false;
        OrvaneAAXHostServices host {};
        std::unique_ptr<RegisteredPlugin> registered;
    };

    ModuleState& moduleState()
    {
        static ModuleState state;
        return state;
    }

    void logMessage (const char* message) noexcept
    {
        const auto& host = moduleState().host;

        if (host.log != nullptr)
            host.log (host.context, message);
        else
            std::fprintf (stderr, "%s\n", message);
    }

    // Logs "AAXRegisterPlugin exception caught: %s" with the exception's text.
    void logRegistrationException (const char* what) noexcept
    {
        try
        {
            logMessage ((std::string ("AAXRegisterPlugin exception caught: ") + (what != nullptr ? what : "")).c_str());
        }
        catch (...)
        {
            logMessage ("AAXRegisterPlugin exception caught: unknown");
        }
    }

    // Builds the description; what the client throws is logged and fails the registration.
    OrvaneAAXResult registerPlugin (std::unique_ptr<RegisteredPlugin>& registered)
    {
        try
        {
            Collection collection;
            getEffectDescriptions (collection);
            registered = std::make_unique<RegisteredPlugin> (std::move (collection));
            return kOrvaneAAX_Success;
        }
        catch (const std::exception& exception)
        {
            logRegistrationException (exception.what());
        }
        catch (...)
        {
            logMessage ("AAXRegisterPlugin exception caught: unknown");
        }

        return kOrvaneAAX_ErrorRegistrationFailed;
    }
} // namespace
} // namespace OrvaneAAX::StandInInternals

using namespace OrvaneAAX::StandInInternals;

//==============================================================================
extern "C" OrvaneAAXResult ACFStartup (const OrvaneAAXHostServices* host)
{
    auto& state = moduleState();
    state.host = host != nullptr ? *host : OrvaneAAXHostServices {};
    state.started = true;
    return kOrvaneAAX_Success;
}

extern "C" OrvaneAAXResult ACFShutdown (void)
{
    auto& state = moduleState();

    if (! state.started)
        return kOrvaneAAX_ErrorNotStarted;

    if (liveObjectCount() != 0)
        return kOrvaneAAX_ErrorBusy;

    state.registered.reset();
    state.host = {};
    state.started = false;
    return kOrvaneAAX_Success;
}

extern "C" OrvaneAAXResult ACFRegisterPlugin (const OrvaneAAXPluginDefinition** definition)
{
    if (definition == nullptr)
        return kOrvaneAAX_ErrorNullArgument;

    *definition = nullptr;
    auto& state = moduleState();

    if (! state.started)
        return kOrvaneAAX_ErrorNotStarted;

    state.registered.reset();
    const auto result = registerPlugin (state.registered);

    if (result == kOrvaneAAX_Success)
        *definition = &state.registered->getDefinition();

    return result;
}

// Effects are registered through ACFRegisterPlugin only; the module has no other components.
extern "C" OrvaneAAXResult ACFRegisterComponent (void)
{
    return kOrvaneAAX_ErrorNotImplemented;
}

extern "C" OrvaneAAXResult ACFGetClassFactory (const char* effectIdentifier, const OrvaneAAXClassFactory** factory)
{
    if (effectIdentifier == nullptr || factory == nullptr)
        return kOrvaneAAX_ErrorNullArgument;

    *factory = nullptr;
    auto& state = moduleState();

    if (! state.started)
        return kOrvaneAAX_ErrorNotStarted;

    if (state.registered != nullptr)
        *factory = state.registered->findFactory (effectIdentifier);

    return *factory != nullptr ? kOrvaneAAX_Success : kOrvaneAAX_ErrorNotRegistered;
}

extern "C" OrvaneAAXResult ACFCanUnloadNow (void)
{
    return liveObjectCount() == 0 ? kOrvaneAAX_Success : kOrvaneAAX_ErrorBusy;
}

extern "C" OrvaneAAXResult ACFGetSDKVersion (uint64_t* version)
{
    if (version == nullptr)
        return kOrvaneAAX_ErrorNullArgument;

    *version = ORVANE_AAX_INTERFACE_VERSION;
    return kOrvaneAAX_Success;
}
