// Properties of Diff and Merge on generated files, with small alphabets and hostile
// lines (empty lines, lines equal to a marker line, lines that begin with byte 1, a lone
// CR inside a line, now and then a line of 20,000 bytes, CR LF ends, no final LF):
//  - the included lines of a fresh Diff are the second file, and its common and old
//    lines are the first file;
//  - Merge(P, A, P) gives A, Merge(P, P, B) gives B, Merge(P, A, A) gives A;
//  - in any Merge the predecessor, the first and the second file can each be read back
//    from the listing, every code is one the merge writes, and the counts agree with a
//    recount from the display;
//  - the host saw exactly the calls of a successful run.
// Every property runs with both WorkHarder settings and line windows 0, 1 and 250.

#include "DocTestUtil.h"
#include "LineCode.h"
#include "PropertyScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qtest;

// Sanitizer builds run the same properties on fewer inputs.
int Count(int base) {
    return std::max(20, static_cast<int>(base * PropertyScale(0.2)));
}

const std::vector<std::string>& HostileLines() {
    static const std::vector<std::string> lines = {
        "",
        "#ifdef __QUORLEX__",
        "#ifndef __QUORLEX__",
        "#else /* __QUORLEX__ */",
        "#endif /* __QUORLEX__ */",
        "#endif /* not __QUORLEX__ */",
        "\x01",
        "\x01"
        "a",
        "\x01#else /* __QUORLEX__ */",
        "a\rb",
        "\ra",
        " a",
        "a\t",
    };
    return lines;
}

// A generated file: its lines and the end written after each one.
struct SFile {
    Lines m_lines;
    std::vector<std::string> m_ends;

    std::string Bytes() const {
        std::string out;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            out += m_lines[i];
            out += m_ends[i];
        }
        return out;
    }
};

class CGenerator {
public:
    explicit CGenerator(unsigned seed) : m_rng(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    std::string Line() {
        int r = Below(1000);
        if (r < 4) {
            // A long line; two variants so that long lines can differ.
            std::string text(20000, 'a');
            if (r & 1) {
                text.back() = 'b';
            }
            return text;
        }
        if (r < 300) {
            const auto& hostile = HostileLines();
            return hostile[static_cast<std::size_t>(Below(static_cast<int>(hostile.size())))];
        }
        static const char* const alphabet[] = {"a", "b", "c", ""};
        return alphabet[Below(4)];
    }

    Lines File(int maxLines) {
        Lines out(static_cast<std::size_t>(Below(maxLines + 1)));
        for (std::string& l : out) {
            l = Line();
        }
        return out;
    }

    // A file derived from p by scattered edits: lines kept, deleted, replaced, and runs
    // inserted.
    Lines Derive(const Lines& p) {
        Lines out;
        for (const std::string& l : p) {
            int r = Below(10);
            if (r == 0) {
                continue;
            }
            if (r == 1) {
                out.push_back(Line());
                continue;
            }
            if (r == 2) {
                for (int n = Below(3); n >= 0; --n) {
                    out.push_back(Line());
                }
            }
            out.push_back(l);
        }
        if (Below(4) == 0) {
            out.push_back(Line());
        }
        return out;
    }

    // A file holding these lines: some line ends are CR LF, and a last line that is not
    // empty sometimes has no LF. (No line ends in CR, so every writing of the lines
    // reads back as the same lines.)
    struct SFile Write(const Lines& lines);

private:
    std::mt19937 m_rng;
};

SFile CGenerator::Write(const Lines& lines) {
    SFile file{lines, {}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bool last = i + 1 == lines.size();
        if (last && !lines[i].empty() && Below(4) == 0) {
            file.m_ends.push_back("");
        } else {
            file.m_ends.push_back(Below(10) == 0 ? "\r\n" : "\n");
        }
    }
    return file;
}

std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F || c == '"') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.size() > 60) {
        out = out.substr(0, 20) + "...(" + std::to_string(s.size()) + " bytes)";
    }
    return out;
}

std::string Describe(const char* name, const std::string& bytes) {
    std::ostringstream os;
    os << name << " = \"" << Escape(bytes) << "\"";
    if (bytes.size() > 60) {
        os << " lines:";
        for (const std::string& l : LinesOfFile(bytes)) {
            os << " \"" << Escape(l) << "\"";
        }
    }
    os << '\n';
    return os.str();
}

std::string DescribeDisplay(const std::vector<SDisplayLine>& display) {
    std::ostringstream os;
    for (const SDisplayLine& l : display) {
        os << "  " << Hex(l.m_nCode) << " \"" << Escape(l.m_strText) << "\"\n";
    }
    return os.str();
}

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) {
        return "";
    }
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

Lines TrimAll(Lines lines) {
    for (std::string& l : lines) {
        l = Trim(l);
    }
    return lines;
}

template <class Keep> Lines Select(const std::vector<SDisplayLine>& display, Keep keep) {
    Lines out;
    for (const SDisplayLine& l : display) {
        if (keep(l.m_nCode & ~unsigned{LC_CONFLICT})) {
            out.push_back(l.m_strText);
        }
    }
    return out;
}

Lines Included(const std::vector<SDisplayLine>& display) {
    return Select(display, [](unsigned c) { return (c & LC_EXCLUDED) == 0; });
}

// The difference count redone from the display: a run of one code other than common and
// change-to lines counts once. The two-way parse counts an old part of a change as the
// deleted lines it first takes them for.
int RecountDifferences(const std::vector<SDisplayLine>& display, bool twoWay) {
    unsigned prev = LC_COMMON;
    int n = 0;
    for (const SDisplayLine& l : display) {
        unsigned c = l.m_nCode & ~unsigned{LC_CONFLICT};
        if (twoWay && c == (LC_EXCLUDED | LC_CHANGEFROM)) {
            c = LC_EXCLUDED | LC_DELETED;
        }
        if (c != prev && c != LC_COMMON && (c & LC_KINDMASK) != LC_CHANGETO) {
            ++n;
        }
        prev = c;
    }
    return n;
}

// The bounds of the conflict count that the display gives. A conflict is a stretch of
// the listing in which the merge flags lines, or, when both files inserted the same
// lines at one place, the run of those lines (unflagged 1D) that opens it; a flagged run
// right after such a run belongs to the same conflict. Each run of flagged lines and
// each run of unflagged 1D lines is at least one conflict; a conflict can end where the
// next begins, so there can be more, but never more than one for every flagged line and
// every unflagged 1D run.
struct SConflictBounds {
    int m_nLeast = 0;
    int m_nMost = 0;
};

SConflictBounds ConflictBounds(const std::vector<SDisplayLine>& display) {
    const unsigned kBothAdded = LC_BOTH | LC_ADDED;
    SConflictBounds bounds;
    bool prevFlagged = false;
    bool prevBareBoth = false;
    for (const SDisplayLine& l : display) {
        bool flagged = (l.m_nCode & LC_CONFLICT) != 0;
        bool bareBoth = l.m_nCode == kBothAdded;
        if (bareBoth && !prevBareBoth) {
            ++bounds.m_nLeast;
            ++bounds.m_nMost;
        } else if (flagged) {
            if (!prevFlagged && !prevBareBoth) {
                ++bounds.m_nLeast;
            }
            ++bounds.m_nMost;
        }
        prevFlagged = flagged;
        prevBareBoth = bareBoth;
    }
    return bounds;
}

const std::set<unsigned>& MergeCodes() {
    static const std::set<unsigned> codes = [] {
        std::set<unsigned> s;
        for (unsigned c : {0x01u, 0x15u, 0x0Du, 0x1Du, 0x54u, 0x4Cu, 0x5Cu, 0x53u, 0x4Bu, 0x5Bu,
                           0x12u, 0x0Au, 0x1Au}) {
            s.insert(c);
            s.insert(c | LC_CONFLICT);
        }
        return s;
    }();
    return codes;
}

const std::set<unsigned>& DiffCodes() {
    static const std::set<unsigned> codes = {0x01, 0x02, 0x05, 0x43, 0x44};
    return codes;
}

struct SConfig {
    bool m_bWorkHarder;
    int m_nLineWindow;
};

const SConfig kConfigs[] = {{false, 0}, {false, 1}, {false, 250},
                            {true, 0},  {true, 1},  {true, 250}};

// One document run, checked for what holds of every run: a walkable display with known
// codes, counts that agree with it, and exactly the host calls of success.
class CRunChecker {
public:
    CRunChecker(const SConfig& config, CTempDir& dir) : m_doc(m_host), m_dir(dir) {
        m_doc.SetWorkHarder(config.m_bWorkHarder);
        m_doc.SetLineWindow(config.m_nLineWindow);
    }

    // Runs a Diff of the two byte strings; returns "" or what went wrong.
    std::string Diff(const std::string& first, const std::string& second, bool ignore) {
        m_inputs = Describe("first", first) + Describe("second", second);
        std::string a = m_dir.Write("first", first);
        std::string b = m_dir.Write("second", second);
        m_host.m_calls.clear();
        m_doc.RunDiff(ignore, a, b);
        m_display = ReadListing(m_doc.Listing());
        std::string error = Common(DiffCodes(), true);
        std::vector<SHostCall> expected = {
            Busy(true), Bar("N/A", a, b, std::to_string(m_doc.Differences()), "N/A"), Views(-1),
            Busy(false)};
        if (error.empty() && m_host.m_calls != expected) {
            error = "the host calls differ from those of a Diff";
        }
        return error;
    }

    std::string Merge(const std::string& pred, const std::string& first, const std::string& second,
                      bool ignore) {
        m_inputs =
            Describe("predecessor", pred) + Describe("first", first) + Describe("second", second);
        std::string p = m_dir.Write("pred", pred);
        std::string a = m_dir.Write("first", first);
        std::string b = m_dir.Write("second", second);
        m_host.m_calls.clear();
        m_doc.RunMerge(ignore, p, a, b);
        m_display = ReadListing(m_doc.Listing());
        std::string error = Common(MergeCodes(), false);
        SConflictBounds bounds = ConflictBounds(m_display);
        if (error.empty() &&
            (m_doc.Conflicts() < bounds.m_nLeast || m_doc.Conflicts() > bounds.m_nMost)) {
            error = "m_nConflicts " + std::to_string(m_doc.Conflicts()) + ", the display shows " +
                    std::to_string(bounds.m_nLeast) + " to " + std::to_string(bounds.m_nMost);
        }
        std::vector<SHostCall> expected = {
            Busy(true),
            Bar(p, a, b, std::to_string(m_doc.Differences()), std::to_string(m_doc.Conflicts())),
            Views(-1), Busy(false)};
        if (error.empty() && m_host.m_calls != expected) {
            error = "the host calls differ from those of a Merge";
        }
        return error;
    }

    // The inputs and the display of the last run, for a failure message.
    std::string Report(const std::string& what) const {
        return what + "\n" + m_inputs + "display:\n" + DescribeDisplay(m_display);
    }

    const std::vector<SDisplayLine>& Display() const { return m_display; }

private:
    std::string Common(const std::set<unsigned>& codes, bool twoWay) {
        if (static_cast<int>(m_display.size()) != m_doc.Listing().LineCount()) {
            return "m_nDisplayLines " + std::to_string(m_doc.Listing().LineCount()) + ", walked " +
                   std::to_string(m_display.size());
        }
        for (const SDisplayLine& l : m_display) {
            if (!codes.count(l.m_nCode)) {
                return "code " + Hex(l.m_nCode) + " is not one the producers write here";
            }
        }
        int recount = RecountDifferences(m_display, twoWay);
        if (recount != m_doc.Differences()) {
            return "m_nDifferences " + std::to_string(m_doc.Differences()) + ", recount " +
                   std::to_string(recount);
        }
        return "";
    }

    CRecordingHost m_host;
    CQuorlexDoc m_doc;
    CTempDir& m_dir;
    std::string m_inputs;
    std::vector<SDisplayLine> m_display;
};

// The lines a listing shows for each file: the predecessor as its common and old lines;
// a derived file as the common lines, the new lines it has a part in, and the old lines
// that only the other file removed or replaced.
Lines PredecessorView(const std::vector<SDisplayLine>& d) {
    return Select(d, [](unsigned c) { return c == LC_COMMON || (c & LC_EXCLUDED); });
}

Lines DerivedView(const std::vector<SDisplayLine>& d, unsigned own) {
    const unsigned other = LC_BOTH & ~own;
    return Select(d, [&](unsigned c) {
        if (c & LC_EXCLUDED) {
            return (c & LC_SOURCEMASK) == other;
        }
        return c == LC_COMMON || (c & own) != 0;
    });
}

using SInput = std::vector<SFile>;

std::string DescribeInput(const SInput& input) {
    std::ostringstream os;
    for (std::size_t f = 0; f < input.size(); ++f) {
        os << "  file " << f << ":";
        for (std::size_t i = 0; i < input[f].m_lines.size(); ++i) {
            const std::string& end = input[f].m_ends[i];
            os << " \"" << Escape(input[f].m_lines[i]) << "\""
               << (end == "\n"   ? ""
                   : end.empty() ? "(no LF)"
                                 : "(CR LF)");
        }
        os << '\n';
    }
    return os.str();
}

// Makes a failing input smaller while it keeps failing: lines dropped, lines made "a",
// line ends made LF.
template <class Check> SInput Shrink(SInput input, Check& check, CRunChecker& run) {
    int budget = 1500;
    for (bool progress = true; progress && budget > 0;) {
        progress = false;
        for (std::size_t f = 0; f < input.size() && !progress; ++f) {
            for (std::size_t i = input[f].m_lines.size(); i-- > 0 && !progress;) {
                std::vector<SInput> candidates;
                SInput dropped = input;
                dropped[f].m_lines.erase(dropped[f].m_lines.begin() + static_cast<long>(i));
                dropped[f].m_ends.erase(dropped[f].m_ends.begin() + static_cast<long>(i));
                candidates.push_back(dropped);
                if (input[f].m_lines[i] != "a") {
                    SInput plain = input;
                    plain[f].m_lines[i] = "a";
                    candidates.push_back(plain);
                }
                if (input[f].m_ends[i] == "\r\n") {
                    SInput lf = input;
                    lf[f].m_ends[i] = "\n";
                    candidates.push_back(lf);
                }
                for (const SInput& c : candidates) {
                    if (--budget < 0) {
                        break;
                    }
                    if (!check(c, run).empty()) {
                        input = c;
                        progress = true;
                        break;
                    }
                }
            }
        }
    }
    return input;
}

// Runs check on count generated inputs for every configuration. The first failure of a
// configuration ends it, reported with the input shrunk as far as it still fails.
template <class Generate, class Check>
void ForEachInput(int count, unsigned seed, Generate generate, Check check) {
    for (const SConfig& config : kConfigs) {
        SCOPED_TRACE("WorkHarder " + std::to_string(config.m_bWorkHarder) + ", LineWindow " +
                     std::to_string(config.m_nLineWindow));
        CTempDir dir;
        CRunChecker checker(config, dir);
        CGenerator gen(seed + static_cast<unsigned>(config.m_nLineWindow) * 7 +
                       (config.m_bWorkHarder ? 1000u : 0u));
        for (int n = 0; n < count; ++n) {
            SInput input = generate(gen);
            if (check(input, checker).empty()) {
                continue;
            }
            SInput small = Shrink(input, check, checker);
            std::string error = check(small, checker);
            ADD_FAILURE() << "input " << n << ", shrunk:\n"
                          << DescribeInput(small) << checker.Report(error);
            break;
        }
    }
}

std::string CompareLines(const char* what, const Lines& got, const Lines& want) {
    if (got == want) {
        return "";
    }
    std::ostringstream os;
    os << what << ": got " << got.size() << " lines, want " << want.size() << " lines:";
    for (const std::string& l : want) {
        os << " \"" << Escape(l) << "\"";
    }
    return os.str();
}

// The same lines written with CR LF ends: another file with the same lines.
SFile WithCrLf(const SFile& file) {
    SFile out = file;
    for (std::string& end : out.m_ends) {
        end = "\r\n";
    }
    return out;
}

TEST(DocumentProperty, DiffListsBothFiles) {
    ForEachInput(
        Count(600), 11,
        [](CGenerator& gen) {
            Lines a = gen.File(12);
            Lines b = gen.Below(3) == 0 ? gen.File(12) : gen.Derive(a);
            return SInput{gen.Write(a), gen.Write(b)};
        },
        [](const SInput& in, CRunChecker& run) {
            std::string first = in[0].Bytes();
            std::string second = in[1].Bytes();
            std::string error = run.Diff(first, second, false);
            if (error.empty()) {
                error = CompareLines("included lines are not the second file",
                                     Included(run.Display()), LinesOfFile(second));
            }
            if (error.empty()) {
                error = CompareLines(
                    "common and old lines are not the first file",
                    Select(run.Display(), [](unsigned c) { return c == 1 || (c & LC_EXCLUDED); }),
                    LinesOfFile(first));
            }
            return error;
        });
}

TEST(DocumentProperty, DiffIgnoringWhiteSpaceListsBothFilesModuloBlanks) {
    ForEachInput(
        Count(200), 23,
        [](CGenerator& gen) {
            Lines a = gen.File(10);
            return SInput{gen.Write(a), gen.Write(gen.Derive(a))};
        },
        [](const SInput& in, CRunChecker& run) {
            std::string second = in[1].Bytes();
            std::string error = run.Diff(in[0].Bytes(), second, true);
            if (error.empty()) {
                error =
                    CompareLines("included lines are not the second file",
                                 TrimAll(Included(run.Display())), TrimAll(LinesOfFile(second)));
            }
            return error;
        });
}

TEST(DocumentProperty, MergeWithAnUnchangedSideGivesTheOther) {
    ForEachInput(
        Count(250), 37,
        [](CGenerator& gen) {
            Lines p = gen.File(12);
            Lines a = gen.Below(4) == 0 ? gen.File(12) : gen.Derive(p);
            return SInput{gen.Write(p), gen.Write(a)};
        },
        [](const SInput& in, CRunChecker& run) {
            std::string pred = in[0].Bytes();
            std::string first = in[1].Bytes();
            struct SRun {
                const char* m_name;
                std::string m_first, m_second;
            };
            // The unchanged side is the predecessor's bytes or another writing of its lines.
            const SRun runs[] = {{"Merge(P, A, P)", first, pred},
                                 {"Merge(P, P, A)", pred, first},
                                 {"Merge(P, A, A)", first, first},
                                 {"Merge(P, P', A)", WithCrLf(in[0]).Bytes(), first}};
            for (const SRun& r : runs) {
                std::string error = run.Merge(pred, r.m_first, r.m_second, false);
                if (error.empty()) {
                    error =
                        CompareLines("included lines", Included(run.Display()), LinesOfFile(first));
                }
                if (error.empty()) {
                    error = CompareLines("the predecessor does not come through",
                                         PredecessorView(run.Display()), LinesOfFile(pred));
                }
                if (!error.empty()) {
                    return std::string(r.m_name) + ": " + error;
                }
            }
            return std::string();
        });
}

std::string CheckAllThree(const SInput& in, CRunChecker& run, bool alsoDiff) {
    std::string pred = in[0].Bytes();
    std::string first = in[1].Bytes();
    std::string second = in[2].Bytes();
    std::string error = run.Merge(pred, first, second, false);
    if (error.empty()) {
        error = CompareLines("the predecessor does not come through",
                             PredecessorView(run.Display()), LinesOfFile(pred));
    }
    if (error.empty()) {
        error = CompareLines("the first file does not come through",
                             DerivedView(run.Display(), LC_FIRST), LinesOfFile(first));
    }
    if (error.empty()) {
        error = CompareLines("the second file does not come through",
                             DerivedView(run.Display(), LC_SECOND), LinesOfFile(second));
    }
    if (error.empty() && alsoDiff) {
        error = run.Diff(first, second, false);
        if (error.empty()) {
            error = CompareLines("included lines of the Diff are not the second file",
                                 Included(run.Display()), LinesOfFile(second));
        }
    }
    return error;
}

TEST(DocumentProperty, MergeListsAllThreeFiles) {
    ForEachInput(
        Count(500), 41,
        [](CGenerator& gen) {
            Lines p = gen.File(12);
            Lines b = gen.Below(5) == 0 ? gen.File(12) : gen.Derive(p);
            return SInput{gen.Write(p), gen.Write(gen.Derive(p)), gen.Write(b)};
        },
        [](const SInput& in, CRunChecker& run) { return CheckAllThree(in, run, false); });
}

TEST(DocumentProperty, MergeIgnoringWhiteSpaceKeepsItsCounts) {
    ForEachInput(
        Count(200), 53,
        [](CGenerator& gen) {
            Lines p = gen.File(10);
            return SInput{gen.Write(p), gen.Write(gen.Derive(p)), gen.Write(gen.Derive(p))};
        },
        [](const SInput& in, CRunChecker& run) {
            std::string pred = in[0].Bytes();
            std::string first = in[1].Bytes();
            std::string error = run.Merge(pred, first, in[2].Bytes(), true);
            if (error.empty()) {
                error = run.Merge(pred, first, pred, true);
            }
            if (error.empty()) {
                error = CompareLines("Merge(P, A, P) ignoring blanks",
                                     TrimAll(Included(run.Display())), TrimAll(LinesOfFile(first)));
            }
            return error;
        });
}

// Larger files with many changes on both sides, so that changes overlap in every way.
TEST(DocumentProperty, MergeOfLongerFiles) {
    ForEachInput(
        Count(60), 67,
        [](CGenerator& gen) {
            Lines p = gen.File(200);
            return SInput{gen.Write(p), gen.Write(gen.Derive(p)), gen.Write(gen.Derive(p))};
        },
        [](const SInput& in, CRunChecker& run) { return CheckAllThree(in, run, true); });
}

} // namespace
