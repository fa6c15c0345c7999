#include "PlainSearch.h"
#include "EngineTestUtil.h"
#include "LineIds.h"
#include "ReferenceDiff.h"
#include "SourceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

bool Load(CSourceFile& file, const std::vector<std::string>& lines) {
    const std::string bytes = qtest::FileBytes(lines, qtest::ELineEnds::Lf);
    return file.LoadBytes(bytes.data(), bytes.size(), "file", nullptr) == 1;
}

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
        ASSERT_TRUE(Load(a, la) && Load(b, lb));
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

// The pairs of the literal search, from its script (which runs from the ends of the files
// to their starts), in ascending order.
std::vector<std::pair<int, int>> ReferencePairs(const std::vector<std::string>& a,
                                                const std::vector<std::string>& b, int window) {
    const qref::CReferenceResult ref = qref::ReferenceDiff(a, b, false, false, window);
    std::vector<std::pair<int, int>> out;
    int i = static_cast<int>(a.size());
    int j = static_cast<int>(b.size());
    for (const qref::CScriptEntry& e : ref.m_script) {
        if (e.m_cCode == 'a') {
            --j;
        } else if (e.m_cCode == 'd') {
            --i;
        } else {
            out.emplace_back(--i, --j);
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// A node a match and a node a run of matches must make the same chains: on files that
// differ little the runs grow, end where chains leave the diagonal and are held at ends
// below their last match; where the rest of a file shifted past the bound the chains
// leave the diagonal at most matches.
TEST(PlainSearch, BothWaysOfKeepingChainsPairAsTheLiteralSearch) {
    std::mt19937 rng(1213u);
    const std::vector<std::string> frequent = {"", "}", "{", "#endif"};
    const int windows[] = {0, 1, 3, 20, 250, 1 << 30};
    enum { Edited, Shifted, MostlyFrequent, Kinds };
    for (int round = 0; round < 240; ++round) {
        const int kind = round % Kinds;
        const int share = kind == MostlyFrequent ? 90 : 30; // percent of frequent lines
        auto line = [&] {
            return static_cast<int>(rng() % 100) < share ? frequent[rng() % frequent.size()]
                                                         : "line " + std::to_string(rng() % 400);
        };
        std::vector<std::string> la;
        std::vector<std::string> lb;
        const int length = 20 + static_cast<int>(rng() % 300);
        for (int n = 0; n < length; ++n) {
            la.push_back(line());
        }
        if (kind == Shifted) {
            for (int n = static_cast<int>(rng() % 60); n > 0; --n) {
                lb.push_back("new " + std::to_string(n));
            }
        }
        for (const std::string& l : la) {
            const int pick = static_cast<int>(rng() % 30);
            if (pick == 0) {
                continue; // deleted
            }
            lb.push_back(pick == 1 ? line() : l);
            if (pick == 2) {
                lb.push_back(line()); // inserted
            }
        }
        if (rng() % 2 == 0) {
            std::swap(la, lb);
        }
        CSourceFile a;
        CSourceFile b;
        ASSERT_TRUE(Load(a, la) && Load(b, lb));
        const SInternedLines lines = InternLines(a, b, false, true);
        for (int window : windows) {
            const std::int64_t bound =
                std::abs(a.m_nLines - b.m_nLines) + static_cast<std::int64_t>(window);
            const std::vector<std::pair<int, int>> want = ReferencePairs(la, lb, window);
            for (EChainNodes nodes : {EChainNodes::Matches, EChainNodes::Runs}) {
                ASSERT_EQ(Pairs(PlainSearch(lines, a.m_nLines, b.m_nLines, bound, nodes)), want)
                    << "round " << round << " window " << window << " runs "
                    << (nodes == EChainNodes::Runs);
            }
        }
    }
}

} // namespace
