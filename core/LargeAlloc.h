#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

// Memory for the big arrays of a comparison (line indexes, store slabs, the engine's
// tables). On files of millions of lines much of the time would otherwise go to
// first-touch page faults and to the kernel zeroing fresh pages, so large requests come
// from a pool that keeps what one phase of a comparison gives back for the next phase,
// in regions backed by huge pages where the system allows it.
void* AllocLarge(std::size_t bytes);
void FreeLarge(void* p, std::size_t bytes);
// Gives the pages of all pooled memory not in use back to the system; for a program that
// lives on after a comparison, so that its scratch memory does not stay resident.
void TrimLargePool();

// The most that the arrays from AllocLarge may hold at once. A request past it fails
// with std::bad_alloc, like one the system refuses, so that a comparison that outgrows
// the machine ends in a message instead of a kill by the kernel. Unless set, it is
// derived from the machine: three quarters of the physical memory, or of the control
// group's memory limit or the address-space limit (ulimit -v) when one is set and lower.
// Past its first gigabyte the pool also leaves alone what other programs have taken: it
// maps no region that would leave less than a sixteenth of the physical memory free.
std::size_t LargeAllocLimit();
// Sets the limit; 0 gives back the machine's. For tests, and for a caller that knows
// better what the program may use.
void SetLargeAllocLimit(std::size_t bytes);
// What the arrays from AllocLarge hold now, and the most they have held since the last
// reset of the peak.
std::size_t LargeAllocInUse();
std::size_t LargeAllocPeak();
void ResetLargeAllocPeak();
// The limit the machine gives, as LargeAllocLimit describes it.
std::size_t MachineMemoryLimit();

// Trims the pool when it goes out of scope: declared before the scratch objects of a
// comparison, it runs after they are gone.
class CLargePoolTrimmer {
public:
    CLargePoolTrimmer() = default;
    CLargePoolTrimmer(const CLargePoolTrimmer&) = delete;
    CLargePoolTrimmer& operator=(const CLargePoolTrimmer&) = delete;
    ~CLargePoolTrimmer() { TrimLargePool(); }
};

// The pool behind AllocLarge, an object of its own so that it can be tested alone.
// Requests are rounded up to whole pages and served best-fit from runs of free memory
// kept in address order; neighbouring free runs are merged, and when nothing is in use
// any more every region is unmapped.
class CLargePool {
public:
    explicit CLargePool(std::size_t regionSize = std::size_t{64} << 20);
    ~CLargePool();
    CLargePool(const CLargePool&) = delete;
    CLargePool& operator=(const CLargePool&) = delete;

    void* Allocate(std::size_t bytes);
    void Free(void* p, std::size_t bytes);
    void Trim();

    std::size_t MappedBytes() const;
    std::size_t BytesInUse() const;

private:
    struct SRun {
        char* m_p;
        std::size_t m_n;
    };
    struct SRegion {
        char* m_p;
        std::size_t m_n;
        void* m_map; // the mapping as made, before alignment
        std::size_t m_mapSize;
    };
    bool AddRegion(std::size_t atLeast);
    void ReleaseRegions();

    mutable std::mutex m_lock;
    std::size_t m_regionSize;
    std::vector<SRun> m_free; // ascending addresses, never two adjacent
    std::vector<SRegion> m_regions;
    std::size_t m_inUse = 0;
};

template <class T> class CLargeAllocator {
public:
    using value_type = T;
    CLargeAllocator() = default;
    template <class U> CLargeAllocator(const CLargeAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(AllocLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) { FreeLarge(p, n * sizeof(T)); }
    template <class U> bool operator==(const CLargeAllocator<U>&) const { return true; }
};

template <class T> using CLargeVector = std::vector<T, CLargeAllocator<T>>;
