#include "LargeAlloc.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Up to this, the ordinary heap is as fast and wastes less; a small comparison then maps
// no pool region at all. Past it a request maps a region and faults in a whole huge page
// (2 MB zeroed, about 200 us), which pays once the comparison would otherwise fault in
// some 70 small pages (about 3 us each on a virtual machine): measured on pairs of source
// files, from about 70 KB a file on. The search's node chunks (256 KB and more) stay
// above it: from the pool they reuse what the phases before them gave back, from the heap
// they came on top (16 MB more on (a)).
constexpr std::size_t kPoolThreshold = 64 * 1024;
// Once a large request has mapped a region, its first huge page is being zeroed in any
// case, and the arrays around it (line indexes, id tables, the output buffer) fit in what
// is left of it: from this size on they go to the pool as well. From the heap each page of
// them cost a fault of its own, about 3 us each on a virtual machine, where a huge page
// takes about 200 us whole: on two files of 470 KB the heap's pages were 150 faults, a
// sixth of the comparison's time. Smaller requests stay on the heap, which packs them.
constexpr std::size_t kPoolSmallest = 16 * 1024;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = 2 << 20;

std::size_t RoundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

// Under AddressSanitizer every array goes to the ordinary heap, so that the sanitizer
// sees each one with its own bounds; the pool itself is tested on its own there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUsePool = false;
#else
constexpr bool kUsePool = true;
#endif

// A number from the first line of a file such as a control group's memory.max; 0 when
// the file is missing or says "max".
std::size_t LimitFromFile(const char* path) {
    std::FILE* f = std::fopen(path, "re");
    if (!f) {
        return 0;
    }
    unsigned long long value = 0;
    if (std::fscanf(f, "%llu", &value) != 1) {
        value = 0;
    }
    std::fclose(f);
    return static_cast<std::size_t>(value);
}

// MemAvailable of /proc/meminfo in bytes, or 0 when it cannot be read.
std::size_t AvailableMemory() {
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) {
        return 0;
    }
    char line[128];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            break;
        }
    }
    std::fclose(f);
    return static_cast<std::size_t>(kb) * 1024;
}

// Below this much mapped, a new region is not weighed against what the system has left:
// small comparisons do not pay for reading it.
constexpr std::size_t kWatchedFrom = std::size_t{1} << 30;

std::atomic<std::size_t> g_inUse{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_limit{0}; // 0: not yet known

// Until the arrays hold this much, the machine's limit is not looked up: no system this
// runs on gives a comparison less, and reading it (a control group's files, the physical
// memory, the address-space limit) would cost a comparison of two small files more than
// the comparison. A request the system refuses below it still fails, as bad_alloc.
constexpr std::size_t kUnwatchedBytes = std::size_t{16} << 20;

// Takes n bytes from the budget, or throws std::bad_alloc.
void Charge(std::size_t n) {
    std::size_t before = g_inUse.fetch_add(n, std::memory_order_relaxed);
    const bool unwatched = before + n <= kUnwatchedBytes && before + n >= before &&
                           g_limit.load(std::memory_order_relaxed) == 0;
    if (!unwatched && (before + n > LargeAllocLimit() || before + n < before)) {
        g_inUse.fetch_sub(n, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (before + n > peak &&
           !g_peak.compare_exchange_weak(peak, before + n, std::memory_order_relaxed)) {
    }
}

void Refund(std::size_t n) {
    g_inUse.fetch_sub(n, std::memory_order_relaxed);
}

CLargePool& ThePool() {
    static CLargePool* pool = new CLargePool(); // never destroyed: used until exit
    return *pool;
}

} // namespace

CLargePool::CLargePool(std::size_t regionSize) : m_regionSize(RoundUp(regionSize, kHugePage)) {}

CLargePool::~CLargePool() {
    ReleaseRegions();
}

bool CLargePool::AddRegion(std::size_t atLeast) {
    if (atLeast > static_cast<std::size_t>(-1) / 2) {
        return false;
    }
    std::size_t size = std::max(m_regionSize, RoundUp(atLeast, kHugePage));
    std::size_t mapped = 0;
    for (const SRegion& region : m_regions) {
        mapped += region.m_n;
    }
    if (mapped + size > kWatchedFrom) {
        // Other programs may have taken what the limit counts on; a region the system
        // cannot back without killing someone is refused here instead. A sixteenth of the
        // physical memory stays free.
        std::size_t available = AvailableMemory();
        long pages = ::sysconf(_SC_PHYS_PAGES);
        long pageSize = ::sysconf(_SC_PAGESIZE);
        std::size_t reserve =
            pages > 0 && pageSize > 0
                ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 16
                : 0;
        if (available > 0 && available < size + reserve) {
            return false;
        }
    }
    // Mapped with room to spare so that the region can start on a huge-page boundary.
    std::size_t mapSize = size + kHugePage;
    // Not MAP_NORESERVE: a request for more than the system can give then fails here, as
    // bad_alloc, rather than later as a fault on a page that cannot be had.
    void* map =
        ::mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        return false;
    }
    auto start = reinterpret_cast<std::uintptr_t>(map);
    char* p = reinterpret_cast<char*>(RoundUp(start, kHugePage));
#ifdef MADV_HUGEPAGE
    ::madvise(p, size, MADV_HUGEPAGE); // a hint; refusal changes nothing
#endif
    m_regions.push_back(SRegion{p, size, map, mapSize});
    m_bHoldsRegion.store(true, std::memory_order_relaxed);
    SRun run{p, size};
    auto at = std::lower_bound(m_free.begin(), m_free.end(), p,
                               [](const SRun& r, const char* q) { return r.m_p < q; });
    m_free.insert(at, run);
    return true;
}

void CLargePool::ReleaseRegions() {
    for (const SRegion& region : m_regions) {
        ::munmap(region.m_map, region.m_mapSize);
    }
    m_regions.clear();
    m_free.clear();
    m_bHoldsRegion.store(false, std::memory_order_relaxed);
}

void* CLargePool::Allocate(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(-1) - kHugePage) {
        throw std::bad_alloc();
    }
    std::size_t n = RoundUp(bytes ? bytes : 1, kPage);
    std::lock_guard<std::mutex> guard(m_lock);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Best fit: the smallest free run that holds the request, so that large runs stay
        // whole for large arrays.
        std::size_t best = m_free.size();
        for (std::size_t r = 0; r < m_free.size(); ++r) {
            if (m_free[r].m_n >= n && (best == m_free.size() || m_free[r].m_n < m_free[best].m_n)) {
                best = r;
            }
        }
        if (best != m_free.size()) {
            SRun& run = m_free[best];
            char* p = run.m_p;
            run.m_p += n;
            run.m_n -= n;
            if (run.m_n == 0) {
                m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(best));
            }
            m_inUse += n;
            return p;
        }
        if (attempt == 0 && !AddRegion(n)) {
            break;
        }
    }
    throw std::bad_alloc();
}

void CLargePool::Free(void* ptr, std::size_t bytes) {
    if (!ptr) {
        return;
    }
    char* p = static_cast<char*>(ptr);
    std::size_t n = RoundUp(bytes ? bytes : 1, kPage);
    std::lock_guard<std::mutex> guard(m_lock);
    m_inUse -= n;
    if (m_inUse == 0) {
        ReleaseRegions();
        return;
    }
    auto at = std::lower_bound(m_free.begin(), m_free.end(), p,
                               [](const SRun& r, const char* q) { return r.m_p < q; });
    bool joinsNext = at != m_free.end() && p + n == at->m_p;
    bool joinsPrev = at != m_free.begin() && (at - 1)->m_p + (at - 1)->m_n == p;
    if (joinsPrev && joinsNext) {
        (at - 1)->m_n += n + at->m_n;
        m_free.erase(at);
    } else if (joinsPrev) {
        (at - 1)->m_n += n;
    } else if (joinsNext) {
        at->m_p = p;
        at->m_n += n;
    } else {
        m_free.insert(at, SRun{p, n});
    }
}

void CLargePool::Trim() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const SRun& run : m_free) {
        // The pages read as zeros again when next touched; nothing in them is kept.
        ::madvise(run.m_p, run.m_n, MADV_DONTNEED);
    }
}

bool CLargePool::FreeRunsFor(std::size_t bytes,
                             std::vector<std::pair<char*, std::size_t>>& runs) {
    runs.clear();
    std::lock_guard<std::mutex> guard(m_lock);
    std::size_t free = 0;
    for (const SRun& run : m_free) {
        free += run.m_n;
    }
    if (free < bytes && !AddRegion(RoundUp(bytes - free, kHugePage))) {
        return false;
    }
    std::size_t left = bytes;
    for (auto r = m_free.rbegin(); r != m_free.rend() && left > 0; ++r) {
        const std::size_t n = std::min(left, r->m_n);
        // The top of the run: requests take its bottom first.
        runs.emplace_back(r->m_p + (r->m_n - n), n);
        left -= n;
    }
    return true;
}

bool CLargePool::Owns(const void* ptr) const {
    const char* p = static_cast<const char*>(ptr);
    std::lock_guard<std::mutex> guard(m_lock);
    for (const SRegion& region : m_regions) {
        if (p >= region.m_p && p < region.m_p + region.m_n) {
            return true;
        }
    }
    return false;
}

std::size_t CLargePool::MappedBytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::size_t total = 0;
    for (const SRegion& region : m_regions) {
        total += region.m_n;
    }
    return total;
}

std::size_t CLargePool::BytesInUse() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_inUse;
}

std::size_t MachineMemoryLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::size_t limit = pages > 0 && pageSize > 0
                            ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize)
                            : static_cast<std::size_t>(-1);
    // A control group (a container, a systemd slice) may allow less than the machine has.
    for (const char* path :
         {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        std::size_t group = LimitFromFile(path);
        if (group > 0 && group < limit) {
            limit = group;
        }
    }
    struct rlimit as {};
    if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY &&
        static_cast<std::size_t>(as.rlim_cur) < limit) {
        limit = static_cast<std::size_t>(as.rlim_cur);
    }
    // The rest is left to the program itself, its small allocations, the page cache and
    // whatever else runs beside it.
    return limit / 4 * 3;
}

std::size_t LargeAllocLimit() {
    std::size_t limit = g_limit.load(std::memory_order_relaxed);
    if (limit == 0) {
        limit = MachineMemoryLimit();
        g_limit.store(limit, std::memory_order_relaxed);
    }
    return limit;
}

void SetLargeAllocLimit(std::size_t bytes) {
    g_limit.store(bytes, std::memory_order_relaxed);
}

std::size_t LargeAllocInUse() {
    return g_inUse.load(std::memory_order_relaxed);
}

std::size_t LargeAllocPeak() {
    return g_peak.load(std::memory_order_relaxed);
}

void ResetLargeAllocPeak() {
    g_peak.store(LargeAllocInUse(), std::memory_order_relaxed);
}

namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// The unit a warming thread faults in at a time: one huge page, so that a thread stops
// soon when told to, and the threads share a run evenly.
constexpr std::size_t kWarmChunk = kHugePage;

} // namespace

CLargePoolWarmer::CLargePoolWarmer(std::size_t bytes, int threads) {
    if (kUsePool) {
        Start(ThePool(), bytes, threads);
    }
}

CLargePoolWarmer::CLargePoolWarmer(CLargePool& pool, std::size_t bytes, int threads) {
    Start(pool, bytes, threads);
}

void CLargePoolWarmer::Start(CLargePool& pool, std::size_t bytes, int threads) {
    if (threads < 1 || bytes == 0 || bytes > static_cast<std::size_t>(-1) / 4) {
        return;
    }
    bytes = RoundUp(bytes, kHugePage);
    // Warm pages are not charged, so they must fit with room to spare beside what is
    // charged, and beside what other programs use: a sixteenth of the physical memory
    // stays free, as for regions. Under an address-space limit every mapping counts, and
    // the room a warm region takes could be what a file needs to load.
    struct rlimit as {};
    if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur != RLIM_INFINITY ||
        LargeAllocInUse() + 4 * bytes > LargeAllocLimit()) {
        return;
    }
    const std::size_t available = AvailableMemory();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::size_t reserve =
        pages > 0 && pageSize > 0
            ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 16
            : 0;
    if (available == 0 || available < bytes + reserve) {
        return;
    }
    std::vector<std::pair<char*, std::size_t>> runs;
    try {
        if (!pool.FreeRunsFor(bytes, runs)) {
            return;
        }
        for (const auto& [p, n] : runs) {
            // Each run in chunks from its top down.
            for (std::size_t end = n; end > 0;) {
                const std::size_t take = std::min(end, kWarmChunk);
                end -= take;
                m_chunks.push_back({p + end, take});
            }
        }
        m_nBytes = bytes;
        for (int t = 0; t < threads; ++t) {
            m_threads.emplace_back([this] { Work(); });
        }
    } catch (const std::exception&) {
        // No thread, or no room for the list: whatever was started does its part.
    }
}

CLargePoolWarmer::~CLargePoolWarmer() {
    m_bStop.store(true, std::memory_order_relaxed);
    Finish();
}

void CLargePoolWarmer::Finish() {
    for (std::thread& t : m_threads) {
        t.join();
    }
    m_threads.clear();
}

void CLargePoolWarmer::Work() {
    for (;;) {
        if (m_bStop.load(std::memory_order_relaxed)) {
            return;
        }
        const std::size_t k = m_nNext.fetch_add(1, std::memory_order_relaxed);
        if (k >= m_chunks.size()) {
            return;
        }
        // Faulting in never changes what a page holds, so a chunk that an array took in
        // the meantime is left as its owner wrote it.
        ::madvise(m_chunks[k].m_p, m_chunks[k].m_n, MADV_POPULATE_WRITE);
    }
}

namespace {

// Whether a request of this size goes to the pool: a large one always, a medium one when
// the pool has a region already.
bool FromPool(std::size_t bytes) {
    return kUsePool &&
           (bytes > kPoolThreshold || (bytes >= kPoolSmallest && ThePool().HoldsRegion()));
}

} // namespace

void* AllocLarge(std::size_t bytes) {
    Charge(bytes);
    if (!FromPool(bytes)) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) {
            Refund(bytes);
            throw std::bad_alloc();
        }
        return p;
    }
    try {
        return ThePool().Allocate(bytes);
    } catch (const std::bad_alloc&) {
        Refund(bytes);
        throw;
    }
}

void FreeLarge(void* p, std::size_t bytes) {
    if (!p) {
        return;
    }
    Refund(bytes);
    // A medium array lies wherever the pool stood when it was made.
    if (!kUsePool || bytes < kPoolSmallest ||
        (bytes <= kPoolThreshold && !ThePool().Owns(p))) {
        std::free(p);
    } else {
        ThePool().Free(p, bytes);
    }
}

void TrimLargePool() {
    if (kUsePool) {
        ThePool().Trim();
    }
}
