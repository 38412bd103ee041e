#pragma once

// The heap that the whole process uses, counted by the C library's allocation functions, which
// HeapCounter.cpp replaces: a program that links it counts every allocation of every thread
// and library (expat and the C++ library included), in usable bytes.
namespace HeapCounter
{
    long long bytesInUse() noexcept;

    /** The highest the heap has been above what it was when this was made. One at a time. */
    class PeakGrowth
    {
    public:
        PeakGrowth() noexcept;
        long long bytes() const noexcept;

    private:
        long long start;
    };
} // namespace HeapCounter
