// The listings built without a difference text in between, or in parts on several
// threads, are those built from the texts in one walk, on generated files with small
// alphabets, marker-like lines and lines that begin with byte 1.

#include "DiffFiles.h"
#include "DiffListing.h"
#include "DocTestUtil.h"
#include "MergeDiffs.h"
#include "MergeListing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace qtest;

const char* const kLines[] = {"a", "b", "c", "", "  a", "#ifdef __QUORLEX__",
                              "#else /* __QUORLEX__ */", "#endif /* not __QUORLEX__ */",
                              "\x01", "\x01x", "d", "e f"};

// A derived file: runs of the predecessor's lines, now and then a run deleted, replaced
// or put in; equal edits in both files at the same place come from one seed.
Lines Derive(const Lines& pred, std::mt19937& rng, int editEvery) {
    Lines out;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(kLines)) - 1);
    for (std::size_t n = 0; n < pred.size(); ++n) {
        const int r = static_cast<int>(rng() % static_cast<unsigned>(editEvery));
        if (r == 0) { // put in
            for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
                out.push_back(kLines[pick(rng)]);
            }
            out.push_back(pred[n]);
        } else if (r == 1) { // replace
            out.push_back(kLines[pick(rng)]);
        } else if (r != 2) { // r == 2 deletes
            out.push_back(pred[n]);
        }
    }
    return out;
}

// A file of "line N" for N below distinct, with one line in every few from kLines.
Lines Generate(std::mt19937& rng, int lines, unsigned hostileEvery, unsigned distinct) {
    Lines out;
    for (int n = 0; n < lines; ++n) {
        out.push_back(rng() % hostileEvery == 0 ? kLines[rng() % std::size(kLines)]
                                                : "line " + std::to_string(rng() % distinct));
    }
    return out;
}

std::string Bytes(const Lines& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

TEST(MergeInParts, GivesTheListingOfOneWalk) {
    CTempDir dir;
    int builtInParts = 0;
    int withConflicts = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        // Mostly distinct lines, so that long runs stay common, with repeats among them.
        const Lines pred = Generate(rng, 1500, 5, 900);
        const int every = 20 + static_cast<int>(seed % 5) * 40;
        std::mt19937 firstRng(seed * 7);
        std::mt19937 secondRng(seed % 3 == 0 ? seed * 7 : seed * 11); // at times the same edits
        const std::string p = dir.Write("p", Bytes(pred));
        const std::string f = dir.Write("f", Bytes(Derive(pred, firstRng, every)));
        const std::string s = dir.Write("s", Bytes(Derive(pred, secondRng, every)));
        std::vector<SDisplayLine> want;
        SMergeCounts wantCounts;
        for (int parts : {1, 2, 3, 7, 40}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(parts) + " parts");
            CDiffText first;
            CDiffText second;
            ASSERT_EQ(DiffForMerge(p, f, s, first, second, SDiffOptions{}, nullptr), 1);
            CListing listing;
            int builtIn = 0;
            const SMergeCounts counts =
                BuildMergeListingInParts(first, second, listing, parts, &builtIn);
            EXPECT_LE(builtIn, parts);
            if (parts == 1) {
                want = ReadListing(listing);
                wantCounts = counts;
                withConflicts += counts.m_nConflicts > 0 ? 1 : 0;
                continue;
            }
            builtInParts += builtIn > 1 ? 1 : 0;
            EXPECT_EQ(ReadListing(listing), want);
            EXPECT_EQ(counts.m_nDifferences, wantCounts.m_nDifferences);
            EXPECT_EQ(counts.m_nConflicts, wantCounts.m_nConflicts);
        }
    }
    // Most of the inputs leave common stretches where parts can meet, and most have
    // conflicts.
    EXPECT_GT(builtInParts, 100);
    EXPECT_GT(withConflicts, 20);
}

// The two-way listing written as the engine writes the text: the lines and count that
// BuildDiffListing makes of the text, in every setting of the search.
TEST(DiffListingOutput, GivesTheListingOfTheText) {
    CTempDir dir;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        const Lines a = Generate(rng, 400, 3, 300);
        std::mt19937 editRng(seed * 5);
        const std::string first = dir.Write("a", Bytes(a));
        const std::string second =
            dir.Write("b", Bytes(Derive(a, editRng, 5 + static_cast<int>(seed % 4) * 20)));
        for (const SDiffOptions& options :
             {SDiffOptions{false, false, 250}, SDiffOptions{true, false, 3},
              SDiffOptions{false, true, 250}, SDiffOptions{false, false, 250, true}}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", options " +
                         std::to_string(options.m_bIgnoreWhiteSpace) +
                         std::to_string(options.m_bWorkHarder) + std::to_string(options.m_bRefine));
            CDiffText text;
            ASSERT_EQ(DiffFiles(first, second, text, options, nullptr), 1);
            CListing want;
            const int wantDifferences = BuildDiffListing(text, want);
            CListing got;
            got.Append(LC_COMMON, "old", 3); // emptied by the new build
            CDiffListingOutput out(got);
            ASSERT_EQ(DiffFiles(first, second, out, options, nullptr), 1);
            EXPECT_EQ(ReadListing(got), ReadListing(want));
            EXPECT_EQ(out.Differences(), wantDifferences);
        }
    }
}

} // namespace
