// Runs, exclusion toggles, the edit text and the edit splice, on rows counted with Show
// Exclusions on and off.
#include "RowsTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A Diff display of seven lines:
//   0 01 x | 1 43 old | 2 02 new | 3 01 c | 4 01 alpha | 5 01 beta | 6 01 z
// With Show Exclusions off "old" is hidden, so alpha and beta are rows 3 and 4.
const char kFirst[] = "x\nold\nc\nalpha\nbeta\nz\n";
const char kSecond[] = "x\nnew\nc\nalpha\nbeta\nz\n";

// A Diff display with runs of several lines:
//   0 01 c1 | 1 43 o1 | 2 43 o2 | 3 02 n1 | 4 02 n2 | 5 02 n3 | 6 01 c2
const char kRunsFirst[] = "c1\no1\no2\nc2\n";
const char kRunsSecond[] = "c1\nn1\nn2\nn3\nc2\n";

// A Merge display with codes that equal LF (0x0A) and CR (0x0D):
//   0 01 p1 | 1 53 p2 | 2 12 X | 3 01 p3 | 4 4b p4 | 5 0a Y | 6 01 p5 | 7 0d S
// With Show Exclusions off the rows are p1 X p3 Y p5 S.
const char kPred[] = "p1\np2\np3\np4\np5\n";
const char kMergeFirst[] = "p1\nX\np3\np4\np5\n";
const char kMergeSecond[] = "p1\np2\np3\nY\np5\nS\n";

enum EDisplay { D_EDIT, D_RUNS, D_MERGE, D_LEADING_ADDED, D_LEADING_CHANGE, D_CONFLICT };

const char* DisplayName(EDisplay d) {
    switch (d) {
    case D_EDIT:
        return "edit";
    case D_RUNS:
        return "runs";
    case D_MERGE:
        return "merge";
    case D_LEADING_ADDED:
        return "leading_added";
    case D_LEADING_CHANGE:
        return "leading_change";
    default:
        return "conflict";
    }
}

void Build(CQuorlexDoc& doc, const CTempDir& dir, EDisplay d) {
    switch (d) {
    case D_EDIT:
        DiffTexts(doc, dir, kFirst, kSecond);
        break;
    case D_RUNS:
        DiffTexts(doc, dir, kRunsFirst, kRunsSecond);
        break;
    case D_MERGE:
        MergeTexts(doc, dir, kPred, kMergeFirst, kMergeSecond);
        break;
    case D_LEADING_ADDED: // 05 n1 | 05 n2 | 01 c
        DiffTexts(doc, dir, "c\n", "n1\nn2\nc\n");
        break;
    case D_LEADING_CHANGE: // 43 x | 02 y
        DiffTexts(doc, dir, "x\n", "y\n");
        break;
    case D_CONFLICT: // 01 a | 35 F1 | 35 F2 | 2d S1 | 01 b: runs differ by source only
        MergeTexts(doc, dir, "a\nb\n", "a\nF1\nF2\nb\n", "a\nS1\nb\n");
        break;
    }
}

class RowsFixture : public ::testing::Test {
protected:
    CTempDir m_dir;
    CRecordingHost m_host;
    CQuorlexDoc m_doc{m_host};
};

TEST_F(RowsFixture, DisplaysUnderTestHaveTheExpectedCodes) {
    // The other tests rely on these layouts; a change in the comparison shows here first.
    const std::pair<EDisplay, const char*> expect[] = {
        {D_EDIT, "01 x|43 old|02 new|01 c|01 alpha|01 beta|01 z"},
        {D_RUNS, "01 c1|43 o1|43 o2|02 n1|02 n2|02 n3|01 c2"},
        {D_MERGE, "01 p1|53 p2|12 X|01 p3|4b p4|0a Y|01 p5|0d S"},
        {D_LEADING_ADDED, "05 n1|05 n2|01 c"},
        {D_LEADING_CHANGE, "43 x|02 y"},
        {D_CONFLICT, "01 a|35 F1|35 F2|2d S1|01 b"},
    };
    for (auto [d, text] : expect) {
        Build(m_doc, m_dir, d);
        EXPECT_EQ(Describe(DisplayLines(m_doc)), text) << DisplayName(d);
        EXPECT_EQ(static_cast<std::size_t>(m_doc.Listing().LineCount()), DisplayLines(m_doc).size());
    }
}

struct SRunCase {
    EDisplay display;
    bool show;
    int row;
    int first;
    int last;
};

TEST_F(RowsFixture, FindRunGivesTheRunAroundTheRow) {
    const SRunCase cases[] = {
        // Inside a change: only the run clicked, never old and new together.
        {D_RUNS, true, 0, 0, 0},
        {D_RUNS, true, 1, 1, 2},
        {D_RUNS, true, 2, 1, 2},
        {D_RUNS, true, 3, 3, 5},
        {D_RUNS, true, 4, 3, 5},
        {D_RUNS, true, 5, 3, 5},
        {D_RUNS, true, 6, 6, 6},
        // Hidden old lines: rows are c1 n1 n2 n3 c2.
        {D_RUNS, false, 0, 0, 0},
        {D_RUNS, false, 1, 1, 3},
        {D_RUNS, false, 3, 1, 3},
        {D_RUNS, false, 4, 4, 4},
        {D_EDIT, true, 1, 1, 1},
        {D_EDIT, true, 2, 2, 2},
        {D_EDIT, true, 4, 3, 6}, // common lines c alpha beta z are one run
        {D_EDIT, false, 1, 1, 1},
        {D_EDIT, false, 3, 2, 5},
        // The first row starts a run even when its bits are those of nothing before it.
        {D_LEADING_ADDED, true, 0, 0, 1},
        {D_LEADING_ADDED, true, 1, 0, 1},
        {D_LEADING_ADDED, true, 2, 2, 2},
        {D_LEADING_CHANGE, true, 0, 0, 0},
        {D_LEADING_CHANGE, true, 1, 1, 1},
        {D_LEADING_CHANGE, false, 0, 0, 0},
        // A merge: each source is a run of its own, codes equal to LF and CR included.
        {D_MERGE, true, 1, 1, 1},
        {D_MERGE, true, 2, 2, 2},
        {D_MERGE, true, 4, 4, 4},
        {D_MERGE, true, 5, 5, 5},
        {D_MERGE, true, 6, 6, 6},
        {D_MERGE, true, 7, 7, 7},
        {D_MERGE, false, 1, 1, 1},
        {D_MERGE, false, 3, 3, 3},
        {D_MERGE, false, 5, 5, 5},
        {D_CONFLICT, true, 1, 1, 2},
        {D_CONFLICT, true, 2, 1, 2},
        {D_CONFLICT, true, 3, 3, 3},
        // At or past the end, and before the start: no run.
        {D_RUNS, true, 7, -1, -1},
        {D_RUNS, true, 1000, -1, -1},
        {D_RUNS, false, 5, -1, -1},
        {D_RUNS, true, -1, -1, -1},
        {D_MERGE, false, 6, -1, -1},
    };
    for (const SRunCase& c : cases) {
        SCOPED_TRACE(std::string(DisplayName(c.display)) + (c.show ? " shown" : " hidden") +
                     " row " + std::to_string(c.row));
        Build(m_doc, m_dir, c.display);
        const std::string before = DisplayBytes(m_doc);
        const std::size_t hints = m_host.m_hints.size();
        int first = 77;
        int last = 77;
        m_doc.FindRun(c.row, c.show, first, last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(DisplayBytes(m_doc), before);
        EXPECT_EQ(m_host.m_hints.size(), hints);
    }
}

TEST_F(RowsFixture, FindRunIgnoresTheExclusionBit) {
    Build(m_doc, m_dir, D_RUNS);
    m_doc.ToggleExclusion(1, 1, true); // o1 included, o2 still excluded: 03 43
    int first = -1;
    int last = -1;
    m_doc.FindRun(2, true, first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    m_doc.FindRun(1, true, first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    // Hidden: rows c1 o1 n1 n2 n3 c2; o2 between o1 and n1 is not a row.
    m_doc.FindRun(1, false, first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    m_doc.FindRun(2, false, first, last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4);
}

struct SToggleCase {
    EDisplay display;
    bool show;
    int first;
    int last;
    const char* after; // Describe() after one toggle
};

TEST_F(RowsFixture, ToggleExclusionInvertsEachRowOnceAndTwiceRestores) {
    const SToggleCase cases[] = {
        {D_RUNS, true, 1, 2, "01 c1|03 o1|03 o2|02 n1|02 n2|02 n3|01 c2"},
        {D_RUNS, true, 3, 3, "01 c1|43 o1|43 o2|42 n1|02 n2|02 n3|01 c2"},
        // A mixed range: every line inverted, not the range set to one state.
        {D_RUNS, true, 0, 6, "41 c1|03 o1|03 o2|42 n1|42 n2|42 n3|41 c2"},
        {D_RUNS, true, 2, 3, "01 c1|43 o1|03 o2|42 n1|02 n2|02 n3|01 c2"},
        // Hidden old lines above do not shift the range, and are stepped over unchanged.
        {D_RUNS, false, 1, 2, "01 c1|43 o1|43 o2|42 n1|42 n2|02 n3|01 c2"},
        {D_RUNS, false, 0, 4, "41 c1|43 o1|43 o2|42 n1|42 n2|42 n3|41 c2"},
        {D_EDIT, false, 3, 4, "01 x|43 old|02 new|01 c|41 alpha|41 beta|01 z"},
        {D_EDIT, true, 3, 4, "01 x|43 old|02 new|41 c|41 alpha|01 beta|01 z"},
        // Codes equal to LF and CR toggle like any other.
        {D_MERGE, true, 4, 7, "01 p1|53 p2|12 X|01 p3|0b p4|4a Y|41 p5|4d S"},
        {D_MERGE, false, 3, 5, "01 p1|53 p2|12 X|01 p3|4b p4|4a Y|41 p5|4d S"},
        // At or past the end, or before the start: nothing changes.
        {D_RUNS, true, 7, 7, "01 c1|43 o1|43 o2|02 n1|02 n2|02 n3|01 c2"},
        {D_RUNS, true, 100, 2000, "01 c1|43 o1|43 o2|02 n1|02 n2|02 n3|01 c2"},
        {D_RUNS, false, 5, 9, "01 c1|43 o1|43 o2|02 n1|02 n2|02 n3|01 c2"},
        {D_RUNS, true, -5, -1, "01 c1|43 o1|43 o2|02 n1|02 n2|02 n3|01 c2"},
        // A range running past the end toggles the rows that exist.
        {D_RUNS, true, 5, 100, "01 c1|43 o1|43 o2|02 n1|02 n2|42 n3|41 c2"},
        {D_MERGE, false, 5, 50, "01 p1|53 p2|12 X|01 p3|4b p4|0a Y|01 p5|4d S"},
    };
    for (const SToggleCase& c : cases) {
        SCOPED_TRACE(std::string(DisplayName(c.display)) + (c.show ? " shown " : " hidden ") +
                     std::to_string(c.first) + ".." + std::to_string(c.last));
        Build(m_doc, m_dir, c.display);
        const std::string before = DisplayBytes(m_doc);
        const int lines = m_doc.Listing().LineCount();
        m_host.m_hints.clear();
        m_doc.ToggleExclusion(c.first, c.last, c.show);
        EXPECT_EQ(Describe(DisplayLines(m_doc)), c.after);
        EXPECT_EQ(DisplayBytes(m_doc).size(), before.size());
        EXPECT_EQ(m_doc.Listing().LineCount(), lines);
        EXPECT_EQ(m_host.m_hints, std::vector<int>{0});
        // Toggling the same rows again: with Show Exclusions on the rows are the same lines,
        // so the codes come back.
        if (c.show) {
            m_doc.ToggleExclusion(c.first, c.last, c.show);
            EXPECT_EQ(DisplayBytes(m_doc), before);
        }
    }
}

TEST_F(RowsFixture, ToggleTwiceWithExclusionsHiddenRestoresWhenTheRowsStayRows) {
    // Hidden: toggling included rows excludes them, so they are no longer rows; toggling
    // the same lines back needs them shown. The view does this with Show Exclusions on.
    Build(m_doc, m_dir, D_EDIT);
    const std::string before = DisplayBytes(m_doc);
    m_doc.ToggleExclusion(3, 4, false); // alpha, beta (display lines 4 and 5)
    m_doc.ToggleExclusion(4, 5, true);
    EXPECT_EQ(DisplayBytes(m_doc), before);
}

struct SEditCase {
    EDisplay display;
    bool show;
    int first;
    int last;
    const char* text;
};

TEST_F(RowsFixture, EditSelectionHandsTheRowsTextsWithCrLf) {
    const SEditCase cases[] = {
        {D_EDIT, false, 3, 4, "alpha\r\nbeta\r\n"},
        {D_EDIT, true, 4, 5, "alpha\r\nbeta\r\n"},
        {D_EDIT, true, 3, 4, "c\r\nalpha\r\n"},
        {D_EDIT, true, 1, 2, "old\r\nnew\r\n"},
        {D_EDIT, false, 0, 1, "x\r\nnew\r\n"}, // the hidden line among the rows is left out
        {D_EDIT, false, 0, 0, "x\r\n"},
        {D_EDIT, true, 6, 6, "z\r\n"},
        {D_MERGE, true, 4, 7, "p4\r\nY\r\np5\r\nS\r\n"},
        {D_MERGE, false, 3, 5, "Y\r\np5\r\nS\r\n"},
        // Past the end or before the start: only what exists.
        {D_EDIT, true, 6, 100, "z\r\n"},
        {D_EDIT, true, 7, 9, ""},
        {D_EDIT, false, 6, 6, ""},
        {D_EDIT, true, -4, -1, ""},
    };
    for (const SEditCase& c : cases) {
        SCOPED_TRACE(std::string(DisplayName(c.display)) + (c.show ? " shown " : " hidden ") +
                     std::to_string(c.first) + ".." + std::to_string(c.last));
        Build(m_doc, m_dir, c.display);
        const std::string before = DisplayBytes(m_doc);
        m_host.m_editTexts.clear();
        m_host.m_hints.clear();
        m_doc.EditSelection(c.first, c.last, c.show);
        if (*c.text || !m_host.m_editTexts.empty()) {
            EXPECT_EQ(m_host.m_editTexts, std::vector<std::string>{c.text});
        }
        EXPECT_EQ(DisplayBytes(m_doc), before);
        EXPECT_TRUE(m_host.m_hints.empty());
    }
}

struct SSpliceCase {
    const char* name;
    EDisplay display;
    bool show;
    int first;
    int last;
    std::string text;
    const char* after;
};

TEST_F(RowsFixture, SaveEditsReplacesTheRowsWithEditedLines) {
    const SSpliceCase cases[] = {
        {"round_trip_hidden", D_EDIT, false, 3, 4, "alpha\r\nbeta\r\n",
         "01 x|43 old|02 new|01 c|06 alpha|06 beta|01 z"},
        {"round_trip_shown", D_EDIT, true, 4, 5, "alpha\r\nbeta\r\n",
         "01 x|43 old|02 new|01 c|06 alpha|06 beta|01 z"},
        {"empty_text_deletes", D_EDIT, true, 1, 2, "", "01 x|01 c|01 alpha|01 beta|01 z"},
        {"empty_text_deletes_hidden", D_EDIT, false, 3, 4, "", "01 x|43 old|02 new|01 c|01 z"},
        {"no_final_break", D_EDIT, true, 3, 3, "one\r\ntwo",
         "01 x|43 old|02 new|06 one|06 two|01 alpha|01 beta|01 z"},
        {"final_break", D_EDIT, true, 3, 3, "one\r\ntwo\r\n",
         "01 x|43 old|02 new|06 one|06 two|01 alpha|01 beta|01 z"},
        {"lone_cr_and_lone_lf", D_EDIT, true, 0, 0, "a\rb\nc",
         "06 a|06 b|06 c|43 old|02 new|01 c|01 alpha|01 beta|01 z"},
        {"empty_lines_kept", D_EDIT, true, 0, 0, "a\r\rb\n\r\n",
         "06 a|06 |06 b|06 |43 old|02 new|01 c|01 alpha|01 beta|01 z"},
        {"lf_then_cr_is_two_breaks", D_EDIT, true, 0, 0, "a\n\rb",
         "06 a|06 |06 b|43 old|02 new|01 c|01 alpha|01 beta|01 z"},
        {"only_a_break", D_EDIT, true, 6, 6, "\r\n",
         "01 x|43 old|02 new|01 c|01 alpha|01 beta|06 "},
        {"more_lines_than_rows", D_EDIT, true, 6, 6, "z1\nz2\nz3\n",
         "01 x|43 old|02 new|01 c|01 alpha|01 beta|06 z1|06 z2|06 z3"},
        // The hidden line just before the first row goes with the rows...
        {"hidden_before_first_dropped", D_EDIT, false, 1, 1, "N",
         "01 x|06 N|01 c|01 alpha|01 beta|01 z"},
        // ...and so do the hidden lines among them...
        {"hidden_among_dropped", D_EDIT, false, 0, 1, "Q", "06 Q|01 c|01 alpha|01 beta|01 z"},
        // ...but the hidden line after the last row stays.
        {"hidden_after_last_kept", D_EDIT, false, 0, 0, "Q",
         "06 Q|43 old|02 new|01 c|01 alpha|01 beta|01 z"},
        // Codes equal to LF and CR before and after the splice survive whole.
        {"merge_middle", D_MERGE, true, 3, 3, "mid",
         "01 p1|53 p2|12 X|06 mid|4b p4|0a Y|01 p5|0d S"},
        {"merge_after_lf_code", D_MERGE, false, 4, 4, "s",
         "01 p1|53 p2|12 X|01 p3|4b p4|0a Y|06 s|0d S"},
        {"merge_lf_code_row", D_MERGE, false, 3, 3, "y", "01 p1|53 p2|12 X|01 p3|06 y|01 p5|0d S"},
        {"merge_cr_code_row", D_MERGE, false, 5, 5, "s",
         "01 p1|53 p2|12 X|01 p3|4b p4|0a Y|01 p5|06 s"},
        // Rows at or past the end: the existing lines stay, the text goes at the end.
        {"past_end", D_EDIT, true, 7, 9, "E1\r\nE2",
         "01 x|43 old|02 new|01 c|01 alpha|01 beta|01 z|06 E1|06 E2"},
        {"far_past_end", D_EDIT, true, 1000, 2000, "E",
         "01 x|43 old|02 new|01 c|01 alpha|01 beta|01 z|06 E"},
        {"past_end_hidden", D_EDIT, false, 6, 6, "E",
         "01 x|43 old|02 new|01 c|01 alpha|01 beta|01 z|06 E"},
        {"past_end_empty_text", D_EDIT, true, 7, 7, "",
         "01 x|43 old|02 new|01 c|01 alpha|01 beta|01 z"},
        {"last_row_to_past_end", D_EDIT, true, 6, 100, "",
         "01 x|43 old|02 new|01 c|01 alpha|01 beta"},
    };
    for (const SSpliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build(m_doc, m_dir, c.display);
        const int differences = m_doc.Differences();
        const int conflicts = m_doc.Conflicts();
        m_host.m_hints.clear();
        m_doc.SaveEdits(c.first, c.last, c.text, c.show);
        const std::vector<SDisplayLine> lines = DisplayLines(m_doc);
        EXPECT_EQ(Describe(lines), c.after);
        EXPECT_EQ(static_cast<std::size_t>(m_doc.Listing().LineCount()), lines.size());
        EXPECT_EQ(m_host.m_hints, std::vector<int>{0});
        EXPECT_EQ(m_doc.Differences(), differences);
        EXPECT_EQ(m_doc.Conflicts(), conflicts);
    }
}

TEST_F(RowsFixture, SpliceBeforeTheStartKeepsEveryExistingLine) {
    // The view never asks for negative rows; whatever happens, no line of the display may
    // be lost or changed and the count must match the store.
    for (bool show : {true, false}) {
        Build(m_doc, m_dir, D_MERGE);
        const std::vector<SDisplayLine> before = DisplayLines(m_doc);
        m_doc.SaveEdits(-3, -1, "N", show);
        std::vector<SDisplayLine> after = DisplayLines(m_doc);
        EXPECT_EQ(static_cast<std::size_t>(m_doc.Listing().LineCount()), after.size());
        after.erase(std::remove(after.begin(), after.end(), SDisplayLine{LC_EDITED, "N"}),
                    after.end());
        EXPECT_EQ(Describe(after), Describe(before));
    }
}

TEST_F(RowsFixture, EditRoundTripThroughTheHost) {
    // What Edit Selection hands out, saved back unchanged, gives edited lines of the same
    // texts in place of the rows, hidden lines elsewhere untouched.
    for (bool show : {true, false}) {
        Build(m_doc, m_dir, D_MERGE);
        const int first = show ? 4 : 3;
        const int last = show ? 7 : 5;
        m_host.m_editTexts.clear();
        m_doc.EditSelection(first, last, show);
        ASSERT_EQ(m_host.m_editTexts.size(), 1u);
        m_doc.SaveEdits(first, last, m_host.m_editTexts[0], show);
        EXPECT_EQ(Describe(DisplayLines(m_doc)),
                  show ? "01 p1|53 p2|12 X|01 p3|06 p4|06 Y|06 p5|06 S"
                       : "01 p1|53 p2|12 X|01 p3|06 Y|06 p5|06 S");
        EXPECT_EQ(m_doc.Listing().LineCount(), show ? 8 : 7);
    }
}

TEST_F(RowsFixture, SplicesInSequenceKeepTheCountTrue) {
    Build(m_doc, m_dir, D_EDIT);
    m_doc.SaveEdits(0, 0, "a\nb\nc\n", true); // 7 - 1 + 3 = 9
    EXPECT_EQ(m_doc.Listing().LineCount(), 9);
    m_doc.SaveEdits(2, 5, "", true); // 9 - 4 = 5
    EXPECT_EQ(m_doc.Listing().LineCount(), 5);
    m_doc.ToggleExclusion(0, 0, true);
    m_doc.SaveEdits(0, 0, "q", false); // rows: b alpha beta z (a hidden) -> hidden a dropped
    EXPECT_EQ(Describe(DisplayLines(m_doc)), "06 q|01 alpha|01 beta|01 z");
    EXPECT_EQ(m_doc.Listing().LineCount(), 4);
    // Lines edited in are rows like any other: a run of their own, toggled like others.
    int first = -1;
    int last = -1;
    m_doc.FindRun(0, true, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    m_doc.ToggleExclusion(0, 0, true);
    EXPECT_EQ(Describe(DisplayLines(m_doc)), "46 q|01 alpha|01 beta|01 z");
}

TEST_F(RowsFixture, SpliceOfALongLineKeepsItWhole) {
    Build(m_doc, m_dir, D_EDIT);
    const std::string longText(20000, 'w');
    m_doc.SaveEdits(3, 3, longText + "\r\nshort", true);
    const std::vector<SDisplayLine> lines = DisplayLines(m_doc);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3], (SDisplayLine{LC_EDITED, longText}));
    EXPECT_EQ(lines[4], (SDisplayLine{LC_EDITED, "short"}));
    EXPECT_EQ(lines[7], (SDisplayLine{LC_COMMON, "z"}));
    m_host.m_editTexts.clear();
    m_doc.EditSelection(3, 4, true);
    EXPECT_EQ(m_host.m_editTexts, std::vector<std::string>{longText + "\r\nshort\r\n"});
}

} // namespace
