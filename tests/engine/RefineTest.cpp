// Refining called directly with the matches it is to improve, so that what it is handed
// (no match at all, or a windowed search's) is chosen by the test and not left to what a
// window happens to find.

#include "HarderSearch.h"
#include "LineIds.h"
#include "PlainSearch.h"
#include "Refine.h"
#include "SourceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Each character a line.
struct CFiles {
    CSourceFile m_a;
    CSourceFile m_b;
    std::string m_linesA;
    std::string m_linesB;
    CFiles(const std::string& a, const std::string& b) : m_linesA(a), m_linesB(b) {
        auto bytes = [](const std::string& lines) {
            std::string out;
            for (char c : lines) {
                out += c;
                out += '\n';
            }
            return out;
        };
        const std::string ba = bytes(a);
        const std::string bb = bytes(b);
        EXPECT_EQ(m_a.LoadBytes(ba.data(), ba.size(), "a", nullptr), 1);
        EXPECT_EQ(m_b.LoadBytes(bb.data(), bb.size(), "b", nullptr), 1);
    }
};

int Lcs(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1, 0);
    for (char x : a) {
        int diagonal = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = x == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The matches pair equal lines and ascend in both files.
::testing::AssertionResult IsChain(const CLargeVector<SMatch>& matches, const CFiles& f) {
    for (std::size_t k = 0; k < matches.size(); ++k) {
        const SMatch m = matches[k];
        if (m.m_nI < 0 || m.m_nJ < 0 || m.m_nI >= static_cast<int>(f.m_linesA.size()) ||
            m.m_nJ >= static_cast<int>(f.m_linesB.size())) {
            return ::testing::AssertionFailure() << "match " << k << " outside the files";
        }
        if (f.m_linesA[static_cast<std::size_t>(m.m_nI)] != f.m_linesB[static_cast<std::size_t>(m.m_nJ)]) {
            return ::testing::AssertionFailure() << "match " << k << " pairs unequal lines";
        }
        if (k > 0 && (m.m_nI <= matches[k - 1].m_nI || m.m_nJ <= matches[k - 1].m_nJ)) {
            return ::testing::AssertionFailure() << "match " << k << " out of order";
        }
    }
    return ::testing::AssertionSuccess();
}

// Handed no match at all, refining searches the whole files as one section with a bound
// that covers them: a longest common subsequence, whatever the search inside it.
TEST(RefineSections, OneWholeSectionGivesALongestCommonSubsequence) {
    const struct {
        const char* a;
        const char* b;
    } cases[] = {
        {"pxyzs", "pys"},           // equal ends around one line of B that A has inside
        {"pys", "pxyzs"},           // the same the other way round
        {"abcde", "abcde"},         // nothing but equal lines
        {"abcabc", "cba"},          // no unique line
        {"xaaay", "aaa"},           // a run of one line between two others
        {"ab", "ba"},               // crossed
        {"abcdefgh", "efghabcd"},   // a block moved
        {"aaaaaaaaaaaaaaaaab", "baaaaaaaaaaaaaaaaa"},
        {"q", "r"},                 // nothing in common
        {"abxcd", "abycd"},         // one line changed between equal ends
    };
    for (const auto& c : cases) {
        for (bool harder : {false, true}) {
            SCOPED_TRACE(std::string(c.a) + " / " + c.b + (harder ? " harder" : ""));
            CFiles f(c.a, c.b);
            const int nA = f.m_a.m_nLines;
            const int nB = f.m_b.m_nLines;
            const SInternedLines lines = InternLines(f.m_a, f.m_b, false);
            const CLargeVector<SMatch> refined = RefineSections(lines, nA, nB, {}, harder);
            EXPECT_TRUE(IsChain(refined, f));
            EXPECT_EQ(static_cast<int>(refined.size()), Lcs(c.a, c.b));
        }
    }
}

// On random files of few distinct lines: from no match, a longest common subsequence;
// from a windowed search's matches, at least as many matches as those with each section
// between them searched alone, and at most as many as a longest common subsequence has;
// and refined as the engine does it, at least the window's matches.
TEST(RefineSections, RandomFilesKeepTheirBounds) {
    std::mt19937 rng(31337u);
    for (int round = 0; round < 400; ++round) {
        // A few letters, or, every third round, as many as there are printable characters
        // beside them, so that sections hold lines that occur once in each part.
        const int letters = 2 + round % 6;
        const bool manyOnce = round % 3 == 2;
        auto random = [&](int most) {
            std::string s(static_cast<std::size_t>(1 + rng() % static_cast<unsigned>(most)), 'a');
            for (char& c : s) {
                c = manyOnce && rng() % 2 ? static_cast<char>('!' + rng() % 64)
                                          : static_cast<char>('a' + rng() % static_cast<unsigned>(letters));
            }
            return s;
        };
        const std::string a = random(round < 200 ? 20 : 90);
        std::string b = rng() % 2 ? random(round < 200 ? 20 : 90) : a;
        if (b == a) {
            // A block of the first file moved.
            const std::size_t at = rng() % a.size();
            const std::size_t length = rng() % (a.size() - at + 1);
            const std::string block = b.substr(at, length);
            b.erase(at, length);
            b.insert(rng() % (b.size() + 1), block);
        }
        CFiles f(a, b);
        const int nA = f.m_a.m_nLines;
        const int nB = f.m_b.m_nLines;
        const int lcs = Lcs(a, b);
        for (bool harder : {false, true}) {
            SCOPED_TRACE(a + " / " + b + (harder ? " harder" : ""));
            const SInternedLines all = InternLines(f.m_a, f.m_b, false);
            const CLargeVector<SMatch> whole = RefineSections(all, nA, nB, {}, harder);
            EXPECT_TRUE(IsChain(whole, f));
            EXPECT_EQ(static_cast<int>(whole.size()), lcs);
            for (std::int64_t bound : {0, 1, 3}) {
                const SInternedLines lines = InternLines(f.m_a, f.m_b, false, !harder);
                const CLargeVector<SMatch> windowed = harder ? HarderSearch(lines, nA, nB, bound)
                                                             : PlainSearch(lines, nA, nB, bound);
                const CLargeVector<SMatch> refined = RefineSections(lines, nA, nB, windowed, harder);
                EXPECT_TRUE(IsChain(refined, f)) << "bound " << bound;
                EXPECT_GE(refined.size(), windowed.size()) << "bound " << bound;
                EXPECT_LE(static_cast<int>(refined.size()), lcs) << "bound " << bound;
                // Never fewer than the window's matches with each section between them
                // searched alone.
                int sections = static_cast<int>(windowed.size());
                int i = 0;
                int j = 0;
                for (std::size_t k = 0; k <= windowed.size(); ++k) {
                    const int i1 = k < windowed.size() ? windowed[k].m_nI : nA;
                    const int j1 = k < windowed.size() ? windowed[k].m_nJ : nB;
                    sections += Lcs(a.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(i1 - i)),
                                    b.substr(static_cast<std::size_t>(j), static_cast<std::size_t>(j1 - j)));
                    i = i1 + 1;
                    j = j1 + 1;
                }
                EXPECT_GE(static_cast<int>(refined.size()), sections) << "bound " << bound;
                // As the engine refines, which may not search the window at all.
                const CLargeVector<SMatch> engine = SearchRefined(lines, nA, nB, bound, harder);
                EXPECT_TRUE(IsChain(engine, f)) << "bound " << bound;
                EXPECT_GE(engine.size(), windowed.size()) << "bound " << bound;
                EXPECT_LE(static_cast<int>(engine.size()), lcs) << "bound " << bound;
            }
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// The bound on what a section can pair, which decides whether the sections are searched
// at all: never below a longest common subsequence of the two parts, and equal to it when
// the first part fits a word or no line occurs twice in a file.
TEST(RefineSections, PairableLinesBoundTheSections) {
    std::mt19937 rng(2718u);
    for (int round = 0; round < 300; ++round) {
        std::string a(static_cast<std::size_t>(1 + rng() % 150), 'a');
        std::string b(static_cast<std::size_t>(1 + rng() % 150), 'a');
        const unsigned distinct = 2 + static_cast<unsigned>(round % 5) * 20;
        for (std::string* s : {&a, &b}) {
            for (char& c : *s) {
                c = static_cast<char>('!' + rng() % distinct);
            }
        }
        if (round % 4 == 3) {
            // No line twice in a file, a block moved: the bound is tight, even past a word.
            a.clear();
            for (int k = 0; k < 94; ++k) {
                a += static_cast<char>('!' + k);
            }
            std::shuffle(a.begin(), a.end(), rng);
            b = a;
            const std::size_t at = rng() % b.size();
            const std::string block = b.substr(at, rng() % (b.size() - at));
            b.erase(at, block.size());
            b.insert(rng() % (b.size() + 1), block);
        }
        CFiles f(a, b);
        const SInternedLines lines = InternLines(f.m_a, f.m_b, false);
        for (int part = 0; part < 8; ++part) {
            // The whole files first, then parts of them.
            const int a0 = part == 0 ? 0 : static_cast<int>(rng() % a.size());
            const int a1 = part == 0 ? static_cast<int>(a.size())
                                     : a0 + 1 + static_cast<int>(rng() % (a.size() - static_cast<std::size_t>(a0)));
            const int b0 = part == 0 ? 0 : static_cast<int>(rng() % b.size());
            const int b1 = part == 0 ? static_cast<int>(b.size())
                                     : b0 + 1 + static_cast<int>(rng() % (b.size() - static_cast<std::size_t>(b0)));
            const int lcs = Lcs(a.substr(static_cast<std::size_t>(a0), static_cast<std::size_t>(a1 - a0)),
                                b.substr(static_cast<std::size_t>(b0), static_cast<std::size_t>(b1 - b0)));
            const std::uint64_t most = PairableLinesAtMost(lines, f.m_a.m_nLines, a0, a1, b0, b1);
            SCOPED_TRACE(a + " / " + b + " [" + std::to_string(a0) + ", " + std::to_string(a1) +
                         ") x [" + std::to_string(b0) + ", " + std::to_string(b1) + ")");
            EXPECT_GE(most, static_cast<std::uint64_t>(lcs));
            if (a1 - a0 <= 64 || round % 4 == 3) {
                EXPECT_EQ(most, static_cast<std::uint64_t>(lcs));
            }
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

} // namespace
