#include "MergeDiffs.h"
#include "EngineTestUtil.h"
#include "LargeAlloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qtest;

using Lines = std::vector<std::string>;

Lines Edited(Lines lines, std::size_t at, const std::string& text) {
    lines[at] = text;
    return lines;
}

// Both comparisons of a merge, at once, give what two comparisons one after the other
// give, in every setting.
TEST(DiffForMerge, GivesTheTextsOfTwoComparisons) {
    CTempDir dir;
    Lines pred;
    for (int n = 0; n < 5000; ++n) {
        pred.push_back(n % 9 == 0 ? "}" : std::string("line ").append(std::to_string(n % 700)));
    }
    const std::string p = dir.Write("p.txt", FileBytes(pred, ELineEnds::Lf));
    const std::string f = dir.Write("f.txt", FileBytes(Edited(pred, 100, "first"), ELineEnds::Lf));
    const std::string s = dir.Write(
        "s.txt", FileBytes(Edited(Edited(pred, 4000, "second"), 7, "  }"), ELineEnds::CrLf));
    for (const SDiffOptions& options :
         {SDiffOptions{false, false, 250}, SDiffOptions{true, false, 100},
          SDiffOptions{false, true, 250}, SDiffOptions{true, true, 1000}}) {
        SCOPED_TRACE(std::to_string(options.m_bIgnoreWhiteSpace) +
                     std::to_string(options.m_bWorkHarder) + std::to_string(options.m_nLineWindow));
        CDiffText wantFirst;
        CDiffText wantSecond;
        ASSERT_EQ(DiffFiles(p, f, wantFirst, options, nullptr), 1);
        ASSERT_EQ(DiffFiles(p, s, wantSecond, options, nullptr), 1);
        CDiffText first;
        CDiffText second;
        CRecordingSink sink;
        ASSERT_EQ(DiffForMerge(p, f, s, first, second, options, &sink), 1);
        EXPECT_TRUE(sink.m_messages.empty());
        EXPECT_EQ(DiffTextBytes(first), DiffTextBytes(wantFirst));
        EXPECT_EQ(Marks(first), Marks(wantFirst));
        EXPECT_EQ(DiffTextBytes(second), DiffTextBytes(wantSecond));
        EXPECT_EQ(Marks(second), Marks(wantSecond));
    }
}

// A failure is told as the first of two comparisons one after the other would tell it,
// and leaves both texts empty.
TEST(DiffForMerge, FailuresAreToldInTheOrderOfTwoRuns) {
    CTempDir dir;
    const std::string good = dir.Write("good.txt", "a\nb\n");
    const std::string other = dir.Write("other.txt", "a\nc\n");
    const std::string nul = dir.Write("nul.txt", std::string("a\0\n", 3));
    const std::string missing = (dir.Path() / "missing.txt").string();
    const std::string missing2 = (dir.Path() / "missing2.txt").string();
    struct Case {
        const char* name;
        std::string p, f, s;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"predecessor missing", missing, good, missing2, {"Unable to open file " + missing}},
        {"first missing", good, missing, other, {"Unable to open file " + missing}},
        {"second missing", good, other, missing2, {"Unable to open file " + missing2}},
        {"both derived files missing", good, missing, missing2, {"Unable to open file " + missing}},
        {"second holds a NUL byte", good, other, nul, {NulByteMessage(nul)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDiffText first;
        CDiffText second;
        first.m_text.AppendString("old\n");
        first.m_lineMarks = {DL_CONTENT};
        CRecordingSink sink;
        EXPECT_EQ(DiffForMerge(c.p, c.f, c.s, first, second, SDiffOptions{}, &sink), 0);
        EXPECT_EQ(sink.m_messages, c.messages);
        EXPECT_TRUE(DiffTextBytes(first).empty());
        EXPECT_TRUE(DiffTextBytes(second).empty());
        EXPECT_TRUE(first.m_lineMarks.empty());
        EXPECT_EQ(DiffForMerge(c.p, c.f, c.s, first, second, SDiffOptions{}, nullptr), 0);
    }
}

// Both sides past the memory limit: only the first comparison's trouble is told.
TEST(DiffForMerge, RunningOutOfMemoryIsToldOnce) {
    CTempDir dir;
    std::string same;
    for (int n = 0; n < 100000; ++n) {
        same += "x\n";
    }
    // Each side's first line differs from the predecessor's, so that no line of a common
    // start is left out of the tables.
    const std::string p = dir.Write("p.txt", same);
    const std::string f = dir.Write("f.txt", "y\n" + same);
    const std::string s = dir.Write("s.txt", "z\n" + same + "y\n");
    struct SLimit {
        // Room to load the three files (about 1 MB each with the index and the hashes of
        // their lines), not for the tables of either comparison, whichever runs first.
        SLimit() { SetLargeAllocLimit(LargeAllocInUse() + (4u << 20)); }
        ~SLimit() { SetLargeAllocLimit(0); }
    } limit;
    CDiffText first;
    CDiffText second;
    CRecordingSink sink;
    EXPECT_EQ(DiffForMerge(p, f, s, first, second, SDiffOptions{}, &sink), 0);
    EXPECT_EQ(sink.m_messages, std::vector<std::string>{NoMemoryToCompareMessage(p, f)});
    EXPECT_TRUE(DiffTextBytes(first).empty());
    EXPECT_TRUE(DiffTextBytes(second).empty());
}

} // namespace

namespace {

// Files large enough to be loaded together: what is told, and the texts, are as with
// small ones, whichever file fails.
TEST(DiffForMerge, FilesLoadedTogetherTellAsOneAfterTheOther) {
    CTempDir dir;
    std::string text;
    for (int n = 0; static_cast<long long>(text.size()) < kLoadAlongsideFrom; ++n) {
        text += "line " + std::to_string(n % 40000) + "\n";
    }
    const std::string big = dir.Write("big.txt", text);
    const std::string other = dir.Write("other.txt", "top\n" + text + "end\n");
    // The NUL byte near the end: found only once most of the file has been read.
    const std::string nul = dir.Write("nul.txt", text + std::string("x\0\n", 3));
    const std::string missing = dir / "missing.txt";
    struct Case {
        const char* name;
        std::string p, f, s;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"predecessor fails", nul, big, missing, {NulByteMessage(nul)}},
        {"first fails", big, nul, missing, {NulByteMessage(nul)}},
        {"second fails", big, other, nul, {NulByteMessage(nul)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDiffText first;
        CDiffText second;
        CRecordingSink sink;
        EXPECT_EQ(DiffForMerge(c.p, c.f, c.s, first, second, SDiffOptions{}, &sink), 0);
        EXPECT_EQ(sink.m_messages, c.messages);
        EXPECT_TRUE(DiffTextBytes(first).empty());
        EXPECT_TRUE(DiffTextBytes(second).empty());
    }
    CDiffText wantFirst;
    CDiffText wantSecond;
    ASSERT_EQ(DiffFiles(big, other, wantFirst, SDiffOptions{}, nullptr), 1);
    ASSERT_EQ(DiffFiles(big, big, wantSecond, SDiffOptions{}, nullptr), 1);
    CDiffText first;
    CDiffText second;
    CRecordingSink sink;
    ASSERT_EQ(DiffForMerge(big, other, big, first, second, SDiffOptions{}, &sink), 1);
    EXPECT_TRUE(sink.m_messages.empty());
    EXPECT_EQ(DiffTextBytes(first), DiffTextBytes(wantFirst));
    EXPECT_EQ(Marks(first), Marks(wantFirst));
    EXPECT_EQ(DiffTextBytes(second), DiffTextBytes(wantSecond));
}

} // namespace
