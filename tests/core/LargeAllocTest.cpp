#include "LargeAlloc.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;
constexpr std::size_t kRegion = 8 * kMB;

char* Get(CLargePool& pool, std::size_t n) {
    return static_cast<char*>(pool.Allocate(n));
}

TEST(LargePoolTest, FreedMemoryIsReusedBestFitAndMerged) {
    CLargePool pool(kRegion);
    char* a = Get(pool, kMB);
    char* b = Get(pool, 3 * kMB);
    char* c = Get(pool, kMB);
    char* d = Get(pool, kMB); // keeps the pool from emptying
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 4096, 0u);
    EXPECT_EQ(pool.MappedBytes(), kRegion);

    // Two holes, 1 MB and 3 MB: a 1 MB request takes the small one, not the first large one.
    pool.Free(b, 3 * kMB);
    pool.Free(c, kMB);
    pool.Free(a, kMB);
    // a, b and c have merged into one run of 5 MB in front of d.
    char* big = Get(pool, 5 * kMB);
    EXPECT_EQ(big, a);
    pool.Free(big, 5 * kMB);

    char* x = Get(pool, 3 * kMB); // a..a+3 MB, from the 5 MB run
    char* y = Get(pool, kMB);     // a+3 MB, the first of two 2 MB runs
    EXPECT_EQ(x, a);
    EXPECT_EQ(y, a + 3 * kMB);
    pool.Free(x, 3 * kMB);
    // Free now: 3 MB at a, 1 MB between y and d, 2 MB at the region's end.
    char* z = Get(pool, kMB);
    EXPECT_EQ(z, a + 4 * kMB);
    EXPECT_EQ(pool.MappedBytes(), kRegion);
    pool.Free(y, kMB);
    pool.Free(z, kMB);
    pool.Free(d, kMB);
    EXPECT_EQ(pool.BytesInUse(), 0u);
    EXPECT_EQ(pool.MappedBytes(), 0u) << "an empty pool gives its regions back";
}

TEST(LargePoolTest, RequestsLargerThanARegionAndTrim) {
    CLargePool pool(kRegion);
    char* keep = Get(pool, 100);
    std::memset(keep, 'k', 100);
    const std::size_t huge = 3 * kRegion + 12345;
    char* h = Get(pool, huge);
    std::memset(h, 'h', huge); // the whole request is there to write
    EXPECT_GE(pool.MappedBytes(), kRegion + huge);
    pool.Free(h, huge);

    char* t = Get(pool, kMB);
    std::memset(t, 't', kMB);
    pool.Free(t, kMB);
    pool.Trim();
    // Trimmed memory reads as zeros when it is used again; memory in use keeps its bytes.
    char* again = Get(pool, kMB);
    EXPECT_EQ(again, t);
    EXPECT_EQ(again[0], 0);
    EXPECT_EQ(again[kMB - 1], 0);
    EXPECT_EQ(std::string(keep, 100), std::string(100, 'k'));
    pool.Free(again, kMB);
    pool.Free(keep, 100);
    EXPECT_EQ(pool.MappedBytes(), 0u);
}

// Random allocations and frees: every block keeps its own bytes (no two overlap), and
// the count of bytes in use follows the requests rounded to pages.
TEST(LargePoolTest, RandomUseKeepsBlocksApart) {
    CLargePool pool(kRegion);
    struct SBlock {
        char* m_p;
        std::size_t m_n;
        char m_fill;
    };
    std::vector<SBlock> live;
    std::mt19937 rng(7);
    std::size_t inUse = 0;
    auto check = [](const SBlock& b) {
        for (std::size_t at : {std::size_t{0}, b.m_n / 2, b.m_n - 1}) {
            if (b.m_p[at] != b.m_fill) {
                return false;
            }
        }
        return true;
    };
    for (int step = 0; step < 3000; ++step) {
        bool add = live.empty() || rng() % 100 < 55;
        if (add) {
            std::size_t n = 1 + rng() % (rng() % 8 == 0 ? 12 * kMB : 300000);
            SBlock b{Get(pool, n), n, static_cast<char>('A' + step % 50)};
            std::memset(b.m_p, b.m_fill, n);
            live.push_back(b);
            inUse += (n + 4095) / 4096 * 4096;
        } else {
            std::size_t at = rng() % live.size();
            ASSERT_TRUE(check(live[at])) << "block overwritten at step " << step;
            pool.Free(live[at].m_p, live[at].m_n);
            inUse -= (live[at].m_n + 4095) / 4096 * 4096;
            live[at] = live.back();
            live.pop_back();
        }
        ASSERT_EQ(pool.BytesInUse(), inUse);
    }
    for (const SBlock& b : live) {
        EXPECT_TRUE(check(b));
        pool.Free(b.m_p, b.m_n);
    }
    EXPECT_EQ(pool.MappedBytes(), 0u);
}

// Pages of [p, p + n) that are resident.
std::size_t ResidentPages(const char* p, std::size_t n) {
    std::vector<unsigned char> in(n / 4096);
    if (::mincore(const_cast<char*>(p), n, in.data()) != 0) {
        return 0;
    }
    std::size_t resident = 0;
    for (unsigned char c : in) {
        resident += c & 1;
    }
    return resident;
}

// Warming maps room beside the free runs and faults it in, leaving what arrays hold as
// it was; past the limit it warms nothing.
TEST(LargePoolWarmerTest, FaultsInFreeRunsAndChangesNoArray) {
    CLargePool pool(kRegion);
    char* keep = Get(pool, 3 * kMB);
    for (std::size_t k = 0; k < 3 * kMB; ++k) {
        keep[k] = static_cast<char>(k * 7 + 1);
    }
    {
        // The top 4 MB of the 5 MB left in the region.
        CLargePoolWarmer warm(pool, 4 * kMB, 2);
        warm.Finish();
        EXPECT_EQ(warm.Bytes(), 4 * kMB);
        EXPECT_EQ(pool.MappedBytes(), kRegion);
    }
    bool same = true;
    for (std::size_t k = 0; k < 3 * kMB; ++k) {
        same &= keep[k] == static_cast<char>(k * 7 + 1);
    }
    EXPECT_TRUE(same) << "warming changed an array";
    char* next = Get(pool, 5 * kMB);
    EXPECT_EQ(next, keep + 3 * kMB);
    EXPECT_EQ(ResidentPages(next + kMB, 4 * kMB), 4 * kMB / 4096);
    EXPECT_EQ(next[5 * kMB - 1], 0) << "fresh pages read as zeros";
    {
        // More than is free: a region comes for the rest, in whole huge pages.
        CLargePoolWarmer warm(pool, 5 * kMB, 1);
        warm.Finish();
        EXPECT_EQ(warm.Bytes(), 6 * kMB);
        EXPECT_EQ(pool.MappedBytes(), 2 * kRegion);
    }
    pool.Free(next, 5 * kMB);

    struct {
        const char* name;
        std::size_t limit; // 0: the machine's
        std::size_t bytes;
        int threads;
    } const nothing[] = {
        {"too near the limit", LargeAllocInUse() + 30 * kMB, 8 * kMB, 2},
        {"no thread", 0, 8 * kMB, 0},
        {"no bytes", 0, 0, 2},
    };
    for (const auto& c : nothing) {
        SCOPED_TRACE(c.name);
        SetLargeAllocLimit(c.limit);
        const std::size_t mapped = pool.MappedBytes();
        CLargePoolWarmer warm(pool, c.bytes, c.threads);
        warm.Finish();
        EXPECT_EQ(warm.Bytes(), 0u);
        EXPECT_EQ(pool.MappedBytes(), mapped);
        SetLargeAllocLimit(0);
    }
    pool.Free(keep, 3 * kMB);
}

TEST(LargePoolTest, TellsWhetherItHoldsARegionAndWhatLiesInIt) {
    CLargePool pool(kRegion);
    EXPECT_FALSE(pool.HoldsRegion());
    char outside = 0;
    EXPECT_FALSE(pool.Owns(&outside));
    char* a = Get(pool, kMB);
    EXPECT_TRUE(pool.HoldsRegion());
    EXPECT_TRUE(pool.Owns(a));
    EXPECT_TRUE(pool.Owns(a + kRegion - 1));
    EXPECT_FALSE(pool.Owns(a + kRegion));
    EXPECT_FALSE(pool.Owns(&outside));
    pool.Free(a, kMB);
    EXPECT_FALSE(pool.HoldsRegion()) << "an empty pool gives its regions back";
    EXPECT_FALSE(pool.Owns(a));
}

// Medium arrays come from the heap until a large one has mapped a region, then from that
// region; each goes back where it came from, also when it outlives the region's first
// array or was made before the region. The bytes of each stay its own throughout.
TEST(LargeAllocTest, MediumArraysFollowThePoolAndGoBackWhereTheyCameFrom) {
    constexpr std::size_t kMedium = 40 * 1024;
    constexpr std::size_t kLarge = 3 * kMB;
    const std::size_t base = LargeAllocInUse();
    auto fill = [](void* p, std::size_t n, char c) {
        std::memset(p, c, n);
        return static_cast<char*>(p);
    };
    auto holds = [](const char* p, std::size_t n, char c) {
        return std::string(p, n) == std::string(n, c);
    };
    char* before = fill(AllocLarge(kMedium), kMedium, 'b');
    char* large = fill(AllocLarge(kLarge), kLarge, 'l');
    char* medium = fill(AllocLarge(kMedium), kMedium, 'm');
    char* small = fill(AllocLarge(100), 100, 's');
#if !defined(__SANITIZE_ADDRESS__)
    if (base == 0) {
        // A fresh region: the medium array lies right after the large one.
        EXPECT_EQ(medium, large + kLarge);
    }
#endif
    FreeLarge(large, kLarge);
    FreeLarge(before, kMedium);
    char* again = fill(AllocLarge(kMedium), kMedium, 'a');
    EXPECT_TRUE(holds(medium, kMedium, 'm'));
    EXPECT_TRUE(holds(small, 100, 's'));
    FreeLarge(medium, kMedium);
    FreeLarge(small, 100);
    EXPECT_TRUE(holds(again, kMedium, 'a'));
    FreeLarge(again, kMedium);
    EXPECT_EQ(LargeAllocInUse(), base);
    // Nothing is left in use, so the pool has given its region back: a medium array comes
    // from the heap again, and a large one maps a fresh region.
    char* later = fill(AllocLarge(kMedium), kMedium, 'x');
    char* large2 = fill(AllocLarge(kLarge), kLarge, 'y');
    EXPECT_TRUE(holds(later, kMedium, 'x'));
    FreeLarge(later, kMedium);
    FreeLarge(large2, kLarge);
    EXPECT_EQ(LargeAllocInUse(), base);
}

// Sets a limit for one test and puts the machine's back afterwards.
class CLimitGuard {
public:
    explicit CLimitGuard(std::size_t bytes) { SetLargeAllocLimit(bytes); }
    ~CLimitGuard() { SetLargeAllocLimit(0); }
};

TEST(LargeAllocBudget, RequestsPastTheLimitFailAndChargeNothing) {
    for (std::size_t size : {std::size_t{1000}, std::size_t{40000}, 3 * kMB}) {
        SCOPED_TRACE(size);
        const std::size_t base = LargeAllocInUse();
        CLimitGuard guard(base + 3 * size + size / 2);
        void* a = AllocLarge(size);
        void* b = AllocLarge(size);
        void* c = AllocLarge(size);
        EXPECT_EQ(LargeAllocInUse(), base + 3 * size);
        EXPECT_THROW(AllocLarge(size), std::bad_alloc);
        EXPECT_EQ(LargeAllocInUse(), base + 3 * size) << "a refused request stays charged";
        FreeLarge(b, size);
        void* d = nullptr;
        EXPECT_NO_THROW(d = AllocLarge(size)) << "freed memory is there again";
        // The containers of the comparison are bound by the same limit.
        EXPECT_THROW(CLargeVector<char> v(size), std::bad_alloc);
        FreeLarge(a, size);
        FreeLarge(c, size);
        FreeLarge(d, size);
        EXPECT_EQ(LargeAllocInUse(), base);
    }
}

TEST(LargeAllocBudget, PeakFollowsTheMostInUse) {
    const std::size_t base = LargeAllocInUse();
    ResetLargeAllocPeak();
    EXPECT_EQ(LargeAllocPeak(), base);
    void* a = AllocLarge(5 * kMB);
    void* b = AllocLarge(2 * kMB);
    FreeLarge(a, 5 * kMB);
    void* c = AllocLarge(kMB);
    EXPECT_EQ(LargeAllocPeak(), base + 7 * kMB);
    ResetLargeAllocPeak();
    EXPECT_EQ(LargeAllocPeak(), base + 3 * kMB);
    FreeLarge(b, 2 * kMB);
    FreeLarge(c, kMB);
}

// The machine's limit lies below its physical memory, and below an address-space limit
// when one is set; checked in a child, which may lower its limit for good.
TEST(LargeAllocBudget, TheMachineLimitFollowsTheAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
    const std::size_t physical = static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) *
                                 static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_GT(MachineMemoryLimit(), 0u);
    EXPECT_LT(MachineMemoryLimit(), physical);
    const std::size_t as = std::size_t{1} << 30;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{as, as};
        setrlimit(RLIMIT_AS, &limit);
        std::size_t got = MachineMemoryLimit();
        _exit(got > as / 2 && got < as ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
