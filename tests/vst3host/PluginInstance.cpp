/*
 * Builds one plug-in instance, drives it and tears it down. The constructor takes the first
 * factory class in the audio effect category and initialises it with the host context. It then
 * activates the component's default-active audio buses, gets its audio processor and creates and
 * initialises the controller whose class the component names. Last, it connects the two both ways
 * and hands the controller the component's state. Setup stops at the first failing step with a
 * message in error, and the destructor's shutDown releases whatever was taken. shutDown reverses
 * the setup and nulls each pointer, so a second call does nothing and returns true.
 */
#include "PluginInstance.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cstring>

namespace Vst3Host
{
    namespace
    {
        // A successful query adds a reference that the caller owns and must release, as shutDown
        // does for the processor and both connection points; a null object or any answer but
        // kResultOk gives nullptr.
        template <typename Interface>
        Interface* queryInterface (FUnknown* object)
        {
            void* result = nullptr;

            if (object == nullptr || object->queryInterface (Interface::iid.toTUID(), &result) != kResultOk)
                return nullptr;

            return static_cast<Interface*> (result);
        }

        // Releases a reference and forgets the pointer; the count that is left.
        template <typename Interface>
        uint32 releaseReference (Interface*& object)
        {
            // A null pointer counts as 0 left, so an object never obtained does not make shutDown
            // report a leftover reference.
            const auto left = object != nullptr ? object->release() : 0u;
            object = nullptr;
            return left;
        }
    } // namespace

    PluginInstance::PluginInstance (IPluginFactory& factory, FUnknown* hostContext)
    {
        // Hosts pick the audio component by its category, not by its place in the list.
        for (int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};

            // The loop condition stops at the first instance created; a matching class that fails
            // to create leaves component null and the search goes on.
            if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory.createInstance (info.cid, Vst::IComponent::iid.toTUID(), reinterpret_cast<void**> (&component));
        }

        if (component == nullptr)
        {
            error = "no audio component could be created";
            return;
        }

        // An early return leaves error set and the pointers obtained so far in place, so the
        // destructor still terminates and releases them.
        if (component->initialize (hostContext) != kResultOk)
        {
            error = "the component refused to initialise";
            return;
        }

        // Buses that the component marks as active by default are activated by the host;
        // until then the component treats them as unused.
        for (const auto direction : { Vst::kInput, Vst::kOutput })
        {
            // The bus count is asked again on each pass, per direction, inputs before outputs.
            for (int32 bus = 0; bus < component->getBusCount (Vst::kAudio, direction); ++bus)
            {
                Vst::BusInfo info {};

                if (component->getBusInfo (Vst::kAudio, direction, bus, info) == kResultTrue
                    && (info.flags & Vst::BusInfo::kDefaultActive) != 0)
                    component->activateBus (Vst::kAudio, direction, bus, true);
            }
        }

        // This is a second reference to the component's object, released on its own in shutDown.
        processor = queryInterface<Vst::IAudioProcessor> (component);

        TUID controllerClass {};

        if (processor == nullptr || component->getControllerClassId (controllerClass) != kResultOk)
        {
            error = "the component offers no audio processor or names no controller";
            return;
        }

        // The result code is not checked here; a null controller is caught just below.
        factory.createInstance (controllerClass, Vst::IEditController::iid.toTUID(), reinterpret_cast<void**> (&controller));

        if (controller == nullptr || controller->initialize (hostContext) != kResultOk)
        {
            error = "the edit controller could not be created and initialised";
            return;
        }

        componentConnection = queryInterface<Vst::IConnectionPoint> (component);
        controllerConnection = queryInterface<Vst::IConnectionPoint> (controller);

        // Each connect gives only one side its peer, so both calls are needed before messages can
        // flow either way.
        if (componentConnection == nullptr || controllerConnection == nullptr
            || componentConnection->connect (controllerConnection) != kResultOk
            || controllerConnection->connect (componentConnection) != kResultOk)
        {
            error = "component and controller could not be connected";
            return;
        }

        // The stream lives on the stack; its release() never deletes, so the plug-in may take and
        // give back references freely.
        MemoryStream state;

        if (component->getState (&state) != kResultOk || controller->setComponentState (&state) != kResultOk)
            error = "the controller could not take the component's state";
    }

    PluginInstance::~PluginInstance()
    {
        shutDown();
    }

    bool PluginInstance::shutDown()
    {
        // Disconnection mirrors connect, both directions, and runs before either side is
        // terminated.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        releaseReference (componentConnection);
        releaseReference (controllerConnection);

        // The controller is terminated before the component, the reverse of their creation.
        if (controller != nullptr)
            controller->terminate();

        if (component != nullptr)
            component->terminate();

        // The processor reference goes first, so the counts returned below reflect only the two
        // main references.
        releaseReference (processor);

        const auto controllerLeft = releaseReference (controller);
        const auto componentLeft = releaseReference (component);
        // True only when both counts reach zero; any reference still held elsewhere keeps its
        // object alive and makes this false.
        return controllerLeft == 0 && componentLeft == 0;
    }

    //==============================================================================
    tresult PluginInstance::setChannels (int numChannels)
    {
        // Any value but 1 chooses stereo; for example 2 or 6 both ask for stereo in and out.
        auto arrangement = numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        auto output = arrangement;
        return processor->setBusArrangements (&arrangement, 1, &output, 1);
    }

    bool PluginInstance::start (double newSampleRate, int32 maximumBlockSize)
    {
        sampleRate = newSampleRate;

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximumBlockSize, sampleRate };

        // Resetting the context restarts projectTimeSamples at 0 on each start; only the sample
        // rate and the playing flag are set.
        processContext = {};
        processContext.sampleRate = sampleRate;
        processContext.state = Vst::ProcessContext::kPlaying;

        // The calls short-circuit, so a failed setupProcessing skips activation; nothing is undone
        // on failure.
        return processor->setupProcessing (setup) == kResultOk
            && component->setActive (true) == kResultOk
            && processor->setProcessing (true) == kResultOk;
    }

    void PluginInstance::stop()
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    tresult PluginInstance::process (float* const* inputs, float* const* outputs, int32 numChannels, int32 numSamples,
                                     Vst::IParameterChanges* changes)
    {
        // The bus descriptions live on the stack, which keeps process free of allocation.
        Vst::AudioBusBuffers input {};
        input.numChannels = numChannels;
        input.channelBuffers32 = const_cast<float**> (inputs);

        Vst::AudioBusBuffers output {};
        output.numChannels = numChannels;
        output.channelBuffers32 = const_cast<float**> (outputs);

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = changes;
        data.processContext = &processContext;

        const auto result = processor->process (data);
        // Time advances after each block; three blocks of 512 samples place the next one at 1536.
        processContext.projectTimeSamples += numSamples;
        return result;
    }

    tresult PluginInstance::flushParameters (Vst::IParameterChanges* changes)
    {
        // With no buses, no samples and no process context, the plug-in only reads the changes and
        // project time does not move.
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.inputParameterChanges = changes;
        return processor->process (data);
    }

    //==============================================================================
    std::vector<char> PluginInstance::saveState()
    {
        MemoryStream stream;

        // Failure and a genuinely empty state both come back as an empty vector.
        if (component->getState (&stream) != kResultOk)
            return {};

        return stream.getData();
    }

    bool PluginInstance::restoreState (const std::vector<char>& state)
    {
        // Each reader gets its own stream so both start reading at position 0.
        MemoryStream forComponent (state);

        // The controller is left untouched when the component rejects the state.
        if (component->setState (&forComponent) != kResultOk)
            return false;

        MemoryStream forController (state);
        return controller->setComponentState (&forController) == kResultOk;
    }
} // namespace Vst3Host
