#pragma once

#include "SavedStateBlocks.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

// What the state tests check on top of the blocks of SavedStateBlocks.h: the values after a
// restore, which parameters announced a change, and tables of blocks that are accepted or that
// change nothing. Header-only, used on the test's own thread.
namespace SavedStateTestSupport
{
    using namespace SavedStateBlocks;

    inline void expectValues (const Values& actual, const Values& expected, const std::string& context)
    {
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_FLOAT_EQ (actual[i], expected[i]) << context << ", " << ParameterIDs::inHostOrder[i];
    }

    // What a host does with a block: restore it, then save the project and open it again.
    // Restores the block into the processor, which holds the start values, and expects the
    // values; expects the next save to write savedText; restores that save into a new
    // processor at the start values and expects the same values and the same save.
    inline void expectRestoredAndSavedAgain (Processor& processor, const juce::MemoryBlock& block, const Values& expected,
                                             const juce::String& savedText, const std::string& context)
    {
        moveTo (processor, startValues);
        restore (processor, block);
        expectValues (parameterValues (processor), expected, context);

        const auto saved = save (processor);
        EXPECT_EQ (textOf (saved), savedText) << context;

        Processor again;
        moveTo (again, startValues);
        restore (again, saved);
        expectValues (parameterValues (again), expected, context + ", saved and restored");
        EXPECT_EQ (save (again), saved) << context;
    }

    // Blocks that carry the start values, restored into a new instance: an accepted block
    // gives the start values, a refused one leaves the defaults.
    struct AcceptanceCase
    {
        std::string name;
        juce::MemoryBlock block;
        bool accepted;
    };

    inline void expectAcceptance (const std::vector<AcceptanceCase>& cases)
    {
        for (const auto& c : cases)
        {
            Processor processor;
            restore (processor, c.block);
            expectValues (parameterValues (processor), c.accepted ? startValues : defaults, c.name);
        }
    }

    // Sets the C library's character locale, which JUCE's text functions consult for characters
    // beyond ASCII, for as long as it lives.
    struct ScopedCharacterLocale
    {
        explicit ScopedCharacterLocale (const char* name) : previous (std::setlocale (LC_CTYPE, nullptr))
        {
            isSet = std::setlocale (LC_CTYPE, name) != nullptr;
        }

        ~ScopedCharacterLocale() { std::setlocale (LC_CTYPE, previous.c_str()); }

        std::string previous;
        bool isSet = false;
    };

    // Listens to the six parameters the way the processor does and notes which announced a change.
    struct ChangeRecorder final : juce::AudioProcessorValueTreeState::Listener
    {
        explicit ChangeRecorder (juce::AudioProcessorValueTreeState& treeToWatch) : tree (treeToWatch)
        {
            for (auto& id : ParameterIDs::inHostOrder)
                tree.addParameterListener (id, this);
        }

        ~ChangeRecorder() override
        {
            for (auto& id : ParameterIDs::inHostOrder)
                tree.removeParameterListener (id, this);
        }

        void parameterChanged (const juce::String& id, float) override { changed.add (id); }

        juce::AudioProcessorValueTreeState& tree;
        juce::StringArray changed;
    };

    // Blocks restored into an instance at the start values: none may change anything.
    struct RefusalCase
    {
        std::string name;
        juce::MemoryBlock block;
        int size; // as handed to setStateInformation
    };

    // A case that hands setStateInformation the whole block.
    inline RefusalCase wholeBlock (const std::string& name, const juce::MemoryBlock& block)
    {
        return { name, block, static_cast<int> (block.getSize()) };
    }

    inline void expectNothingChanges (const std::vector<RefusalCase>& cases)
    {
        for (const auto& c : cases)
        {
            Processor processor;
            moveTo (processor, startValues);
            const auto before = save (processor);

            ChangeRecorder recorder (processor.apvts);
            processor.setStateInformation (c.block.getData(), c.size);

            expectValues (parameterValues (processor), startValues, c.name);
            expectValues (cachedValues (processor), startValues, c.name + ", cached");
            EXPECT_TRUE (recorder.changed.isEmpty()) << c.name;
            EXPECT_EQ (save (processor), before) << c.name;
        }
    }
} // namespace SavedStateTestSupport
