#pragma once

#include <gtest/gtest.h>

#include "ParameterIDs.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <functional>

// JUCE's own Linux message pump, which its plug-in clients call as well. The public
// MessageManager::runDispatchLoopUntil exists only with modal loops, which a plug-in is built
// without.
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// What the editor tests share: a processor with an open editor, and the editor's controls
// reached the way JUCE sees them, as the editor's children. A new editor's children are, from
// back to front, slider, label and hover area of Toy, Bit, Filter, Input, Mix and Output.
namespace EditorTestSupport
{
    enum Control
    {
        toy,
        bit,
        filter,
        input,
        mix,
        output
    };

    inline constexpr int numControls = 6;

    inline const juce::String& parameterIDOf (int control)
    {
        return ParameterIDs::inHostOrder.at (static_cast<size_t> (control));
    }

    /** Runs JUCE's message loop for a while: delivers async updates, repaints and X events. */
    inline void runMessageLoop (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

        do
        {
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        while (juce::Time::getMillisecondCounter() < end);
    }

    /** Runs the message loop until the condition holds or the time is up; tells which. */
    inline bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            runMessageLoop (10);
        }

        return true;
    }

    struct EditorFixture : ::testing::Test
    {
        QFOrvaneToyEffectAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        void openEditor()
        {
            editor.reset (processor.createEditor());
            ASSERT_NE (editor, nullptr);
            ASSERT_EQ (editor->getNumChildComponents(), 3 * numControls);

            // Taken in the starting order: a shown label moves to the front.
            for (int control = 0; control < numControls; ++control)
            {
                sliders[(size_t) control] = dynamic_cast<juce::Slider*> (editor->getChildComponent (3 * control));
                labels[(size_t) control] = dynamic_cast<juce::Label*> (editor->getChildComponent (3 * control + 1));
                hoverAreas[(size_t) control] = editor->getChildComponent (3 * control + 2);
                ASSERT_NE (sliders[(size_t) control], nullptr);
                ASSERT_NE (labels[(size_t) control], nullptr);
            }
        }

        void TearDown() override
        {
            editor.reset();
        }

        juce::RangedAudioParameter& parameter (int control)
        {
            auto* p = processor.apvts.getParameter (parameterIDOf (control));
            jassert (p != nullptr);
            return *p;
        }

        float parameterValue (int control)
        {
            auto& p = parameter (control);
            return p.convertFrom0to1 (p.getValue());
        }

        /** Sets a parameter as host automation or a restored state would. */
        void setParameter (int control, float plainValue)
        {
            auto& p = parameter (control);
            p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        }

        juce::Slider& slider (int control)          { return *sliders[(size_t) control]; }
        juce::Label& label (int control)            { return *labels[(size_t) control]; }
        juce::Component& hoverArea (int control)    { return *hoverAreas[(size_t) control]; }

        std::array<juce::Slider*, numControls> sliders {};
        std::array<juce::Label*, numControls> labels {};
        std::array<juce::Component*, numControls> hoverAreas {};
    };

    /** What a parameter tells its listeners, in order, as a host hears it through JUCE's
        plug-in clients: "begin" and "end" of a gesture, and "change" for each new value.
        Listens on the message thread only. */
    class ParameterEvents final : private juce::AudioProcessorParameter::Listener
    {
    public:
        explicit ParameterEvents (juce::AudioProcessorParameter& parameterToWatch)
            : parameter (parameterToWatch)
        {
            parameter.addListener (this);
        }

        ~ParameterEvents() override
        {
            parameter.removeListener (this);
        }

        /** The events so far, separated by spaces ("begin change end"). */
        juce::String sequence() const { return events.joinIntoString (" "); }

        void clear() { events.clear(); }

    private:
        void parameterValueChanged (int, float) override         { events.add ("change"); }
        void parameterGestureChanged (int, bool starts) override { events.add (starts ? "begin" : "end"); }

        juce::AudioProcessorParameter& parameter;
        juce::StringArray events;

        JUCE_DECLARE_NON_COPYABLE (ParameterEvents)
    };

    /** A plain mouse event at a point of a component, from JUCE's main mouse source. */
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                          juce::ModifierKeys modifiers = {}, int numberOfClicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                 numberOfClicks, false };
    }
} // namespace EditorTestSupport
