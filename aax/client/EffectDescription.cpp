// The description the module registers: identity, names, category, procedures and one
// component descriptor per channel layout that the processor accepts.
#include "JuceEditorView.h"
#include "JuceEffect.h"
#include "MessageLoop.h"
#include "StemFormatLayouts.h"

#include <OrvaneAAX/Description.h>

#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>

namespace AAXClient
{
namespace
{
    void describeComponent (OrvaneAAX::ComponentDescriptor& component,
                            const juce::AudioProcessor::BusesLayout& layout,
                            juce::AudioProcessor& processor)
    {
        const auto mainInput = layout.getMainInputChannelSet();
        const auto mainOutput = layout.getMainOutputChannelSet();
        const auto& extensions = processor.getAAXClientExtensions();

        component.addProperty (kOrvaneAAX_Property_ManufacturerID, JucePlugin_AAXManufacturerCode);
        component.addProperty (kOrvaneAAX_Property_ProductID, JucePlugin_AAXProductId);
        component.addProperty (kOrvaneAAX_Property_CanBypass, JucePlugin_AAXDisableBypass ? 0 : 1);
        component.addProperty (kOrvaneAAX_Property_InputStemFormat, stemFormatFor (mainInput).value_or (kOrvaneAAX_StemFormat_None));
        component.addProperty (kOrvaneAAX_Property_OutputStemFormat, stemFormatFor (mainOutput).value_or (kOrvaneAAX_StemFormat_None));

        // The host draws a generic editor only for a processor without one of its own.
        component.addProperty (kOrvaneAAX_Property_HostSuppliesGenericEditor, processor.hasEditor() ? 0 : 1);

        // JUCE's plug-in IDs: "jcaa" / "jyaa" with the third and fourth letters advanced by the
        // input's and the output's place in JUCE's list of layouts.
        component.addProperty (kOrvaneAAX_Property_NativePlugInID,
                               extensions.getPluginIDForMainBusConfig (mainInput, mainOutput, false));
        component.addProperty (kOrvaneAAX_Property_AudioSuitePlugInID,
                               extensions.getPluginIDForMainBusConfig (mainInput, mainOutput, true));

        component.addProperty (kOrvaneAAX_Property_MultiMonoSupport, JucePlugin_AAXDisableMultiMono ? 0 : 1);
        component.addProperty (kOrvaneAAX_Property_ObservesTransportState, 1);
    }

    void describeEffect (OrvaneAAX::EffectDescriptor& descriptor)
    {
        // A processor of its own, made and destroyed just for the description.
        const auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);

        auto names = processor->getAlternateDisplayNames();
        names.insert (0, JucePlugin_Name);

        for (const auto& name : names)
            descriptor.addName (name.toStdString());

        descriptor.addCategory (JucePlugin_AAXCategory);
        descriptor.addProcedure (&JuceEditorView::create);
        descriptor.addProcedure (&JuceEffect::create);

        // Every pair of stem formats, inputs outside, outputs inside; a side without buses
        // tries only "none".
        const auto& layouts = stemFormatLayouts();
        const auto numInputs  = processor->getBusCount (true)  > 0 ? layouts.size() : 0;
        const auto numOutputs = processor->getBusCount (false) > 0 ? layouts.size() : 0;

        for (size_t in = 0; in < std::max<size_t> (numInputs, 1); ++in)
        {
            const auto input = numInputs > 0 ? layouts[in].channels : juce::AudioChannelSet::disabled();

            for (size_t out = 0; out < std::max<size_t> (numOutputs, 1); ++out)
            {
                const auto output = numOutputs > 0 ? layouts[out].channels : juce::AudioChannelSet::disabled();

                if (const auto layout = mainBusLayout (*processor, input, output))
                    describeComponent (descriptor.addComponent(), *layout, *processor);
            }
        }
    }
} // namespace
} // namespace AAXClient

void OrvaneAAX::getEffectDescriptions (Collection& collection)
{
    const juce::ScopedJuceInitialiser_GUI libraryInitialiser;
    const juce::SharedResourcePointer<AAXClient::MessageLoop> messageLoop;

    // The processor of the description lives on JUCE's message thread, as every instance's does.
    EffectDescriptor descriptor;
    messageLoop->call ([&descriptor] { AAXClient::describeEffect (descriptor); });

    collection.addEffect (JUCE_STRINGIFY (JucePlugin_AAXIdentifier), std::move (descriptor));
    collection.setManufacturerName (JucePlugin_Manufacturer);
    collection.addPackageName (JucePlugin_Desc);
    collection.addPackageName (JucePlugin_Name);
    collection.setPackageVersion (JucePlugin_VersionCode);
}
