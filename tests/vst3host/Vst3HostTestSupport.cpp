/*
 * Provides the shared test helpers: finding the bundle, turning UTF-16 into strings, building
 * six-parameter automation in host order and giving it to a ParameterChanges or the reference
 * processor, and making deterministic input audio. ModuleTest loads the module once per suite,
 * hands the host context to the factory, and unloads the module at the end, checking that no host
 * references remain. Each test's SetUp stops early if loading failed. createInstance builds
 * instances against the shared factory and host.
 */
#include "Vst3HostTestSupport.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cmath>

namespace Vst3Host
{
    juce::File getBundle()
    {
        // ORVANE_VST3_BUNDLE in the environment points the tests at another copy of the
        // bundle, such as the one installed in ~/.vst3.
        const auto chosen = juce::SystemStats::getEnvironmentVariable ("ORVANE_VST3_BUNDLE", {});
        // A non-empty environment value wins. Otherwise the path compiled into the tests is used.
        return juce::File (chosen.isNotEmpty() ? chosen : juce::String (ORVANE_VST3_BUNDLE));
    }

    juce::String toString (const Vst::TChar* text)
    {
        // A VST3 TChar is a 16-bit UTF-16 unit, so the text is read as UTF-16 up to its null
        // terminator.
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    Automation settingsInHostOrder (const std::array<double, 6>& normalised)
    {
        Automation automation;

        // Pairs normalised[i] with parameterNumbers[i], so the caller's array order is the host
        // order.
        for (size_t i = 0; i < normalised.size(); ++i)
            automation.push_back ({ parameterNumbers[i], normalised[i] });

        return automation;
    }

    void fill (ParameterChanges& changes, const Automation& automation)
    {
        // Clearing first keeps the previous block's changes out of this one.
        changes.clear();

        for (const auto& setting : automation)
            ASSERT_TRUE (changes.add (setting.id, setting.normalised));
    }

    //==============================================================================
    AudioBuffers::AudioBuffers (int numChannels, int maximumBlockSize)
        : inputData (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (maximumBlockSize))),
          outputData (inputData)
    {
        // The pointers are taken once both vectors are built. They stay valid because the inner
        // vectors are never resized.
        for (size_t channel = 0; channel < inputData.size(); ++channel)
        {
            inputPointers.push_back (inputData[channel].data());
            outputPointers.push_back (outputData[channel].data());
        }
    }

    void AudioBuffers::fillInput (int numSamples)
    {
        // Noise lies within ±0.2, so a sample's size is at most 0.6 + 0.25 + 0.2 = 1.05.
        std::uniform_real_distribution<float> uniform (-0.2f, 0.2f);

        for (int i = 0; i < numSamples; ++i)
        {
            // t counts samples from the first block, so the tones continue with no break between
            // blocks.
            const auto t = static_cast<double> (position + i);

            for (size_t channel = 0; channel < inputData.size(); ++channel)
            {
                // Channel 0 runs at 0.011 rad per sample and channel 1 at 0.018, so no two
                // channels are alike.
                const auto frequency = 0.011 + 0.007 * static_cast<double> (channel);
                const auto tone = 0.6 * std::sin (frequency * t) + 0.25 * std::sin (0.173 * t + 0.5);
                inputData[channel][static_cast<size_t> (i)] = static_cast<float> (tone) + uniform (noise);
            }
        }

        // Advancing here lets the next call carry on from where this block ended.
        position += numSamples;
    }

    // The other buffers need at least this many channels and numSamples per channel.
    void AudioBuffers::copyInputTo (AudioBuffers& other, int numSamples) const
    {
        for (size_t channel = 0; channel < inputData.size(); ++channel)
            std::copy_n (inputData[channel].begin(), numSamples, other.inputData[channel].begin());
    }

    //==============================================================================
    void applyAutomation (ReferenceProcessor& reference, const Automation& automation)
    {
        for (const auto& setting : automation)
        {
            // The index is 6 when the id is not found, as with bypassNumber, and the next assert
            // then fails.
            const auto index = std::find (parameterNumbers.begin(), parameterNumbers.end(), setting.id) - parameterNumbers.begin();
            ASSERT_LT (index, static_cast<long> (parameterNumbers.size())) << "the reference has no bypass";

            // The same index picks the reference's parameter ID, so both arrays must list
            // parameters in one order.
            reference.setNormalised (ParameterIDs::inHostOrder[static_cast<size_t> (index)],
                                     static_cast<float> (setting.normalised));
        }
    }

    //==============================================================================
    void ModuleTest::SetUpTestSuite()
    {
        // On failure, module stays null and loadError holds the reason that SetUp reports.
        module = PluginModule::load (getBundle(), loadError);

        // Hosts give the factory their context before they create anything.
        if (module != nullptr)
            if (FUnknownPtr<IPluginFactory3> factory3 { &module->getFactory() })
                factory3->setHostContext (&host);
    }

    void ModuleTest::TearDownTestSuite()
    {
        // The module is unloaded first, so that every object it made has released the host before
        // the count is checked.
        module.reset();

        // Every object of the module has gone, so nothing may still hold the host.
        EXPECT_EQ (host.getReferencesHeldByPlugIn(), 0);
    }

    void ModuleTest::SetUp()
    {
        // A failed load stops each test here, so no test runs without a factory.
        ASSERT_NE (module, nullptr) << loadError;
    }

    std::unique_ptr<PluginInstance> ModuleTest::createInstance()
    {
        auto instance = std::make_unique<PluginInstance> (factory(), &host);

        // An empty error string means the instance set itself up fully.
        if (instance->getError().isEmpty())
            return instance;

        // This failure does not end the test, so the caller gets nullptr and its own check stops
        // the test.
        ADD_FAILURE() << instance->getError();
        return {};
    }
} // namespace Vst3Host
