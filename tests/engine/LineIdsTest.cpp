#include "LineIds.h"
#include "HarderSearch.h"
#include "LargeAlloc.h"
#include "PlainSearch.h"
#include "Refine.h"
#include "SourceFile.h"
#include "TaskGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the interned lines say, free of the values the ids happen to have: each list of
// first-file lines that share a key, named by its first line, and for each line of
// either file the list it belongs to (-1 for a second-file line without an id).
struct SShape {
    int m_nPrefix = 0;
    std::vector<std::vector<int>> m_lists; // by first line
    std::vector<int> m_listOfA;            // by first-file line
    std::vector<int> m_listOfB;            // by second-file line
    bool operator==(const SShape&) const = default;
};

// With emptyAllowed, ids without lines are passed over (no second-file line may have one).
SShape ShapeOf(const SInternedLines& lines, int nA, int nB, bool emptyAllowed = false) {
    SShape shape;
    shape.m_nPrefix = lines.m_nPrefix;
    shape.m_listOfA.assign(static_cast<std::size_t>(nA), -1);
    std::vector<int> firstOf; // by id
    for (std::uint32_t id = 0; id + 1 < lines.m_occStart.size(); ++id) {
        const std::vector<int> occ(lines.m_occ.begin() + lines.m_occStart[id],
                                   lines.m_occ.begin() + lines.m_occStart[id + 1]);
        EXPECT_TRUE(emptyAllowed || !occ.empty()) << "an id without lines";
        EXPECT_TRUE(std::is_sorted(occ.begin(), occ.end())) << "a list out of order";
        firstOf.push_back(occ.empty() ? -1 : occ.front());
        if (occ.empty()) {
            continue;
        }
        for (int line : occ) {
            shape.m_listOfA[static_cast<std::size_t>(line)] = firstOf.back();
        }
        shape.m_lists.push_back(occ);
    }
    std::sort(shape.m_lists.begin(), shape.m_lists.end());
    EXPECT_EQ(lines.m_idB.size(), static_cast<std::size_t>(nB));
    for (std::uint32_t id : lines.m_idB) {
        EXPECT_TRUE(id == kNoLine || firstOf[id] >= 0) << "a second-file line of an empty list";
        shape.m_listOfB.push_back(id == kNoLine ? -1 : firstOf[id]);
    }
    return shape;
}

std::string Bytes(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

// Loads the lines, each ended by LF, as a file.
bool LoadLines(CSourceFile& file, const std::vector<std::string>& lines) {
    const std::string bytes = Bytes(lines);
    return file.LoadBytes(bytes.data(), bytes.size(), "f", nullptr) == 1;
}

// Lines from a small set, so that keys repeat, some with blanks around them.
std::vector<std::string> RandomLines(std::mt19937& rng, int count, int kinds) {
    std::vector<std::string> lines;
    for (int n = 0; n < count; ++n) {
        const int k = static_cast<int>(rng() % static_cast<unsigned>(kinds));
        std::string line = k % 7 == 0 ? "" : "line " + std::to_string(k * 7919);
        if (rng() % 5 == 0) {
            line = (rng() % 2 ? " " : "\t") + line + (rng() % 2 ? " " : "");
        }
        lines.push_back(line);
    }
    return lines;
}

// The shape a plain model gives: lines with equal keys (the text, or the text without
// its leading and trailing blanks and tabs) share a list; the prefix left out when asked.
SShape ModelShape(const std::vector<std::string>& la, const std::vector<std::string>& lb, bool ws,
                  bool leavePrefixOut) {
    auto key = [ws](const std::string& line) {
        if (!ws) {
            return line;
        }
        const std::size_t b = line.find_first_not_of(" \t");
        return b == std::string::npos ? std::string()
                                      : line.substr(b, line.find_last_not_of(" \t") - b + 1);
    };
    SShape shape;
    while (static_cast<std::size_t>(shape.m_nPrefix) < std::min(la.size(), lb.size()) &&
           key(la[static_cast<std::size_t>(shape.m_nPrefix)]) ==
               key(lb[static_cast<std::size_t>(shape.m_nPrefix)])) {
        ++shape.m_nPrefix;
    }
    const std::size_t from = leavePrefixOut ? static_cast<std::size_t>(shape.m_nPrefix) : 0;
    std::map<std::string, std::vector<int>> lists;
    for (std::size_t i = from; i < la.size(); ++i) {
        lists[key(la[i])].push_back(static_cast<int>(i));
    }
    shape.m_listOfA.assign(la.size(), -1);
    for (const auto& [k, occ] : lists) {
        for (int line : occ) {
            shape.m_listOfA[static_cast<std::size_t>(line)] = occ.front();
        }
        shape.m_lists.push_back(occ);
    }
    std::sort(shape.m_lists.begin(), shape.m_lists.end());
    for (std::size_t j = 0; j < lb.size(); ++j) {
        auto it = lists.find(key(lb[j]));
        shape.m_listOfB.push_back(j < from || it == lists.end() ? -1 : it->second.front());
    }
    return shape;
}

// Lines whose lengths lie on both sides of the word steps of the hash and of the
// comparison, long lines, blanks around them: interned alone, with threads, or with
// their lookups shared among threads (a second file of many lines), the lists are those
// of the model.
TEST(InternLines, ListsTheLinesOfEachKeyAsTheModelDoes) {
    std::mt19937 rng(99u);
    CTaskGroup group(3);
    struct SCase {
        int m_nLines;
        int m_nKinds;
    };
    for (const SCase& c : {SCase{0, 1}, SCase{40, 5}, SCase{3000, 400}, SCase{100000, 5000}}) {
        std::vector<std::string> kinds;
        for (int k = 0; k < c.m_nKinds; ++k) {
            static const int lengths[] = {0, 1, 7, 8, 9, 16, 31, 32, 33, 63, 64, 65, 100, 300};
            std::string line(static_cast<std::size_t>(lengths[rng() % 14]), 'a');
            for (char& ch : line) {
                ch = static_cast<char>('a' + rng() % 2);
            }
            if (rng() % 4 == 0) {
                line = " \t" + line + (rng() % 2 ? "\t" : "  ");
            }
            kinds.push_back(line);
        }
        std::vector<std::string> la;
        for (int n = 0; n < c.m_nLines; ++n) {
            la.push_back(kinds[rng() % kinds.size()]);
        }
        std::vector<std::string> lb = la;
        for (std::size_t n = 0; n < lb.size(); ++n) {
            if (rng() % 10 == 0) {
                lb[n] = rng() % 2 ? kinds[rng() % kinds.size()] : "new " + std::to_string(n);
            }
        }
        CSourceFile a;
        CSourceFile b;
        ASSERT_TRUE(LoadLines(a, la) && LoadLines(b, lb));
        for (bool ws : {false, true}) {
            for (bool leavePrefixOut : {false, true}) {
                SCOPED_TRACE(std::to_string(c.m_nLines) + " lines, ws " + std::to_string(ws) +
                             " prefix out " + std::to_string(leavePrefixOut));
                const SShape want = ModelShape(la, lb, ws, leavePrefixOut);
                const int nA = a.m_nLines;
                const int nB = b.m_nLines;
                EXPECT_EQ(ShapeOf(InternLines(a, b, ws, leavePrefixOut), nA, nB), want);
                EXPECT_EQ(ShapeOf(InternLines(a, b, ws, leavePrefixOut, &group), nA, nB), want);
                EXPECT_EQ(ShapeOf(InternLinesInParts(a, b, ws, leavePrefixOut, group, 3), nA, nB),
                          want);
            }
        }
    }
}

// The first file interned before the second is there gives the very arrays of interning
// both at once, ids and all: with a common start of no lines, of some (whose keys come
// again soon, or some only much later), of all of one file or of both, with blanks
// ignored or not, the start left out or not, alone and with the second file's lookups
// shared among threads (a second file of many lines).
TEST(InternLines, FirstFileInternedBeforeGivesTheSameIds) {
    std::mt19937 rng(4321u);
    CTaskGroup group(3);
    auto same = [](const SInternedLines& x, const SInternedLines& y) {
        return x.m_nPrefix == y.m_nPrefix && x.m_nUniform == y.m_nUniform &&
               std::equal(x.m_occStart.begin(), x.m_occStart.end(), y.m_occStart.begin(),
                          y.m_occStart.end()) &&
               std::equal(x.m_occ.begin(), x.m_occ.end(), y.m_occ.begin(), y.m_occ.end()) &&
               std::equal(x.m_idB.begin(), x.m_idB.end(), y.m_idB.begin(), y.m_idB.end());
    };
    struct SCase {
        const char* m_name;
        int m_nLines;
        int m_nKinds;  // 0: unique lines and braces
        int m_nPrefix; // lines of B copied from A before the edits begin; -1 for all
        bool m_bCutB;  // B stops half way: a prefix of A when nothing else changed
    };
    const SCase cases[] = {
        {"empty", 0, 1, 0, false},
        {"no common start", 500, 30, 0, false},
        {"short common start", 500, 30, 17, false},
        {"start of unique lines", 800, 100000, 200, false},
        {"same files", 300, 20, -1, false},
        {"B the start of A", 300, 20, -1, true},
        {"many lines, common start", 110000, 6000, 5000, false},
        {"many lines, short common start", 110000, 6000, 40, false},
        {"many lines of few kinds, common start", 110000, 30, 3000, false},
        // Unique lines with a line of braces every third: the common start's keys that
        // come again soon, and many after them.
        {"braces among unique lines", 3000, 0, 50, false},
        {"many lines, braces among unique lines", 110000, 0, 120, false},
        {"many lines, no common start", 110000, 6000, 0, false},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> la = RandomLines(rng, c.m_nLines, std::max(c.m_nKinds, 1));
        if (c.m_nKinds == 0) {
            for (int n = 0; n < c.m_nLines; ++n) {
                la[static_cast<std::size_t>(n)] =
                    n % 3 == 0 ? (n % 2 ? "}" : "  }") : "unique " + std::to_string(n);
            }
        }
        std::vector<std::string> lb = la;
        const std::size_t keep = c.m_nPrefix < 0 ? lb.size() : static_cast<std::size_t>(c.m_nPrefix);
        for (std::size_t n = keep; n < lb.size(); ++n) {
            if (n == keep || rng() % 5 == 0) {
                lb[n] = "new " + std::to_string(rng() % 300);
            }
        }
        if (c.m_bCutB) {
            lb.resize(lb.size() / 2);
        }
        CSourceFile a;
        CSourceFile b;
        ASSERT_TRUE(LoadLines(a, la) && LoadLines(b, lb));
        for (bool ws : {false, true}) {
            for (bool leavePrefixOut : {false, true}) {
                for (CTaskGroup* g : {static_cast<CTaskGroup*>(nullptr), &group}) {
                    SCOPED_TRACE(std::string(c.m_name) + ", ws " + std::to_string(ws) +
                                 " prefix out " + std::to_string(leavePrefixOut) +
                                 (g ? " threads" : " alone"));
                    const SInternedLines want = InternLines(a, b, ws, leavePrefixOut, g);
                    CFirstFileIds first;
                    first.Intern(a, ws);
                    EXPECT_TRUE(first.Holds(ws));
                    EXPECT_FALSE(first.Holds(!ws));
                    EXPECT_TRUE(same(InternLines(a, b, ws, leavePrefixOut, g, first), want));
                    EXPECT_FALSE(first.Holds(ws)) << "the first file's ids outlive their use";
                    // Interned for other keys, or not at all: interned anew.
                    CFirstFileIds other;
                    other.Intern(a, !ws);
                    EXPECT_TRUE(same(InternLines(a, b, ws, leavePrefixOut, g, other), want));
                    CFirstFileIds none;
                    EXPECT_TRUE(same(InternLines(a, b, ws, leavePrefixOut, g, none), want));
                }
            }
        }
    }
}

// The harder search's ids from the first file interned ahead are those interned at once,
// whether a run at the start leaves lines out (then interned anew) or not; and the ids
// are interned ahead only where they serve whatever the second file.
TEST(InternLinesForHarder, FirstFileInternedBeforeGivesTheSameLists) {
    std::mt19937 rng(8765u);
    CTaskGroup group(3);
    struct SCase {
        const char* m_name;
        int m_nRunA;   // copies of "}" at the start of A
        int m_nRunB;   // and of B
        int m_nWindow;
        bool m_bServes; // FirstFileIdsServeHarder
        bool m_bLeftOut; // the run is taken in one go, its lines left out
    };
    const SCase cases[] = {
        {"no run", 0, 0, 250, true, false},
        {"run of one line", 1, 1, 0, false, true},
        {"run as long as the window", 40, 60, 40, true, false},
        {"run longer than the window", 41, 60, 40, false, false},
        {"run taken in one go", 300, 300, 100, false, true},
        {"run longer than the window, B without it", 300, 0, 250, false, false},
        {"negative window", 2, 2, -3, false, false},
    };
    for (const SCase& c : cases) {
        for (bool allOfA : {false, true}) {
            std::vector<std::string> la(static_cast<std::size_t>(c.m_nRunA), "}");
            std::vector<std::string> lb(static_cast<std::size_t>(c.m_nRunB), "}");
            if (!allOfA) {
                for (const std::string& l : RandomLines(rng, 500, 20)) {
                    la.push_back(l);
                    lb.push_back(rng() % 6 ? l : "new " + std::to_string(rng() % 50));
                }
            } else if (la.empty()) {
                continue;
            }
            CSourceFile a;
            CSourceFile b;
            ASSERT_TRUE(LoadLines(a, la) && LoadLines(b, lb));
            const int nA = a.m_nLines;
            const int nB = b.m_nLines;
            const std::int64_t bound = (nA > nB ? nA - nB : nB - nA) + c.m_nWindow;
            for (bool ws : {false, true}) {
                SCOPED_TRACE(std::string(c.m_name) + (allOfA ? ", all of A" : "") + ", ws " +
                             std::to_string(ws));
                const bool serves = FirstFileIdsServeHarder(a, ws, c.m_nWindow);
                EXPECT_EQ(serves, c.m_bServes && !allOfA);
                const SInternedLines want = InternLinesForHarder(a, b, ws, bound, &group);
                if (!allOfA) {
                    EXPECT_EQ(want.m_nUniform > 0, c.m_bLeftOut);
                }
                if (serves) {
                    EXPECT_EQ(want.m_nUniform, 0) << "ids served where a run is left out";
                }
                CFirstFileIds first;
                first.Intern(a, ws);
                const SInternedLines got = InternLinesForHarder(a, b, ws, bound, &group, first);
                EXPECT_FALSE(first.Holds(ws)) << "the first file's ids outlive their use";
                EXPECT_EQ(got.m_nUniform, want.m_nUniform);
                EXPECT_EQ(got.m_nPairedStart, want.m_nPairedStart);
                EXPECT_TRUE(ShapeOf(got, nA, nB) == ShapeOf(want, nA, nB));
                CFirstFileIds none;
                EXPECT_TRUE(ShapeOf(InternLinesForHarder(a, b, ws, bound, nullptr, none), nA,
                                    nB) == ShapeOf(want, nA, nB));
            }
        }
    }
}

// The common start that the harder search pairs without reading it: the longest start
// of the common prefix whose last line's key comes nowhere in the first file from the
// next line to the top of the bound above it. Its lines are left out of the lists, but
// for the first file's last one, and it is the same with the first file interned ahead.
TEST(InternLinesForHarder, TellsTheCommonStartPairedOnTheDiagonal) {
    using Lines = std::vector<std::string>;
    struct SCase {
        const char* m_name;
        Lines m_a;
        Lines m_b;
        int m_nWindow;
        int m_nPaired;
    };
    const SCase cases[] = {
        {"identical", {"a", "b", "c"}, {"a", "b", "c"}, 250, 3},
        {"identical, frequent lines", {"}", "}", "x", "}"}, {"}", "}", "x", "}"}, 250, 4},
        {"last line changed", {"a", "b", "c"}, {"a", "b", "z"}, 250, 2},
        {"nothing in common", {"a", "b"}, {"c", "b"}, 250, 0},
        {"last common line comes again inside the bound", {"a", "b", "c", "b"},
         {"a", "b", "z", "y"}, 2, 1},
        {"the same just past the bound", {"a", "b", "c", "b"}, {"a", "b", "z", "y"}, 1, 2},
        {"back to a line of its own", {"a", "}", "}", "z", "}"}, {"a", "}", "}", "y", "}"}, 250,
         1},
        {"the first file the start of the second", {"a", "}"}, {"a", "}", "}"}, 250, 2},
        {"the second file the start of the first", {"a", "}", "}"}, {"a", "}"}, 250, 1},
        {"negative bound", {"a", "b"}, {"a", "c"}, -5, 0},
        {"a run taken in one go instead", {"}", "}", "}", "}", "a"}, {"}", "}", "}", "}", "b"},
         1, 0},
    };
    CTaskGroup group(2);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        CSourceFile a;
        CSourceFile b;
        ASSERT_TRUE(LoadLines(a, c.m_a) && LoadLines(b, c.m_b));
        const int nA = a.m_nLines;
        const int nB = b.m_nLines;
        const std::int64_t bound = (nA > nB ? nA - nB : nB - nA) + c.m_nWindow;
        const SInternedLines lines = InternLinesForHarder(a, b, false, bound, &group);
        EXPECT_EQ(lines.m_nPairedStart, c.m_nPaired);
        if (c.m_nPaired > 0) {
            const SShape shape = ShapeOf(lines, nA, nB);
            for (int i = 0; i < nA; ++i) {
                EXPECT_EQ(shape.m_listOfA[static_cast<std::size_t>(i)] >= 0, i >= c.m_nPaired - 1)
                    << "first-file line " << i;
            }
            for (int j = 0; j < c.m_nPaired && j < nB; ++j) {
                EXPECT_EQ(shape.m_listOfB[static_cast<std::size_t>(j)], -1)
                    << "second-file line " << j;
            }
        }
        CFirstFileIds first;
        first.Intern(a, false);
        const SInternedLines ahead = InternLinesForHarder(a, b, false, bound, &group, first);
        EXPECT_EQ(ahead.m_nPairedStart, c.m_nPaired);
        EXPECT_TRUE(ShapeOf(ahead, nA, nB) == ShapeOf(lines, nA, nB));
    }
}

// Memory running out while the first file is interned ahead leaves nothing taken.
TEST(InternLines, FirstFileRunningOutOfMemoryKeepsNothing) {
    std::mt19937 rng(77u);
    CSourceFile a;
    ASSERT_TRUE(LoadLines(a, RandomLines(rng, 50000, 20000)));
    const std::size_t before = LargeAllocInUse();
    for (std::size_t room : {std::size_t{1} << 12, std::size_t{1} << 18, std::size_t{1} << 20}) {
        SCOPED_TRACE(room);
        CFirstFileIds first;
        SetLargeAllocLimit(before + room);
        EXPECT_THROW(first.Intern(a, false), std::bad_alloc);
        SetLargeAllocLimit(0);
        EXPECT_FALSE(first.Holds(false));
        EXPECT_EQ(LargeAllocInUse(), before);
    }
}

// Split among threads, the lines are interned as by one thread: the same lines share a
// key, in the same order, whatever the number of parts; and so every search finds the
// same pairs.
TEST(InternLinesInParts, GivesWhatOneThreadGives) {
    std::mt19937 rng(1234u);
    CTaskGroup group(4);
    for (int round = 0; round < 60; ++round) {
        const int kinds = 1 + static_cast<int>(rng() % 300);
        std::vector<std::string> la = RandomLines(rng, static_cast<int>(rng() % 3000), kinds);
        std::vector<std::string> lb = la;
        // A shared start of random length, then edits.
        for (std::size_t n = rng() % (lb.size() + 1); n < lb.size(); ++n) {
            if (rng() % 4 == 0) {
                lb[n] = "new " + std::to_string(rng() % 50);
            }
        }
        if (rng() % 3 == 0) {
            lb.resize(lb.size() / 2);
        }
        CSourceFile a;
        CSourceFile b;
        ASSERT_TRUE(LoadLines(a, la) && LoadLines(b, lb));
        const int partBits = 1 + round % 12;
        for (bool ws : {false, true}) {
            for (bool leavePrefixOut : {false, true}) {
                SCOPED_TRACE("round " + std::to_string(round) + " ws " + std::to_string(ws) +
                             " prefix out " + std::to_string(leavePrefixOut));
                const SInternedLines one = InternLines(a, b, ws, leavePrefixOut);
                const SInternedLines parts =
                    InternLinesInParts(a, b, ws, leavePrefixOut, group, partBits);
                ASSERT_EQ(ShapeOf(parts, a.m_nLines, b.m_nLines),
                          ShapeOf(one, a.m_nLines, b.m_nLines));
                const std::int64_t bound = 20 + round;
                auto same = [](const CLargeVector<SMatch>& x, const CLargeVector<SMatch>& y) {
                    return x.size() == y.size() &&
                           std::equal(x.begin(), x.end(), y.begin(), [](SMatch p, SMatch q) {
                               return p.m_nI == q.m_nI && p.m_nJ == q.m_nJ;
                           });
                };
                const int nA = a.m_nLines;
                const int nB = b.m_nLines;
                if (leavePrefixOut) {
                    const CLargeVector<SMatch> m = PlainSearch(one, nA, nB, bound);
                    EXPECT_TRUE(same(PlainSearch(parts, nA, nB, bound), m));
                    EXPECT_TRUE(same(RefineSections(parts, nA, nB, m, false),
                                     RefineSections(one, nA, nB, m, false)));
                } else {
                    const CLargeVector<SMatch> m = HarderSearch(one, nA, nB, bound);
                    EXPECT_TRUE(same(HarderSearch(parts, nA, nB, bound), m));
                    EXPECT_TRUE(same(RefineSections(parts, nA, nB, m, true),
                                     RefineSections(one, nA, nB, m, true)));
                }
            }
        }
    }
}

// Memory running out in any thread ends the interning with std::bad_alloc, and all that
// the threads took is given back.
TEST(InternLinesInParts, RunningOutOfMemoryThrowsAndKeepsNothing) {
    std::mt19937 rng(99u);
    const std::string bytes = Bytes(RandomLines(rng, 200000, 50000));
    CSourceFile a;
    CSourceFile b;
    ASSERT_EQ(a.LoadBytes(bytes.data(), bytes.size(), "a", nullptr), 1);
    ASSERT_EQ(b.LoadBytes(bytes.data(), bytes.size() / 2, "b", nullptr), 1);
    CTaskGroup group(4);
    const std::size_t before = LargeAllocInUse();
    // From too little for the first arrays to nearly enough for all.
    for (std::size_t room : {std::size_t{1} << 16, std::size_t{2} << 20, std::size_t{5} << 20}) {
        SCOPED_TRACE(room);
        SetLargeAllocLimit(before + room);
        EXPECT_THROW(InternLinesInParts(a, b, false, false, group, 4), std::bad_alloc);
        SetLargeAllocLimit(0);
        EXPECT_EQ(LargeAllocInUse(), before);
    }
    EXPECT_EQ(ShapeOf(InternLinesInParts(a, b, false, false, group, 4), a.m_nLines, b.m_nLines),
              ShapeOf(InternLines(a, b, false), a.m_nLines, b.m_nLines));
}

// The predecessor of a merge interned once for both comparisons gives each the lists and
// the second-file lines without an id that interning the two files alone gives, and the
// plain search the same matches: common starts of no lines, of some and of all of a
// file, the start left out or not, blanks ignored or not, few threads and many parts, the
// two comparisons taking the lines at the same time. Everything goes back to the pool
// with Release.
TEST(InternLines, SharedFirstFileGivesWhatEachPairGives) {
    std::mt19937 rng(777u);
    for (int round = 0; round < 40; ++round) {
        const int kinds = 1 + static_cast<int>(rng() % 200);
        const std::vector<std::string> la = RandomLines(rng, static_cast<int>(rng() % 2500), kinds);
        std::vector<std::string> derived[2] = {la, la};
        for (std::vector<std::string>& lb : derived) {
            // A common start of random length (all of the file now and then), then edits.
            const std::size_t start = rng() % 3 == 0 ? lb.size() : rng() % (lb.size() + 1);
            for (std::size_t n = start; n < lb.size(); ++n) {
                if (rng() % 4 == 0) {
                    lb[n] = rng() % 2 ? "new " + std::to_string(rng() % 40) : la[rng() % la.size()];
                }
            }
            if (rng() % 4 == 0) {
                lb.resize(lb.size() * 2 / 3);
            }
        }
        CSourceFile a;
        CSourceFile b[2];
        ASSERT_TRUE(LoadLines(a, la) && LoadLines(b[0], derived[0]) && LoadLines(b[1], derived[1]));
        CTaskGroup group(1 + round % 4);
        for (bool ws : {false, true}) {
            for (bool leavePrefixOut : {false, true}) {
                SCOPED_TRACE("round " + std::to_string(round) + " ws " + std::to_string(ws) +
                             " prefix out " + std::to_string(leavePrefixOut));
                const std::size_t before = LargeAllocInUse();
                CSharedFirstIds shared;
                shared.Intern(a, ws, group);
                ASSERT_TRUE(shared.Holds(ws));
                EXPECT_FALSE(shared.Holds(!ws));
                SInternedLines got[2];
                std::thread other([&] {
                    CTaskGroup own(2);
                    got[1] = InternLines(a, b[1], ws, leavePrefixOut, &own, shared);
                });
                got[0] = InternLines(a, b[0], ws, leavePrefixOut, nullptr, shared);
                other.join();
                shared.Release();
                EXPECT_FALSE(shared.Holds(ws));
                for (int k = 0; k < 2; ++k) {
                    const int nA = a.m_nLines;
                    const int nB = b[k].m_nLines;
                    const SInternedLines alone = InternLines(a, b[k], ws, leavePrefixOut);
                    ASSERT_EQ(ShapeOf(got[k], nA, nB, true), ShapeOf(alone, nA, nB));
                    if (leavePrefixOut) {
                        const CLargeVector<SMatch> want = PlainSearch(alone, nA, nB, 30);
                        const CLargeVector<SMatch> have = PlainSearch(got[k], nA, nB, 30);
                        EXPECT_TRUE(std::equal(want.begin(), want.end(), have.begin(), have.end(),
                                               [](SMatch p, SMatch q) {
                                                   return p.m_nI == q.m_nI && p.m_nJ == q.m_nJ;
                                               }));
                    }
                }
                got[0] = SInternedLines();
                got[1] = SInternedLines();
                EXPECT_EQ(LargeAllocInUse(), before);
            }
        }
    }
}

// Memory running out while the shared lines are interned throws and keeps nothing.
TEST(InternLines, SharedFirstFileRunningOutOfMemoryKeepsNothing) {
    std::mt19937 rng(5u);
    const std::string bytes = Bytes(RandomLines(rng, 200000, 50000));
    CSourceFile a;
    ASSERT_EQ(a.LoadBytes(bytes.data(), bytes.size(), "a", nullptr), 1);
    CTaskGroup group(3);
    const std::size_t before = LargeAllocInUse();
    for (std::size_t room : {std::size_t{1} << 16, std::size_t{2} << 20}) {
        SCOPED_TRACE(room);
        CSharedFirstIds shared;
        SetLargeAllocLimit(before + room);
        EXPECT_THROW(shared.Intern(a, false, group), std::bad_alloc);
        SetLargeAllocLimit(0);
        EXPECT_FALSE(shared.Holds(false));
        EXPECT_EQ(LargeAllocInUse(), before);
    }
}

} // namespace
