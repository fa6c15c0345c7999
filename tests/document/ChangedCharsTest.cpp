// The changed characters of a line pair, and which old line is paired with which new one.
#include "ChangedChars.h"
#include "LineCode.h"

#include <gtest/gtest.h>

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
    };
    CChangedChars changed;
    for (const SCase& c : cases) {
        changed.Compare(c.oldText, c.newText);
        EXPECT_EQ(changed.OldRanges(), c.oldRanges) << c.name;
        EXPECT_EQ(changed.NewRanges(), c.newRanges) << c.name;
    }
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

} // namespace
