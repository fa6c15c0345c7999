// The merge result as git wants it: line ends, conflict markers, and the count of the
// conflicts the user has not dealt with. Displays are written line by line here, so that
// every code the document can make is covered without running a merge.
#include "LineCode.h"
#include "Profile.h"
#include "ResultFormat.h"
#include "TestFiles.h"
#include "UntouchedConflicts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using SLine = std::pair<unsigned, std::string>;

// Holds a listing built straight from code and text pairs, so a test can set up combinations of
// code bits without comparing any files.
struct SDisplay {
    CListing listing;
    explicit SDisplay(const std::vector<SLine>& content) {
        for (const auto& [code, text] : content) {
            // The code goes in as one byte, so any combination of LC_ bits used in a table must
            // fit in eight bits. Text is passed with its length, which keeps a CR inside a line,
            // as in "a\rb", part of that line.
            listing.Append(static_cast<unsigned char>(code), text.data(), text.size());
        }
    }
};

// Gathers the formatter's pieces into one string, so the tables compare whole results and do not
// depend on how the output is cut into writes.
std::string Format(const std::vector<SLine>& content, const SResultFormat& format) {
    SDisplay display(content);
    std::string out;
    // The sink accepts every piece, so a false result here can only come from the formatter
    // itself. The check is not fatal: the text gathered so far is still returned and compared.
    EXPECT_TRUE(FormatMergeResult(display.listing, format, [&](std::string_view b) {
        out.append(b);
        return true;
    }));
    return out;
}

// Old text starts out excluded, which is why "two" from kConflict appears in none of the expected
// results. Tables derive variants from these values: kOurs | LC_EXCLUDED is a side taken out,
// kOldInConflict & ~LC_EXCLUDED is old text put back.
constexpr unsigned kOld = LC_EXCLUDED | LC_BOTH | LC_DELETED;
constexpr unsigned kOurs = LC_CONFLICT | LC_FIRST | LC_ADDED;
constexpr unsigned kTheirs = LC_CONFLICT | LC_SECOND | LC_ADDED;
constexpr unsigned kOldInConflict = LC_CONFLICT | kOld;

// A merge with one conflict: "two" replaced by ours and by theirs.
const std::vector<SLine> kConflict = {
    {LC_COMMON, "one"}, {kOldInConflict, "two"}, {kOurs, "ours"},
    {kTheirs, "theirs"}, {LC_COMMON, "three"},
};

} // namespace

TEST(ResultFormat, LineEndsAndMarkers) {
    struct SCase {
        const char* name;
        std::vector<SLine> display;
        ELineEnds ends;
        bool markers;
        std::string expected;
    };
    // Marker lines take the same line end as the text. A side without lines still gets its
    // markers, so a run holding only "o" gives the first marker, "o", the separator and the
    // closing marker. Without markers, the included lines of both sides simply follow each other.
    const std::vector<SCase> cases = {
        {"CR LF, the program's own", kConflict, ELineEnds::CrLf, false,
         "one\r\nours\r\ntheirs\r\nthree\r\n"},
        {"LF", kConflict, ELineEnds::Lf, false, "one\nours\ntheirs\nthree\n"},
        {"markers", kConflict, ELineEnds::Lf, true,
         "one\n<<<<<<< mine.c\nours\n=======\ntheirs\n>>>>>>> theirs.c\nthree\n"},
        {"markers with CR LF", kConflict, ELineEnds::CrLf, true,
         "one\r\n<<<<<<< mine.c\r\nours\r\n=======\r\ntheirs\r\n>>>>>>> theirs.c\r\nthree\r\n"},
        // The second side gathers the second file's lines, wherever they stand in the run.
        {"interleaved sides",
         {{kTheirs, "t1"}, {kOurs, "o1"}, {kTheirs, "t2"}, {kOurs, "o2"}},
         ELineEnds::Lf, true,
         "<<<<<<< mine.c\no1\no2\n=======\nt1\nt2\n>>>>>>> theirs.c\n"},
        // Lines of both files go to both sides; excluded lines to neither.
        {"both and excluded",
         {{LC_CONFLICT | LC_BOTH | LC_ADDED, "b"}, {kOurs | LC_EXCLUDED, "o"}, {kTheirs, "t"}},
         ELineEnds::Lf, true, "<<<<<<< mine.c\nb\n=======\nb\nt\n>>>>>>> theirs.c\n"},
        // An edit splits a conflict in two; the edited line stands between them.
        {"two runs around an edit",
         {{kOurs, "o"}, {LC_EDITED, "e"}, {kTheirs, "t"}}, ELineEnds::Lf, true,
         "<<<<<<< mine.c\no\n=======\n>>>>>>> theirs.c\ne\n"
         "<<<<<<< mine.c\n=======\nt\n>>>>>>> theirs.c\n"},
        {"a conflict at the very end", {{LC_COMMON, "a"}, {kOurs, "o"}}, ELineEnds::Lf, true,
         "a\n<<<<<<< mine.c\no\n=======\n>>>>>>> theirs.c\n"},
        // A line that looks like a marker is written as it is.
        {"marker-like text outside conflicts", {{LC_COMMON, "======="}, {LC_ADDED, "<<<<<<< x"}},
         ELineEnds::Lf, true, "=======\n<<<<<<< x\n"},
        {"a CR inside a line stays", {{LC_COMMON, "a\rb"}, {LC_COMMON, "c\r"}}, ELineEnds::Lf,
         false, "a\rb\nc\r\n"},
        {"code bytes that read as LF and CR", {{LC_CHANGETO | LC_SECOND, "x"}}, ELineEnds::Lf,
         false, "x\n"},
        {"an empty display", {}, ELineEnds::CrLf, true, ""},
    };
    for (const SCase& c : cases) {
        SResultFormat format;
        format.m_lineEnds = c.ends;
        format.m_bConflictMarkers = c.markers;
        // The two names differ so that swapped labels on the opening and closing markers would
        // show up.
        format.m_strFirstName = "mine.c";
        format.m_strSecondName = "theirs.c";
        EXPECT_EQ(Format(c.display, format), c.expected) << c.name;
    }
}

TEST(ResultFormat, StopsAtTheFirstFailedWrite) {
    SDisplay display(kConflict);
    // With markers, kConflict gives seven lines. Each index from 0 to 5 must be reached by a write
    // of its own, so a formatter that joined its output into fewer than six writes would fail here
    // even if its bytes were right.
    for (int failAt = 0; failAt < 6; ++failAt) {
        int calls = 0;
        SResultFormat format;
        format.m_bConflictMarkers = true;
        // Only the call with index failAt is refused; later ones would succeed and still be
        // counted. For failAt 2 the calls numbered 0, 1 and 2 must happen, leaving calls at 3, and
        // anything higher means the refusal was ignored.
        const bool ok = FormatMergeResult(display.listing, format,
                                          [&](std::string_view) { return calls++ != failAt; });
        EXPECT_FALSE(ok) << failAt;
        EXPECT_EQ(calls, failAt + 1) << "went on writing after the failure at " << failAt;
    }
}

TEST(ResultFormat, SourceLineEndsAreTheMajorityOfTheFiles) {
    qtest::CTempDir dir;
    struct SCase {
        const char* name;
        std::vector<std::string> files;
        ELineEnds expected;
    };
    // Line ends are counted over all files together, not file by file: "mostly CR LF" has two CR
    // LF against one LF, though the files themselves stand one to one. In the Ctrl-Z case one LF
    // counts, and the three CR LF behind it would otherwise win. In the read buffer case the CR is
    // byte 65536 and the LF is the first byte after a 64 KiB block.
    const std::vector<SCase> cases = {
        {"LF files", {"a\nb\n", "c\n"}, ELineEnds::Lf},
        {"CR LF files", {"a\r\nb\r\n", "c\r\n"}, ELineEnds::CrLf},
        {"mostly CR LF", {"a\r\nb\r\n", "c\n"}, ELineEnds::CrLf},
        {"mostly LF", {"a\nb\r\n", "c\n"}, ELineEnds::Lf},
        {"a tie is LF", {"a\r\nb\n"}, ELineEnds::Lf},
        {"no line end at all", {"a", ""}, ELineEnds::Lf},
        {"a lone CR is no line end", {"a\rb\rc\r\n"}, ELineEnds::CrLf},
        {"after a Ctrl-Z nothing counts", {"a\n\x1a\r\n\r\n\r\n"}, ELineEnds::Lf},
        // CR and LF on either side of a read's end still make one CR LF.
        {"CR LF across the read buffer",
         {std::string(65535, 'x') + "\r\n", std::string(65535, 'y') + "\r\n"}, ELineEnds::CrLf},
        {"a file that cannot be read counts for nothing", {"a\r\n", "(missing)"},
         ELineEnds::CrLf},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> names;
        for (std::size_t n = 0; n < c.files.size(); ++n) {
            // Case name plus index, such as "LF files0", keeps the files of different cases apart
            // in the shared folder. Case names must therefore stay unique and free of slashes.
            const std::string name = dir / (std::string(c.name) + std::to_string(n));
            // The file is not created, but its name is still passed on below, so the function
            // really meets a path it cannot open.
            if (c.files[n] != "(missing)") {
                qtest::WriteFileBytes(name, c.files[n]);
            }
            names.push_back(name);
        }
        EXPECT_EQ(ResolveLineEnds(ELineEnds::Source, names), c.expected) << c.name;
        // Fixed modes do not look at the files.
        EXPECT_EQ(ResolveLineEnds(ELineEnds::Lf, names), ELineEnds::Lf);
        EXPECT_EQ(ResolveLineEnds(ELineEnds::CrLf, names), ELineEnds::CrLf);
    }
}

TEST(ResultFormat, ProfileKey) {
    qtest::CTempDir dir;
    const std::string path = dir / "QUORLEX.INI";
    struct SCase {
        const char* profile;
        ELineEnds expected;
    };
    // Section, key and value are matched without regard to case, and blanks around the equals sign
    // are ignored. A missing key, an unknown value such as CR, or the key under another section
    // all fall back to CR LF.
    const SCase cases[] = {
        {"", ELineEnds::CrLf},
        {"[Main]\nLineEnds=LF\n", ELineEnds::Lf},
        {"[main]\nlineends = source\n", ELineEnds::Source},
        {"[Main]\nLineEnds=CRLF\n", ELineEnds::CrLf},
        {"[Main]\nLineEnds=CR\n", ELineEnds::CrLf},
        {"[Diff]\nLineEnds=LF\n", ELineEnds::CrLf},
    };
    for (const SCase& c : cases) {
        // The same path is rewritten for each case, so the profile object has to be built anew
        // after the write.
        qtest::WriteFileBytes(path, c.profile);
        EXPECT_EQ(ReadLineEnds(CProfile(path)), c.expected) << c.profile;
    }
    // The text written for each mode must parse back to that mode, or a saved setting would change
    // when next loaded.
    for (ELineEnds ends : {ELineEnds::CrLf, ELineEnds::Lf, ELineEnds::Source}) {
        ELineEnds back = ELineEnds::CrLf;
        // The return value matters for CrLf: back already holds that value, so the comparison
        // alone would pass even if parsing had refused the text.
        ASSERT_TRUE(ParseLineEnds(LineEndsProfileText(ends), back));
        EXPECT_EQ(back, ends);
    }
}

// Saved with the other settings; a profile that never had another line end than the
// program's own keeps its bytes.
TEST(ResultFormat, ProfileKeyIsSavedWithTheSettings) {
    qtest::CTempDir dir;
    const std::string path = dir / "QUORLEX.INI";
    struct SCase {
        const char* before;
        ELineEnds saved;
        const char* stored; // Main/LineEnds afterwards, "" for none
    };
    // The first and last cases save the same mode with different outcomes. CR LF is not stored
    // where the key is absent, but it must replace an existing LF, or the old choice would come
    // back on the next read.
    const SCase cases[] = {
        {"", ELineEnds::CrLf, ""},
        {"", ELineEnds::Lf, "LF"},
        {"", ELineEnds::Source, "Source"},
        {"[Main]\nLineEnds=LF\n", ELineEnds::CrLf, "CRLF"},
    };
    for (const SCase& c : cases) {
        qtest::WriteFileBytes(path, c.before);
        CProfile profile(path);
        CProfileSettings settings;
        settings.m_lineEnds = c.saved;
        ASSERT_TRUE(WriteProfileSettings(profile, settings));
        // The empty default makes an absent key visible, where ReadLineEnds would hide it behind
        // CR LF.
        EXPECT_EQ(profile.GetString(kSectionMain, kKeyLineEnds, ""), c.stored) << c.before;
        // Reading back must give the saved mode even when nothing was stored, so the first case
        // relies on the default for a missing key being CR LF.
        EXPECT_EQ(ReadProfileSettings(profile, 0).m_lineEnds, c.saved) << c.before;
    }
}

TEST(UntouchedConflicts, CountsRunsAsTheMergeLeftThem) {
    struct SCase {
        const char* name;
        std::vector<SLine> display;
        int expected;
    };
    // A run counts only while its added lines are all included, its old lines all excluded and no
    // edited line touches it. One side alone is enough for a run, so ours, a common line and
    // theirs make 2. Split by an edit, both halves touch the edited line and the count is 0,
    // although the formatter still writes two marker blocks for that same display.
    const std::vector<SCase> cases = {
        {"one conflict", kConflict, 1},
        {"no conflict", {{LC_COMMON, "a"}, {LC_ADDED | LC_FIRST, "b"}}, 0},
        {"ours excluded", {{kOldInConflict, "two"}, {kOurs | LC_EXCLUDED, "o"}, {kTheirs, "t"}}, 0},
        {"old text included",
         {{kOldInConflict & ~LC_EXCLUDED, "two"}, {kOurs, "o"}, {kTheirs, "t"}}, 0},
        {"two conflicts", {{kOurs, "o"}, {LC_COMMON, "c"}, {kTheirs, "t"}}, 2},
        {"the second dealt with", {{kOurs, "o"}, {LC_COMMON, "c"}, {kTheirs | LC_EXCLUDED, "t"}},
         1},
        {"an edit before the run", {{LC_EDITED, "e"}, {kOurs, "o"}, {kTheirs, "t"}}, 0},
        {"an edit after the run", {{kOurs, "o"}, {kTheirs, "t"}, {LC_EDITED, "e"}}, 0},
        {"split by an edit", {{kOurs, "o"}, {LC_EDITED, "e"}, {kTheirs, "t"}}, 0},
        {"a conflict at the end", {{LC_COMMON, "a"}, {kOurs, "o"}}, 1},
        {"an empty display", {}, 0},
    };
    for (const SCase& c : cases) {
        SDisplay display(c.display);
        EXPECT_EQ(CountUntouchedConflicts(display.listing), c.expected) << c.name;
    }
}
