// The listings of Diff and Merge for small files: codes, order of lines, the difference
// and conflict counts, and the exact bytes of the display store.

#include "DocTestUtil.h"
#include "LineCode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qtest;

// Holds one expected line of a listing, text first and code second, so that a table row reads like
// the listing itself. Diff rows give the code as a number, most merge rows build it with L, and
// Expected turns a list of these into the SDisplayLine form that ReadListing returns, ready for
// one comparison of the whole listing.
struct SCodedLine {
    std::string m_strText;
    unsigned m_nCode;
};

// A code written in quorlex-cli's letters: the source ('<' first, '>' second, '=' both, ' '
// neither), the kind ('C' new part of a change, 'c' old part, '-' deleted, '+' added, 'E'
// edited, ' ' common) and '!' for a line in a conflict or '|'. The old part of a change and
// a deleted line are excluded, as a fresh listing has them; a fourth letter 'x' or 'i'
// says otherwise. Written out here, apart from the program's own table.
unsigned L(std::string_view letters) {
    // The code is put together from separate parts: source, kind, conflict and excluded. For "<c|"
    // that is first file 0x10, old part 0x03 and excluded 0x40, which gives 0x53; the same line in
    // a conflict, "<c!", gains 0x20 and is 0x73. The string needs at least three letters, because
    // at() throws std::out_of_range on a shorter one.
    unsigned code = 0;
    switch (letters.at(0)) {
    case '<':
        code |= LC_FIRST;
        break;
    case '>':
        code |= LC_SECOND;
        break;
    case '=':
        code |= LC_BOTH;
        break;
    // A blank ends up here and adds no source bits, as for a line common to all files. So does a
    // mistyped letter, without any complaint, and the row then fails only when its code is
    // compared.
    default:
        break;
    }
    // Exclusion is kept apart from the code until the end, because a fourth letter may still
    // overturn what the kind has set here.
    bool excluded = false;
    switch (letters.at(1)) {
    case 'C':
        code |= LC_CHANGETO;
        break;
    case 'c':
        code |= LC_CHANGEFROM;
        excluded = true;
        break;
    case '-':
        code |= LC_DELETED;
        excluded = true;
        break;
    case '+':
        code |= LC_ADDED;
        break;
    case 'E':
        code |= LC_EDITED;
        break;
    // A blank kind means common, so "  |" comes to plain 0x01, the code of each unchanged line in
    // the tables below.
    default:
        code |= LC_COMMON;
        break;
    }
    // Only '!' sets the conflict bit; '|' merely fills the third place so that the strings line
    // up.
    if (letters.at(2) == '!') {
        code |= LC_CONFLICT;
    }
    // The fourth letter replaces the default in both directions: 'x' excludes a line whose kind
    // would be included, and another letter such as 'i' includes an old or deleted one.
    if (letters.size() > 3) {
        excluded = letters[3] == 'x';
    }
    return code | (excluded ? LC_EXCLUDED : 0);
}

// Order is kept and the two members change places, since SDisplayLine has the code first. An empty
// list gives an empty vector, which is what the rows with empty files expect to read back.
std::vector<SDisplayLine> Expected(const std::vector<SCodedLine>& lines) {
    std::vector<SDisplayLine> out;
    for (const SCodedLine& l : lines) {
        out.push_back({l.m_nCode, l.m_strText});
    }
    return out;
}

// One Diff and its whole expected result. m_nDifferences counts changes, not lines: "green" turned
// into "cyan" and "pink" takes three listing lines but is one difference. The white space flag
// comes last with a default, so that only a row that needs it has to name it.
struct SDiffCase {
    const char* m_name;
    Lines m_first;
    Lines m_second;
    std::vector<SCodedLine> m_display;
    int m_nDifferences;
    bool m_bIgnoreWhiteSpace = false;
};

// Sources do not appear in a Diff listing, so its codes are just a kind plus 0x40 for excluded
// lines: 0x43 is the old part of a change, 0x02 its new part, 0x44 a deleted line and 0x05 an
// added one. The old part is listed before the new part.
TEST(DocumentDiff, ListingCodesAndDifferenceCount) {
    const std::vector<SDiffCase> cases = {
        {"identical", {"a", "b", "c"}, {"a", "b", "c"}, {{"a", 1}, {"b", 1}, {"c", 1}}, 0},
        {"change of one line into two",
         {"red", "green", "blue"},
         {"red", "cyan", "pink", "blue"},
         {{"red", 0x01}, {"green", 0x43}, {"cyan", 0x02}, {"pink", 0x02}, {"blue", 0x01}},
         1},
        {"deletion at the end", {"red", "green"}, {"red"}, {{"red", 0x01}, {"green", 0x44}}, 1},
        {"addition at the end", {"red"}, {"red", "blue"}, {{"red", 0x01}, {"blue", 0x05}}, 1},
        {"two separate changes",
         {"a", "b", "c", "d", "e"},
         {"a", "x", "c", "y", "e"},
         {{"a", 1}, {"b", 0x43}, {"x", 2}, {"c", 1}, {"d", 0x43}, {"y", 2}, {"e", 1}},
         2},
        {"change at the very start", {"a", "b"}, {"x", "b"}, {{"a", 0x43}, {"x", 2}, {"b", 1}}, 1},
        {"deletion at the very start", {"a", "b"}, {"b"}, {{"a", 0x44}, {"b", 1}}, 1},
        {"addition at the very start", {"b"}, {"a", "b"}, {{"a", 0x05}, {"b", 1}}, 1},
        {"deletion and addition apart",
         {"a", "b", "c"},
         {"a", "c", "d"},
         {{"a", 1}, {"b", 0x44}, {"c", 1}, {"d", 0x05}},
         2},
        {"both empty", {}, {}, {}, 0},
        {"first empty", {}, {"a", "b"}, {{"a", 0x05}, {"b", 0x05}}, 1},
        {"second empty", {"a", "b"}, {}, {{"a", 0x44}, {"b", 0x44}}, 1},
        {"empty lines keep their place",
         {"", "a", ""},
         {"", "b", ""},
         {{"", 1}, {"a", 0x43}, {"b", 2}, {"", 1}},
         1},
        {"white space ignored: common lines carry the first file's text",
         {"  a", "b\t"},
         {"a", " b"},
         {{"  a", 1}, {"b\t", 1}},
         0,
         true},
        {"white space counted", {" a"}, {"a"}, {{" a", 0x43}, {"a", 0x02}}, 1},
    };
    for (const SDiffCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Each row gets its own folder, host and document, so no listing, count or recorded call
        // is carried over from the row before.
        CTempDir dir;
        std::string first = dir.Write("first.txt", JoinLines(c.m_first));
        std::string second = dir.Write("second.txt", JoinLines(c.m_second));
        CRecordingHost host;
        CQuorlexDoc doc(host);
        doc.RunDiff(c.m_bIgnoreWhiteSpace, first, second);
        EXPECT_EQ(ReadListing(doc.Listing()), Expected(c.m_display));
        // The line count is asked for separately from the walk above, so a count that has drifted
        // from the stored lines is noticed even when the lines themselves are right.
        EXPECT_EQ(doc.Listing().LineCount(), static_cast<int>(c.m_display.size()));
        EXPECT_EQ(doc.Differences(), c.m_nDifferences);
        // The whole list of calls is compared, so an extra, missing or reordered call fails as
        // well. The bar carries its counts as text, with "N/A" for the predecessor and for the
        // conflicts, neither of which a Diff has. Conflicts() is not checked, because a Diff
        // leaves the number of the last Merge in place.
        EXPECT_EQ(
            host.m_calls,
            (std::vector<SHostCall>{
                Busy(true), Bar("N/A", first, second, std::to_string(c.m_nDifferences), "N/A"),
                Views(-1), Busy(false)}));
    }
}

// One Merge and its whole expected result. The two counts are independent: a conflict can exist
// with no line flagged, as when both files insert the same line, and one conflict can hold several
// differences.
struct SMergeCase {
    const char* m_name;
    Lines m_predecessor;
    Lines m_first;
    Lines m_second;
    std::vector<SCodedLine> m_display;
    int m_nDifferences;
    int m_nConflicts;
};

// Predecessors shared by many rows. A row's codes depend on which of these lines its derived files
// keep, so changing a line here alters the meaning of each row that uses it, and those in the
// later tests too.
const Lines kP3 = {"p1", "p2", "p3"};
const Lines kP4 = {"p1", "p2", "p3", "p4"};

// In these rows an old part and the new part that replaces it count as one difference, while a
// deletion and an addition count apart. When both files change p2 to the same x, the listing has
// "=c|" and "=C|": one difference, no conflict. When they change it to x and y, it has "=-|",
// "<+!" and ">+!": three differences, one conflict, and the deleted p2 itself is not flagged.
TEST(DocumentMerge, ListingCodesAndCounts) {
    const std::vector<SMergeCase> cases = {
        {"first changed a line",
         kP3,
         {"p1", "x", "p3"},
         kP3,
         {{"p1", L("  |")}, {"p2", L("<c|")}, {"x", L("<C|")}, {"p3", L("  |")}},
         1,
         0},
        {"second changed a line (codes 4B and 0A, the second an LF)",
         kP3,
         kP3,
         {"p1", "y", "p3"},
         {{"p1", L("  |")}, {"p2", L(">c|")}, {"y", L(">C|")}, {"p3", L("  |")}},
         1,
         0},
        {"both changed a line differently",
         kP3,
         {"p1", "x", "p3"},
         {"p1", "y", "p3"},
         {{"p1", L("  |")}, {"p2", L("=-|")}, {"x", L("<+!")}, {"y", L(">+!")}, {"p3", L("  |")}},
         3,
         1},
        {"both changed a line alike",
         kP3,
         {"p1", "x", "p3"},
         {"p1", "x", "p3"},
         {{"p1", L("  |")}, {"p2", L("=c|")}, {"x", L("=C|")}, {"p3", L("  |")}},
         1,
         0},
        {"both deleted a line",
         kP3,
         {"p1", "p3"},
         {"p1", "p3"},
         {{"p1", L("  |")}, {"p2", L("=-|")}, {"p3", L("  |")}},
         1,
         0},
        {"first deleted a line",
         kP3,
         {"p1", "p3"},
         kP3,
         {{"p1", L("  |")}, {"p2", L("<-|")}, {"p3", L("  |")}},
         1,
         0},
        {"second deleted a line",
         kP3,
         kP3,
         {"p1", "p3"},
         {{"p1", L("  |")}, {"p2", L(">-|")}, {"p3", L("  |")}},
         1,
         0},
        {"first inserted a line",
         kP3,
         {"p1", "x", "p2", "p3"},
         kP3,
         {{"p1", L("  |")}, {"x", L("<+|")}, {"p2", L("  |")}, {"p3", L("  |")}},
         1,
         0},
        {"second inserted a line (code 0D)",
         kP3,
         kP3,
         {"p1", "p2", "y", "p3"},
         {{"p1", L("  |")}, {"p2", L("  |")}, {"y", L(">+|")}, {"p3", L("  |")}},
         1,
         0},
        {"both inserted different lines at one place",
         {"p1", "p2"},
         {"p1", "x", "p2"},
         {"p1", "y", "p2"},
         {{"p1", L("  |")}, {"x", L("<+!")}, {"y", L(">+!")}, {"p2", L("  |")}},
         2,
         1},
        {"both inserted the same line: a conflict with no line flagged",
         {"p1", "p2"},
         {"p1", "x", "p2"},
         {"p1", "x", "p2"},
         {{"p1", L("  |")}, {"x", L("=+|")}, {"p2", L("  |")}},
         1,
         1},
        {"both inserted runs with a common beginning",
         {"p1", "p2"},
         {"p1", "x", "y", "p2"},
         {"p1", "x", "z", "p2"},
         {{"p1", L("  |")}, {"x", L("=+|")}, {"y", L("<+!")}, {"z", L(">+!")}, {"p2", L("  |")}},
         3,
         1},
        {"second's change is shorter than first's",
         kP4,
         {"p1", "x", "p4"},
         {"p1", "y", "p3", "p4"},
         {{"p1", L("  |")}, {"p2", L("=-!")}, {"y", L(">+!")}, {"p3", L("<c!")}, {"x", L("<C!")}, {"p4", L("  |")}},
         3,
         1},
        {"first's change overlaps a later change of the second",
         kP4,
         {"p1", "x", "p4"},
         {"p1", "p2", "y", "p4"},
         {{"p1", L("  |")}, {"p2", L("<-!")}, {"p3", L("=-!")}, {"x", L("<+!")}, {"y", L(">+!")}, {"p4", L("  |")}},
         4,
         1},
        {"changes with the same new text of different length",
         kP4,
         {"p1", "x", "p4"},
         {"p1", "x", "p3", "p4"},
         {{"p1", L("  |")}, {"p2", L("=c|")}, {"x", L("=C|")}, {"p3", L("<-|")}, {"p4", L("  |")}},
         2,
         0},
        {"three identical files", kP3, kP3, kP3, {{"p1", L("  |")}, {"p2", L("  |")}, {"p3", L("  |")}}, 0, 0},
        {"three empty files", {}, {}, {}, {}, 0, 0},
        {"empty predecessor, both add alike", {}, {"a"}, {"a"}, {{"a", L("=+|")}}, 1, 1},
        {"empty predecessor, different additions",
         {},
         {"a"},
         {"b"},
         {{"a", L("<+!")}, {"b", L(">+!")}},
         2,
         1},
        {"both emptied the file", {"a", "b"}, {}, {}, {{"a", L("=-|")}, {"b", L("=-|")}}, 1, 0},
        {"separate changes by each file",
         {"p1", "p2", "p3", "p4", "p5"},
         {"p1", "x", "p3", "p4", "p5"},
         {"p1", "p2", "p3", "y", "p5"},
         {{"p1", L("  |")}, {"p2", L("<c|")}, {"x", L("<C|")}, {"p3", L("  |")}, {"p4", L(">c|")}, {"y", L(">C|")}, {"p5", L("  |")}},
         2,
         0},
    };
    for (const SMergeCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        CTempDir dir;
        std::string pred = dir.Write("pred.txt", JoinLines(c.m_predecessor));
        std::string first = dir.Write("first.txt", JoinLines(c.m_first));
        std::string second = dir.Write("second.txt", JoinLines(c.m_second));
        CRecordingHost host;
        CQuorlexDoc doc(host);
        // RunMerge takes the predecessor first, then the first and second file. Swapping the last
        // two would exchange the '<' and '>' sources throughout the listing.
        doc.RunMerge(false, pred, first, second);
        EXPECT_EQ(ReadListing(doc.Listing()), Expected(c.m_display));
        EXPECT_EQ(doc.Listing().LineCount(), static_cast<int>(c.m_display.size()));
        EXPECT_EQ(doc.Differences(), c.m_nDifferences);
        EXPECT_EQ(doc.Conflicts(), c.m_nConflicts);
        // Unlike a Diff, a Merge names the predecessor in the bar and gives a number for the
        // conflicts, even when that number is 0.
        EXPECT_EQ(host.m_calls,
                  (std::vector<SHostCall>{Busy(true),
                                          Bar(pred, first, second, std::to_string(c.m_nDifferences),
                                              std::to_string(c.m_nConflicts)),
                                          Views(-1), Busy(false)}));
    }
}

// A code byte that equals LF or CR must not split or end a line: the store holds the
// code, the text and one LF, and a walk that steps over the code reads one line.
TEST(DocumentDisplay, CodesLfAndCrAreOneLineEach) {
    // The three files are chosen for their codes: a line added by the second file alone is 0x08
    // for the source plus 0x05 for the kind, which is 0x0D, the byte of a CR.
    CTempDir dir;
    std::string pred = dir.Write("p", "p1\np2\np3\n");
    std::string first = dir.Write("a", "p1\np2\np3\n");
    std::string second = dir.Write("b", "p1\nyy\np2\np3\nzz\n");
    // The second file inserted two lines and kept the rest: code 0D (CR) twice.
    CRecordingHost host;
    CQuorlexDoc doc(host);
    doc.RunMerge(false, pred, first, second);
    // The expected store is written byte by byte. A \x escape swallows all hexadecimal digits that
    // follow it, so the text after a code must not begin with 0-9 or a-f here; p, y, z and q end
    // the escape, whereas "\x0Dbb" would be read as one oversized escape.
    EXPECT_EQ(ListingBytes(doc.Listing()), std::string("\x01p1\n\x0Dyy\n\x01p2\n\x01p3\n\x0Dzz\n"));
    EXPECT_EQ(doc.Listing().LineCount(), 5);

    std::string changed = dir.Write("c", "p1\nqq\np3\n");
    // The same document is used again, so this also relies on a run replacing the earlier listing.
    // The replaced p2 gets 0x4B (excluded 0x40, second 0x08, old part 0x03) and its replacement qq
    // gets 0x0A, the byte of an LF.
    doc.RunMerge(false, pred, first, changed);
    EXPECT_EQ(ListingBytes(doc.Listing()), std::string("\x01p1\n\x4Bp2\n\x0Aqq\n\x01p3\n"));
    std::vector<SDisplayLine> lines = ReadListing(doc.Listing());
    // The size has to be asserted before lines[2] is read. A walk that took the code 0x0A for a
    // line end would find an empty line and then "qq" with its first letter taken as a code.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], (SDisplayLine{0x0A, "qq"}));

    // An empty text after an LF code: the line is the two bytes 0A 0A.
    std::string emptied = dir.Write("d", "p1\n\np3\n");
    // This is the hardest case for a walk: the code and the terminator are the same byte with
    // nothing between them. Only the position tells them apart, the first byte of a line being its
    // code and the search for the end starting after it.
    doc.RunMerge(false, pred, first, emptied);
    EXPECT_EQ(ListingBytes(doc.Listing()), std::string("\x01p1\n\x4Bp2\n\x0A\n\x01p3\n"));
    EXPECT_EQ(ReadListing(doc.Listing()),
              (std::vector<SDisplayLine>{{1, "p1"}, {0x4B, "p2"}, {0x0A, ""}, {1, "p3"}}));
}

// Files whose bytes are not plain lines: a last line without LF, CR LF ends, a lone CR
// inside a line, bytes above 0x7F, and lines far longer than 999 bytes.
TEST(DocumentDisplay, LineTextsComeThroughAsLoaded) {
    // Both texts are 20000 bytes long and differ only in the last byte. A comparison that cut
    // lines short would take them for equal and list one common line instead of an old part 0x43
    // and a new part 0x02.
    const std::string longA(20000, 'a');
    const std::string longB = std::string(19999, 'a') + "b";
    // The files are given as raw bytes rather than as Lines, since the line ends themselves are
    // under test: a row can leave out the last LF or mix CR LF with LF.
    struct SCase {
        const char* m_name;
        std::string m_first;
        std::string m_second;
        std::vector<SCodedLine> m_display;
    };
    // Only a CR directly before an LF is dropped: "c\r\n" is listed as "c", while "a\rb" keeps its
    // CR. The rows with high bytes hold the same word in Latin-1 and in UTF-8, and they are listed
    // as a change because the bytes differ.
    const std::vector<SCase> cases = {
        {"no final line feed", "a\nb", "a\nc", {{"a", 1}, {"b", 0x43}, {"c", 2}}},
        {"CR LF reads as LF", "a\r\nb\r\n", "a\nb\n", {{"a", 1}, {"b", 1}}},
        {"a lone CR stays in its line", "a\rb\n", "a\rb\nc\r\n", {{"a\rb", 1}, {"c", 5}}},
        {"bytes above 0x7F",
         "\xE9t\xE9\n",
         "\xC3\xA9t\xC3\xA9\n",
         {{"\xE9t\xE9", 0x43}, {"\xC3\xA9t\xC3\xA9", 2}}},
        {"long lines",
         longA + "\n" + "x\n",
         longB + "\nx\n",
         {{longA, 0x43}, {longB, 2}, {"x", 1}}},
        {"an empty line is code and LF", "a\n\nb\n", "a\nb\n", {{"a", 1}, {"", 0x44}, {"b", 1}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        CTempDir dir;
        std::string first = dir.Write("first", c.m_first);
        std::string second = dir.Write("second", c.m_second);
        CRecordingHost host;
        CQuorlexDoc doc(host);
        doc.RunDiff(false, first, second);
        EXPECT_EQ(ReadListing(doc.Listing()), Expected(c.m_display));
        // The store is rebuilt from the row by its own rule: one code byte, the text as it is, one
        // LF. For the row with a deleted empty line the bytes in the middle are 0x44 0x0A, with no
        // text between them. This comparison does not depend on ReadListing, so a mistake in the
        // walk cannot hide one in the store.
        std::string bytes;
        for (const SCodedLine& l : c.m_display) {
            bytes += static_cast<char>(l.m_nCode);
            bytes += l.m_strText;
            bytes += '\n';
        }
        EXPECT_EQ(ListingBytes(doc.Listing()), bytes);
    }
}

// Lines that carry the bytes of a marker line, or begin with the byte of the consumed
// mark, are lines like any other: each listing below comes out the same with such a
// line in the place of "@" as with an ordinary line there.
TEST(DocumentHostileLines, ComeThroughInPlaceWithOrdinaryCodes) {
    // The plain "q" is the ordinary line that the others are measured against. A new entry must
    // not equal another text in the rows below: with "y" the conflict row would have both files
    // changing p2 to the same line, and its expected conflict would be gone.
    const std::vector<std::string> hostile = {
        "q",
        "#ifdef __QUORLEX__",
        "#ifndef __QUORLEX__",
        "#else /* __QUORLEX__ */",
        "#endif /* __QUORLEX__ */",
        "#endif /* not __QUORLEX__ */",
        "\x01",
        "\x01q",
        "\x01#ifdef __QUORLEX__",
        "",
    };
    // "@" marks the place that each hostile line takes in turn. m_bMerge decides which run is
    // made, not an empty m_predecessor, because an empty predecessor is valid input for a Merge as
    // well. m_nConflicts is not looked at in Diff rows.
    struct SCase {
        const char* m_name;
        Lines m_predecessor; // empty for a Diff
        Lines m_first;
        Lines m_second;
        std::vector<SCodedLine> m_display;
        int m_nDifferences;
        int m_nConflicts;
        bool m_bMerge;
    };
    // Merge codes are written here as sums: 0x5B is excluded 0x40, both files 0x18 and old part
    // 0x03; 0x35 is conflict 0x20, first file 0x10 and added 0x05. In the row where the first
    // file's new part is longer, both files replace p2 with "@", shown once as 0x1A; the first
    // file also replaces p3, so its second "@" and "z" follow as 0x12. That makes two differences
    // and no conflict.
    const std::vector<SCase> cases = {
        {"diff: common",
         {},
         {"a", "@", "b"},
         {"a", "@", "c"},
         {{"a", 1}, {"@", 1}, {"b", 0x43}, {"c", 2}},
         1,
         0,
         false},
        {"diff: first line common",
         {},
         {"@", "b"},
         {"@", "c"},
         {{"@", 1}, {"b", 0x43}, {"c", 2}},
         1,
         0,
         false},
        {"diff: added",
         {},
         {"a", "b"},
         {"a", "@", "b"},
         {{"a", 1}, {"@", 5}, {"b", 1}},
         1,
         0,
         false},
        {"diff: added at the start", {}, {"a"}, {"@", "a"}, {{"@", 5}, {"a", 1}}, 1, 0, false},
        {"diff: deleted",
         {},
         {"a", "@", "b"},
         {"a", "b"},
         {{"a", 1}, {"@", 0x44}, {"b", 1}},
         1,
         0,
         false},
        {"diff: in an old part",
         {},
         {"a", "@", "b"},
         {"a", "x", "b"},
         {{"a", 1}, {"@", 0x43}, {"x", 2}, {"b", 1}},
         1,
         0,
         false},
        {"diff: in a new part",
         {},
         {"a", "b", "c"},
         {"a", "x", "@", "c"},
         {{"a", 1}, {"b", 0x43}, {"x", 2}, {"@", 2}, {"c", 1}},
         1,
         0,
         false},
        {"diff: alone in the first file", {}, {"@"}, {"@", "x"}, {{"@", 1}, {"x", 5}}, 1, 0, false},
        {"merge: common, insertions around it",
         {"p1", "@", "p3"},
         {"p1", "@", "x", "p3"},
         {"p1", "y", "@", "p3"},
         {{"p1", 1}, {"y", 0x0D}, {"@", 1}, {"x", 0x15}, {"p3", 1}},
         2,
         0,
         true},
        {"merge: first changed to it",
         kP3,
         {"p1", "@", "p3"},
         kP3,
         {{"p1", 1}, {"p2", 0x53}, {"@", 0x12}, {"p3", 1}},
         1,
         0,
         true},
        {"merge: both changed to it",
         kP3,
         {"p1", "@", "p3"},
         {"p1", "@", "p3"},
         {{"p1", 1}, {"p2", 0x5B}, {"@", 0x1A}, {"p3", 1}},
         1,
         0,
         true},
        {"merge: both inserted it",
         {"p1", "p2"},
         {"p1", "@", "p2"},
         {"p1", "@", "p2"},
         {{"p1", 1}, {"@", 0x1D}, {"p2", 1}},
         1,
         1,
         true},
        {"merge: first deleted it",
         {"p1", "@", "p3"},
         {"p1", "p3"},
         {"p1", "@", "p3"},
         {{"p1", 1}, {"@", 0x54}, {"p3", 1}},
         1,
         0,
         true},
        {"merge: second changed it",
         {"p1", "@", "p3"},
         {"p1", "@", "p3"},
         {"p1", "y", "p3"},
         {{"p1", 1}, {"@", 0x4B}, {"y", 0x0A}, {"p3", 1}},
         1,
         0,
         true},
        {"merge: in both new parts, second's old part shorter",
         kP4,
         {"p1", "@", "p4"},
         {"p1", "@", "p3", "p4"},
         {{"p1", 1}, {"p2", 0x5B}, {"@", 0x1A}, {"p3", 0x54}, {"p4", 1}},
         2,
         0,
         true},
        {"merge: in both new parts, first's new part longer",
         kP4,
         {"p1", "@", "@", "z", "p4"},
         {"p1", "@", "p3", "p4"},
         {{"p1", 1}, {"p2", 0x5B}, {"@", 0x1A}, {"p3", 0x53}, {"@", 0x12}, {"z", 0x12}, {"p4", 1}},
         2,
         0,
         true},
        {"merge: in both new parts, first's old part shorter",
         kP4,
         {"p1", "@", "p3", "p4"},
         {"p1", "@", "z", "p4"},
         {{"p1", 1}, {"p2", 0x5B}, {"@", 0x1A}, {"p3", 0x4B}, {"z", 0x0A}, {"p4", 1}},
         2,
         0,
         true},
        {"merge: in a conflict",
         kP3,
         {"p1", "@", "p3"},
         {"p1", "y", "p3"},
         {{"p1", 1}, {"p2", 0x5C}, {"@", 0x35}, {"y", 0x2D}, {"p3", 1}},
         3,
         1,
         true},
    };
    // Only a text that is exactly "@" is replaced, not an "@" inside a longer one. The same
    // function serves the input files and the expected listing, so the two cannot disagree about
    // where the hostile line stands.
    auto substitute = [](const std::string& text, const std::string& h) {
        return text == "@" ? h : text;
    };
    auto substituteAll = [&](const Lines& lines, const std::string& h) {
        Lines out;
        for (const std::string& l : lines) {
            out.push_back(substitute(l, h));
        }
        return out;
    };
    for (const std::string& h : hostile) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.m_name) + ", @ = \"" + h + "\"");
            CTempDir dir;
            std::string first = dir.Write("first", JoinLines(substituteAll(c.m_first, h)));
            std::string second = dir.Write("second", JoinLines(substituteAll(c.m_second, h)));
            CRecordingHost host;
            CQuorlexDoc doc(host);
            // The predecessor file is written only for a Merge; a Diff is given just the two
            // derived files.
            if (c.m_bMerge) {
                std::string pred = dir.Write("pred", JoinLines(substituteAll(c.m_predecessor, h)));
                doc.RunMerge(false, pred, first, second);
            } else {
                doc.RunDiff(false, first, second);
            }
            // Codes and counts are taken from the row unchanged, and only the text is replaced.
            // That is the point of the test: what a line says must not influence how it is
            // classified.
            std::vector<SDisplayLine> expected;
            for (const SCodedLine& l : c.m_display) {
                expected.push_back({l.m_nCode, substitute(l.m_strText, h)});
            }
            EXPECT_EQ(ReadListing(doc.Listing()), expected);
            EXPECT_EQ(doc.Listing().LineCount(), static_cast<int>(expected.size()));
            EXPECT_EQ(doc.Differences(), c.m_nDifferences);
            // A Diff does not set the conflict count, so there is nothing in it to compare for
            // those rows.
            if (c.m_bMerge) {
                EXPECT_EQ(doc.Conflicts(), c.m_nConflicts);
            }
        }
    }
}

// Empty lines in both new parts of two changes that begin at the same predecessor line:
// the shared beginning is shown once, and every other line of both files keeps its place.
TEST(DocumentMerge, EmptyLinesSurviveTheSharedBeginning) {
    // These rows fix only the listing. The counts are left out, so a failure here is about lines
    // lost, repeated or wrongly coded.
    struct SCase {
        const char* m_name;
        Lines m_predecessor;
        Lines m_first;
        Lines m_second;
        std::vector<SCodedLine> m_display;
    };
    // In the last row the first file replaces p2 with two empty lines and m, and the second
    // replaces p2 and p3 with two empty lines and n. The empty lines are shared and appear once
    // each as 0x1A. What is left conflicts: m is added by the first file (0x35), p3 is the second
    // file's old part (0x6B) and n its new part (0x2A).
    const std::vector<SCase> cases = {
        {"one empty line each",
         kP4,
         {"p1", "", "p4"},
         {"p1", "", "p3", "p4"},
         {{"p1", 1}, {"p2", 0x5B}, {"", 0x1A}, {"p3", 0x54}, {"p4", 1}}},
        {"the longer new part has more empty lines",
         kP4,
         {"p1", "", "", "p4"},
         {"p1", "", "p3", "p4"},
         {{"p1", 1}, {"p2", 0x5B}, {"", 0x1A}, {"p3", 0x53}, {"", 0x12}, {"p4", 1}}},
        {"second's old part is the longer one",
         kP4,
         {"p1", "", "p3", "p4"},
         {"p1", "", "", "x", "p4"},
         {{"p1", 1}, {"p2", 0x5B}, {"", 0x1A}, {"p3", 0x4B}, {"", 0x0A}, {"x", 0x0A}, {"p4", 1}}},
        {"several equal lines, then a difference",
         kP4,
         {"p1", "", "", "m", "p3", "p4"},
         {"p1", "", "", "n", "p4"},
         {{"p1", 1},
          {"p2", 0x5B},
          {"", 0x1A},
          {"", 0x1A},
          {"m", 0x35},
          {"p3", 0x6B},
          {"n", 0x2A},
          {"p4", 1}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        CTempDir dir;
        std::string pred = dir.Write("p", JoinLines(c.m_predecessor));
        std::string first = dir.Write("a", JoinLines(c.m_first));
        std::string second = dir.Write("b", JoinLines(c.m_second));
        CRecordingHost host;
        CQuorlexDoc doc(host);
        doc.RunMerge(false, pred, first, second);
        EXPECT_EQ(ReadListing(doc.Listing()), Expected(c.m_display));
    }
}

// Every line of the three files can be read back from a merged listing: the predecessor
// as its common and old lines, each derived file as the common lines, the new lines it
// has a part in, and the old lines that only the other file removed or replaced.
//
// The last rows are changes of one file whose old part runs on past a later change of
// the other file: a merge that walks the other text in step over that change's markers
// shows predecessor lines twice, shows the end of the text as an empty common line, and
// loses the later change's conflict.
TEST(DocumentMerge, EveryLineOfAllThreeFilesComesThrough) {
    // No listing is given, because the three input files are themselves the expected result: each
    // is rebuilt from the merged listing and compared with what went in.
    struct SCase {
        const char* m_name;
        Lines m_predecessor;
        Lines m_first;
        Lines m_second;
    };
    const std::vector<SCase> cases = {
        {"separate changes",
         {"p1", "p2", "p3", "p4", "p5"},
         {"p1", "x", "p3", "p4", "p5"},
         {"p1", "p2", "p3", "y", "p5"}},
        {"overlapping changes", kP4, {"p1", "x", "p4"}, {"p1", "p2", "y", "p4"}},
        {"second's change shorter", kP4, {"p1", "x", "p4"}, {"p1", "y", "p3", "p4"}},
        {"deletion inside a change", kP4, {"p1", "p4"}, {"p1", "y", "p4"}},
        {"first's long change spans two changes of the second", kP3, {"x"}, {"y", "p2", "z"}},
        {"first's long change spans a change and a deletion of the second",
         kP3,
         {"c"},
         {"c", "b", "p2"}},
        {"second's long change spans two changes of the first", kP4, {"c", "p2", "b", "p4"}, {"c"}},
    };
    // Collects, in listing order, the texts of the lines whose code satisfies keep. The conflict
    // bit is cleared first, so that flagged lines are judged by source, kind and exclusion alone
    // and an exact comparison with LC_COMMON is not upset by it.
    auto view = [](const std::vector<SDisplayLine>& display, auto keep) {
        Lines out;
        for (const SDisplayLine& l : display) {
            if (keep(l.m_nCode & ~unsigned{LC_CONFLICT})) {
                out.push_back(l.m_strText);
            }
        }
        return out;
    };
    // Rebuilds one derived file, with own being LC_FIRST or LC_SECOND. Taking own out of LC_BOTH
    // leaves the other file's bit: 0x18 without 0x10 is 0x08.
    auto derived = [&](const std::vector<SDisplayLine>& display, unsigned own) {
        const unsigned other = LC_BOTH & ~own;
        return view(display, [&](unsigned c) {
            // An excluded line is a predecessor line that somebody removed. This file still has it
            // only if the other file alone did so; with LC_BOTH as the source it is gone from
            // both. For the overlapping changes, p2 is removed by the first file only and so
            // belongs to the second file's text, while p3 is removed by both and belongs to
            // neither.
            if (c & LC_EXCLUDED) {
                return (c & LC_SOURCEMASK) == other;
            }
            // Common must be tested for equality, not as a bit: kinds are numbers, and a line
            // added by the second file, 0x0D, also has the lowest bit set. A new line made by both
            // files, such as 0x1A, passes for either one.
            return c == LC_COMMON || (c & own) != 0;
        });
    };
    // The rebuilt files must be the same whatever the line window is. Since no codes are written
    // down for these rows, a listing that groups its changes differently under another window
    // would still pass as long as no line is lost, repeated or moved.
    for (int window : {0, 1, 250}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.m_name) + ", line window " + std::to_string(window));
            CTempDir dir;
            std::string pred = dir.Write("p", JoinLines(c.m_predecessor));
            std::string first = dir.Write("a", JoinLines(c.m_first));
            std::string second = dir.Write("b", JoinLines(c.m_second));
            CRecordingHost host;
            CQuorlexDoc doc(host);
            // The window is set before the run, so that it is in force when the files are
            // compared.
            doc.SetLineWindow(window);
            doc.RunMerge(false, pred, first, second);
            std::vector<SDisplayLine> display = ReadListing(doc.Listing());
            // The predecessor consists of the common lines and all excluded ones, whichever file
            // removed them. Because whole lists are compared, a predecessor line shown twice fails
            // just as a missing one does.
            EXPECT_EQ(view(display,
                           [](unsigned code) { return code == LC_COMMON || (code & LC_EXCLUDED); }),
                      c.m_predecessor);
            // Both derived files are checked, since a line credited to the wrong source would
            // leave the predecessor intact and show up only here.
            EXPECT_EQ(derived(display, LC_FIRST), c.m_first);
            EXPECT_EQ(derived(display, LC_SECOND), c.m_second);
        }
    }
}

} // namespace
