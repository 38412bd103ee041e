#include "PluginEditor.h"

#include "ParameterIDs.h"

#include <BinaryData.h>

namespace
{
    enum class ControlKind
    {
        horizontalSlider,
        knob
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
        juce::Rectangle<int> sliderBounds, labelBounds;
    };

    const std::array<ControlSettings, 6>& controlSettings()
    {
        // Each label is 20 pixels high and ends 3 pixels above its control; a slider's label is
        // 96 pixels wide and starts 48 pixels in, a knob's label is as wide as the knob.
        static const std::array<ControlSettings, 6> settings { {
            { ParameterIDs::toy,    ControlKind::horizontalSlider, 0.0,   100.0,   0.0,     " %",  "Toy",    { 90, 401, 193, 19 },  { 138, 378, 96, 20 } },
            { ParameterIDs::bit,    ControlKind::horizontalSlider, 5.0,   100.0,   100.0,   " %",  "Bit",    { 304, 401, 193, 19 }, { 352, 378, 96, 20 } },
            { ParameterIDs::filter, ControlKind::horizontalSlider, 100.0, 18000.0, 18000.0, " Hz", "Filter", { 517, 401, 193, 19 }, { 565, 378, 96, 20 } },
            { ParameterIDs::input,  ControlKind::knob,             -24.0, 24.0,    0.0,     " dB", "Input",  { 24, 420, 46, 46 },   { 24, 397, 46, 20 } },
            { ParameterIDs::mix,    ControlKind::knob,             0.0,   100.0,   100.0,   " %",  "Mix",    { 727, 23, 46, 46 },   { 727, 0, 46, 20 } },
            { ParameterIDs::output, ControlKind::knob,             -24.0, 24.0,    0.0,     " dB", "Output", { 730, 420, 46, 46 },  { 730, 397, 46, 20 } },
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

QFOrvaneToyEffectAudioProcessorEditor::HoverableLabel::HoverableLabel (QFOrvaneToyEffectAudioProcessorEditor* ownerEditor,
                                                                       HoverableSlider* partnerSlider)
    : juce::Label ({}, {}),
      owner (ownerEditor),
      slider (partnerSlider)
{
}

QFOrvaneToyEffectAudioProcessorEditor::LabelHoverArea::LabelHoverArea (QFOrvaneToyEffectAudioProcessorEditor* ownerEditor,
                                                                       HoverableLabel* partnerLabel)
    : owner (ownerEditor),
      label (partnerLabel)
{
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
    // Attachments first, while their sliders and parameters still exist; then the listener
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
        slider.setValue (s.presetValue, juce::sendNotificationAsync);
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
}

void QFOrvaneToyEffectAudioProcessorEditor::sliderValueChanged (juce::Slider*)
{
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
