#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The six parameters' IDs and display names, shared by the processor and the editor.
// Hosts and saved projects identify the parameters by these IDs: never change them.
// Each group is in host order: toy, bit, filter, input, mix, output.
namespace ParameterIDs
{
    const juce::String toy    { "param_toy" };
    const juce::String bit    { "param_bit" };
    const juce::String filter { "param_filter" };
    const juce::String input  { "input" };
    const juce::String mix    { "mix" };
    const juce::String output { "output" };

    const juce::String toyName    { "Toy" };
    const juce::String bitName    { "Bit" };
    const juce::String filterName { "Filter" };
    const juce::String inputName  { "Input" };
    const juce::String mixName    { "Mix" };
    const juce::String outputName { "Output" };

    // The six IDs in host order, for code that treats every parameter alike.
    const std::array<juce::String, 6> inHostOrder { toy, bit, filter, input, mix, output };
} // namespace ParameterIDs
