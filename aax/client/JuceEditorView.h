#pragma once

#include "MessageLoop.h"

#include <OrvaneAAX/Effect.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace AAXClient
{

/** The view of one effect's editor: creates the processor's editor when attached, shows it
    inside the host's window and deletes it again, always before the effect's processor.

    Thread contract: the host's message thread. The editor itself lives on JUCE's message thread
    (MessageLoop): it is made, shown, hidden and deleted there, and the calls wait for that.
*/
class JuceEditorView final : public OrvaneAAX::EffectGUI
{
public:
    JuceEditorView() = default;
    ~JuceEditorView() override;

    /** The editor procedure that the description registers. */
    static OrvaneAAX::EffectGUI* create();

    OrvaneAAXResult attach (OrvaneAAX::EffectParameters& effect) override;
    OrvaneAAXResult getViewSize (int32_t& width, int32_t& height) const override;

    /** Shows the editor inside the host's window; a view open in another window moves to this
        one, as if it had been closed first. */
    OrvaneAAXResult openView (void* nativeParentWindow) override;
    void closeView() noexcept override;

private:
    void removeFromParent();

    juce::ScopedJuceInitialiser_GUI libraryInitialiser;
    juce::SharedResourcePointer<MessageLoop> messageLoop;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    // The host's window that the editor is shown in, if it is shown; JUCE's message thread only.
    void* parentWindow = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceEditorView)
};

} // namespace AAXClient
