#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

// The C library's allocation functions, replaced for the whole process (the program's own
// definitions come before the C library's for every library it loads, expat and the C++
// library included). Each counts the usable size of what it hands out and takes back, then
// calls the C library's own function.

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    std::atomic<long long> current { 0 }, peak { 0 };

    void* counted (void* memory) noexcept
    {
        if (memory != nullptr)
        {
            const auto now = current.fetch_add (static_cast<long long> (malloc_usable_size (memory))) + static_cast<long long> (malloc_usable_size (memory));
            auto highest = peak.load();

            while (now > highest && ! peak.compare_exchange_weak (highest, now)) {}
        }

        return memory;
    }

    void uncount (void* memory) noexcept
    {
        if (memory != nullptr)
            current.fetch_sub (static_cast<long long> (malloc_usable_size (memory)));
    }
} // namespace

extern "C"
{
    void* malloc (size_t size) noexcept                { return counted (__libc_malloc (size)); }
    void* calloc (size_t count, size_t size) noexcept  { return counted (__libc_calloc (count, size)); }
    void free (void* memory) noexcept                  { uncount (memory); __libc_free (memory); }

    void* realloc (void* memory, size_t size) noexcept
    {
        const auto before = memory != nullptr ? static_cast<long long> (malloc_usable_size (memory)) : 0;
        auto* moved = __libc_realloc (memory, size);

        // A failed realloc keeps the old block; realloc to 0 bytes frees it.
        if (moved == nullptr && size != 0)
            return nullptr;

        current.fetch_sub (before);
        return counted (moved);
    }

    void* memalign (size_t alignment, size_t size) noexcept      { return counted (__libc_memalign (alignment, size)); }
    void* aligned_alloc (size_t alignment, size_t size) noexcept { return counted (__libc_memalign (alignment, size)); }
    void* valloc (size_t size) noexcept                          { return counted (__libc_memalign (4096, size)); }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = counted (__libc_memalign (alignment, size));
        return *result != nullptr ? 0 : ENOMEM;
    }
}

namespace HeapCounter
{
    long long bytesInUse() noexcept { return current.load(); }

    PeakGrowth::PeakGrowth() noexcept : start (current.load())
    {
        peak.store (start);
    }

    long long PeakGrowth::bytes() const noexcept { return peak.load() - start; }
} // namespace HeapCounter
