#include "PlainSearch.h"
#include "EngineTestUtil.h"
#include "LineIds.h"
#include "SourceFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, int>> Pairs(const CLargeVector<SMatch>& m) {
    std::vector<std::pair<int, int>> out;
    for (const SMatch& x : m) {
        out.emplace_back(x.m_nI, x.m_nJ);
    }
    return out;
}

// The search pairs a common start of both files itself, whether the lists of lines by
// id hold its lines or not: with them held, their places must count as the range starts
// they are from the outset, or a later candidate there would be taken for a new match.
TEST(PlainSearch, ACommonStartInTheListsPairsAsOneLeftOut) {
    std::mt19937 rng(4711u);
    const std::vector<std::string> alphabet = {"", "}", "a", "b", "c"};
    const std::int64_t windows[] = {0, 1, 3, 20, 250, std::int64_t{1} << 30};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> la;
        std::vector<std::string> lb;
        // Few distinct lines, so that the start's lines come back later as candidates.
        const int letters = 1 + static_cast<int>(rng() % alphabet.size());
        auto line = [&] { return alphabet[rng() % static_cast<unsigned>(letters)]; };
        const int start = 1 + static_cast<int>(rng() % 60);
        for (int n = 0; n < start; ++n) {
            la.push_back(line());
        }
        lb = la;
        for (std::vector<std::string>* side : {&la, &lb}) {
            const int tail = static_cast<int>(rng() % 80);
            for (int n = 0; n < tail; ++n) {
                side->push_back(line());
            }
        }
        CSourceFile a;
        CSourceFile b;
        for (auto [file, side] : {std::pair{&a, &la}, std::pair{&b, &lb}}) {
            const std::string bytes = qtest::FileBytes(*side, qtest::ELineEnds::Lf);
            ASSERT_EQ(file->LoadBytes(bytes.data(), bytes.size(), "file", nullptr), 1);
        }
        const SInternedLines held = InternLines(a, b, false, false);
        const SInternedLines left = InternLines(a, b, false, true);
        ASSERT_GT(held.m_nPrefix, 0);
        for (std::int64_t window : windows) {
            const std::int64_t bound =
                std::abs(a.m_nLines - b.m_nLines) + static_cast<std::int64_t>(window);
            ASSERT_EQ(Pairs(PlainSearch(held, a.m_nLines, b.m_nLines, bound)),
                      Pairs(PlainSearch(left, a.m_nLines, b.m_nLines, bound)))
                << "round " << round << " window " << window;
        }
    }
}

} // namespace
