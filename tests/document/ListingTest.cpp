// The listing on its own: the two row numberings, the row operations, the revision and
// the longest line, checked against a literal model that walks every line from the
// first, as the listing must never need to.
#include "Listing.h"
#include "PropertyScale.h"
#include "TestListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using qtest::ReadListing;
using qtest::SDisplayLine;

// The model: lines in a vector, rows found by counting from line 0.
struct SModel {
    std::vector<SDisplayLine> lines;

    bool IsRow(std::size_t n, bool show) const { return show || !(lines[n].m_nCode & LC_EXCLUDED); }
    int RowCount(bool show) const {
        int rows = 0;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            rows += IsRow(n, show) ? 1 : 0;
        }
        return rows;
    }
    // The rows before each line (for a row, its own number).
    std::vector<int> RowsBefore(bool show) const {
        std::vector<int> before;
        int rows = 0;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            before.push_back(rows);
            rows += IsRow(n, show) ? 1 : 0;
        }
        before.push_back(rows);
        return before;
    }
    int LineOfRow(int row, bool show) const {
        const std::vector<int> before = RowsBefore(show);
        for (std::size_t n = 0; n < lines.size(); ++n) {
            if (IsRow(n, show) && before[n] == row) {
                return static_cast<int>(n);
            }
        }
        return -1;
    }
    void Toggle(int first, int last, bool show) {
        const std::vector<int> before = RowsBefore(show);
        for (std::size_t n = 0; n < lines.size(); ++n) {
            if (IsRow(n, show) && before[n] >= first && before[n] <= last) {
                lines[n].m_nCode ^= LC_EXCLUDED;
            }
        }
    }
    std::string RowsText(int first, int last, bool show) const {
        const std::vector<int> before = RowsBefore(show);
        std::string text;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            if (IsRow(n, show) && before[n] >= first && before[n] <= last) {
                text += lines[n].m_strText + "\r\n";
            }
        }
        return text;
    }
    // The splice as the walk over every line does it: lines whose rows-before fall in
    // first..last go, the edited lines come in front of the first line at or past first.
    void Replace(int first, int last, const std::vector<std::string>& edited, bool show) {
        const std::vector<int> before = RowsBefore(show);
        std::vector<SDisplayLine> out;
        bool inserted = false;
        const auto insert = [&] {
            for (const std::string& e : edited) {
                out.push_back({LC_EDITED, e});
            }
            inserted = true;
        };
        for (std::size_t n = 0; n < lines.size(); ++n) {
            if (before[n] >= first && !inserted) {
                insert();
            }
            if (before[n] >= first && before[n] <= last) {
                continue;
            }
            out.push_back(lines[n]);
        }
        if (!inserted) {
            insert();
        }
        lines = out;
    }
    std::size_t Longest() const {
        std::size_t longest = 0;
        for (const SDisplayLine& l : lines) {
            longest = std::max(longest, l.m_strText.size());
        }
        return longest;
    }
};

void Fill(CListing& listing, const SModel& model) {
    listing.Clear();
    for (const SDisplayLine& l : model.lines) {
        listing.Append(static_cast<unsigned char>(l.m_nCode), l.m_strText.data(), l.m_strText.size());
    }
}

// Every reading of the listing agrees with the model.
void ExpectSame(const CListing& listing, const SModel& model, const std::string& where) {
    SCOPED_TRACE(where);
    // In order first: right after a build this walks the store, later the index.
    std::vector<SDisplayLine> streamed;
    listing.ForEachLine([&](unsigned char code, std::string_view text) {
        streamed.push_back({code, std::string(text)});
    });
    ASSERT_EQ(streamed, model.lines);
    ASSERT_EQ(ReadListing(listing), model.lines);
    EXPECT_EQ(listing.LongestLine(), model.Longest());
    for (bool show : {true, false}) {
        SCOPED_TRACE(show ? "show exclusions" : "hide exclusions");
        const int rows = model.RowCount(show);
        ASSERT_EQ(listing.RowCount(show), rows);
        const std::vector<int> before = model.RowsBefore(show);
        for (int line = 0; line <= listing.LineCount(); ++line) {
            ASSERT_EQ(listing.RowOfLine(line, show), before[static_cast<std::size_t>(line)])
                << "line " << line;
        }
        for (int row = -1; row <= rows; ++row) {
            ASSERT_EQ(listing.LineOfRow(row, show), model.LineOfRow(row, show)) << "row " << row;
        }
        for (int row = 0; row < rows; ++row) {
            const SListingLine got = listing.Row(row, show);
            const SDisplayLine& want = model.lines[static_cast<std::size_t>(model.LineOfRow(row, show))];
            ASSERT_EQ(got.m_nCode, want.m_nCode);
            ASSERT_EQ(got.m_text, want.m_strText);
        }
    }
}

// Codes of both kinds, from both sources, some excluded and some in a conflict; among
// them the codes that equal LF and CR.
const unsigned char kCodes[] = {0x01, 0x02, 0x43, 0x44, 0x05, 0x06, 0x0A, 0x0D, 0x12,
                                0x4B, 0x53, 0x35, 0x2D, 0x5C, 0x75, 0x1D};

SModel RandomModel(std::mt19937& rng, int maxLines) {
    SModel model;
    const int n = std::uniform_int_distribution<int>(0, maxLines)(rng);
    std::uniform_int_distribution<std::size_t> code(0, std::size(kCodes) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < n; ++i) {
        model.lines.push_back({kCodes[code(rng)], std::string(static_cast<std::size_t>(length(rng)),
                                                             static_cast<char>('a' + i % 26))});
    }
    return model;
}

// Edit texts with every kind of line break, a break at the end, an empty line and a NUL.
std::string RandomEdit(std::mt19937& rng, std::vector<std::string>& lines) {
    static const char* const kBreaks[] = {"\r\n", "\r", "\n"};
    lines.clear();
    std::string text;
    const int n = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < n; ++i) {
        std::string line(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 5)(rng)), 'e');
        if (!line.empty() && rng() % 4 == 0) {
            text += line.substr(0, 1) + std::string(1, '\0') + line.substr(1);
        } else {
            text += line;
        }
        const bool broken = i + 1 < n || rng() % 2 == 0;
        if (broken) {
            // A lone CR and an LF right after it are one break, CR LF.
            const bool afterCr = !text.empty() && text.back() == '\r';
            text += kBreaks[rng() % (afterCr && line.empty() ? 2 : 3)];
        }
        // An empty last line without a break is no line at all.
        if (broken || !line.empty()) {
            lines.push_back(line);
        }
    }
    return text;
}

TEST(Listing, RowsOperationsAndUndoAgreeWithTheWalkFromTheFirstLine) {
    std::mt19937 rng(20261222);
    const int rounds = static_cast<int>(300 * qtest::PropertyScale(0.3));
    CListing listing;
    for (int round = 0; round < rounds; ++round) {
        SModel model = RandomModel(rng, 40);
        Fill(listing, model);
        ExpectSame(listing, model, "built, round " + std::to_string(round));
        // The states Undo and Redo move between, and the place kept with each step.
        struct SKept {
            SModel model;
            std::uint64_t state;
        };
        std::vector<SKept> history = {{model, listing.State()}};
        std::vector<SListingPlace> places = {SListingPlace{}};
        std::size_t done = 0;
        EXPECT_FALSE(listing.CanUndo());
        EXPECT_FALSE(listing.CanRedo());
        for (int step = 0; step < 10; ++step) {
            const bool show = rng() % 2 == 0;
            const int rows = model.RowCount(show);
            std::uniform_int_distribution<int> pick(-1, rows + 1);
            int first = pick(rng);
            int last = pick(rng);
            if (rng() % 3 != 0 && first > last) {
                std::swap(first, last);
            }
            const std::string where = "round " + std::to_string(round) + " step " +
                                      std::to_string(step) + " rows " + std::to_string(first) +
                                      ".." + std::to_string(last);
            EXPECT_EQ(listing.RowsText(first, last, show), model.RowsText(first, last, show)) << where;
            int runFirst = 0;
            int runLast = 0;
            const int row = pick(rng);
            const bool found = listing.FindRun(row, show, runFirst, runLast);
            EXPECT_EQ(found, row >= 0 && row < rows) << where;
            if (found) {
                // The run is the longest stretch of rows around row whose codes agree
                // in everything but the exclusion.
                const auto bits = [&](int r) {
                    return model.lines[static_cast<std::size_t>(model.LineOfRow(r, show))].m_nCode &
                           ~static_cast<unsigned>(LC_EXCLUDED);
                };
                for (int r = runFirst; r <= runLast; ++r) {
                    EXPECT_EQ(bits(r), bits(row)) << where;
                }
                EXPECT_TRUE(runFirst == 0 || bits(runFirst - 1) != bits(row)) << where;
                EXPECT_TRUE(runLast == rows - 1 || bits(runLast + 1) != bits(row)) << where;
                EXPECT_LE(runFirst, row);
                EXPECT_GE(runLast, row);
            } else {
                EXPECT_EQ(runFirst, -1);
                EXPECT_EQ(runLast, -1);
            }
            SListingPlace place;
            place.m_nTopRow = static_cast<int>(rng() % 1000);
            place.m_bShowExclusions = show;
            const int action = static_cast<int>(rng() % 6);
            if (action <= 1) {
                // Undo, or Redo: the model steps through the states it kept.
                SListingPlace got;
                bool keeps = false;
                const bool undo = action == 0;
                const bool possible = undo ? done > 0 : done + 1 < history.size();
                ASSERT_EQ(undo ? listing.CanUndo() : listing.CanRedo(), possible) << where;
                ASSERT_EQ(undo ? listing.Undo(got) : listing.Redo(got, keeps), possible) << where;
                if (possible) {
                    const std::size_t step = undo ? done : done + 1; // the step undone or redone
                    done = undo ? done - 1 : done + 1;
                    model = history[done].model;
                    EXPECT_EQ(got.m_nTopRow, places[step].m_nTopRow) << where;
                    EXPECT_EQ(listing.State(), history[done].state) << where;
                }
                ExpectSame(listing, model, (undo ? "undone, " : "redone, ") + where);
            } else {
                const std::uint64_t before = listing.Revision();
                if (action <= 3) {
                    listing.ToggleExclusion(first, last, show, place);
                    model.Toggle(first, last, show);
                    ExpectSame(listing, model, "toggled, " + where);
                } else {
                    std::vector<std::string> lines;
                    const std::string text = RandomEdit(rng, lines);
                    listing.ReplaceRows(first, last, text, show, place);
                    model.Replace(first, last, lines, show);
                    ExpectSame(listing, model, "replaced, " + where);
                }
                if (listing.Revision() != before) { // a toggle of no row records nothing
                    history.resize(done + 1);
                    places.resize(done + 1);
                    history.push_back({model, listing.State()});
                    places.push_back(place);
                    ++done;
                }
            }
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// Each change gives a number never seen before, by this listing or another; reading
// changes nothing.
TEST(Listing, EveryChangeHasANewRevision) {
    CListing listing;
    CListing other;
    std::set<std::uint64_t> seen = {listing.Revision(), other.Revision()};
    EXPECT_EQ(seen.size(), 2u);
    const auto changed = [&](const char* what) {
        EXPECT_TRUE(seen.insert(listing.Revision()).second) << what;
    };
    listing.Append(LC_COMMON, "a", 1);
    changed("append");
    listing.Append(LC_EXCLUDED | LC_DELETED, "b", 1);
    changed("append excluded");
    const std::uint64_t before = listing.Revision();
    int first = 0;
    int last = 0;
    (void)listing.FindRun(0, true, first, last);
    (void)listing.RowsText(0, 1, false);
    (void)listing.LineOfRow(0, false);
    EXPECT_EQ(listing.Revision(), before);
    listing.ToggleExclusion(1, 1, true);
    changed("toggle");
    listing.ReplaceRows(0, 0, "x\n", true);
    changed("replace");
    listing.ReplaceRows(5, 4, "", true); // nothing removed, nothing added: still a splice
    changed("empty replace");
    other.Append(LC_COMMON, "c", 1);
    EXPECT_TRUE(seen.insert(other.Revision()).second);
    listing.Clear();
    changed("clear");
    // A toggle of no row is no change.
    const std::uint64_t empty = listing.Revision();
    listing.ToggleExclusion(0, 3, true);
    EXPECT_EQ(listing.Revision(), empty);
}

// The longest line follows the lines as they are added, replaced and cleared.
TEST(Listing, LongestLineFollowsEveryChange) {
    struct SStep {
        const char* what;
        int first;
        int last;
        const char* edit; // nullptr: append the text of `append` instead
        std::size_t expect;
    };
    CListing listing;
    EXPECT_EQ(listing.LongestLine(), 0u);
    for (const char* text : {"abc", "abcdefgh", "", "abcdef"}) {
        listing.Append(LC_COMMON, text, std::strlen(text));
    }
    const std::string huge(20000, 'h'); // longer than a store block
    listing.Append(LC_ADDED, huge.data(), huge.size());
    EXPECT_EQ(listing.LongestLine(), 20000u);
    listing.Append(LC_COMMON, "after", 5);
    EXPECT_EQ(listing.Text(4).size(), 20000u);
    EXPECT_EQ(listing.Text(5), "after");
    listing.ReplaceRows(5, 5, "", true);
    const SStep steps[] = {
        {"the longest replaced by a short line", 4, 4, "xy", 8},
        {"a longer edit", 0, 0, "0123456789abc\r\n", 13},
        {"the two longest go", 0, 1, "", 6},
        {"edits at the end", 9, 9, "0123456789\n01", 10},
    };
    for (const SStep& s : steps) {
        listing.ReplaceRows(s.first, s.last, s.edit, true);
        EXPECT_EQ(listing.LongestLine(), s.expect) << s.what;
    }
    listing.Clear();
    EXPECT_EQ(listing.LongestLine(), 0u);
}

// Texts handed out stay where they are when later lines are added (a store block fills
// and another begins) and when rows are replaced.
TEST(Listing, TextsStayValidWhileTheListingGrows) {
    CListing listing;
    listing.Clear(); // as a builder starts: no index until a line is read by number
    listing.Append(LC_COMMON, "first", 5);
    std::vector<std::string> expected = {"first"};
    for (int n = 0; n < 5000; ++n) {
        std::string text = "line " + std::to_string(n);
        if (n == 2500) {
            text.assign(10000, 'x'); // a block of its own in the store
        }
        listing.Append(LC_COMMON, text.data(), text.size());
        expected.push_back(text);
    }
    // Streamed over the store's blocks, then read by number through the index.
    std::vector<std::string> streamed;
    listing.ForEachLine([&](unsigned char, std::string_view text) { streamed.emplace_back(text); });
    EXPECT_EQ(streamed, expected);
    const std::string_view first = listing.Text(0);
    EXPECT_EQ(listing.Text(2501).size(), 10000u);
    listing.ReplaceRows(0, 10, "edited\n", true);
    EXPECT_EQ(first, "first");
    EXPECT_EQ(listing.Text(0), "edited");
    EXPECT_EQ(listing.Code(0), LC_EDITED);
    EXPECT_EQ(listing.Text(1), "line 10");
    EXPECT_EQ(listing.LineCount(), 4991);
}

// Lines read by number while a build still appends (the index grows only as far as the
// reads reach), in several orders, against the lines as appended; codes include LF.
TEST(Listing, LinesReadByNumberWhileTheListingGrows) {
    struct SCase {
        const char* what;
        std::vector<int> readsBefore; // lines read after the first half is appended
        std::vector<int> readsAfter;  // and after the second half
    };
    const SCase cases[] = {
        {"no read before", {}, {2999, 0, 1500}},
        {"the first screen only", {0, 1, 40}, {2999}},
        {"the last line so far", {1499}, {1500, 0}},
        {"a long line's neighbours", {701, 699, 700}, {2000}},
        {"one line at a time", {0, 1, 2, 3, 4, 5}, {6, 7, 2999}},
    };
    for (const SCase& c : cases) {
        CListing listing;
        listing.Clear();
        std::vector<SDisplayLine> expected;
        const auto append = [&](int from, int to) {
            for (int n = from; n < to; ++n) {
                std::string text = "line " + std::to_string(n);
                if (n == 700) {
                    text.assign(9000, 'L'); // a store block of its own
                }
                // Code 10 is an LF.
                const unsigned code = n % 7 == 0 ? (LC_CHANGETO | LC_SECOND) : LC_COMMON;
                listing.Append(static_cast<unsigned char>(code), text.data(), text.size());
                expected.push_back({code, text});
            }
        };
        append(0, 1500);
        for (int line : c.readsBefore) {
            EXPECT_EQ(listing.Text(line), expected[line].m_strText) << c.what << " line " << line;
        }
        append(1500, 3000);
        for (int line : c.readsAfter) {
            EXPECT_EQ(listing.Text(line), expected[line].m_strText) << c.what << " line " << line;
        }
        std::vector<SDisplayLine> streamed;
        listing.ForEachLine([&](unsigned char code, std::string_view text) {
            streamed.push_back({code, std::string(text)});
        });
        EXPECT_EQ(streamed, expected) << c.what;
        EXPECT_EQ(ReadListing(listing), expected) << c.what;
        // A toggle past the lines read so far, and the rows without it.
        listing.ToggleExclusion(2500, 2500, true);
        EXPECT_EQ(listing.RowCount(false), 2999) << c.what;
        EXPECT_EQ(listing.LineOfRow(2500, false), 2501) << c.what;
    }
}

// Listings appended whole read as the same lines appended one by one: streamed, by
// number, as rows without the excluded lines, and under row operations and their undo;
// lines appended later follow them.
TEST(Listing, AppendedListingsReadAsTheirLinesAppended) {
    struct SCase {
        const char* what;
        std::vector<int> parts;  // the lines of each appended listing
        int readBefore;          // a line read by number before appending, or -1
        bool readPartsFirst;     // the parts indexed before they are appended
    };
    const SCase cases[] = {
        {"into an empty listing", {0, 700, 1, 1300}, -1, false},
        {"into one read by number", {200, 900, 400}, 150, false},
        {"parts read by number", {300, 0, 500}, -1, true},
        {"onto a listing indexed part of the way", {2000, 300}, 5, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CListing whole;
        whole.Clear();
        CListing built;
        built.Clear();
        int n = 0;
        const auto line = [&n](CListing& into) {
            std::string text = n % 611 == 7 ? std::string(9000, 'L') : "line " + std::to_string(n);
            const unsigned code = n % 5 == 0 ? (LC_EXCLUDED | LC_DELETED) : n % 7 == 0 ? 0x0A : LC_COMMON;
            into.Append(static_cast<unsigned char>(code), text.data(), text.size());
        };
        for (std::size_t k = 0; k < c.parts.size(); ++k) {
            // With a line read before, the first part goes in line by line.
            const bool direct = k == 0 && c.readBefore >= 0;
            CListing part;
            part.Clear();
            for (int i = 0; i < c.parts[k]; ++i, ++n) {
                line(whole);
                line(direct ? built : part);
            }
            if (direct) {
                EXPECT_EQ(built.Text(c.readBefore), whole.Text(c.readBefore));
                continue;
            }
            if (c.readPartsFirst && part.LineCount() > 0) {
                EXPECT_EQ(part.Text(part.LineCount() - 1), whole.Text(n - 1));
            }
            built.AppendListing(part);
            EXPECT_TRUE(part.IsEmpty());
        }
        for (int i = 0; i < 3; ++i, ++n) {
            line(whole);
            line(built);
        }
        EXPECT_EQ(ReadListing(built), ReadListing(whole));
        std::vector<SDisplayLine> streamed;
        built.ForEachLine([&](unsigned char code, std::string_view text) {
            streamed.push_back({code, std::string(text)});
        });
        EXPECT_EQ(streamed, ReadListing(whole));
        EXPECT_EQ(built.RowCount(false), whole.RowCount(false));
        EXPECT_EQ(built.LongestLine(), whole.LongestLine());
        for (int row : {0, 1, whole.RowCount(false) / 2, whole.RowCount(false) - 1}) {
            EXPECT_EQ(built.LineOfRow(row, false), whole.LineOfRow(row, false)) << row;
        }
        for (CListing* l : {&whole, &built}) {
            l->ToggleExclusion(3, 40, true);
            l->ReplaceRows(10, 20, "edited\nagain\n", false);
        }
        EXPECT_EQ(ReadListing(built), ReadListing(whole));
        SListingPlace place;
        ASSERT_TRUE(built.Undo(place));
        ASSERT_TRUE(whole.Undo(place));
        EXPECT_EQ(ReadListing(built), ReadListing(whole));
    }
}

// A listing built elsewhere takes the place of the old one whole: its lines, no history,
// new revisions for both; the other keeps the old lines.
TEST(Listing, TakeOverGivesTheBuiltLines) {
    CListing shown;
    for (const char* text : {"old 1", "old 2", "old 3"}) {
        shown.Append(LC_COMMON, text, std::strlen(text));
    }
    shown.ToggleExclusion(1, 1, true);
    ASSERT_TRUE(shown.CanUndo());
    (void)shown.RowCount(false); // the row index of the old lines is made
    const std::vector<SDisplayLine> old = ReadListing(shown);
    const std::uint64_t oldRevision = shown.Revision();

    CListing built;
    built.Clear();
    const std::string huge(9000, 'h');
    built.Append(LC_DELETED | LC_EXCLUDED, "gone", 4);
    built.Append(LC_ADDED, huge.data(), huge.size());
    built.Append(LC_COMMON, "kept", 4);
    const std::uint64_t builtRevision = built.Revision();

    shown.TakeOver(built);
    EXPECT_EQ(ReadListing(shown), (std::vector<SDisplayLine>{
                                      {LC_DELETED | LC_EXCLUDED, "gone"}, {LC_ADDED, huge}, {LC_COMMON, "kept"}}));
    EXPECT_FALSE(shown.CanUndo());
    EXPECT_EQ(shown.RowCount(false), 2);
    EXPECT_EQ(shown.LineOfRow(1, false), 2);
    EXPECT_EQ(shown.LongestLine(), 9000u);
    EXPECT_EQ(shown.State(), shown.Revision());
    EXPECT_NE(shown.Revision(), oldRevision);
    EXPECT_NE(shown.Revision(), builtRevision);
    EXPECT_EQ(ReadListing(built), old);
    EXPECT_NE(built.Revision(), builtRevision);
    EXPECT_NE(built.Revision(), oldRevision);
    // Both go on as listings of their own.
    shown.Append(LC_COMMON, "more", 4);
    EXPECT_EQ(shown.Text(3), "more");
    EXPECT_EQ(built.LineCount(), 3);
}

} // namespace
