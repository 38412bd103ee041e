// libFuzzer target: arbitrary bytes go to setStateInformation of a processor whose parameters
// are away from their defaults. Afterwards:
// - every parameter is finite and inside its range, and the processor's cached values agree;
// - a refused block changed nothing: parameters, cached values and the next saved block are as
//   before;
// - a taken block became the tree: its root tag is the tree's type ignoring case, no property
//   is named twice, and the block saved next is taken by a new instance in the same state,
//   which then saves the same bytes.
// Any failure aborts, so libFuzzer keeps the input; the sanitizers catch everything else, and
// an exception that leaves the restore or the save ends the run too.
//
// The environment variable ORVANE_FUZZ_LOCALE names the C library locale to run in (for
// example C.UTF-8, where JUCE's text functions read characters beyond ASCII otherwise than in
// the "C" locale); without it the program runs in the "C" locale.

#include "SavedStateBlocks.h"

#include <juce_events/juce_events.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace
{
    using namespace SavedStateBlocks;

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }

    void check (bool condition, const char* what)
    {
        if (! condition)
            fail (what);
    }

    // The parameters' values and the processor's cached copies of them.
    struct ProcessorValues
    {
        Values parameters {};
        Values cached {};

        bool operator== (const ProcessorValues& other) const
        {
            return parameters == other.parameters && cached == other.cached;
        }

        bool operator!= (const ProcessorValues& other) const { return ! operator== (other); }
    };

    ProcessorValues valuesOf (Processor& processor)
    {
        return { parameterValues (processor), cachedValues (processor) };
    }

    void checkValuesAreLegal (Processor& processor, const ProcessorValues& values)
    {
        for (size_t i = 0; i < ParameterIDs::inHostOrder.size(); ++i)
        {
            const auto& range = processor.apvts.getParameterRange (ParameterIDs::inHostOrder[i]);
            const auto value = values.parameters[i];

            check (std::isfinite (value), "a parameter is not finite");
            check (value >= range.start && value <= range.end, "a parameter is outside its range");
        }

        check (values.cached == values.parameters, "the cached values disagree with the parameters");
    }

    void checkBlockLayout (const juce::MemoryBlock& block)
    {
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        const auto size = block.getSize();

        check (size > 9 && std::memcmp (bytes, "VC2!", 4) == 0, "a saved block lacks the magic");
        const auto length = uint32_t (bytes[4]) | uint32_t (bytes[5]) << 8 | uint32_t (bytes[6]) << 16
                            | uint32_t (bytes[7]) << 24;
        check (length == size - 9, "a saved block's length field is wrong");
        check (bytes[size - 1] == 0, "a saved block lacks its terminator");
    }

    bool hasRepeatedPropertyNames (const juce::ValueTree& root)
    {
        std::vector<juce::ValueTree> pending { root };

        while (! pending.empty())
        {
            const auto tree = pending.back();
            pending.pop_back();
            std::set<juce::String> names;

            for (int i = 0; i < tree.getNumProperties(); ++i)
                if (! names.insert (tree.getPropertyName (i).toString()).second)
                    return true;

            for (const auto& child : tree)
                pending.push_back (child);
        }

        return false;
    }

    // A new instance at the start values whose state has just been saved, as the fuzzed
    // instance's was before the restore: whether a parameter has a change pending decides
    // whether JUCE rewrites a value text that snaps to the parameter's current value.
    struct PreparedProcessor
    {
        PreparedProcessor()
        {
            moveTo (processor, startValues);
            blockBefore = save (processor);
            stateBefore = processor.apvts.state;
        }

        Processor processor;
        juce::MemoryBlock blockBefore;
        juce::ValueTree stateBefore;
    };
} // namespace

//==============================================================================
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const auto* locale = std::getenv ("ORVANE_FUZZ_LOCALE"))
        check (std::setlocale (LC_ALL, locale) != nullptr, "the locale of ORVANE_FUZZ_LOCALE is not there");

    // The parameter tree runs a timer, which needs JUCE's message manager. Kept to the end.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    PreparedProcessor fuzzed;
    auto& processor = fuzzed.processor;
    const auto valuesBefore = valuesOf (processor);

    processor.setStateInformation (data, static_cast<int> (size));

    // A restore replaces the tree object, even by an equal one.
    const auto taken = processor.apvts.state != fuzzed.stateBefore;
    const auto valuesAfter = valuesOf (processor);
    const auto blockAfter = save (processor);

    checkValuesAreLegal (processor, valuesAfter);
    checkBlockLayout (blockAfter);

    if (! taken)
    {
        check (valuesAfter == valuesBefore, "a refused block changed a value");
        check (blockAfter == fuzzed.blockBefore, "a refused block changed the saved block");
        return 0;
    }

    check (processor.apvts.state.getType().toString().equalsIgnoreCase ("PARAMETERS"), "a block for another tree was taken");
    check (! hasRepeatedPropertyNames (processor.apvts.state), "a restored tree names a property twice");

    PreparedProcessor again;
    again.processor.setStateInformation (blockAfter.getData(), static_cast<int> (blockAfter.getSize()));
    check (again.processor.apvts.state != again.stateBefore, "the block saved after a restore is refused");

    if (save (again.processor) != blockAfter)
    {
        std::fprintf (stderr, "saved:           %s\nsaved once more: %s\n", textOf (blockAfter).toRawUTF8(),
                      textOf (save (again.processor)).toRawUTF8());
        fail ("the block saved after a restore restores to another state");
    }

    check (valuesOf (again.processor) == valuesAfter, "the block saved after a restore restores to other values");
    return 0;
}
