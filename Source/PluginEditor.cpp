#include "PluginEditor.h"

#include "ParameterIDs.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
    enum class ControlKind
    {
        horizontalSlider,
        knob
    };

    // How a value label writes its control's value.
    enum class ValueText
    {
        percent,   // "50.00 %"
        frequency, // "18.0 kHz" from 1000 Hz up, "999 Hz" below
        decibels   // "-3.5 dB"
    };

    // How each control is set up and where it sits, in the order toy, bit, filter, input, mix,
    // output. The preset range and value equal the parameter's; the attachment replaces them
    // with the parameter's own range (with its step and skew) and current value.
    struct ControlSettings
    {
        juce::String parameterID;
        ControlKind kind;
        double presetMinimum, presetMaximum, presetValue;
        const char* valueSuffix;
        const char* labelText;
        ValueText valueText;
        juce::Rectangle<int> sliderBounds, labelBounds;
    };

    const std::array<ControlSettings, 6>& controlSettings()
    {
        // Each label is 20 pixels high and ends 3 pixels above its control; a slider's label is
        // 96 pixels wide and starts 48 pixels in, a knob's label is as wide as the knob.
        static const std::array<ControlSettings, 6> settings { {
            { ParameterIDs::toy,    ControlKind::horizontalSlider, 0.0,   100.0,   0.0,     " %",  "Toy",    ValueText::percent,   { 90, 401, 193, 19 },  { 138, 378, 96, 20 } },
            { ParameterIDs::bit,    ControlKind::horizontalSlider, 5.0,   100.0,   100.0,   " %",  "Bit",    ValueText::percent,   { 304, 401, 193, 19 }, { 352, 378, 96, 20 } },
            { ParameterIDs::filter, ControlKind::horizontalSlider, 100.0, 18000.0, 18000.0, " Hz", "Filter", ValueText::frequency, { 517, 401, 193, 19 }, { 565, 378, 96, 20 } },
            { ParameterIDs::input,  ControlKind::knob,             -24.0, 24.0,    0.0,     " dB", "Input",  ValueText::decibels,  { 24, 420, 46, 46 },   { 24, 397, 46, 20 } },
            { ParameterIDs::mix,    ControlKind::knob,             0.0,   100.0,   100.0,   " %",  "Mix",    ValueText::percent,   { 727, 23, 46, 46 },   { 727, 0, 46, 20 } },
            { ParameterIDs::output, ControlKind::knob,             -24.0, 24.0,    0.0,     " dB", "Output", ValueText::decibels,  { 730, 420, 46, 46 },  { 730, 397, 46, 20 } },
        } };

        return settings;
    }
} // namespace

//==============================================================================
QFOrvaneToyEffectAudioProcessorEditor::HoverableSlider::HoverableSlider (QFOrvaneToyEffectAudioProcessorEditor* ownerEditor,
                                                                         HoverableLabel* partnerLabel)
    : owner (ownerEditor),
      label (partnerLabel)
{
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableSlider::mouseEnter (const juce::MouseEvent&)
{
    if (owner != nullptr && label != nullptr)
        owner->showLabel (label);
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableSlider::mouseExit (const juce::MouseEvent&)
{
    // A drag that leaves the slider keeps the label until the button is released.
    if (owner != nullptr && label != nullptr && ! isMouseButtonDown())
        owner->hideLabel (label);
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableSlider::mouseDown (const juce::MouseEvent& event)
{
    juce::Slider::mouseDown (event);

    if (owner != nullptr && label != nullptr)
        owner->showLabel (label);
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableSlider::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event);

    if (owner != nullptr && label != nullptr && ! isMouseOver())
        owner->hideLabel (label);
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableSlider::endDragInProgress()
{
    if (getThumbBeingDragged() < 0)
        return;

    // The release that a closing window never receives. juce::Slider ends its drag on any
    // release, whatever the event says, and tidies up as after a real one.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent release (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                    juce::MouseInputSource::defaultTiltY, this, this, now, {}, now, 1, true);
    juce::Slider::mouseUp (release);
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableSlider::valueChanged()
{
    // A parameter that is handed a value that is not a number keeps its own value, but passes
    // the value it was handed on to its listeners, and this slider's attachment hands it here.
    // The slider takes the parameter's value instead, before any listener or label reads it.
    if (owner != nullptr && ! std::isfinite (getValue()))
        setValue (owner->parameterValueOf (*this), juce::dontSendNotification);
}

//==============================================================================
QFOrvaneToyEffectAudioProcessorEditor::HoverableLabel::HoverableLabel (QFOrvaneToyEffectAudioProcessorEditor* ownerEditor,
                                                                       HoverableSlider* partnerSlider)
    : juce::Label ({}, {}),
      owner (ownerEditor),
      slider (partnerSlider)
{
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableLabel::mouseEnter (const juce::MouseEvent&)
{
    if (owner != nullptr)
        owner->showLabel (this);
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableLabel::mouseExit (const juce::MouseEvent&)
{
    // The open text editor covers the label, so the mouse "leaves" the label when editing
    // starts; the label stays until the edit ends.
    if (owner != nullptr && ! isBeingEdited())
        owner->hideLabel (this);
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableLabel::editorShown (juce::TextEditor* textEditor)
{
    juce::Label::editorShown (textEditor);

    if (owner != nullptr)
        owner->showLabel (this);
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableLabel::editorAboutToBeHidden (juce::TextEditor* textEditor)
{
    juce::Label::editorAboutToBeHidden (textEditor);

    if (owner == nullptr)
        return;

    // With the mouse resting on the text editor, the label itself is not under the mouse: it
    // hides, and its hover area shows it again at once with the current value.
    if (! isMouseOver())
        owner->hideLabel (this);

    // While the edit lasted, this label held the mouse and no other control heard the pointer
    // arrive; the control that the pointer rests on now shows its label.
    owner->showLabelsUnderMouse();
}

void QFOrvaneToyEffectAudioProcessorEditor::HoverableLabel::textWasEdited()
{
    if (slider == nullptr)
        return;

    const auto typed = getText();

    // The label's own units go first; what remains is read for its leading number, so "12kHz",
    // "75%" or "1.5k" lose their units there. Text without a number reads as 0.
    const auto number = typed.replace (" %", {})
                             .replace (" kHz", {})
                             .replace (" Hz", {})
                             .replace (" dB", {})
                             .trim()
                             .getDoubleValue();

    const auto value = typed.contains ("kHz") ? number * 1000.0 : number;

    // "nan" reads as not-a-number, which no range clamps: it leaves everything as it is.
    // ("inf" and "-inf" are clamped to the range's ends like any other number beyond it.)
    if (std::isnan (value))
        return;

    // The slider clamps and snaps the value to the parameter's range and step. A value that
    // ends where the slider already is changes nothing and tells nobody.
    if (juce::approximatelyEqual (slider->getNormalisableRange().snapToLegalValue (value), slider->getValue()))
        return;

    // One gesture for the host, as JUCE's own slider text box makes it: begin, the new value
    // (which the attachment passes on before setValue returns), end.
    const juce::Slider::ScopedDragNotification gesture (*slider);
    slider->setValue (value, juce::sendNotificationSync);
}

//==============================================================================
QFOrvaneToyEffectAudioProcessorEditor::LabelHoverArea::LabelHoverArea (QFOrvaneToyEffectAudioProcessorEditor* ownerEditor,
                                                                       HoverableLabel* partnerLabel)
    : owner (ownerEditor),
      label (partnerLabel)
{
}

void QFOrvaneToyEffectAudioProcessorEditor::LabelHoverArea::mouseEnter (const juce::MouseEvent&)
{
    if (owner != nullptr && label != nullptr)
        owner->showLabel (label);
}

void QFOrvaneToyEffectAudioProcessorEditor::LabelHoverArea::mouseExit (const juce::MouseEvent&)
{
    // Once shown, the label lies in front of this area and takes the mouse over: this area
    // then reports an exit that must not hide it.
    if (owner != nullptr && label != nullptr && ! label->isBeingEdited() && ! label->isMouseOver())
        owner->hideLabel (label);
}

//==============================================================================
// The sliders only store their partner labels' addresses here; the labels are built later
// in declaration order, and nothing uses the pointers before the constructor has finished.
QFOrvaneToyEffectAudioProcessorEditor::QFOrvaneToyEffectAudioProcessorEditor (QFOrvaneToyEffectAudioProcessor& processorToEdit,
                                                                              juce::AudioProcessorValueTreeState& parameterTree)
    : juce::AudioProcessorEditor (processorToEdit),
      toySlider (this, &toyLabel),
      bitSlider (this, &bitLabel),
      filterSlider (this, &filterLabel),
      inputSlider (this, &inputLabel),
      mixSlider (this, &mixLabel),
      outputSlider (this, &outputLabel),
      toyLabel (this, &toySlider),
      bitLabel (this, &bitSlider),
      filterLabel (this, &filterSlider),
      inputLabel (this, &inputSlider),
      mixLabel (this, &mixSlider),
      outputLabel (this, &outputSlider),
      toyHoverArea (this, &toyLabel),
      bitHoverArea (this, &bitLabel),
      filterHoverArea (this, &filterLabel),
      inputHoverArea (this, &inputLabel),
      mixHoverArea (this, &mixLabel),
      outputHoverArea (this, &outputLabel),
      valueTreeState (parameterTree)
{
    initialiseControls();

    // Last: the resized() that this causes lays out controls that already exist. The editor
    // keeps JUCE's default of a window that neither the host nor the user can resize.
    setSize (800, 500);
}

QFOrvaneToyEffectAudioProcessorEditor::~QFOrvaneToyEffectAudioProcessorEditor()
{
    // A drag under way ends first, while its attachment can still pass the end of its gesture
    // on: the host gets an end for every begin, however the window closes.
    for (auto& control : controls())
        control.slider.endDragInProgress();

    // Attachments next, while their sliders and parameters still exist; then the listener
    // registrations; then the look-and-feels, which are members declared after the sliders and
    // so destroyed before them.
    for (auto& control : controls())
        control.attachment.reset();

    for (auto& control : controls())
        control.slider.removeListener (this);

    for (auto& control : controls())
        control.slider.setLookAndFeel (nullptr);
}

std::array<QFOrvaneToyEffectAudioProcessorEditor::Control, 6> QFOrvaneToyEffectAudioProcessorEditor::controls() noexcept
{
    return { {
        { toySlider,    toyAttachment,    toyLabel,    toyHoverArea },
        { bitSlider,    bitAttachment,    bitLabel,    bitHoverArea },
        { filterSlider, filterAttachment, filterLabel, filterHoverArea },
        { inputSlider,  inputAttachment,  inputLabel,  inputHoverArea },
        { mixSlider,    mixAttachment,    mixLabel,    mixHoverArea },
        { outputSlider, outputAttachment, outputLabel, outputHoverArea },
    } };
}

//==============================================================================
juce::Font QFOrvaneToyEffectAudioProcessorEditor::makeLabelFont (const void* fontData, size_t fontDataSize)
{
    const auto options = [&]
    {
        if (auto typeface = juce::Typeface::createSystemTypefaceFor (fontData, fontDataSize))
            return juce::FontOptions (typeface);

        // The embedded font always loads in practice; should it not, the labels still get
        // readable text rather than nothing.
        return juce::FontOptions();
    }();

    // Legacy metrics decide how the height 14 maps to the glyphs' size on screen.
    return juce::Font (options.withMetricsKind (juce::TypefaceMetricsKind::legacy));
}

void QFOrvaneToyEffectAudioProcessorEditor::initialiseControls()
{
    labelFont = makeLabelFont (BinaryData::DMSansRegular_ttf, static_cast<size_t> (BinaryData::DMSansRegular_ttfSize));

    const auto& settings = controlSettings();
    auto all = controls();

    for (size_t index = 0; index < all.size(); ++index)
    {
        const auto& s = settings[index];
        auto& control = all[index];
        auto& slider = control.slider;
        const auto isKnob = s.kind == ControlKind::knob;

        slider.setLookAndFeel (isKnob ? static_cast<juce::LookAndFeel*> (&smallKnobLookAndFeel)
                                      : static_cast<juce::LookAndFeel*> (&horizontalSliderLookAndFeel));
        slider.setSliderStyle (isKnob ? juce::Slider::RotaryHorizontalVerticalDrag : juce::Slider::LinearHorizontal);
        slider.setRange (s.presetMinimum, s.presetMaximum, 0.0);
        // No notification: one still queued once the attachment exists would write this
        // preset back over whatever the parameter has become by then.
        slider.setValue (s.presetValue, juce::dontSendNotification);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setTextValueSuffix (s.valueSuffix);
        slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentWhite);
        addAndMakeVisible (slider);

        control.attachment = std::make_unique<SliderAttachment> (valueTreeState, s.parameterID, slider);

        auto& label = control.label;
        label.setText (s.labelText, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setEditable (true, true, false);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha (0.7f));
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setFont (labelFont);
        addChildComponent (label);

        addAndMakeVisible (control.hoverArea);
    }

    // After all attachments exist, so that their first updates of the sliders do not reach us.
    for (auto& control : all)
        control.slider.addListener (this);

    updateValueLabels();
}

void QFOrvaneToyEffectAudioProcessorEditor::sliderValueChanged (juce::Slider*)
{
    updateValueLabels();
}

//==============================================================================
juce::String QFOrvaneToyEffectAudioProcessorEditor::formatPercentValue (float value)
{
    const auto hundredfold = value * 100.0f;

    if (hundredfold > -0.5f && hundredfold < 0.5f)
        return "0.00";

    return juce::String (static_cast<double> (value), 2);
}

void QFOrvaneToyEffectAudioProcessorEditor::updateValueLabels()
{
    const auto& settings = controlSettings();
    auto all = controls();

    for (size_t index = 0; index < all.size(); ++index)
    {
        auto& control = all[index];

        // Only labels that show or are about to show are worth formatting; the others are
        // rewritten when they are next shown.
        if (! (control.label.isVisible() || control.slider.isMouseOver() || control.slider.isMouseButtonDown()))
            continue;

        const auto value = control.slider.getValue();
        juce::String text;

        switch (settings[index].valueText)
        {
            case ValueText::percent:
                text = formatPercentValue (static_cast<float> (value)) + " %";
                break;

            case ValueText::frequency:
                text = value >= 1000.0 ? juce::String (value / 1000.0, 1) + " kHz"
                                       : juce::String (static_cast<int> (value)) + " Hz";
                break;

            case ValueText::decibels:
                text = juce::String (value, 1) + " dB";
                break;
        }

        control.label.setText (text, juce::dontSendNotification);
    }
}

void QFOrvaneToyEffectAudioProcessorEditor::showLabel (HoverableLabel* label)
{
    if (label == nullptr || label->isVisible())
        return;

    label->setVisible (true);

    // In front of its hover area and its control, so that it now gets the mouse itself.
    label->toFront (false);
    updateValueLabels();
}

void QFOrvaneToyEffectAudioProcessorEditor::hideLabel (HoverableLabel* label)
{
    if (label == nullptr || ! label->isVisible())
        return;

    label->setVisible (false);
}

void QFOrvaneToyEffectAudioProcessorEditor::showLabelsUnderMouse()
{
    for (auto& control : controls())
        if (control.slider.isMouseOver() || control.hoverArea.isMouseOver())
            showLabel (&control.label);
}

double QFOrvaneToyEffectAudioProcessorEditor::parameterValueOf (const juce::Slider& slider)
{
    const auto& settings = controlSettings();
    auto all = controls();

    for (size_t index = 0; index < all.size(); ++index)
        if (&all[index].slider == &slider)
            if (auto* parameter = valueTreeState.getParameter (settings[index].parameterID))
                return parameter->convertFrom0to1 (parameter->getValue());

    // Every slider here is bound to one of the six parameters, which the tree always holds.
    jassertfalse;
    return slider.getMinimum();
}

//==============================================================================
void QFOrvaneToyEffectAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The cache keeps the decoded picture under its data's address and shares it between all
    // open editors. An image that cannot be decoded is not cached and leaves the window unpainted.
    const auto background = juce::ImageCache::getFromMemory (BinaryData::Orvane_Skin_png, BinaryData::Orvane_Skin_pngSize);

    if (background.isValid())
        g.drawImageWithin (background, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::fillDestination, false);
}

void QFOrvaneToyEffectAudioProcessorEditor::resized()
{
    const auto& settings = controlSettings();
    auto all = controls();

    for (size_t index = 0; index < all.size(); ++index)
    {
        all[index].slider.setBounds (settings[index].sliderBounds);
        all[index].label.setBounds (settings[index].labelBounds);
        all[index].hoverArea.setBounds (all[index].label.getBounds());
    }
}
