/*
 * Checks how a reader walks a diff text in which marker lines set deleted, added and changed lines
 * apart from common ones. A text comes either from hand-written lines, whose side record is
 * derived from their bytes, or from an engine run, which supplies its own record. A CDiffReader or
 * the Walk helper then goes through it, and the content lines and their section kinds are compared
 * with what is expected. Walking by hand takes one ReadSection for the first line, then Advance
 * and ReadSection in turn until AtEnd. The tests share nothing but the constant marker strings, so
 * each can run alone.
 */
#include "EngineTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qtest;

using Lines = std::vector<std::string>;

// Markers match as whole lines, byte for byte. Two closing forms exist, and both must be taken as
// the end of a section whichever marker opened it.
const std::string IFDEF = "#ifdef __QUORLEX__";
const std::string IFNDEF = "#ifndef __QUORLEX__";
const std::string ELSE = "#else /* __QUORLEX__ */";
const std::string ENDIF = "#endif /* __QUORLEX__ */";
const std::string ENDIFNOT = "#endif /* not __QUORLEX__ */";

// A text built by hand: the lines, each with its LF, and the side record read from
// their bytes.
void BuildPlain(CDiffText& text, const Lines& lines, bool finalLf = true) {
    LoadDiffText(text, JoinLines(lines, finalLf));
}

// Each row gives the answer of all four marker tests, so a line taken for the wrong marker fails
// as surely as one that is missed. The near misses differ by one trailing byte, a leading space,
// letter case or a cut-off end.
TEST(DiffReader, MarkerTests) {
    struct Case {
        std::string line;
        bool ifdef, ifndef, isElse, endif;
    };
    const Case cases[] = {
        {IFDEF, true, false, false, false},
        {IFNDEF, false, true, false, false},
        {ELSE, false, false, true, false},
        {ENDIF, false, false, false, true},
        {ENDIFNOT, false, false, false, true},
        {IFDEF + " ", false, false, false, false},
        {IFDEF + "X", false, false, false, false},
        {"#ifdef __QUORLEX_", false, false, false, false},
        {"#IFDEF __QUORLEX__", false, false, false, false},
        {" " + IFNDEF, false, false, false, false},
        {ENDIFNOT + "x", false, false, false, false},
        {"#endif /* not __QUORLEX__ *", false, false, false, false},
        {"#endif", false, false, false, false},
        {"#else", false, false, false, false},
        {"", false, false, false, false},
        {"a", false, false, false, false},
    };
    for (const Case& c : cases) {
        // A marker must be known both as the last line of the text and with another line behind
        // it, so each row is tried in both positions.
        for (bool followed : {false, true}) {
            SCOPED_TRACE(c.line + (followed ? " (followed)" : " (last)"));
            CDiffText text;
            BuildPlain(text, followed ? Lines{c.line, "next"} : Lines{c.line});
            CDiffReader reader(text);
            EXPECT_EQ(reader.IsIfdef(), c.ifdef);
            EXPECT_EQ(reader.IsIfndef(), c.ifndef);
            EXPECT_EQ(reader.IsElse(), c.isElse);
            EXPECT_EQ(reader.IsEndif(), c.endif);
        }
        // Without its LF, at the very end of the text, a marker's bytes are no marker.
        SCOPED_TRACE(c.line + " (no LF)");
        CDiffText text;
        // The line "a" in front puts the marker on the second line, so one Advance is needed
        // before the tests are asked.
        BuildPlain(text, {"a", c.line}, false);
        CDiffReader reader(text);
        reader.Advance();
        EXPECT_FALSE(reader.IsIfdef() || reader.IsIfndef() || reader.IsElse() || reader.IsEndif());
    }
}

TEST(DiffReader, WalkBySections) {
    // Expected kinds are 0 for a common line, 1 for a deleted one, 2 for an added one, and 3 and 4
    // for the old and new part of a change.
    struct Case {
        const char* name;
        Lines lines;
        std::vector<CWalkLine> walk;
    };
    // Markers never appear in the expected walk. A line whose first byte is \x01 counts as
    // consumed when the record is read from bytes. Literals such as "\x01" "b" are split because a
    // hex escape takes in every hex digit that follows: "\x01b" would be the single byte 0x1b.
    const Case cases[] = {
        {"empty text", {}, {}},
        {"common lines only", {"a", "", "b"}, {{0, "a"}, {0, ""}, {0, "b"}}},
        {"change",
         {"a", IFNDEF, "b", ELSE, "c", ENDIFNOT, "d"},
         {{0, "a"}, {3, "b"}, {4, "c"}, {0, "d"}}},
        {"deletion", {IFNDEF, "b", "bb", ENDIFNOT}, {{1, "b"}, {1, "bb"}}},
        {"addition", {"a", IFDEF, "c", ENDIFNOT}, {{0, "a"}, {2, "c"}}},
        {"closing marker followed by a marker",
         {"a", IFNDEF, "b", ENDIFNOT, IFDEF, "c", ENDIFNOT, "d"},
         {{0, "a"}, {1, "b"}, {2, "c"}, {0, "d"}}},
        {"closing then change",
         {IFDEF, "c", ENDIFNOT, IFNDEF, "x", ELSE, "y", ENDIF},
         {{2, "c"}, {3, "x"}, {4, "y"}}},
        {"short closing form", {"a", IFDEF, "c", ENDIF, "d"}, {{0, "a"}, {2, "c"}, {0, "d"}}},
        {"sections between common lines",
         {IFNDEF, "1", ENDIFNOT, "m", IFDEF, "2", ENDIFNOT, "n", IFNDEF, "3", ELSE, "4", "5",
          ENDIFNOT},
         {{1, "1"}, {0, "m"}, {2, "2"}, {0, "n"}, {3, "3"}, {4, "4"}, {4, "5"}}},
        {"consumed lines are stepped over",
         {"a", IFNDEF, "\x01x", "b", "\x01y", ENDIFNOT, "\x01z", "\x01", "c"},
         {{0, "a"}, {1, "b"}, {0, "c"}}},
        {"consumed last line",
         {"a", "\x01"
               "b"},
         {{0, "a"}}},
        {"consumed lines at the end of a section",
         {IFDEF, "a",
          "\x01"
          "b",
          ENDIFNOT},
         {{2, "a"}}},
        {"the first line is never skipped",
         {"\x01"
          "first",
          "\x01"
          "second",
          "third"},
         {{0, "\x01"
              "first"},
          {0, "third"}}},
        {"near-miss markers are lines",
         {IFDEF + " ", "#ifndef __quorlex__", ENDIFNOT + "x"},
         {{0, IFDEF + " "}, {0, "#ifndef __quorlex__"}, {0, ENDIFNOT + "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDiffText text;
        BuildPlain(text, c.lines);
        EXPECT_EQ(Walk(text), c.walk);
    }
}

// A source line equal to a marker cannot be told from the marker when the text is read
// from its bytes alone: the engine's side record is what keeps it a line.
TEST(DiffReader, PlainTextTakesMarkerLinesAsMarkers) {
    Lines a = {"a", IFDEF, "b"};
    Lines b = {"a", IFDEF, "b"};
    CDiffText out;
    ASSERT_EQ(RunEngine(a, b, out, false, false, 250).m_nResult, 1);
    std::vector<CWalkLine> withMarks = Walk(out);
    // With the engine's record, the #ifdef line comes out as common text of kind 0.
    EXPECT_EQ(withMarks, (std::vector<CWalkLine>{{0, "a"}, {0, IFDEF}, {0, "b"}}));
    CDiffText bytesOnly;
    // Only the bytes are passed on here, so the record is derived afresh. The same line now opens
    // a section: it drops out of the walk, and "b" turns from kind 0 into kind 2.
    LoadDiffText(bytesOnly, StoreBytes(out.m_text));
    EXPECT_EQ(Walk(bytesOnly), (std::vector<CWalkLine>{{0, "a"}, {2, "b"}}));
}

TEST(DiffReader, ReadSectionStandsAfterTheOpeningMarker) {
    struct Case {
        const char* name;
        Lines lines;
        int kind;
        std::string line; // where the reader stands afterwards
    };
    // An #ifndef gives kind 3 if an #else comes before its closing marker and kind 1 if not, so
    // the kind depends on lines further on. Starting on a closing marker, one call also takes in
    // an opening marker right behind it: ENDIFNOT, IFDEF, "added" ends on "added" with kind 2. On
    // a common line the reader stays put, even with a marker next.
    const Case cases[] = {
        {"#ifndef with #else", {IFNDEF, "old", ELSE, "new", ENDIFNOT}, 3, "old"},
        {"#ifndef without #else", {IFNDEF, "old", "old2", ENDIFNOT, "c"}, 1, "old"},
        {"#else after consumed lines",
         {IFNDEF,
          "\x01"
          "o",
          "old", ELSE, "n", ENDIFNOT},
         3,
         "old"},
        {"#ifdef", {IFDEF, "new", ENDIFNOT}, 2, "new"},
        {"#endif then #ifdef", {ENDIFNOT, IFDEF, "added", ENDIFNOT}, 2, "added"},
        {"#endif then #ifndef", {ENDIF, IFNDEF, "gone", ENDIFNOT}, 1, "gone"},
        {"#endif then common", {ENDIFNOT, "common"}, 0, "common"},
        {"#else", {ELSE, "n", ENDIFNOT}, 4, "n"},
        {"common line", {"c", IFDEF}, 0, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDiffText text;
        BuildPlain(text, c.lines);
        CDiffReader reader(text);
        // A single call without any Advance, so the result shows what ReadSection does from the
        // first line alone.
        reader.ReadSection();
        EXPECT_EQ(reader.m_nKind, c.kind);
        EXPECT_EQ(LineAt(reader.m_pCurLine), c.line);
    }
}

// An #ifndef that is never closed: the look-ahead stops at the end of the text and the
// reader stands on the line after the #ifndef.
TEST(DiffReader, UnclosedIfndef) {
    // The last text ends in a consumed line, so the end is reached by stepping over a line as well
    // as by running out of lines.
    const std::vector<Lines> texts = {
        {"a", IFNDEF, "b", "c"},
        {IFNDEF, "b"},
        {IFNDEF, "b",
         "\x01"
         "c"},
    };
    for (const Lines& lines : texts) {
        SCOPED_TRACE(lines.size());
        CDiffText text;
        BuildPlain(text, lines);
        std::vector<CWalkLine> walk = Walk(text);
        std::vector<std::string> got;
        for (const CWalkLine& l : walk) {
            got.push_back(l.m_text);
            if (l.m_text != "a") {
                // Either old-side kind is accepted, since without a closing marker there is
                // nothing to tell a deletion from a change.
                EXPECT_TRUE(l.m_nKind == SK_DELETED || l.m_nKind == SK_OLDPART) << l;
            }
        }
        Lines want;
        for (const std::string& l : lines) {
            // Dropping every \x01 line is right for these texts because none of them begins with
            // one; a first line would be kept.
            if (l != IFNDEF && l[0] != '\x01') {
                want.push_back(l);
            }
        }
        EXPECT_EQ(got, want);
    }
    // An #ifndef as the last line leaves nothing to read.
    CDiffText text;
    BuildPlain(text, {"a", IFNDEF});
    EXPECT_EQ(Walk(text), (std::vector<CWalkLine>{{0, "a"}}));
}

TEST(DiffReader, AdvanceOverConsumedLinesByBytes) {
    CDiffText text;
    BuildPlain(text, {"a", "\x01",
                      "\x01"
                      "b",
                      "\x01"
                      "c",
                      "d",
                      "\x01"
                      "e",
                      "\x01"});
    CDiffReader reader(text);
    // One call goes from "a" over three consumed lines to "d". The result is 1 when a line was
    // found and 0 when the end was reached.
    EXPECT_EQ(reader.Advance(), 1);
    EXPECT_EQ(LineAt(reader.m_pCurLine), "d");
    EXPECT_EQ(reader.Advance(), 0); // only consumed lines follow
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.Advance(), 0); // and the reader stays at the end
    EXPECT_TRUE(reader.AtEnd());
}

// MarkConsumed on a text read from bytes marks the side record and leaves the bytes.
TEST(DiffReader, MarkConsumedOnATextFromBytes) {
    CDiffText text;
    BuildPlain(text, {"a", "b", "c", "d"});
    {
        CDiffReader reader(text);
        reader.Advance();
        reader.MarkConsumed(); // b
        reader.Advance();
        reader.MarkConsumed(); // c
    }
    // The bytes still hold "b" and "c" unchanged, so the skip checked below can come only from the
    // side record.
    EXPECT_EQ(StoreBytes(text.m_text), "a\nb\nc\nd\n");
    // A fresh reader starts at "a" again and must pass both marked lines in one step.
    CDiffReader reader(text);
    EXPECT_EQ(reader.Advance(), 1);
    EXPECT_EQ(LineAt(reader.m_pCurLine), "d");
}

// Engine texts carry their side record: consuming lines marks them there and leaves
// the bytes alone, and a later reader steps over exactly those lines, however they
// begin.
TEST(DiffReader, MarkConsumedWithSideRecord) {
    // Both inputs hold lines that look consumed or look like markers. Only the side record can
    // keep them as content.
    Lines a = {"\x01"
               "one",
               "two",
               "\x01",
               "three",
               ENDIFNOT,
               "four"};
    Lines b = {"\x01"
               "one",
               "2",
               "\x01",
               "three",
               ELSE,
               "four",
               "five"};
    CDiffText out;
    ASSERT_EQ(RunEngine(a, b, out, false, false, 250).m_nResult, 1);
    const std::string bytes = StoreBytes(out.m_text);
    const std::vector<CWalkLine> full = Walk(out);
    // Each input must be recovered whole from the walk before anything is consumed; otherwise the
    // comparison further down would start from a wrong list.
    ASSERT_EQ(Side(full, false), a);
    ASSERT_EQ(Side(full, true), b);

    // Consume every other content line, walking as the merge does.
    std::vector<bool> consume;
    {
        CDiffReader reader(out);
        // Needed before the loop so that the reader stands on content, not on an opening marker,
        // when the first line is judged.
        reader.ReadSection();
        std::size_t n = 0;
        while (!reader.AtEnd()) {
            bool c = n % 2 == 1;
            consume.push_back(c);
            if (c) {
                reader.MarkConsumed();
            }
            ++n;
            reader.Advance();
            reader.ReadSection();
        }
    }
    EXPECT_EQ(StoreBytes(out.m_text), bytes);
    std::vector<CWalkLine> want;
    for (std::size_t i = 0; i < full.size(); ++i) {
        // Entry i of consume belongs to entry i of full, since both walks visit the same content
        // lines in the same order. The lines left must also keep the kinds they had.
        if (!consume[i]) {
            want.push_back(full[i]);
        }
    }
    EXPECT_EQ(Walk(out), want);
    std::size_t consumed = 0;
    // Counts over every line of the text, markers included, so a mark set on a marker line by
    // mistake would show up here.
    for (std::uint8_t m : out.m_lineMarks) {
        consumed += (m & DL_CONSUMED) ? 1 : 0;
    }
    EXPECT_EQ(consumed, static_cast<std::size_t>(std::count(consume.begin(), consume.end(), true)));
}

// The bookmark returns the reader, and the store's block, to the saved line, also when
// the reader has moved on into later blocks.
TEST(DiffReader, SaveLineAndReturn) {
    Lines a;
    Lines b;
    for (int i = 0; i < 4000; ++i) {
        std::string l = "line " + std::to_string(i);
        if (i % 50 != 7) {
            a.push_back(l);
        }
        if (i % 40 != 3) {
            b.push_back(i % 90 == 11 ? l + " changed" : l);
        }
    }
    for (bool marks : {true, false}) {
        SCOPED_TRACE(marks);
        CDiffText out;
        ASSERT_EQ(RunEngine(a, b, out, false, false, 250).m_nResult, 1);
        if (!marks) { // the same text with the side record read from its bytes
            // The bytes are taken out into a string of their own first, because the load then
            // replaces the contents of the same object.
            std::string bytes = StoreBytes(out.m_text);
            LoadDiffText(out, bytes);
        }
        // With only a few blocks, the walk below might never leave the block of the saved line,
        // and the return would prove nothing.
        ASSERT_GT(out.m_text.BlockCount(), 3);
        const std::vector<CWalkLine> full = Walk(out);

        // Saves on the first line, shortly after it, and a third of the way in. The walk has at
        // least the 3920 lines of the first text, so even the last choice leaves more than 2000
        // lines to move on through.
        for (std::size_t saveAt : {std::size_t{0}, std::size_t{5}, full.size() / 3}) {
            SCOPED_TRACE(saveAt);
            CDiffReader reader(out);
            reader.ReadSection();
            for (std::size_t n = 0; n < saveAt; ++n) {
                reader.Advance();
                reader.ReadSection();
            }
            reader.SaveLine();
            const char* saved = reader.m_pCurLine;
            int kind = reader.m_nKind;
            const std::size_t block = reader.CurrentPiece();
            for (int n = 0; n < 2000 && !reader.AtEnd(); ++n) {
                reader.Advance();
                reader.ReadSection();
            }
            // Proves that the reader really left the saved block before it is sent back.
            EXPECT_GT(reader.CurrentPiece(), block);
            reader.ReturnToSaved();
            // The pointer itself is compared, not just the text, so the saved line must be found
            // at the same address again.
            EXPECT_EQ(reader.m_pCurLine, saved);
            EXPECT_EQ(reader.Length(), LineAt(saved).size());
            EXPECT_EQ(reader.CurrentPiece(), block);
            // Walking on from the bookmark gives the rest of the full walk.
            reader.m_nKind = kind;
            std::vector<CWalkLine> rest;
            while (!reader.AtEnd()) {
                rest.push_back({reader.m_nKind, LineAt(reader.m_pCurLine)});
                reader.Advance();
                reader.ReadSection();
            }
            EXPECT_EQ(rest,
                      std::vector<CWalkLine>(full.begin() + static_cast<long>(saveAt), full.end()));
        }
    }
}

} // namespace
