#include "SavedStateTestSupport.h"

#include <cstdlib>
#include <new>

// A save or restore whose allocation fails throws nothing out, and leaves either the whole
// result or nothing: a restore refuses the block, a save hands back no block. This program
// replaces the global operator new and delete so that, while armed on the test's thread, the
// n-th allocation fails; each test fails every allocation in turn until a run needs fewer.

namespace
{
    thread_local long long allocationsUntilFailure = -1; // -1: disarmed

    void* allocate (std::size_t size)
    {
        if (allocationsUntilFailure >= 0 && allocationsUntilFailure-- == 0)
            throw std::bad_alloc();

        if (auto* memory = std::malloc (size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }

    // Runs the function with its n-th allocation failing; false once it needed fewer.
    template <typename Function>
    bool runFailingAllocation (long long n, Function&& function)
    {
        allocationsUntilFailure = n;
        function();
        const auto failed = allocationsUntilFailure < 0;
        allocationsUntilFailure = -1;
        return failed;
    }
} // namespace

void* operator new (std::size_t size)                                   { return allocate (size); }
void* operator new[] (std::size_t size)                                 { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }

#if ! defined (__cpp_sized_deallocation)
void operator delete (void* memory, std::size_t) noexcept;
void operator delete[] (void* memory, std::size_t) noexcept;
#endif

void operator delete (void* memory) noexcept                { std::free (memory); }
void operator delete[] (void* memory) noexcept              { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept   { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

using namespace SavedStateBlocks;
using namespace SavedStateTestSupport;

TEST (SavedStateAllocation, ARestoreWhoseAllocationFailsIsRefusedWhole)
{
    // Foreign elements, attributes and binary data beside the parameters, some of which it lacks.
    const auto children = changedChildren.replace (param ("output", "3.0"), {})
                          + "<A b=\"x\" base64:c=\"3.AAAA\"><B/></A>" + param ("volume", "2");
    const auto block = blockOf (documentWith (children));

    Processor reference;
    moveTo (reference, startValues);
    restore (reference, block);
    const auto restored = save (reference);

    long long n = 0;

    for (;; ++n)
    {
        Processor processor;
        moveTo (processor, startValues);
        const auto before = save (processor);
        ChangeRecorder recorder (processor.apvts);

        const auto failed = runFailingAllocation (n, [&] { restore (processor, block); });
        const auto after = save (processor);
        const auto context = "allocation " + std::to_string (n) + " failed";

        if (after == before)
        {
            EXPECT_TRUE (recorder.changed.isEmpty()) << context;
            expectValues (cachedValues (processor), startValues, context + ", cached");
        }
        else
        {
            EXPECT_EQ (textOf (after), textOf (restored)) << context;
            expectValues (parameterValues (processor), changedValues, context);
        }

        if (! failed)
            break;
    }

    EXPECT_GT (n, 20);
}

// No binary value here: JUCE's copy of the tree (copyState) loses the references of the
// properties that it has copied when the copy of a binary value after them fails (its arrays
// count copied elements only once all are copied), which the leak checker reports.
TEST (SavedStateAllocation, ASaveWhoseAllocationFailsHandsBackNoBlock)
{
    Processor processor;
    restore (processor, blockOf (documentWith (changedChildren + "<A b=\"x\" c=\"y\"><B/></A>")));
    const auto expected = save (processor);

    long long n = 0;

    for (;; ++n)
    {
        juce::MemoryBlock block (16, true);
        const auto failed = runFailingAllocation (n, [&] { processor.getStateInformation (block); });

        EXPECT_TRUE (block.isEmpty() || block == expected) << "allocation " << n << " failed";
        EXPECT_EQ (failed, block.isEmpty()) << "allocation " << n << " failed";

        if (! failed)
            break;
    }

    EXPECT_EQ (save (processor), expected);
    EXPECT_GT (n, 10);
}
