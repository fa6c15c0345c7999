#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// Memory for the big arrays of a comparison (line indexes, store slabs, the engine's
// tables). On files of millions of lines much of the time would otherwise go to
// first-touch page faults and to the kernel zeroing fresh pages, so large requests come
// from a pool that keeps what one phase of a comparison gives back for the next phase,
// in regions backed by huge pages where the system allows it. Once a region is mapped,
// medium requests (16 KB and more) come from it too, so that a comparison of files of a
// few hundred kilobytes fills one or two huge pages instead of faulting in hundreds of
// small ones.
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

class CLargePool;

// Has the kernel fault in, on threads of its own, pages that arrays from AllocLarge will
// take soon: the pool maps room for bytes more than its free runs hold, and the threads
// fault in its free runs up to that much, from the highest address down (requests are
// served from the low end of a run). Zeroing fresh pages is much of the time of a large
// comparison, and here it runs on CPUs that would otherwise wait. Nothing is charged to
// the limit: a request still fails as it would have. It warms nothing when the limit
// would not hold four times bytes more, or what the system has left not bytes more, under
// an address-space limit (ulimit -v), when threads is below 1, or when the arrays do not
// come from the pool (under AddressSanitizer). The destructor stops the threads.
class CLargePoolWarmer {
public:
    // Warms the pool behind AllocLarge.
    CLargePoolWarmer(std::size_t bytes, int threads);
    CLargePoolWarmer(CLargePool& pool, std::size_t bytes, int threads);
    ~CLargePoolWarmer();
    CLargePoolWarmer(const CLargePoolWarmer&) = delete;
    CLargePoolWarmer& operator=(const CLargePoolWarmer&) = delete;

    // Waits until the threads have done their part.
    void Finish();
    // The bytes the threads were given to fault in (0 when nothing is warmed).
    std::size_t Bytes() const { return m_nBytes; }

private:
    struct SChunk {
        char* m_p;
        std::size_t m_n;
    };
    void Start(CLargePool& pool, std::size_t bytes, int threads);
    void Work();

    std::vector<SChunk> m_chunks; // highest address first
    std::atomic<std::size_t> m_nNext{0};
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_threads;
    std::size_t m_nBytes = 0;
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
    // Whether any region is mapped now; without the lock, so only a hint to a caller that
    // does not mind a region coming or going meanwhile.
    bool HoldsRegion() const { return m_bHoldsRegion.load(std::memory_order_relaxed); }
    // Whether p lies in one of the regions.
    bool Owns(const void* p) const;
    std::size_t BytesInUse() const;
    // Maps regions until the free runs hold at least bytes (or returns false), then
    // gives the free runs, highest address first, up to bytes in all.
    bool FreeRunsFor(std::size_t bytes, std::vector<std::pair<char*, std::size_t>>& runs);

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
    std::atomic<bool> m_bHoldsRegion{false};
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
