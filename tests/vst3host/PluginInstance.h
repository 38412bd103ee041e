#pragma once

#include "HostObjects.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <juce_core/juce_core.h>

#include <vector>

// One plug-in instance set up as a host sets it up: the factory's audio component class is
// created and initialised with the host context, its edit controller created from the class
// ID that the component names and initialised too, the two connected directly through their
// connection points, and the controller given the component's state. shutDown undoes it in
// reverse order: disconnect, terminate, release.
//
// Thread contract: everything but process on one thread (the host's message thread);
// process on one audio thread at a time, between start and stop.
namespace Vst3Host
{
    class PluginInstance final
    {
    public:
        PluginInstance (IPluginFactory& factory, FUnknown* hostContext);
        ~PluginInstance();

        // Empty when the instance was set up completely; otherwise what failed.
        const juce::String& getError() const noexcept { return error; }

        Vst::IComponent& getComponent() const noexcept          { return *component; }
        Vst::IAudioProcessor& getProcessor() const noexcept     { return *processor; }
        Vst::IEditController& getController() const noexcept   { return *controller; }

        // Asks for mono to mono (1) or stereo to stereo (2).
        tresult setChannels (int numChannels);

        // setupProcessing for 32-bit real-time processing, setActive (true), setProcessing (true).
        bool start (double sampleRate, int32 maximumBlockSize);
        // setProcessing (false), setActive (false).
        void stop();

        // One block on the main buses, with the changes at their sample offsets. Allocates
        // nothing. `inputs` and `outputs` may be the same channels (in-place processing).
        tresult process (float* const* inputs, float* const* outputs, int32 numChannels, int32 numSamples,
                         Vst::IParameterChanges* changes);

        // A call with parameter changes and no audio at all, as hosts send while stopped.
        tresult flushParameters (Vst::IParameterChanges* changes);

        // The component's state as a host saves it, and restoring one into the component and
        // then the controller, as a host loads a project.
        std::vector<char> saveState();
        bool restoreState (const std::vector<char>& state);

        // Tears the instance down; true when the plug-in deleted both of its objects then,
        // that is when no reference to them was left anywhere.
        bool shutDown();

    private:
        Vst::IComponent* component = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentConnection = nullptr;
        Vst::IConnectionPoint* controllerConnection = nullptr;

        Vst::ProcessContext processContext {};
        double sampleRate = 44100.0;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE (PluginInstance)
    };
} // namespace Vst3Host
