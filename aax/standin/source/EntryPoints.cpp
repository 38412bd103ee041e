/*
 * Exports the module's C entry points and keeps the registered plug-in between startup and
 * shutdown. ACFStartup stores the host services. ACFRegisterPlugin asks the client for its
 * collection, wraps it in a RegisteredPlugin whose plain C definition and class factories point
 * into it, and makes it current. ACFGetClassFactory searches only the current registration. A
 * registration replaced while its objects live is set aside and erased by a later registration
 * once they are gone, and ACFShutdown refuses while any object of any registration lives.
 */
#include "StandInInternals.h"

#include <algorithm>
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
    /** A registered collection together with the plain C view of it that the host reads, and the
        count of live objects made through its class factories. The view points into the
        collection, so the object never moves once built. */
    class RegisteredPlugin final
    {
    public:
        // collection is the first member, so it is already in place when the body takes c_str
        // pointers into its strings, and the class only reads it afterwards.
        explicit RegisteredPlugin (Collection collectionToRegister)
            : collection (std::move (collectionToRegister))
        {
            for (auto& name : collection.getPackageNames())
                packageNames.push_back (name.c_str());

            // The views are sized up front and filled in place, because each view's factory stores
            // the address of its factoryContext and each description points into the view's
            // vectors. The views must therefore never reallocate once buildEffectView has run.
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

        // Reads the per-registration count that handOver and deleteHandle change.
        bool hasLiveObjects() const noexcept { return liveObjects != 0; }

        // Compares each identifier with the given C string and returns the first match, so when
        // identifiers repeat only the earlier effect is reachable. The returned pointer stays
        // valid while this registration lives.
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
            FactoryContext factoryContext;
            // Built from factoryContext, whose address it keeps.
            OrvaneAAXClassFactory factory {};
        };

        OrvaneAAXEffectDescription buildEffectView (const Collection::Effect& effect, EffectView& view)
        {
            const auto& descriptor = effect.descriptor;

            for (auto& name : descriptor.getNames())
                view.names.push_back (name.c_str());

            // Only the procedures the descriptor provides are listed, the editor's before the
            // parameters'. A descriptor with neither yields an empty procedure list.
            if (auto procedure = descriptor.getCreateGUIProcedure())
                view.procedures.push_back ({ kOrvaneAAX_Procedure_CreateEffectGUI, reinterpret_cast<const void*> (procedure) });

            if (auto procedure = descriptor.getCreateParametersProcedure())
                view.procedures.push_back ({ kOrvaneAAX_Procedure_CreateEffectParameters, reinterpret_cast<const void*> (procedure) });

            // Each component entry points straight into the descriptor's property vector, which
            // collection owns.
            for (auto& component : descriptor.getComponents())
                view.components.push_back ({ component.getProperties().data(),
                                             static_cast<int32_t> (component.getProperties().size()) });

            // The context points at the descriptor inside collection and at this registration's
            // liveObjects, and both stay put for the object's lifetime.
            view.factoryContext = { &descriptor, &liveObjects };
            view.factory = makeClassFactory (view.factoryContext);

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
        // Being atomic, this member makes RegisteredPlugin neither copyable nor movable, so it
        // lives behind unique_ptr and every pointer into it stays valid.
        std::atomic<int> liveObjects { 0 };
    };

    // The module's state between ACFStartup and ACFShutdown; the entry points run on the
    // host's message thread, so it needs no lock.
    struct ModuleState
    {
        bool started = false;
        // A copy of the services given to ACFStartup, empty when none were given; logMessage falls
        // back to stderr while its log is null.
        OrvaneAAXHostServices host {};
        // Null until the first successful registration and again after shutdown.
        std::unique_ptr<RegisteredPlugin> registered;

        // Earlier registrations whose class factories made objects that are still alive: the
        // host keeps calling those factories, so each stays until its last object is gone.
        std::vector<std::unique_ptr<RegisteredPlugin>> replaced;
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
            // Building the string can throw, for example when allocation fails, so a fixed message
            // is logged instead.
            logMessage ((std::string ("AAXRegisterPlugin exception caught: ") + (what != nullptr ? what : "")).c_str());
        }
        catch (...)
        {
            logMessage ("AAXRegisterPlugin exception caught: unknown");
        }
    }

    // Builds the description and makes it the registered one. What the client throws is logged
    // and fails the registration, which then leaves the previous one in place.
    OrvaneAAXResult registerPlugin (ModuleState& state)
    {
        try
        {
            Collection collection;
            // The client fills the collection. A throw here or while building fresh leaves state
            // untouched.
            getEffectDescriptions (collection);
            auto fresh = std::make_unique<RegisteredPlugin> (std::move (collection));

            // Nothing after this can throw.
            state.replaced.reserve (state.replaced.size() + 1);

            // The reserve above means this push_back cannot throw. An old registration with live
            // objects is set aside, while one without them is destroyed by the assignment below.
            if (state.registered != nullptr && state.registered->hasLiveObjects())
                state.replaced.push_back (std::move (state.registered));

            state.registered = std::move (fresh);

            // Drops every set-aside registration whose objects are all gone. Example: A has one
            // live effect when B registers, so A moves to replaced; once that effect is destroyed,
            // the next registration erases A.
            state.replaced.erase (std::remove_if (state.replaced.begin(), state.replaced.end(),
                                                  [] (const auto& r) { return ! r->hasLiveObjects(); }),
                                  state.replaced.end());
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
    // A null host gives empty services, so logging goes to stderr. Calling this again replaces the
    // services but keeps any registration.
    state.host = host != nullptr ? *host : OrvaneAAXHostServices {};
    state.started = true;
    return kOrvaneAAX_Success;
}

extern "C" OrvaneAAXResult ACFShutdown (void)
{
    auto& state = moduleState();

    if (! state.started)
        return kOrvaneAAX_ErrorNotStarted;

    // Any live effect or view in any registration blocks shutdown, because its handle reaches into
    // the registrations cleared below.
    if (liveObjectCount() != 0)
        return kOrvaneAAX_ErrorBusy;

    state.registered.reset();
    state.replaced.clear();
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

    // On failure the previous registration stays current and *definition stays null.
    const auto result = registerPlugin (state);

    // The pointer reaches into the current registration and stays valid until that registration is
    // destroyed.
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

    // Only the current registration is searched; set-aside registrations serve just the objects
    // they already made.
    if (state.registered != nullptr)
        *factory = state.registered->findFactory (effectIdentifier);

    // An unknown identifier, or no registration yet, answers NotRegistered.
    return *factory != nullptr ? kOrvaneAAX_Success : kOrvaneAAX_ErrorNotRegistered;
}

extern "C" OrvaneAAXResult ACFCanUnloadNow (void)
{
    // Counts the objects of every registration, whether current or set aside.
    return liveObjectCount() == 0 ? kOrvaneAAX_Success : kOrvaneAAX_ErrorBusy;
}

extern "C" OrvaneAAXResult ACFGetSDKVersion (uint64_t* version)
{
    if (version == nullptr)
        return kOrvaneAAX_ErrorNullArgument;

    *version = ORVANE_AAX_INTERFACE_VERSION;
    return kOrvaneAAX_Success;
}
