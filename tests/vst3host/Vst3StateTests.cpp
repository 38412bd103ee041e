/*
 * Checks the component state a host saves and loads: it must start with the processor's own state
 * block, carry a wrapper section after it ending in a fixed marker, round-trip byte for byte into
 * a fresh instance, and be left alone by blocks that are not states. The automate helper delivers
 * parameter changes through one processed block between start and stop, so instances are inactive
 * again afterwards. The processorBlockFor helper builds the expected prefix from an in-process
 * ReferenceProcessor given the same settings without bypass, and startsWith and endsWith compare
 * the saved bytes against it and the marker.
 */
#include "Vst3HostTestSupport.h"

// The component's state as a host saves it with a project and loads it again.
namespace Vst3Host
{
    namespace
    {
        using Vst3State = ModuleTest;

        // Serves both as the largest block passed to start and as the sample count of every
        // processed block.
        constexpr int blockSize = 256;

        // Toy, bit, filter, input, mix, output.
        const Automation settings = settingsInHostOrder ({ 0.6, 0.3, 0.55, 0.625, 0.7, 0.4375 });

        Automation withBypass (Automation automation, double bypass)
        {
            // The copy taken by value leaves the caller's list untouched, and bypass is appended
            // after the six parameter settings.
            automation.push_back ({ bypassNumber, bypass });
            return automation;
        }

        // Delivers the automation with one block of audio, as a host does.
        void automate (PluginInstance& instance, const Automation& automation)
        {
            // Starting and stopping around the one block leaves the instance inactive, so a caller
            // can start it again later at its own rate.
            ASSERT_TRUE (instance.start (48000.0, blockSize));

            AudioBuffers buffers (2, blockSize);
            ParameterChanges changes;
            buffers.fillInput (blockSize);
            fill (changes, automation);

            ASSERT_EQ (instance.process (buffers.inputs(), buffers.outputs(), 2, blockSize, &changes), kResultTrue);
            instance.stop();
        }

        // The processor's own block for the same settings, made in-process.
        std::vector<char> processorBlockFor (const Automation& automation)
        {
            ReferenceProcessor reference;
            Automation withoutBypass;

            // Bypass is dropped because the reference has only the six parameters, so the expected
            // prefix must not change when bypass is set, which the bypassed case relies on.
            for (const auto& setting : automation)
                if (setting.id != bypassNumber)
                    withoutBypass.push_back (setting);

            applyAutomation (reference, withoutBypass);

            juce::MemoryBlock block;
            reference.get().getStateInformation (block);
            return { block.begin(), block.end() };
        }

        bool startsWith (const std::vector<char>& data, const std::vector<char>& prefix)
        {
            // The size check comes first so std::equal never reads past the end of data.
            return data.size() >= prefix.size() && std::equal (prefix.begin(), prefix.end(), data.begin());
        }

        bool endsWith (const std::vector<char>& data, const std::string& suffix)
        {
            // Reverse iterators line up the suffix's last character with data's last byte, so only
            // the tail is compared.
            return data.size() >= suffix.size() && std::equal (suffix.rbegin(), suffix.rend(), data.rbegin());
        }
    } // namespace

    TEST_F (Vst3State, BeginsWithTheProcessorsOwnBlockFollowedByTheWrappersSection)
    {
        struct StateCase
        {
            const char* name;
            Automation automation;
        };

        const std::vector<StateCase> cases {
            { "new instance",          {} },
            { "after automation",      settings },
            { "bypassed",              withBypass (settings, 1.0) },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto instance = createInstance();
            ASSERT_NE (instance, nullptr);

            // With empty automation no block is processed, so the new-instance case saves the
            // state of an instance that was never started.
            if (! c.automation.empty())
            {
                ASSERT_NO_FATAL_FAILURE (automate (*instance, c.automation));
            }

            const auto state = instance->saveState();
            const auto processorBlock = processorBlockFor (c.automation);

            ASSERT_GT (processorBlock.size(), 9u);
            EXPECT_EQ (std::string (processorBlock.data(), 4), "VC2!");
            EXPECT_TRUE (startsWith (state, processorBlock));
            // A saved state that is only the processor block would fail here: the wrapper section
            // must add bytes.
            EXPECT_GT (state.size(), processorBlock.size());
            EXPECT_TRUE (endsWith (state, "JUCEPrivateData"));
        }

        // A new instance's block is the 281 bytes of the default parameter tree.
        EXPECT_EQ (processorBlockFor ({}).size(), 281u);
    }

    TEST_F (Vst3State, RoundTripsThroughTheHostIntoANewInstance)
    {
        for (const auto bypass : { 0.0, 1.0 })
        {
            SCOPED_TRACE (bypass > 0.5 ? "bypassed" : "not bypassed");
            const auto automation = withBypass (settings, bypass);

            auto original = createInstance();
            auto restored = createInstance();
            ASSERT_TRUE (original != nullptr && restored != nullptr);

            ASSERT_NO_FATAL_FAILURE (automate (*original, automation));
            const auto saved = original->saveState();

            // Restoring and saving again must give the same bytes, so nothing is lost or reordered
            // on the way through.
            ASSERT_TRUE (restored->restoreState (saved));
            EXPECT_EQ (restored->saveState(), saved);

            // The controller shows the restored values.
            ReferenceProcessor reference;
            // The reference gets the settings without bypass; the bypass value is checked on its
            // own below.
            applyAutomation (reference, settings);

            for (size_t i = 0; i < parameterNumbers.size(); ++i)
                EXPECT_EQ (restored->getController().getParamNormalized (parameterNumbers[i]),
                           reference.get().getParameters()[static_cast<int> (i)]->getValue()) << i;

            EXPECT_EQ (restored->getController().getParamNormalized (bypassNumber), bypass);

            // Both instances sound the same from a fresh start.
            ASSERT_TRUE (original->start (48000.0, blockSize));
            ASSERT_TRUE (restored->start (48000.0, blockSize));

            AudioBuffers first (2, blockSize), second (2, blockSize);

            for (int block = 0; block < 4; ++block)
            {
                first.fillInput (blockSize);
                // Both instances get the same input in each block, so any difference in output
                // comes from their state.
                first.copyInputTo (second, blockSize);

                ASSERT_EQ (original->process (first.inputs(), first.outputs(), 2, blockSize, nullptr), kResultTrue);
                ASSERT_EQ (restored->process (second.inputs(), second.outputs(), 2, blockSize, nullptr), kResultTrue);

                for (int channel = 0; channel < 2; ++channel)
                {
                    EXPECT_TRUE (std::equal (first.outputs()[channel], first.outputs()[channel] + blockSize, second.outputs()[channel]));
                    // Bypassed, the restored instance must pass its input through unchanged;
                    // otherwise each channel's output must differ from its input.
                    EXPECT_EQ (std::equal (second.outputs()[channel], second.outputs()[channel] + blockSize, second.inputs()[channel]),
                               bypass > 0.5);
                }
            }
        }
    }

    TEST_F (Vst3State, ABlockThatIsNotAStateChangesNothing)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_NO_FATAL_FAILURE (automate (*instance, settings));

        const auto before = instance->saveState();
        const std::string text = "not a state at all";

        struct ForeignCase
        {
            const char* name;
            std::vector<char> block;
        };

        // The cut case is the first 20 bytes of a real state, so it begins like valid data and
        // only its length is wrong.
        const std::vector<ForeignCase> cases {
            { "empty",           {} },
            { "text",            { text.begin(), text.end() } },
            { "cut after 20 bytes", { before.begin(), before.begin() + 20 } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // The return value is ignored; each case is judged by the state saved afterwards,
            // which is compared with the one from before any case, so an earlier case's damage
            // also fails later ones.
            instance->restoreState (c.block);
            EXPECT_EQ (instance->saveState(), before);
        }
    }
} // namespace Vst3Host
