#include <benchmark/benchmark.h>

#include "HeapCounter.h"
#include "SavedState.h"
#include "SavedStateBlocks.h"

#include <string>
#include <vector>

// Restoring a saved block (setStateInformation) and the save that follows it
// (getStateInformation), over blocks that harmed a host before, blocks beyond each bound of the
// restore, and blocks of about 1 MiB that sit just within them. Counters:
// - taken: 1 where the block replaced the state, 0 where it was refused;
// - peak_MiB: the most that the heap of the whole process grew during one restore or save,
//   beyond the block itself (the saved block counts);
// - block_KiB: the block's size.
// A restore replaces the state that the block's previous restore left, as a host that loads
// the same project again does, so it pays for destroying that state too.

namespace
{
    using namespace SavedStateBlocks;

    struct Case
    {
        std::string name;
        juce::MemoryBlock block;
    };

    constexpr size_t mebibyte = 1 << 20;

    // Elements after the changed values until the document's text reaches about 1 MiB.
    std::string filledWith (const std::string& element, size_t count = 0)
    {
        const auto around = documentBytes ({}).size();
        const auto fits = (mebibyte - around) / element.size();
        return documentBytes (repeated (element, static_cast<int> (count != 0 ? juce::jmin (count, fits) : fits)));
    }

    std::vector<Case> cases()
    {
        using SavedState::maximumAttributesPerElement;
        using SavedState::maximumDepth;
        using SavedState::maximumLevelSum;
        using SavedState::maximumNames;

        const auto nested = [] (int depth, const std::string& inside = {})
        {
            return documentBytes (repeated ("<a>", depth) + inside + repeated ("</a>", depth));
        };

        // Distinct names, each used once, as attributes of elements of "A": as many as the bound
        // allows ("PARAMETERS" and "A" are names too), each about 1000 bytes long.
        const auto distinctNames = [] (int count, size_t length)
        {
            std::string elements;

            for (int i = 0; i < count; ++i)
            {
                if (i % maximumAttributesPerElement == 0)
                    elements += (i == 0 ? "<A" : "/><A");

                const auto number = std::to_string (count - i);
                elements += " n" + std::string (length - number.size(), 'x') + number + "=\"\"";
            }

            return elements + "/>";
        };

        // The root and the six parameters' elements take 13 of the levels.
        const auto levelsLeft = maximumLevelSum - 13;
        const auto deepLevels = (maximumDepth - 1) * maximumDepth / 2 - 1;

        return {
            { "default block", blockOf (defaultText) },
            // The blocks that harmed a host.
            { "binary size beyond 64 bits", Harmful::sizeBeyond64Bits() },
            { "binary size with a sign", Harmful::signedSize() },
            { "160000 '&' without ';'", Harmful::ampersands() },
            { "60000 attributes", Harmful::manyAttributes() },
            { "name beyond ASCII, 250 elements", blockOfBytes (Harmful::nameBeyondAsciiText) },
            // Beyond a bound, or not XML.
            { "100000 nested elements", blockOfBytes (nested (100000)) },
            { "entity expansion",
              blockOfBytes ("<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY a \"aaaaaaaaaa\">"
                            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                            "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                            "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
                            "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
                            "<PARAMETERS><A b=\"&i;\"/></PARAMETERS>") },
            { "200000 flat children", blockOfBytes (documentBytes (repeated ("<a/>", 200000))) },
            { "4 MiB attribute value", blockOfBytes (documentBytes ("<A b=\"" + std::string (4 * mebibyte, 'v') + "\"/>")) },
            // About 1 MiB, within every bound.
            { "1 MiB: flat elements", blockOfBytes (filledWith ("<a/>")) },
            { "levels at the bound, deepest level",
              blockOfBytes (nested (maximumDepth - 2, repeated ("<a/>", (levelsLeft - deepLevels) / maximumDepth))) },
            { "1 MiB: attributes at the bound", blockOfBytes (filledWith (elementWithAttributes (maximumAttributesPerElement))) },
            { "1 MiB: names at the bound", blockOfBytes (documentBytes (distinctNames (maximumNames - 2, 1000))) },
            { "1 MiB: distinct names", blockOfBytes (documentBytes (distinctNames (100000, 8))) },
            { "1 MiB: parameter elements", blockOfBytes (filledWith (param ("mix", "12.5").toStdString())) },
            { "1 MiB: one parameter value", blockOfBytes (documentBytesWithToyValue ("1" + std::string (mebibyte, '0'))) },
            { "1 MiB: a binary value", blockOfBytes (documentBytes ("<A base64:b=\"786000." + std::string (mebibyte, 'A') + "\"/>")) },
            { "1 MiB: character references", blockOfBytes (filledWith ("<A b=\"&#x10FFFF;&lt;&#233;\"/>")) },
        };
    }

    // Restores the block into an instance at the start values, then measures the operation on
    // the state that the block left.
    template <typename Operation>
    void measure (benchmark::State& state, const Case& c, Operation&& operation)
    {
        Processor processor;
        moveTo (processor, startValues);
        const auto stateBefore = processor.apvts.state;
        restore (processor, c.block);
        long long peak = 0;

        for (auto _ : state)
        {
            const HeapCounter::PeakGrowth growth;
            operation (processor);
            peak = juce::jmax (peak, growth.bytes());
        }

        state.counters["taken"] = processor.apvts.state != stateBefore ? 1.0 : 0.0;
        state.counters["peak_MiB"] = static_cast<double> (peak) / mebibyte;
        state.counters["block_KiB"] = static_cast<double> (c.block.getSize()) / 1024.0;
    }

    void restoreOf (benchmark::State& state, const Case& c)
    {
        measure (state, c, [&c] (Processor& processor) { restore (processor, c.block); });
    }

    void saveAfter (benchmark::State& state, const Case& c)
    {
        measure (state, c, [] (Processor& processor)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            benchmark::DoNotOptimize (saved.getData());
        });
    }
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    for (const auto& c : cases())
    {
        benchmark::RegisterBenchmark (("restore/" + c.name).c_str(), restoreOf, c)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (("save/" + c.name).c_str(), saveAfter, c)->Unit (benchmark::kMillisecond);
    }

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
