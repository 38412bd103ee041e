/*
 * Turns the client's effect and editor objects into the plain C class factory that the host calls.
 * Each factory carries a pointer to a FactoryContext, through which its calls reach the effect's
 * descriptor and its registration's live-object counter. Creation goes through createHandle, which
 * wraps the object a client procedure returns, and then handOver, which counts the handle before
 * the host gets it; destruction ends in deleteHandle, which takes it off the counts. Every call
 * checks its pointers first, and most calls that reach client code run it inside a guard that
 * turns exceptions into a result code or a neutral value.
 */
#include "StandInInternals.h"

#include <memory>
#include <utility>

// The host's handles. An effect knows the editor view attached to it, so that destroying the
// effect first also tears the view down instead of leaving it pointing at a dead effect. Each
// handle is counted among the live objects of the registration whose factory made it.
struct OrvaneAAXEffect
{
    std::unique_ptr<OrvaneAAX::EffectParameters> object;
    OrvaneAAXEffectGUI* gui = nullptr;
    std::atomic<int>* registrationObjects = nullptr;
};

struct OrvaneAAXEffectGUI
{
    std::unique_ptr<OrvaneAAX::EffectGUI> object;
    OrvaneAAXEffect* effect = nullptr;
    std::atomic<int>* registrationObjects = nullptr;
};

namespace OrvaneAAX::StandInInternals
{
namespace
{
    // No exception may reach the host: what the plug-in throws becomes a result code, or the
    // answer for "nothing" where a call has no result code.
    template <typename Result, typename Function>
    Result guardedOr (Result fallback, Function&& function) noexcept
    {
        // The catch-all takes every exception of any type, so the noexcept on this function never
        // ends the program because function threw. The value function returns must convert to
        // Result.
        try
        {
            return function();
        }
        catch (...)
        {
            return fallback;
        }
    }

    template <typename Function>
    OrvaneAAXResult guarded (Function&& function) noexcept
    {
        // Calls that report a result code answer kOrvaneAAX_ErrorException for any throw.
        return guardedOr<OrvaneAAXResult> (kOrvaneAAX_ErrorException, std::forward<Function> (function));
    }

    const FactoryContext& contextOf (const OrvaneAAXClassFactory& factory) noexcept
    {
        // This holds only for factories built by makeClassFactory, which stores the address of a
        // FactoryContext kept in the registration's EffectView.
        return *static_cast<const FactoryContext*> (factory.context);
    }

    // A handle the host now holds: counted in all and for its registration until destroyed.
    template <typename Handle>
    Handle* handOver (std::unique_ptr<Handle> handle, const OrvaneAAXClassFactory& factory) noexcept
    {
        // Counting the handle in its registration keeps that RegisteredPlugin alive across later
        // re-registrations until the handle is deleted. The RegisteredPlugin owns this counter and
        // the descriptor. The total count blocks ACFShutdown and unloading.
        handle->registrationObjects = contextOf (factory).registrationObjects;
        ++*handle->registrationObjects;
        ++liveObjectCount();
        // Ownership passes to the host here, and only destroyEffect or destroyGUI deletes the
        // handle.
        return handle.release();
    }

    template <typename Handle>
    void deleteHandle (Handle* handle) noexcept
    {
        // The counter pointer is read before delete because the handle is gone afterwards. Both
        // counts drop only after the object's destructor has run, so the registration holding the
        // counter outlives it.
        auto* registrationObjects = handle->registrationObjects;
        delete handle;
        --*registrationObjects;
        --liveObjectCount();
    }

    EffectParameters* objectOf (const OrvaneAAXEffect* effect) noexcept
    {
        return effect != nullptr ? effect->object.get() : nullptr;
    }

    EffectGUI* objectOf (const OrvaneAAXEffectGUI* gui) noexcept
    {
        return gui != nullptr ? gui->object.get() : nullptr;
    }

    // Makes a host handle around the object that one of the client's procedures creates.
    template <typename Handle, typename Procedure>
    OrvaneAAXResult createHandle (Procedure create, std::unique_ptr<Handle>& handle)
    {
        // A descriptor without this procedure makes the call unimplemented rather than failed.
        if (create == nullptr)
            return kOrvaneAAX_ErrorNotImplemented;

        handle = std::make_unique<Handle>();
        // The handle takes ownership of the raw pointer the procedure returns. A null return is
        // reported as an exception, and the caller's unique_ptr then frees the empty handle
        // without it ever being counted.
        handle->object.reset (create());
        return handle->object != nullptr ? kOrvaneAAX_Success : kOrvaneAAX_ErrorException;
    }

    //==============================================================================
    OrvaneAAXResult createEffect (const OrvaneAAXClassFactory* self, OrvaneAAXEffect** effect)
    {
        if (self == nullptr || effect == nullptr)
            return kOrvaneAAX_ErrorNullArgument;

        *effect = nullptr;

        // *effect was cleared just above, so every failure past the argument checks leaves the
        // host holding null.
        return guarded ([&] () -> OrvaneAAXResult
        {
            std::unique_ptr<OrvaneAAXEffect> handle;

            // A failed creation returns here while the handle is still owned locally, so nothing
            // is counted or handed over.
            if (const auto result = createHandle (contextOf (*self).descriptor->getCreateParametersProcedure(), handle); result != kOrvaneAAX_Success)
                return result;

            *effect = handOver (std::move (handle), *self);
            return kOrvaneAAX_Success;
        });
    }

    void destroyGUIObject (OrvaneAAXEffectGUI& gui) noexcept
    {
        // The view is closed before its object is destroyed, and then both back-links are cut so
        // neither side points at the other. When destroyEffect calls this, the GUI handle itself
        // stays with the host until destroyGUI.
        if (gui.object != nullptr)
            gui.object->closeView();

        gui.object.reset();

        if (gui.effect != nullptr)
            gui.effect->gui = nullptr;

        gui.effect = nullptr;
    }

    void destroyEffect (OrvaneAAXEffect* effect)
    {
        if (effect == nullptr)
            return;

        // An editor that is still attached is emptied first. Its handle survives with no object,
        // so its later calls answer NotImplemented or do nothing.
        if (effect->gui != nullptr)
            destroyGUIObject (*effect->gui);

        deleteHandle (effect);
    }

    OrvaneAAXResult initialise (OrvaneAAXEffect* effect, const OrvaneAAXEffectSetup* setup)
    {
        auto* object = objectOf (effect);

        if (object == nullptr || setup == nullptr)
            return kOrvaneAAX_ErrorNullArgument;

        // A null effect, an effect without an object or a null setup is refused before the client
        // is reached.
        return guarded ([&] { return object->initialise (*setup); });
    }

    //==============================================================================
    int32_t getNumParameters (const OrvaneAAXEffect* effect)
    {
        auto* object = objectOf (effect);
        // A null effect and a throw both read as zero parameters, so in either case the host sees
        // none.
        return object != nullptr ? guardedOr<int32_t> (0, [&] { return object->getNumParameters(); }) : 0;
    }

    const char* getParameterID (const OrvaneAAXEffect* effect, int32_t index)
    {
        auto* object = objectOf (effect);
        // nullptr answers both a null effect and a throw. The index goes to the client as given.
        return object != nullptr ? guardedOr<const char*> (nullptr, [&] { return object->getParameterID (index); }) : nullptr;
    }

    const char* getParameterName (const OrvaneAAXEffect* effect, int32_t index)
    {
        auto* object = objectOf (effect);
        return object != nullptr ? guardedOr<const char*> (nullptr, [&] { return object->getParameterName (index); }) : nullptr;
    }

    OrvaneAAXResult getParameterValue (const OrvaneAAXEffect* effect, const char* parameterID, double* value)
    {
        auto* object = objectOf (effect);

        if (object == nullptr || parameterID == nullptr || value == nullptr)
            return kOrvaneAAX_ErrorNullArgument;

        return guarded ([&] { return object->getParameterValue (parameterID, *value); });
    }

    OrvaneAAXResult setParameterValue (OrvaneAAXEffect* effect, const char* parameterID, double value)
    {
        auto* object = objectOf (effect);

        if (object == nullptr || parameterID == nullptr)
            return kOrvaneAAX_ErrorNullArgument;

        return guarded ([&] { return object->setParameterValue (parameterID, value); });
    }

    //==============================================================================
    int32_t getNumChunks (const OrvaneAAXEffect* effect)
    {
        auto* object = objectOf (effect);
        return object != nullptr ? guardedOr<int32_t> (0, [&] { return object->getNumChunks(); }) : 0;
    }

    OrvaneAAXResult getChunkID (const OrvaneAAXEffect* effect, int32_t index, uint32_t* chunkID)
    {
        auto* object = objectOf (effect);

        if (object == nullptr || chunkID == nullptr)
            return kOrvaneAAX_ErrorNullArgument;

        return guarded ([&] { return object->getChunkID (index, *chunkID); });
    }

    OrvaneAAXResult getChunkSize (OrvaneAAXEffect* effect, uint32_t chunkID, uint32_t* size)
    {
        auto* object = objectOf (effect);

        if (object == nullptr || size == nullptr)
            return kOrvaneAAX_ErrorNullArgument;

        return guarded ([&] { return object->getChunkSize (chunkID, *size); });
    }

    OrvaneAAXResult getChunk (OrvaneAAXEffect* effect, uint32_t chunkID, void* data, uint32_t capacity, uint32_t* size)
    {
        auto* object = objectOf (effect);

        // A null buffer is accepted only with zero capacity: data nullptr with capacity 0 reaches
        // the client, while data nullptr with capacity 16 is refused. size must always be given so
        // that the client can report into it.
        if (object == nullptr || size == nullptr || (data == nullptr && capacity > 0))
            return kOrvaneAAX_ErrorNullArgument;

        return guarded ([&] { return object->getChunk (chunkID, data, capacity, *size); });
    }

    OrvaneAAXResult setChunk (OrvaneAAXEffect* effect, uint32_t chunkID, const void* data, uint32_t size)
    {
        auto* object = objectOf (effect);

        // An empty chunk may come with a null pointer, but a non-zero size needs data.
        if (object == nullptr || (data == nullptr && size > 0))
            return kOrvaneAAX_ErrorNullArgument;

        return guarded ([&] { return object->setChunk (chunkID, data, size); });
    }

    //==============================================================================
    void process (OrvaneAAXEffect* effect, const float* const* inputs, float* const* outputs, int32_t numSamples)
    {
        // This call has no result code. A null effect, null buffers or a block of zero or fewer
        // samples make it a no-op, and process runs outside any guard.
        if (auto* object = objectOf (effect); object != nullptr && inputs != nullptr && outputs != nullptr && numSamples > 0)
            object->process (inputs, outputs, numSamples);
    }

    //==============================================================================
    OrvaneAAXResult createGUI (const OrvaneAAXClassFactory* self, OrvaneAAXEffect* effect, OrvaneAAXEffectGUI** gui)
    {
        // objectOf serves as the check for both a null effect and an effect without an object.
        if (self == nullptr || objectOf (effect) == nullptr || gui == nullptr)
            return kOrvaneAAX_ErrorNullArgument;

        *gui = nullptr;

        // An effect has at most one editor, and a second request answers Busy until the first is
        // destroyed.
        if (effect->gui != nullptr)
            return kOrvaneAAX_ErrorBusy;

        return guarded ([&] () -> OrvaneAAXResult
        {
            std::unique_ptr<OrvaneAAXEffectGUI> handle;

            if (const auto result = createHandle (contextOf (*self).descriptor->getCreateGUIProcedure(), handle); result != kOrvaneAAX_Success)
                return result;

            // The view attaches to the effect's parameters object before anything is linked. If
            // attach fails, the handle is freed on return and effect->gui stays null, so a later
            // createGUI may try again.
            if (const auto result = handle->object->attach (*effect->object); result != kOrvaneAAX_Success)
                return result;

            // Links are set in both directions before handOver, which cannot throw, so every
            // handle the host receives is linked.
            handle->effect = effect;
            effect->gui = handle.get();
            *gui = handOver (std::move (handle), *self);
            return kOrvaneAAX_Success;
        });
    }

    void destroyGUI (OrvaneAAXEffectGUI* gui)
    {
        if (gui == nullptr)
            return;

        // Closes and empties the view, and unlinks it from its effect if that still exists, before
        // the handle is taken off the counts and deleted.
        destroyGUIObject (*gui);
        deleteHandle (gui);
    }

    // A view whose effect was destroyed first has no object left; it answers NotImplemented.
    OrvaneAAXResult getViewSize (const OrvaneAAXEffectGUI* gui, int32_t* width, int32_t* height)
    {
        if (gui == nullptr || width == nullptr || height == nullptr)
            return kOrvaneAAX_ErrorNullArgument;

        auto* object = objectOf (gui);
        return object != nullptr ? guarded ([&] { return object->getViewSize (*width, *height); })
                                 : kOrvaneAAX_ErrorNotImplemented;
    }

    OrvaneAAXResult openView (OrvaneAAXEffectGUI* gui, void* nativeParentWindow)
    {
        // The null checks run before the object check, so a detached view given a null window
        // still answers NullArgument.
        if (gui == nullptr || nativeParentWindow == nullptr)
            return kOrvaneAAX_ErrorNullArgument;

        auto* object = objectOf (gui);
        return object != nullptr ? guarded ([&] { return object->openView (nativeParentWindow); })
                                 : kOrvaneAAX_ErrorNotImplemented;
    }

    void closeView (OrvaneAAXEffectGUI* gui)
    {
        // A view whose effect is gone has no object, so closing it does nothing.
        if (auto* object = objectOf (gui))
            object->closeView();
    }
} // namespace

std::atomic<int>& liveObjectCount() noexcept
{
    // One counter spans every registration and is made on first use. handOver and deleteHandle
    // change it, and ACFShutdown and ACFCanUnloadNow read it.
    static std::atomic<int> count { 0 };
    return count;
}

OrvaneAAXClassFactory makeClassFactory (const FactoryContext& context) noexcept
{
    // The factory is value-initialised, and it keeps only &context, so that FactoryContext must
    // stay at its address for as long as the factory is used.
    OrvaneAAXClassFactory factory {};
    factory.context           = &context;
    factory.createEffect      = createEffect;
    factory.destroyEffect     = destroyEffect;
    factory.initialise        = initialise;
    factory.getNumParameters  = getNumParameters;
    factory.getParameterID    = getParameterID;
    factory.getParameterName  = getParameterName;
    factory.getParameterValue = getParameterValue;
    factory.setParameterValue = setParameterValue;
    factory.getNumChunks      = getNumChunks;
    factory.getChunkID        = getChunkID;
    factory.getChunkSize      = getChunkSize;
    factory.getChunk          = getChunk;
    factory.setChunk          = setChunk;
    factory.process           = process;
    factory.createGUI         = createGUI;
    factory.destroyGUI        = destroyGUI;
    factory.getViewSize       = getViewSize;
    factory.openView          = openView;
    factory.closeView         = closeView;
    return factory;
}

} // namespace OrvaneAAX::StandInInternals
