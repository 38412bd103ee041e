#pragma once

#include "MappedFiles.h"

#include <juce_core/juce_core.h>

#include <vector>

// Looks at a shared object from outside, the way the dynamic linker sees it: the names in its
// dynamic symbol table (read from the file, without loading it), and whether this process has
// it mapped.
//
// Thread contract: free functions without shared state; any thread.
namespace Vst3Host
{
    struct DynamicSymbol
    {
        juce::String name;
        unsigned char binding; // STB_GLOBAL, STB_WEAK, STB_GNU_UNIQUE, ...
        bool defined;          // false when the object expects another one to provide it
    };

    // The entries of the file's .dynsym section, or nothing with the reason in `error` when
    // the file is not an ELF shared object of this process's class and byte order.
    std::vector<DynamicSymbol> readDynamicSymbols (const juce::File& sharedObject, juce::String& error);

    using OrvaneTest::isMappedIntoThisProcess;
} // namespace Vst3Host
