/*
 * Checks that processBlock and releaseResources neither allocate nor lock, by counting
 * allocations, deallocations and locks or waits on the thread under watch. A thread-local depth
 * gates three note functions, which add to one shared set of atomic counts. Every replaced
 * operator new and delete, and every linker-wrapped C function, calls its note function first and
 * then does the real work. A Watch zeroes the counts and raises the depth for its lifetime; a test
 * opens one around the code under test and reads the counts before the Watch ends.
 */
#include "ProcessorHarness.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <thread>
#include <vector>

// processBlock must neither allocate nor lock. This program counts, on the thread under watch,
// every call of the global allocation functions (operator new and delete, replaced below) and,
// through the linker's --wrap (see tests/CMakeLists.txt), every malloc-family call and every
// mutex lock or condition wait made by our code and by the JUCE code linked into it.

namespace
{
    // Greater than zero only while a Watch lives on this thread, so allocations and locks made by
    // any other thread are never counted.
    thread_local int watching = 0;

    struct Counts
    {
        // Atomic because one set is shared by all threads, and a test may read it from a thread
        // other than the one that counts.
        std::atomic<int> allocations { 0 }, deallocations { 0 }, locksAndWaits { 0 };
    };

    Counts counts;

    // These read only a thread-local and an atomic and call nothing that allocates, so counting
    // cannot re-enter the replaced functions below.
    void noteAllocation() noexcept    { if (watching > 0) ++counts.allocations; }
    void noteDeallocation() noexcept  { if (watching > 0) ++counts.deallocations; }
    void noteLockOrWait() noexcept    { if (watching > 0) ++counts.locksAndWaits; }

    // Counts what happens on this thread while it lives.
    struct Watch
    {
        Watch()
        {
            // Zeroing here means that a Watch reports only what followed its start; a second Watch
            // begun on any thread would zero the counts of the first.
            counts.allocations = counts.deallocations = counts.locksAndWaits = 0;
            ++watching;
        }

        ~Watch() { --watching; }

        int allocations() const   { return counts.allocations; }
        int deallocations() const { return counts.deallocations; }
        int locksAndWaits() const { return counts.locksAndWaits; }
    };

    // Zero is raised to one because operator new must return a usable pointer even for zero bytes,
    // while malloc (0) may return null, which would throw bad_alloc here.
    void* allocate (std::size_t size)
    {
        noteAllocation();

        if (auto* memory = std::malloc (size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();
        void* memory = nullptr;

        // posix_memalign needs an alignment that is a multiple of sizeof (void*), so smaller
        // requests are raised: an alignment of 4 becomes 8 where pointers are 8 bytes.
        if (posix_memalign (&memory, juce::jmax (sizeof (void*), static_cast<std::size_t> (alignment)),
                            size == 0 ? 1 : size) == 0)
            return memory;

        throw std::bad_alloc();
    }

    void release (void* memory) noexcept
    {
        noteDeallocation();
        std::free (memory);
    }
} // namespace

//==============================================================================
// The replaceable global allocation functions.
void* operator new (std::size_t size)                                  { return allocate (size); }
void* operator new[] (std::size_t size)                                { return allocate (size); }
// The nothrow forms turn the bad_alloc of allocate into the null pointer that these forms must
// return.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept  { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t alignment)      { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment)    { return allocateAligned (size, alignment); }

// <new> declares the sized forms only where the compiler has sized deallocation on (clang
// leaves it off by default); they are still replaced, for whoever calls them.
#if ! defined (__cpp_sized_deallocation)
void operator delete (void* memory, std::size_t) noexcept;
void operator delete[] (void* memory, std::size_t) noexcept;
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept;
#endif

void operator delete (void* memory) noexcept                           { release (memory); }
void operator delete[] (void* memory) noexcept                         { release (memory); }
// Every form ignores size and alignment and frees, which fits because every new above takes its
// memory from malloc or posix_memalign, and free releases both.
void operator delete (void* memory, std::size_t) noexcept              { release (memory); }
void operator delete[] (void* memory, std::size_t) noexcept            { release (memory); }
void operator delete (void* memory, std::align_val_t) noexcept         { release (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept       { release (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept   { release (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }

//==============================================================================
// The C library's allocation, lock and wait functions, as the linker hands them to us.
extern "C"
{
    // With --wrap, these names reach the C library's own functions, so the wrappers forward to
    // them without counting a second time.
    void* __real_malloc (std::size_t);
    void* __real_calloc (std::size_t, std::size_t);
    void* __real_realloc (void*, std::size_t);
    void __real_free (void*);
    int __real_posix_memalign (void**, std::size_t, std::size_t);
    void* __real_aligned_alloc (std::size_t, std::size_t);
    int __real_pthread_mutex_lock (pthread_mutex_t*);
    int __real_pthread_mutex_trylock (pthread_mutex_t*);
    int __real_pthread_cond_wait (pthread_cond_t*, pthread_mutex_t*);
    int __real_pthread_cond_timedwait (pthread_cond_t*, pthread_mutex_t*, const timespec*);

    // Declared with C linkage so that their names match the unmangled symbols the linker redirects
    // calls to.
    void* __wrap_malloc (std::size_t);
    void* __wrap_calloc (std::size_t, std::size_t);
    void* __wrap_realloc (void*, std::size_t);
    void __wrap_free (void*);
    int __wrap_posix_memalign (void**, std::size_t, std::size_t);
    void* __wrap_aligned_alloc (std::size_t, std::size_t);
    int __wrap_pthread_mutex_lock (pthread_mutex_t*);
    int __wrap_pthread_mutex_trylock (pthread_mutex_t*);
    int __wrap_pthread_cond_wait (pthread_cond_t*, pthread_mutex_t*);
    int __wrap_pthread_cond_timedwait (pthread_cond_t*, pthread_mutex_t*, const timespec*);

    void* __wrap_malloc (std::size_t size)                        { noteAllocation(); return __real_malloc (size); }
    void* __wrap_calloc (std::size_t count, std::size_t size)     { noteAllocation(); return __real_calloc (count, size); }
    void* __wrap_realloc (void* memory, std::size_t size)         { noteAllocation(); return __real_realloc (memory, size); }
    // Freeing null releases nothing, so it is not counted as a deallocation.
    void __wrap_free (void* memory)                               { if (memory != nullptr) noteDeallocation(); __real_free (memory); }

    int __wrap_posix_memalign (void** memory, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __real_posix_memalign (memory, alignment, size);
    }

    void* __wrap_aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __real_aligned_alloc (alignment, size);
    }

    int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)        { noteLockOrWait(); return __real_pthread_mutex_lock (mutex); }
    // Counted as an attempt even when trylock returns without taking the mutex.
    int __wrap_pthread_mutex_trylock (pthread_mutex_t* mutex)     { noteLockOrWait(); return __real_pthread_mutex_trylock (mutex); }

    int __wrap_pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        noteLockOrWait();
        return __real_pthread_cond_wait (condition, mutex);
    }

    int __wrap_pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        noteLockOrWait();
        return __real_pthread_cond_timedwait (condition, mutex, until);
    }
}

//==============================================================================
using namespace OrvaneTest;

// Without this, a broken counter would let every other test here pass.
TEST (RealtimeSafety, CounterSeesAllocationsAndLocks)
{
    {
        // make_unique allocates the vector object and its 100 floats, so at least two allocations,
        // and after reset at least two deallocations; the bounds are minimums to leave room for
        // extra allocations.
        Watch watch;
        auto vector = std::make_unique<std::vector<float>> (100);
        vector.reset();
        EXPECT_GE (watch.allocations(), 2);
        EXPECT_GE (watch.deallocations(), 2);
    }
    {
        Watch watch;
        juce::AudioBuffer<float> buffer (1, 100);   // JUCE's HeapBlock: malloc
        EXPECT_GE (watch.allocations(), 1);
    }
    {
        // Built before the Watch so that its construction goes uncounted; the one ScopedLock must
        // then count exactly one lock.
        juce::CriticalSection lock;
        Watch watch;
        const juce::ScopedLock scope (lock);
        EXPECT_EQ (watch.locksAndWaits(), 1);
    }
}

namespace
{
    struct StageCase
    {
        const char* name;
        float toy, bit;
    };
} // namespace

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksInAnyStageCombination)
{
    const std::vector<StageCase> stages {
        { "toy off, crusher off",              0.0f,   100.0f },
        { "toy off, crusher holding",          0.0f,   99.5f },
        { "toy off, crusher quantising",       0.0f,   40.0f },
        { "toy on, crusher off",               100.0f, 100.0f },
        { "toy on, crusher holding",           100.0f, 99.5f },
        { "toy on, crusher quantising",        100.0f, 40.0f },
    };

    constexpr int maximumBlock = 512;

    for (const auto channels : { 1, 2 })
    {
        for (const auto& stage : stages)
        {
            SCOPED_TRACE (juce::String (stage.name) + (channels == 1 ? ", mono" : ", stereo"));

            // In Settings order: toy, bit, filter 3000, input 2, mix 60, output -2.
            Rig rig (channels, 48000.0, maximumBlock, { stage.toy, stage.bit, 3000.0f, 2.0f, 60.0f, -2.0f });
            // 3000 samples, enough for the block lengths below, which total 1946.
            auto audio = noise (channels, 3000, 41);
            juce::MidiBuffer midi;

            // Warm-up block, then a change that the next block takes over.
            juce::AudioBuffer<float> warmUp (audio.getArrayOfWritePointers(), channels, 0, maximumBlock);
            rig.processor.processBlock (warmUp, midi);
            // Set on this thread before the Watch opens; the watched blocks must then take these
            // values over without allocating or locking.
            setParameters (rig.processor, { stage.toy, stage.bit, 700.0f, -5.0f, 30.0f, 4.0f });

            // Built before the Watch because the vector of buffers allocates; each buffer refers
            // to the samples of audio rather than holding its own.
            std::vector<juce::AudioBuffer<float>> blocks;
            auto start = 0;
            // Starts run 0, 512, 612, 613, 613 and 946; the 0 is an empty block and 1000 exceeds
            // the 512 passed to the Rig as the maximum block.
            for (const auto length : { maximumBlock, 100, 1, 0, 333, 1000 })   // 1000: more than announced
            {
                blocks.emplace_back (audio.getArrayOfWritePointers(), channels, start, length);
                start += length;
            }

            {
                Watch watch;

                for (auto& block : blocks)
                    rig.processor.processBlock (block, midi);

                EXPECT_EQ (watch.allocations(), 0);
                EXPECT_EQ (watch.deallocations(), 0);
                EXPECT_EQ (watch.locksAndWaits(), 0);
            }

            // The cutoff equals the filter value set after the warm-up, so the watched blocks did
            // consume the change.
            EXPECT_EQ (rig.unit (0).filter.getCutoffFrequency(), 700.0f);   // the change did arrive
        }
    }
}

// Hosts that deliver automation with the audio (JUCE's VST3 client among them) set a parameter
// and notify its listeners on the audio thread, just before the block. The first change that
// each parameter of a new processor takes there must not allocate either. The notification
// itself takes JUCE's listener locks; the block after it takes none.
TEST (RealtimeSafety, FirstAutomationOfEachParameterDoesNotAllocate)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");

        // A fresh processor, so that every parameter's change below is its first.
        Processor processor;
        ASSERT_TRUE (setChannelCount (processor, channels));
        processor.prepareToPlay (48000.0, 256);

        auto audio = noise (channels, 256, 44);
        juce::MidiBuffer midi;

        // Left at -1 if the audio thread never stores its results, which would fail every
        // expectation.
        int allocations = -1, deallocations = -1, locksInTheBlock = -1;

        // A thread of its own, so that the Watch counts only what this thread does; join orders
        // its writes before the reads below.
        std::thread audioThread ([&]
        {
            Watch watch;

            for (auto* parameter : processor.getParameters())
                parameter->setValueNotifyingHost (0.3f);

            // Locks taken by the notifications above are subtracted, so only those taken by the
            // block are checked.
            const auto locksBeforeTheBlock = watch.locksAndWaits();
            processor.processBlock (audio, midi);

            allocations = watch.allocations();
            deallocations = watch.deallocations();
            locksInTheBlock = watch.locksAndWaits() - locksBeforeTheBlock;
        });

        audioThread.join();

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (deallocations, 0);
        EXPECT_EQ (locksInTheBlock, 0);

        auto* filter = processor.apvts.getParameter (ParameterIDs::filter);
        // The first channel state's cutoff must equal the plain value of the normalised 0.3 set
        // above.
        EXPECT_EQ (processor.getChannelStates().front().filter.getCutoffFrequency(), filter->convertFrom0to1 (0.3f));
    }
}

TEST (RealtimeSafety, ReleaseResourcesNeitherAllocatesNorLocks)
{
    // Toy 100 and bit 40, the row labelled toy on, crusher quantising in the combinations above;
    // rendering first gives releaseResources state to release.
    Rig rig (2, 48000.0, 256, { 100.0f, 40.0f });
    rig.render (noise (2, 512, 43));

    Watch watch;
    rig.processor.releaseResources();
    EXPECT_EQ (watch.allocations(), 0);
    EXPECT_EQ (watch.deallocations(), 0);
    EXPECT_EQ (watch.locksAndWaits(), 0);
}
