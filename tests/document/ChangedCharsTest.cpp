// The changed characters of a line pair, and which old line is paired with which new one.
#include "ChangedChars.h"
#include "LineCode.h"
#include "TaskGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using Ranges = std::vector<SCharRange>;

struct SCase {
    const char* name;
    std::string oldText;
    std::string newText;
    Ranges oldRanges;
    Ranges newRanges;
};

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

TEST(ChangedChars, MarksWhatDiffers) {
    const std::string common = "COMMONPART";
    const SCase cases[] = {
        {"identical", "same text", "same text", {}, {}},
        {"one letter", "int x = 1;", "int x = 2;", {{8, 9}}, {{8, 9}}},
        {"two places",
         "int x = 1; int y = 2;",
         "int x = 5; int y = 7;",
         {{8, 9}, {19, 20}},
         {{8, 9}, {19, 20}}},
        {"insertion only", "abc", "abXc", {}, {{2, 3}}},
        {"deletion only", "abXc", "abc", {{2, 3}}, {}},
        {"empty old line", "", "abc", {}, {{0, 3}}},
        {"empty new line", "abc", "", {{0, 3}}, {}},
        {"nothing alike", "abc", "xyz", {{0, 3}}, {{0, 3}}},
        {"lone common letters go with the change", "a1b2c", "x1y2z", {{0, 5}}, {{0, 5}}},
        {"a word kept between changes", "old middle old", "new middle new", {{0, 3}, {11, 14}},
         {{0, 3}, {11, 14}}},
        {"utf-8 letters whole", "caf\xC3\xA9!", "caf\xC3\xA8!", {{3, 5}}, {{3, 5}}},
        {"utf-8 against ascii", "na\xC3\xAFve", "naive", {{2, 4}}, {{2, 3}}},
        {"too long to compare", Repeat('a', 10001), Repeat('a', 10000) + "b", {{0, 10001}},
         {{0, 10001}}},
        {"too many edits: the middle as a whole",
         Repeat('x', 150) + common + Repeat('x', 150),
         Repeat('y', 150) + common + Repeat('y', 150),
         {{0, 310}},
         {{0, 310}}},
        {"as many edits as the search makes",
         Repeat('x', 64) + common + Repeat('x', 64),
         Repeat('y', 64) + common + Repeat('y', 64),
         {{0, 64}, {74, 138}},
         {{0, 64}, {74, 138}}},
        {"one edit more",
         Repeat('x', 64) + common + Repeat('x', 65),
         Repeat('y', 64) + common + Repeat('y', 64),
         {{0, 139}},
         {{0, 138}}},
    };
    CChangedChars changed;
    for (const SCase& c : cases) {
        changed.Compare(c.oldText, c.newText);
        EXPECT_EQ(changed.OldRanges(), c.oldRanges) << c.name;
        EXPECT_EQ(changed.NewRanges(), c.newRanges) << c.name;
    }
}

TEST(ChangedChars, ThePairOfTheLastCallIsComparedByItsBytes) {
    // The view and the listing ask for a pair from its old row and then from its new row;
    // a text changed in place between two calls must not get the ranges of before.
    std::string oldText = "int x = 1;";
    std::string newText = "int x = 2;";
    CChangedChars changed;
    changed.Compare(oldText, newText);
    changed.Compare(oldText, newText);
    EXPECT_EQ(changed.OldRanges(), (Ranges{{8, 9}}));
    oldText[4] = 'y';
    changed.Compare(oldText, newText);
    EXPECT_EQ(changed.OldRanges(), (Ranges{{4, 5}, {8, 9}}));
    EXPECT_EQ(changed.NewRanges(), (Ranges{{4, 5}, {8, 9}}));
    // A pair too long to compare after one that was compared.
    const std::string longOld(10001, 'a');
    changed.Compare(longOld, newText);
    EXPECT_EQ(changed.OldRanges(), (Ranges{{0, 10001}}));
    EXPECT_EQ(changed.NewRanges(), (Ranges{{0, 10}}));
    changed.Compare(oldText, newText);
    EXPECT_EQ(changed.OldRanges(), (Ranges{{4, 5}, {8, 9}}));
}

// What is left unmarked on either side, read in order.
std::string Unmarked(const std::string& text, const Ranges& ranges) {
    std::string out;
    std::size_t at = 0;
    for (const SCharRange& r : ranges) {
        EXPECT_LE(at, r.m_nBegin);
        EXPECT_LT(r.m_nBegin, r.m_nEnd);
        out += text.substr(at, r.m_nBegin - at);
        at = r.m_nEnd;
    }
    EXPECT_LE(at, text.size());
    return out + text.substr(std::min(at, text.size()));
}

TEST(ChangedChars, UnmarkedPartsAreTheSameOnBothSides) {
    // Lines over a small alphabet, the new one an edit of the old one, so that common runs
    // of every length occur; what neither side marks must be one common subsequence.
    std::mt19937 random(7);
    CChangedChars changed;
    for (int round = 0; round < 2000; ++round) {
        std::string a;
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) {
            a += static_cast<char>('a' + random() % 4);
        }
        std::string b = a;
        const int edits = static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = b.empty() ? 0 : random() % (b.size() + 1);
            switch (random() % 3) {
            case 0:
                b.insert(at, 1, static_cast<char>('a' + random() % 5));
                break;
            case 1:
                if (at < b.size()) {
                    b.erase(at, 1);
                }
                break;
            default:
                if (at < b.size()) {
                    b[at] = static_cast<char>('a' + random() % 5);
                }
                break;
            }
        }
        changed.Compare(a, b);
        const std::string left = Unmarked(a, changed.OldRanges());
        ASSERT_EQ(left, Unmarked(b, changed.NewRanges())) << a << " / " << b;
        if (a == b) {
            ASSERT_TRUE(changed.OldRanges().empty());
            ASSERT_TRUE(changed.NewRanges().empty());
        } else {
            ASSERT_FALSE(changed.OldRanges().empty() && changed.NewRanges().empty()) << a << " / " << b;
        }
    }
}

// The fewest byte insertions and deletions that turn a into b, from the longest common
// subsequence.
int EditDistance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1, 0);
    for (const char c : a) {
        int diagonal = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = c == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = up;
        }
    }
    return static_cast<int>(a.size() + b.size()) - 2 * row[b.size()];
}

// A line over an alphabet of the given size from the byte first on, and an edit of it:
// bytes inserted, deleted or replaced, and blocks of up to 20 bytes moved, which keep the
// bytes and change their places.
std::string RandomLine(std::mt19937& random, int alphabet, std::size_t length, char first = '!') {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>(first + random() % alphabet);
    }
    return text;
}

std::string Edited(std::mt19937& random, std::string b, int alphabet, int edits, char first = '!') {
    const auto letter = [&] { return static_cast<char>(first + random() % alphabet); };
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = b.empty() ? 0 : random() % (b.size() + 1);
        switch (random() % 4) {
        case 0:
            b.insert(at, 1, letter());
            break;
        case 1:
            if (at < b.size()) {
                b.erase(at, 1);
            }
            break;
        case 2:
            if (at < b.size()) {
                b[at] = letter();
            }
            break;
        default:
            if (at < b.size()) {
                const std::size_t n = std::min<std::size_t>(1 + random() % 20, b.size() - at);
                const std::string block = b.substr(at, n);
                b.erase(at, n);
                b.insert(random() % (b.size() + 1), block);
            }
            break;
        }
    }
    return b;
}

TEST(ChangedChars, EditsAtLeastIsNeverMoreThanTheEdits) {
    // Small alphabets, so that many pairs of bytes repeat and share buckets, and pairs
    // from alike to unrelated; blocks moved as well as bytes edited, where the bytes are
    // the same and only their neighbours tell.
    std::mt19937 random(11);
    for (int round = 0; round < 600; ++round) {
        const int alphabet = 2 + static_cast<int>(random() % 40);
        const std::string a = RandomLine(random, alphabet, random() % 400, ' ');
        const std::string b = Edited(random, a, alphabet, static_cast<int>(random() % 200), ' ');
        const int distance = EditDistance(a, b);
        const int bound = EditsAtLeast(a, b);
        ASSERT_LE(bound, distance) << a << " / " << b;
    }
    // What the bound is for: long lines that have nothing to do with each other, and a
    // line against the same line with its two halves swapped (the same bytes, in other
    // places), are told apart without a search.
    for (int round = 0; round < 20; ++round) {
        std::string a;
        std::string b;
        for (int i = 0; i < 2000; ++i) {
            a += static_cast<char>(' ' + random() % 90);
            b += static_cast<char>(' ' + random() % 90);
        }
        EXPECT_GT(EditsAtLeast(a, b), CChangedChars::kMaxEdits);
        EXPECT_GT(EditsAtLeast(a, a.substr(1000) + a.substr(0, 1000)), 0);
    }
}

TEST(ChangedChars, EditsWithinIsExactUpToItsLimit) {
    // Lengths that fill words of 64 bytes, and run past them, up to many words; pairs from
    // alike to far apart, the lengths apart by up to more than the limit; every limit
    // from none to the most the search makes, both ways round. Within the limit the
    // count must be the edit distance, past it anything above the limit.
    std::mt19937 random(31);
    CChangedChars changed;
    const int limits[] = {0, 1, 2, 31, 32, 63, 64, 65, 127, 200, 255, 256};
    int within = 0;
    int beyond = 0;
    for (int round = 0; round < 300; ++round) {
        const int alphabet = 2 + static_cast<int>(random() % 60);
        const std::size_t length = round % 5 == 0 ? random() % 70 : random() % 1200;
        const std::string a = RandomLine(random, alphabet, length);
        std::string b = Edited(random, a, alphabet, static_cast<int>(random() % 150));
        if (round % 7 == 0) {
            b += RandomLine(random, alphabet, random() % 300); // lengths far apart
        }
        const int distance = EditDistance(a, b);
        for (const int limit : limits) {
            for (const bool swap : {false, true}) {
                const int edits =
                    swap ? changed.EditsWithin(b, a, limit) : changed.EditsWithin(a, b, limit);
                if (distance <= limit) {
                    ASSERT_EQ(edits, distance) << "round " << round << ", limit " << limit;
                    ++within;
                } else {
                    ASSERT_GT(edits, limit) << "round " << round << ", limit " << limit;
                    ++beyond;
                }
            }
        }
    }
    EXPECT_GT(within, 1000);
    EXPECT_GT(beyond, 1000);
    // The ends: empty parts, the same part, a limit past the most.
    EXPECT_EQ(changed.EditsWithin("", "", 0), 0);
    EXPECT_EQ(changed.EditsWithin("", "abc", 5), 3);
    EXPECT_GT(changed.EditsWithin("abcd", "", 3), 3);
    EXPECT_EQ(changed.EditsWithin(Repeat('q', 9000), Repeat('q', 9000), 0), 0);
    EXPECT_EQ(changed.EditsWithin(Repeat('q', 9000), Repeat('q', 9256), 100000), 256);
    EXPECT_GT(changed.EditsWithin(Repeat('q', 9000), Repeat('q', 9257), 100000), 256);
}

// The search as plainly as it can be written: every diagonal of every round, no bound
// to stop early, the script read back from the whole trace. The same ranges must come
// out of CChangedChars, which leaves out what cannot change them.
struct SReference {
    Ranges oldRanges;
    Ranges newRanges;
};

SReference ReferenceCompare(const std::string& oldText, const std::string& newText) {
    SReference out;
    const int maxEdits = CChangedChars::kMaxEdits;
    if (oldText.size() > CChangedChars::kMaxPairLength ||
        newText.size() > CChangedChars::kMaxPairLength) {
        if (!oldText.empty()) {
            out.oldRanges.push_back({0, static_cast<std::uint32_t>(oldText.size())});
        }
        if (!newText.empty()) {
            out.newRanges.push_back({0, static_cast<std::uint32_t>(newText.size())});
        }
        return out;
    }
    std::size_t head = 0;
    while (head < oldText.size() && head < newText.size() && oldText[head] == newText[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < oldText.size() - head && tail < newText.size() - head &&
           oldText[oldText.size() - 1 - tail] == newText[newText.size() - 1 - tail]) {
        ++tail;
    }
    const std::string a = oldText.substr(head, oldText.size() - head - tail);
    const std::string b = newText.substr(head, newText.size() - head - tail);
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    const auto offset = static_cast<std::uint32_t>(head);
    // trace[d][k + d]: the furthest x on diagonal k after d edits.
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; n > 0 && m > 0 && d <= std::min(maxEdits, n + m) && found < 0; ++d) {
        trace.emplace_back(static_cast<std::size_t>(2 * d + 1), 0);
        for (int k = -d; k <= d; k += 2) {
            int x = 0;
            if (d > 0) {
                const std::vector<int>& before = trace[static_cast<std::size_t>(d - 1)];
                const auto prev = [&](int kk) { return before[static_cast<std::size_t>(kk + d - 1)]; };
                x = (k == -d || (k != d && prev(k - 1) < prev(k + 1))) ? prev(k + 1) : prev(k - 1) + 1;
            }
            int y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            trace.back()[static_cast<std::size_t>(k + d)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    Ranges oldRanges;
    Ranges newRanges;
    if (found < 0) {
        if (n > 0) {
            oldRanges.push_back({offset, offset + static_cast<std::uint32_t>(n)});
        }
        if (m > 0) {
            newRanges.push_back({offset, offset + static_cast<std::uint32_t>(m)});
        }
    } else {
        // The common runs from the end back, then forward over those long enough to keep.
        std::vector<std::array<int, 3>> snakes; // x, y, length
        int x = n;
        int y = m;
        for (int d = found; d > 0; --d) {
            const std::vector<int>& before = trace[static_cast<std::size_t>(d - 1)];
            const auto prev = [&](int kk) { return before[static_cast<std::size_t>(kk + d - 1)]; };
            const int k = x - y;
            const int prevK = (k == -d || (k != d && prev(k - 1) < prev(k + 1))) ? k + 1 : k - 1;
            const int prevX = prev(prevK);
            const int startX = prevK == k + 1 ? prevX : prevX + 1;
            if (x > startX) {
                snakes.push_back({startX, startX - k, x - startX});
            }
            x = prevX;
            y = prevX - prevK;
        }
        if (x > 0) {
            snakes.push_back({0, 0, x});
        }
        int ax = 0;
        int by = 0;
        for (auto it = snakes.rbegin(); it != snakes.rend(); ++it) {
            const auto [sx, sy, length] = *it;
            if (length < static_cast<int>(CChangedChars::kMinCommonRun)) {
                continue;
            }
            if (sx > ax) {
                oldRanges.push_back({offset + static_cast<std::uint32_t>(ax), offset + static_cast<std::uint32_t>(sx)});
            }
            if (sy > by) {
                newRanges.push_back({offset + static_cast<std::uint32_t>(by), offset + static_cast<std::uint32_t>(sy)});
            }
            ax = sx + length;
            by = sy + length;
        }
        if (n > ax) {
            oldRanges.push_back({offset + static_cast<std::uint32_t>(ax), offset + static_cast<std::uint32_t>(n)});
        }
        if (m > by) {
            newRanges.push_back({offset + static_cast<std::uint32_t>(by), offset + static_cast<std::uint32_t>(m)});
        }
    }
    // Whole UTF-8 characters; ranges that come to touch are joined.
    const auto widen = [](const std::string& text, const Ranges& ranges) {
        Ranges kept;
        for (SCharRange r : ranges) {
            const auto continuation = [&](std::uint32_t at) {
                return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
            };
            while (r.m_nBegin > 0 && continuation(r.m_nBegin)) {
                --r.m_nBegin;
            }
            while (r.m_nEnd < text.size() && continuation(r.m_nEnd)) {
                ++r.m_nEnd;
            }
            if (!kept.empty() && kept.back().m_nEnd >= r.m_nBegin) {
                kept.back().m_nEnd = std::max(kept.back().m_nEnd, r.m_nEnd);
            } else {
                kept.push_back(r);
            }
        }
        return kept;
    };
    out.oldRanges = widen(oldText, oldRanges);
    out.newRanges = widen(newText, newRanges);
    return out;
}

TEST(ChangedChars, MarksAsThePlainSearchMarks) {
    // Pairs from a few edits apart to past the most edits the search makes, long enough
    // that the search leaves diagonals out and the byte counts decide some pairs alone;
    // the lengths differ by up to more than the most edits, and some bytes are UTF-8.
    // Every fourth pair is two unrelated lines, which share a run of three bytes or not.
    std::mt19937 random(23);
    CChangedChars changed;
    // The same pairs for rounds one diagonal at a time.
    CChangedChars plain;
    plain.SetWideRounds(false);
    int wholeMiddles = 0;
    for (int round = 0; round < 400; ++round) {
        const int alphabet = 2 + static_cast<int>(random() % 60);
        const auto letter = [&] {
            return random() % 50 == 0 ? '\xC3' : static_cast<char>('!' + random() % alphabet);
        };
        std::string a;
        const int length = static_cast<int>(random() % 1500);
        for (int i = 0; i < length; ++i) {
            a += letter();
        }
        std::string b = a;
        if (round % 4 == 3) {
            // A line rewritten from scratch, short enough that the search always ends,
            // with or without a run of three bytes in common.
            a.resize(a.size() % 130);
            b.clear();
            for (std::size_t i = random() % 130; i > 0; --i) {
                b += letter();
            }
        }
        const int edits = round % 4 == 3 ? 0 : static_cast<int>(random() % 300);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = b.empty() ? 0 : random() % (b.size() + 1);
            switch (random() % 3) {
            case 0:
                b.insert(at, 1 + random() % 3, letter());
                break;
            case 1:
                if (at < b.size()) {
                    b.erase(at, 1 + random() % 3);
                }
                break;
            default:
                if (at < b.size()) {
                    b[at] = letter();
                }
                break;
            }
        }
        const SReference want = ReferenceCompare(a, b);
        changed.Compare(a, b);
        ASSERT_EQ(changed.OldRanges(), want.oldRanges) << "round " << round;
        ASSERT_EQ(changed.NewRanges(), want.newRanges) << "round " << round;
        // Once more, as from the pair's new row.
        changed.Compare(a, b);
        ASSERT_EQ(changed.OldRanges(), want.oldRanges) << "round " << round;
        ASSERT_EQ(changed.NewRanges(), want.newRanges) << "round " << round;
        plain.Compare(a, b);
        ASSERT_EQ(plain.OldRanges(), want.oldRanges) << "round " << round;
        ASSERT_EQ(plain.NewRanges(), want.newRanges) << "round " << round;
        wholeMiddles += want.oldRanges.size() == 1 && want.newRanges.size() == 1 ? 1 : 0;
    }
    // Both ends of the range were met: pairs the search gave up on, and pairs it read.
    EXPECT_GT(wholeMiddles, 40);
    EXPECT_LT(wholeMiddles, 360);
}

TEST(ChangedChars, MarksAsThePlainSearchMarksNearTheMostEdits) {
    // Where the edits of a pair are counted before the search goes on: pairs a few edits
    // either side of the round at which they are counted and of the most edits the search
    // makes, lines of up to a few thousand bytes over small alphabets, blocks moved, so
    // that the count and the search must agree on every pair they see.
    std::mt19937 random(41);
    CChangedChars changed;
    CChangedChars plain;
    plain.SetWideRounds(false);
    int wholeMiddles = 0;
    int rounds = 0;
    const int targets[] = {CChangedChars::kRoundsBeforeCounting - 1,
                           CChangedChars::kRoundsBeforeCounting,
                           CChangedChars::kRoundsBeforeCounting + 1,
                           CChangedChars::kMaxEdits - 2,
                           CChangedChars::kMaxEdits,
                           CChangedChars::kMaxEdits + 1,
                           CChangedChars::kMaxEdits + 3};
    for (const int target : targets) {
        for (int round = 0; round < 12; ++round) {
            const int alphabet = 2 + static_cast<int>(random() % 30);
            const std::string a = RandomLine(random, alphabet, 200 + random() % 1300);
            // Edits added in ever smaller batches until the pair is as far apart as
            // wanted, or a little past it.
            std::string b = a;
            for (int distance = 0; distance < target; distance = EditDistance(a, b)) {
                b = Edited(random, b, alphabet, 1 + (target - distance) / 8);
            }
            const SReference want = ReferenceCompare(a, b);
            changed.Compare(a, b);
            ASSERT_EQ(changed.OldRanges(), want.oldRanges)
                << "target " << target << ", round " << round;
            ASSERT_EQ(changed.NewRanges(), want.newRanges)
                << "target " << target << ", round " << round;
            changed.Compare(b, a);
            const SReference back = ReferenceCompare(b, a);
            ASSERT_EQ(changed.OldRanges(), back.oldRanges)
                << "target " << target << ", round " << round;
            ASSERT_EQ(changed.NewRanges(), back.newRanges)
                << "target " << target << ", round " << round;
            plain.Compare(a, b);
            ASSERT_EQ(plain.OldRanges(), want.oldRanges)
                << "target " << target << ", round " << round;
            ASSERT_EQ(plain.NewRanges(), want.newRanges)
                << "target " << target << ", round " << round;
            wholeMiddles += want.oldRanges.size() == 1 && want.newRanges.size() == 1 ? 1 : 0;
            ++rounds;
        }
    }
    // Pairs past the most edits are marked whole; the others mostly are not.
    EXPECT_GT(wholeMiddles, 12);
    EXPECT_LT(wholeMiddles, rounds - 30);
}

TEST(ChangedChars, PairsTheOldAndNewLinesOfAChange) {
    constexpr unsigned F = LC_CHANGEFROM | LC_EXCLUDED, T = LC_CHANGETO, C = LC_COMMON,
                       D = LC_DELETED | LC_EXCLUDED;
    constexpr unsigned F1 = LC_CHANGEFROM | LC_FIRST | LC_EXCLUDED, T1 = LC_CHANGETO | LC_FIRST,
                       F2 = LC_CHANGEFROM | LC_SECOND | LC_EXCLUDED, T2 = LC_CHANGETO | LC_SECOND;
    struct SPairCase {
        const char* name;
        std::vector<unsigned> codes;
        std::vector<std::int64_t> partners;
    };
    const SPairCase cases[] = {
        {"one to one", {C, F, T, C}, {-1, 2, 1, -1}},
        {"more old lines than new", {F, F, F, T, C}, {3, -1, -1, 0, -1}},
        {"more new lines than old", {C, F, T, T, T}, {-1, 2, 1, -1, -1}},
        {"two changes in a row", {F, T, F, F, T, T}, {1, 0, 4, 5, 2, 3}},
        {"deleted lines have no partner", {D, T, F}, {-1, -1, -1}},
        {"new lines alone", {C, T, T}, {-1, -1, -1}},
        {"sources kept apart", {F1, T1, F2, T2}, {1, 0, 3, 2}},
        {"other source's new lines are not a partner", {F1, T2}, {-1, -1}},
    };
    for (const SPairCase& c : cases) {
        const auto count = static_cast<std::int64_t>(c.codes.size());
        auto codeAt = [&](std::int64_t row) { return c.codes[static_cast<std::size_t>(row)]; };
        for (std::int64_t row = 0; row < count; ++row) {
            const SPairing pairing = FindPartner(row, count, codeAt);
            EXPECT_EQ(pairing.m_lPartner, c.partners[static_cast<std::size_t>(row)])
                << c.name << ", row " << row;
            // The pairing found from one row serves every row of both its runs alike.
            for (std::int64_t other = 0; other < count; ++other) {
                std::int64_t partner = -2;
                bool old = false;
                if (PartnerInPairing(pairing, other, partner, old)) {
                    EXPECT_EQ(partner, c.partners[static_cast<std::size_t>(other)])
                        << c.name << ", row " << other << " from row " << row;
                    EXPECT_EQ(old, (c.codes[static_cast<std::size_t>(other)] & LC_KINDMASK) ==
                                       LC_CHANGEFROM)
                        << c.name << ", row " << other;
                }
            }
        }
    }
}

TEST(ChangedChars, ListingMarksAreTheMarksOfEachPair) {
    // Listings of changes of every shape (more old lines than new and the reverse, the two
    // sources of a merge one after the other, deleted and added lines between them, a
    // change longer than a batch, many short ones that a batch takes together), read down
    // every row and then in a random order, with
    // batches and bounds small enough that pairs are compared in several batches, kept and
    // dropped again, on one thread and on several: each row's marks as a reader that finds
    // them one by one finds them.
    constexpr unsigned F = LC_CHANGEFROM, T = LC_CHANGETO, C = LC_COMMON, D = LC_DELETED,
                       A = LC_ADDED, F1 = LC_CHANGEFROM | LC_FIRST, T1 = LC_CHANGETO | LC_FIRST,
                       F2 = LC_CHANGEFROM | LC_SECOND, T2 = LC_CHANGETO | LC_SECOND;
    std::mt19937 random(59);
    std::vector<unsigned> codes;
    std::vector<std::string> texts;
    const auto addRun = [&](unsigned code, int lines) {
        for (int i = 0; i < lines; ++i) {
            codes.push_back(code);
            const int alphabet = 2 + static_cast<int>(random() % 40);
            texts.push_back(RandomLine(random, alphabet, random() % 300));
        }
    };
    // A change whose new lines are the old ones edited in up to 200 places, some not.
    const auto addChange = [&](unsigned from, unsigned to, int oldLines, int newLines) {
        const std::size_t first = codes.size();
        addRun(from, oldLines);
        for (int i = 0; i < newLines; ++i) {
            codes.push_back(to);
            const std::string& old = texts[first + static_cast<std::size_t>(i % oldLines)];
            texts.push_back(i % 5 == 4 ? RandomLine(random, 30, random() % 300)
                                       : Edited(random, old, 20, static_cast<int>(random() % 200)));
        }
    };
    addRun(C, 2);
    addChange(F, T, 3, 3);
    addRun(D, 2);
    addChange(F, T, 5, 2);
    addRun(A, 1);
    addChange(F, T, 1, 4);
    addChange(F1, T1, 4, 4);
    addChange(F2, T2, 3, 5);
    addRun(C, 1);
    addChange(F, T, 120, 120);
    addChange(F, T, 2, 2);
    // Changes of a few lines between a few common ones, as in most files.
    for (int i = 0; i < 40; ++i) {
        addRun(C, static_cast<int>(random() % 3));
        addChange(i % 3 == 2 ? F2 : F, i % 3 == 2 ? T2 : T, 1 + static_cast<int>(random() % 3),
                  1 + static_cast<int>(random() % 3));
    }
    const auto count = static_cast<std::int64_t>(codes.size());
    const auto codeAt = [&](std::int64_t row) {
        return row >= 0 && row < count ? codes[static_cast<std::size_t>(row)] : 0u;
    };
    // Only the lines of the pairs are read: none past a change's runs.
    const auto textAt = [&](std::int64_t row) {
        EXPECT_TRUE(row >= 0 && row < count && IsChangeLine(codes[static_cast<std::size_t>(row)]))
            << "row " << row;
        return std::string_view(texts[static_cast<std::size_t>(std::clamp<std::int64_t>(row, 0, count - 1))]);
    };
    std::vector<Ranges> want;
    std::size_t pairs = 0;
    std::size_t shortPairs = 0;
    CChangeMarks reference;
    for (std::int64_t row = 0; row < count; ++row) {
        const std::vector<SCharRange>* marks = reference.Find(row, count, codeAt, textAt);
        want.push_back(marks != nullptr ? *marks : Ranges{});
        // Each pair of lines not short enough to be compared as its row is read.
        if (marks != nullptr && (codes[static_cast<std::size_t>(row)] & LC_KINDMASK) == LC_CHANGEFROM) {
            const std::int64_t partner = FindPartner(row, count, codeAt).m_lPartner;
            const bool shortPair = texts[static_cast<std::size_t>(row)].size() +
                                       texts[static_cast<std::size_t>(partner)].size() <=
                                   CListingMarks::kShortPair;
            pairs += shortPair ? 0 : 1;
            shortPairs += shortPair ? 1 : 0;
        }
    }
    std::vector<std::int64_t> shuffled(static_cast<std::size_t>(count));
    for (std::int64_t row = 0; row < count; ++row) {
        shuffled[static_cast<std::size_t>(row)] = row;
    }
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    struct SSetting {
        int threads;
        std::size_t batchBytes;
        std::size_t mostKept;
    };
    const SSetting settings[] = {{1, CListingMarks::kBatchBytes, CListingMarks::kMostKept},
                                 {4, CListingMarks::kBatchBytes, CListingMarks::kMostKept},
                                 {4, 3000, CListingMarks::kMostKept},
                                 {3, 2000, 40},
                                 {4, 20000, CListingMarks::kMostKept},
                                 {4, 20000, 300},
                                 {1, 1, 1}};
    for (const SSetting& setting : settings) {
        CTaskGroup group(setting.threads);
        CListingMarks marks(&group, setting.batchBytes, setting.mostKept);
        for (std::int64_t row = 0; row < count; ++row) {
            const std::span<const SCharRange> got = marks.Find(row, count, codeAt, textAt);
            ASSERT_EQ(Ranges(got.begin(), got.end()), want[static_cast<std::size_t>(row)])
                << setting.threads << " threads, batch " << setting.batchBytes << ", row " << row;
        }
        if (setting.mostKept == CListingMarks::kMostKept) {
            EXPECT_EQ(marks.ComparedPairs(), pairs)
                << setting.threads << " threads, batch " << setting.batchBytes;
        }
        for (const std::int64_t row : shuffled) {
            const std::span<const SCharRange> got = marks.Find(row, count, codeAt, textAt);
            ASSERT_EQ(Ranges(got.begin(), got.end()), want[static_cast<std::size_t>(row)])
                << setting.threads << " threads, batch " << setting.batchBytes << ", row " << row
                << " out of order";
        }
    }
    // Both kinds of pair were met.
    EXPECT_GT(pairs, 100u);
    EXPECT_GT(shortPairs, 10u);
    // The listing has marks to get wrong.
    std::size_t marked = 0;
    for (const Ranges& ranges : want) {
        marked += ranges.empty() ? 0 : 1;
    }
    EXPECT_GT(marked, 200u);
}

} // namespace
