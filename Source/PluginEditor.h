#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "LookAndFeel/HorizontalSliderLookAndFeel.h"
#include "LookAndFeel/SmallKnobLookAndFeel.h"
#include "PluginProcessor.h"

// The plug-in's window: a fixed 800 x 500 background picture with three horizontal sliders
// (Toy, Bit, Filter) and three knobs (Input, Mix, Output), each bound to its parameter by a
// slider attachment. Above every control sits a value label that is hidden until the mouse is
// over the control, over the label's place or over the label itself, and that can be clicked
// to type a value.
//
// Thread contract: created, used and destroyed on the message thread only. It calls no
// function of the processor; values pass both ways through the six attachments only.
class QFOrvaneToyEffectAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                                    private juce::Slider::Listener
{
public:
    QFOrvaneToyEffectAudioProcessorEditor (QFOrvaneToyEffectAudioProcessor& processor,
                                           juce::AudioProcessorValueTreeState& valueTreeState);
    ~QFOrvaneToyEffectAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The labels' font made from TrueType data: the typeface's own family and style at
        JUCE's default height 14 with legacy metrics. Data that is not a usable font gives
        JUCE's default sans-serif font with the same height and metrics instead. */
    static juce::Font makeLabelFont (const void* fontData, size_t fontDataSize);

    /** The text a value label shows for a percentage, without its unit: two decimals, and
        "0.00" (never "-0.00") for values whose hundredfold lies strictly between -0.5 and 0.5. */
    static juce::String formatPercentValue (float value);

private:
    class HoverableLabel;

    // A slider that shows its value label while the mouse is over it or a button is held on it,
    // and that only ever holds a number.
    class HoverableSlider final : public juce::Slider
    {
    public:
        HoverableSlider (QFOrvaneToyEffectAudioProcessorEditor* ownerEditor, HoverableLabel* partnerLabel);

        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

        /** Ends a drag that is under way as the release of the button would, so that its
            listeners hear the end of the drag that they heard begin. */
        void endDragInProgress();

    private:
        void valueChanged() override;

        QFOrvaneToyEffectAudioProcessorEditor* owner;
        HoverableLabel* label;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverableSlider)
    };

    // The value label of one control: stays shown while hovered or edited, and hands a typed
    // value to its slider.
    class HoverableLabel final : public juce::Label
    {
    public:
        HoverableLabel (QFOrvaneToyEffectAudioProcessorEditor* ownerEditor, HoverableSlider* partnerSlider);

        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;

    private:
        void textWasEdited() override;
        void editorShown (juce::TextEditor* textEditor) override;
        void editorAboutToBeHidden (juce::TextEditor* textEditor) override;

        QFOrvaneToyEffectAudioProcessorEditor* owner;
        HoverableSlider* slider;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverableLabel)
    };

    // An invisible component over a label's place. A hidden label gets no mouse events, so this
    // one stands in for it and reveals it when the mouse arrives.
    class LabelHoverArea final : public juce::Component
    {
    public:
        LabelHoverArea (QFOrvaneToyEffectAudioProcessorEditor* ownerEditor, HoverableLabel* partnerLabel);

        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;

    private:
        QFOrvaneToyEffectAudioProcessorEditor* owner;
        HoverableLabel* label;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelHoverArea)
    };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // The members that make up one control, in the order toy, bit, filter, input, mix, output.
    struct Control
    {
        HoverableSlider& slider;
        std::unique_ptr<SliderAttachment>& attachment;
        HoverableLabel& label;
        LabelHoverArea& hoverArea;
    };

    std::array<Control, 6> controls() noexcept;

    void initialiseControls();
    void sliderValueChanged (juce::Slider* slider) override;

    // Rewrites the text of every label that is visible or whose slider is hovered or pressed;
    // the other labels keep their text until they are next shown.
    void updateValueLabels();
    void showLabel (HoverableLabel* label);
    void hideLabel (HoverableLabel* label);

    // Shows the label of each control whose slider or label's place is under the mouse.
    void showLabelsUnderMouse();

    // The plain value that a slider's parameter holds (never a NaN).
    double parameterValueOf (const juce::Slider& slider);

    HoverableSlider toySlider, bitSlider, filterSlider, inputSlider, mixSlider, outputSlider;

    std::unique_ptr<SliderAttachment> toyAttachment, bitAttachment, filterAttachment,
                                      inputAttachment, mixAttachment, outputAttachment;

    HoverableLabel toyLabel, bitLabel, filterLabel, inputLabel, mixLabel, outputLabel;

    LabelHoverArea toyHoverArea, bitHoverArea, filterHoverArea, inputHoverArea, mixHoverArea, outputHoverArea;

    HorizontalSliderLookAndFeel horizontalSliderLookAndFeel;
    SmallKnobLookAndFeel smallKnobLookAndFeel;

    juce::AudioProcessorValueTreeState& valueTreeState;

    // Replaced by initialiseControls before any label uses it.
    juce::Font labelFont { juce::FontOptions() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFOrvaneToyEffectAudioProcessorEditor)
};
