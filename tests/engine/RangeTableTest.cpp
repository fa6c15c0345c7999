#include "RangeTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A table as the search keeps it: ranges 0..k in use, range 0 empty once line 0 is
// matched, the rest (-1, -1).
CLargeVector<SRange> Table(const std::vector<SRange>& used) {
    CLargeVector<SRange> R(used.begin(), used.end());
    R.resize(used.size() + 3, SRange{-1, -1});
    return R;
}

TEST(RangeTable, FindsTheRangeOfEveryLineFromEveryHint) {
    struct Case {
        const char* name;
        std::vector<SRange> used;
    };
    const Case cases[] = {
        {"one range", {{0, 9}}},
        {"line 0 matched", {{-1, -1}, {0, 9}}},
        {"single lines", {{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"uneven", {{-1, -1}, {0, 3}, {4, 4}, {5, 11}, {12, 12}, {13, 40}, {41, 41}}},
        {"range 0 still in use", {{0, 2}, {3, 7}, {8, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CLargeVector<SRange> R = Table(c.used);
        const int k = static_cast<int>(c.used.size()) - 1;
        const int lines = c.used.back().m_nHi + 1;
        for (int i = 1; i < lines; ++i) {
            int want = -1;
            for (int t = 0; t <= k; ++t) {
                if (c.used[static_cast<std::size_t>(t)].m_nLo <= i &&
                    i <= c.used[static_cast<std::size_t>(t)].m_nHi) {
                    want = t;
                }
            }
            for (int hint = 0; hint <= k; ++hint) {
                EXPECT_EQ(FindRange(R, k, hint, i), want) << "line " << i << " hint " << hint;
            }
        }
    }
}

// A table that leaves a line out of every range breaks the search's invariant; the
// sanitizer build stops there rather than going on with a wrong chain.
TEST(RangeTableDeathTest, ALineInNoRangeStopsTheCheckedBuild) {
#if defined(__SANITIZE_ADDRESS__) || defined(QUORLEX_CHECK_INVARIANTS)
    const CLargeVector<SRange> R = Table({{-1, -1}, {0, 3}, {6, 9}});
    EXPECT_DEATH(FindRange(R, 2, 0, 4), "engine invariant broken");
#else
    GTEST_SKIP() << "the invariant is checked in the sanitizer build";
#endif
}

} // namespace
