// Properties of the engine on generated inputs: the engine writes exactly the text of
// the literal search, the text read as preprocessor conditionals gives back both files,
// and the reader's sections give back both files even when lines look like markers or
// like consumed lines.

#include "EngineTestUtil.h"
#include "PropertyScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qtest;

using Lines = std::vector<std::string>;

// Sanitizer builds run the same properties on fewer inputs.
double Scale() {
    return PropertyScale(0.25);
}

int Count(int base) {
    return std::max(50, static_cast<int>(base * Scale()));
}

const int kWindows[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100, 250, -5, -1000, 1 << 30};

enum class EAlphabet { Letters, LettersAndEmpty, WhiteSpace, Hostile, Wide };

Lines AlphabetOf(EAlphabet kind, int size) {
    const Lines letters = {"a", "b", "c", "d", "e"};
    Lines out(letters.begin(), letters.begin() + size);
    switch (kind) {
    case EAlphabet::Letters:
        break;
    case EAlphabet::LettersAndEmpty:
        out.push_back("");
        break;
    case EAlphabet::WhiteSpace: {
        Lines ws;
        for (const std::string& l : out) {
            for (const char* v : {"%", " %", "%\t", "\t %  ", "  %"}) {
                std::string s = v;
                s.replace(s.find('%'), 1, l);
                ws.push_back(s);
            }
        }
        ws.push_back("");
        ws.push_back(" \t");
        out = ws;
        break;
    }
    case EAlphabet::Hostile:
        for (const char* m :
             {"#ifdef __QUORLEX__", "#ifndef __QUORLEX__", "#else /* __QUORLEX__ */",
              "#endif /* __QUORLEX__ */", "#endif /* not __QUORLEX__ */", "\x01",
              "\x01"
              "a",
              "a\rb", ""}) {
            out.push_back(m);
        }
        break;
    case EAlphabet::Wide:
        out.clear();
        for (int i = 0; i < size * 4; ++i) {
            out.push_back("line " + std::to_string(i));
        }
        break;
    }
    return out;
}

bool HasWhiteSpaceVariants(EAlphabet kind) {
    return kind == EAlphabet::WhiteSpace;
}
bool HasMarkerLikeLines(EAlphabet kind) {
    return kind == EAlphabet::Hostile;
}

struct CInput {
    Lines a;
    Lines b;
    EAlphabet kind;
    ELineEnds ends;
};

class CGenerator {
public:
    explicit CGenerator(unsigned seed) : m_rng(seed) {}

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    Lines Random(const Lines& alphabet, int n) {
        Lines out;
        for (int i = 0; i < n; ++i) {
            out.push_back(alphabet[static_cast<std::size_t>(
                Uniform(0, static_cast<int>(alphabet.size()) - 1))]);
        }
        return out;
    }

    // A copy of a with scattered deletions, insertions and changes.
    Lines Mutate(const Lines& a, const Lines& alphabet) {
        Lines out;
        int rate = Uniform(2, 12);
        for (const std::string& l : a) {
            int r = Uniform(0, rate * 3);
            if (r == 0) {
                continue; // deleted
            }
            if (r == 1) {
                out.push_back(Random(alphabet, 1)[0]); // changed
                continue;
            }
            out.push_back(l);
            if (r == 2) {
                Lines ins = Random(alphabet, Uniform(1, 3));
                out.insert(out.end(), ins.begin(), ins.end());
            }
        }
        return out;
    }

    CInput Next(int maxLen) {
        CInput in;
        int pick = Uniform(0, 9);
        in.kind = pick < 3   ? EAlphabet::Letters
                  : pick < 5 ? EAlphabet::LettersAndEmpty
                  : pick < 7 ? EAlphabet::WhiteSpace
                  : pick < 9 ? EAlphabet::Hostile
                             : EAlphabet::Wide;
        Lines alphabet = AlphabetOf(in.kind, Uniform(1, 5));
        in.a = Random(alphabet, Uniform(0, maxLen));
        switch (Uniform(0, 3)) {
        case 0:
            in.b = Random(alphabet, Uniform(0, maxLen));
            break;
        case 1:
            in.b = Random(alphabet, static_cast<int>(in.a.size())); // equal lengths
            break;
        default:
            in.b = Mutate(in.a, alphabet);
            break;
        }
        if (Uniform(0, 1)) {
            std::swap(in.a, in.b);
        }
        int e = Uniform(0, 5);
        in.ends = e < 4 ? ELineEnds::Lf : e == 4 ? ELineEnds::CrLf : ELineEnds::NoFinalLf;
        return in;
    }

private:
    std::mt19937 m_rng;
};

std::string Escape(const std::string& s) {
    std::ostringstream os;
    os << '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            os << '\\' << c;
        } else if (c == '\n') {
            os << "\\n";
        } else if (c < 32 || c >= 127) {
            const char* hex = "0123456789abcdef";
            os << "\\x" << hex[c >> 4] << hex[c & 15] << "\" \"";
        } else {
            os << c;
        }
    }
    os << '"';
    return os.str();
}

std::string Describe(const Lines& a, const Lines& b, bool ws, bool wh, int window) {
    std::ostringstream os;
    auto list = [&](const Lines& l) {
        os << "{";
        for (std::size_t i = 0; i < l.size(); ++i) {
            os << (i ? ", " : "") << Escape(l[i]);
        }
        os << "}";
    };
    os << "A = ";
    list(a);
    os << ", B = ";
    list(b);
    os << ", ignoreWhiteSpace " << ws << ", workHarder " << wh << ", lineWindow " << window;
    return os.str();
}

// The length of a longest common subsequence, by the textbook table.
int LcsLength(const Lines& a, const Lines& b, bool ws) {
    std::vector<int> prev(b.size() + 1, 0);
    std::vector<int> cur(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            bool eq =
                ws ? qref::TrimKey(a[i - 1]) == qref::TrimKey(b[j - 1]) : a[i - 1] == b[j - 1];
            cur[j] = eq ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        }
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// The shape every engine text has: sections never nest, each part holds a line, two
// sections are separated by a common line, and only the engine's closing form is used.
::testing::AssertionResult WellFormed(const std::vector<std::uint8_t>& marks) {
    enum { Outside, InIfdef, InIfndef, InElse } state = Outside;
    int partLines = 0;
    bool justClosed = false;
    for (std::size_t n = 0; n < marks.size(); ++n) {
        std::uint8_t m = marks[n];
        auto fail = [&](const char* what) {
            return ::testing::AssertionFailure() << what << " at line " << n;
        };
        switch (m) {
        case DL_CONTENT:
            ++partLines;
            if (state == Outside) {
                justClosed = false;
            }
            break;
        case DL_IFDEF:
        case DL_IFNDEF:
            if (state != Outside) {
                return fail("nested section");
            }
            if (justClosed) {
                return fail("two sections without a common line between");
            }
            state = m == DL_IFDEF ? InIfdef : InIfndef;
            partLines = 0;
            break;
        case DL_ELSE:
            if (state != InIfndef || partLines == 0) {
                return fail("misplaced #else");
            }
            state = InElse;
            partLines = 0;
            break;
        case DL_ENDIF:
            if (state == Outside || partLines == 0) {
                return fail("misplaced #endif");
            }
            state = Outside;
            justClosed = true;
            break;
        default:
            return fail("unknown mark");
        }
    }
    if (state != Outside) {
        return ::testing::AssertionFailure() << "unclosed section";
    }
    return ::testing::AssertionSuccess();
}

// Runs one input in one setting and compares the engine with the reference; returns
// false (after reporting) on the first difference.
class CChecker {
public:
    CSourceFile m_first;
    CSourceFile m_second;

    // Only the comparison with the reference, for shrinking.
    bool Same(const Lines& a, const Lines& b, bool ws, bool wh, int window, ELineEnds ends) {
        CDiffText out;
        CEngineRun run = RunEngine(a, b, out, ws, wh, window, ends);
        qref::CReferenceResult ref = qref::ReferenceDiff(a, b, ws, wh, window);
        return run.m_nResult == 1 && StoreBytes(out.m_text) == ref.m_text &&
               Marks(out) == ref.m_marks;
    }

    // Removes lines while the engine still differs from the reference, and reports the
    // small failing input that is left with both texts.
    std::string Shrink(Lines a, Lines b, bool ws, bool wh, int window, ELineEnds ends) {
        bool progress = true;
        while (progress) {
            progress = false;
            for (Lines* side : {&a, &b}) {
                for (std::size_t i = 0; i < side->size();) {
                    Lines keep = *side;
                    side->erase(side->begin() + static_cast<long>(i));
                    if (!Same(a, b, ws, wh, window, ends)) {
                        progress = true;
                    } else {
                        *side = keep;
                        ++i;
                    }
                }
            }
        }
        CDiffText out;
        RunEngine(a, b, out, ws, wh, window, ends);
        std::string ref = qref::ReferenceDiff(a, b, ws, wh, window).m_text;
        return Describe(a, b, ws, wh, window) + "\n  engine:    " + Escape(StoreBytes(out.m_text)) +
               "\n  reference: " + Escape(ref);
    }

    // Loads the input's two files from their bytes; Check then runs the engine on them.
    void Prepare(const CInput& in) {
        const std::string a = FileBytes(in.a, in.ends);
        const std::string b = FileBytes(in.b, in.ends);
        ASSERT_EQ(m_first.LoadBytes(a.data(), a.size(), "first.txt", nullptr), 1);
        ASSERT_EQ(m_second.LoadBytes(b.data(), b.size(), "second.txt", nullptr), 1);
    }

    double m_engineSecs = 0;
    double m_referenceSecs = 0;

    bool Check(const CInput& in, bool ws, bool wh, int window, bool preprocess) {
        CDiffText out;
        CEngineRun run;
        CRecordingSink sink;
        auto t0 = std::chrono::steady_clock::now();
        run.m_nResult = DiffSourceFiles(m_first, m_second, SDiffOptions{ws, wh, window}, out);
        auto t1 = std::chrono::steady_clock::now();
        run.m_messages = sink.m_messages;
        qref::CReferenceResult ref = qref::ReferenceDiff(in.a, in.b, ws, wh, window);
        auto t2 = std::chrono::steady_clock::now();
        m_engineSecs += std::chrono::duration<double>(t1 - t0).count();
        m_referenceSecs += std::chrono::duration<double>(t2 - t1).count();
        const std::string bytes = StoreBytes(out.m_text);
        if (run.m_nResult != 1 || !run.m_messages.empty() || bytes != ref.m_text ||
            Marks(out) != ref.m_marks) {
            ADD_FAILURE() << "engine and reference differ (result " << run.m_nResult << ")\n"
                          << "input: " << Describe(in.a, in.b, ws, wh, window)
                          << "\nsmallest failing input: "
                          << Shrink(in.a, in.b, ws, wh, window, in.ends);
            return false;
        }
        ::testing::AssertionResult shape = WellFormed(ref.m_marks);
        if (!shape) {
            ADD_FAILURE() << shape.message() << "\ninput: " << Describe(in.a, in.b, ws, wh, window);
            return false;
        }
        if (window == (1 << 30) && ref.m_nCommon != LcsLength(in.a, in.b, ws)) {
            ADD_FAILURE() << "the search missed a longer common subsequence\ninput: "
                          << Describe(in.a, in.b, ws, wh, window);
            return false;
        }

        // The reader's sections give back both files, whatever the lines look like.
        std::vector<CWalkLine> walk = Walk(out);
        Lines walkA = Side(walk, false);
        Lines walkB = Side(walk, true);
        bool ok = walkA == in.a;
        if (ws) {
            ok = ok && walkB.size() == in.b.size();
            for (std::size_t i = 0; ok && i < walkB.size(); ++i) {
                ok = qref::TrimKey(walkB[i]) == qref::TrimKey(in.b[i]);
            }
        } else {
            ok = ok && walkB == in.b;
        }
        if (!ok) {
            ADD_FAILURE() << "the reader does not give back both files\ninput: "
                          << Describe(in.a, in.b, ws, wh, window);
            return false;
        }

        // Read as preprocessor conditionals: A without __QUORLEX__, B with it.
        if (preprocess) {
            Lines undefined = Preprocess(bytes, false);
            Lines defined = Preprocess(bytes, true);
            bool same = undefined == in.a && defined.size() == in.b.size();
            for (std::size_t i = 0; same && i < defined.size(); ++i) {
                same = ws ? qref::TrimKey(defined[i]) == qref::TrimKey(in.b[i])
                          : defined[i] == in.b[i];
            }
            if (!same) {
                ADD_FAILURE() << "the conditionals do not select the files\ninput: "
                              << Describe(in.a, in.b, ws, wh, window);
                return false;
            }
        }
        return true;
    }
};

void RunProperty(unsigned seed, int inputs, int maxLen) {
    CChecker checker;
    CGenerator gen(seed);
    auto started = std::chrono::steady_clock::now();
    long runs = 0;
    for (int n = 0; n < inputs; ++n) {
        CInput in = gen.Next(maxLen);
        checker.Prepare(in);
        for (bool ws : {false, true}) {
            if (ws && !HasWhiteSpaceVariants(in.kind) && gen.Uniform(0, 7) != 0) {
                continue;
            }
            for (bool wh : {false, true}) {
                for (int window : kWindows) {
                    ++runs;
                    if (!checker.Check(in, ws, wh, window, !HasMarkerLikeLines(in.kind))) {
                        return; // one failure, shrunk, is enough to read
                    }
                }
            }
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "[ property ] %d inputs, %ld engine runs, %.2f s (engine %.2f s, reference %.2f s)\n",
        inputs, runs, secs, checker.m_engineSecs, checker.m_referenceSecs);
}

TEST(DiffProperty, SmallInputsMatchReference) {
    RunProperty(20240601u, Count(2000), 40);
}

TEST(DiffProperty, LongerInputsMatchReference) {
    RunProperty(777u, Count(150), 300);
}

TEST(DiffProperty, LargeInputsMatchReference) {
    RunProperty(4242u, std::max(3, static_cast<int>(10 * Scale())), 1500);
}

// Long runs of one line (or of empty lines) with a few others between them: most
// candidates then start ranges, which the search passes over in runs.
TEST(DiffProperty, RunsOfEqualLinesMatchReference) {
    CChecker checker;
    CGenerator gen(31337u);
    for (int n = 0; n < Count(80); ++n) {
        CInput in;
        in.kind = EAlphabet::LettersAndEmpty;
        in.ends = ELineEnds::Lf;
        const std::string run = gen.Uniform(0, 1) ? "}" : "";
        for (Lines* side : {&in.a, &in.b}) {
            const int length = gen.Uniform(0, 300);
            for (int i = 0; i < length; ++i) {
                const int pick = gen.Uniform(0, 99);
                side->push_back(pick < 85   ? run
                                : pick < 95 ? std::string(1, static_cast<char>('a' + pick % 3))
                                            : "{");
            }
        }
        checker.Prepare(in);
        for (bool wh : {false, true}) {
            for (int window : kWindows) {
                if (!checker.Check(in, false, wh, window, true)) {
                    return;
                }
            }
        }
    }
}

// Files that share a long start and then go their own ways, or not: the plain search
// pairs a common start without looking at its lines, which must come to what the whole
// search would find, after it and inside the pairing bound alike.
TEST(DiffProperty, CommonStartsMatchReference) {
    CChecker checker;
    CGenerator gen(8086u);
    for (int n = 0; n < Count(150); ++n) {
        CInput in = gen.Next(40);
        const Lines start = gen.Random(AlphabetOf(in.kind, gen.Uniform(1, 3)), gen.Uniform(1, 200));
        in.a.insert(in.a.begin(), start.begin(), start.end());
        in.b.insert(in.b.begin(), start.begin(), start.end());
        checker.Prepare(in);
        for (bool ws : {false, true}) {
            for (bool wh : {false, true}) {
                for (int window : kWindows) {
                    if (!checker.Check(in, ws, wh, window, !HasMarkerLikeLines(in.kind))) {
                        return;
                    }
                }
            }
        }
    }
}

// Files that start with a run of one line, of lengths around the pairing bound on
// either side, then go on with that line among a few others: the harder search takes
// such a start in one go where the bound lies inside the run, and must come to what
// the search would find line by line, at the run's end, above it and after it.
TEST(DiffProperty, RunsAtTheStartMatchReference) {
    CChecker checker;
    CGenerator gen(1871u);
    const int windows[] = {0, 1, 2, 3, 5, 100, 250, 1 << 30};
    for (int n = 0; n < Count(400); ++n) {
        CInput in;
        in.kind = EAlphabet::LettersAndEmpty;
        in.ends = ELineEnds::Lf;
        const std::string run = gen.Uniform(0, 1) ? "}" : "";
        // The run line comes back in the tails often, so that what follows the run
        // still has candidates inside the bound.
        Lines alphabet = AlphabetOf(EAlphabet::Letters, gen.Uniform(1, 3));
        alphabet.insert(alphabet.end(), static_cast<std::size_t>(gen.Uniform(0, 3)), run);
        for (Lines* side : {&in.a, &in.b}) {
            side->assign(static_cast<std::size_t>(gen.Uniform(0, 30)), run);
            if (gen.Uniform(0, 3) != 0) {
                const Lines tail = gen.Random(alphabet, gen.Uniform(0, 30));
                side->insert(side->end(), tail.begin(), tail.end());
            }
        }
        checker.Prepare(in);
        for (bool wh : {false, true}) {
            for (int window : windows) {
                if (!checker.Check(in, false, wh, window, true)) {
                    return;
                }
            }
        }
    }
}

// Long runs of one line in both files with a few other lines between them, some of
// them only in one file: on the runs every line inside the bound is a candidate, which
// the harder search takes line by line or a stretch at a time, and the other lines
// break the stretches in every way (a second-file line with no candidate, a first-file
// line inside the bound that is no candidate, a match off the diagonal).
TEST(DiffProperty, StretchesOfOneLineMatchReference) {
    CChecker checker;
    CGenerator gen(2718u);
    const int windows[] = {0, 1, 2, 3, 4, 6, 9, 100, 250, 1 << 30};
    const Lines others = {"a", "b", "c", "d"};
    for (int n = 0; n < Count(300); ++n) {
        CInput in;
        in.kind = EAlphabet::Letters;
        in.ends = ELineEnds::Lf;
        const std::string run = gen.Uniform(0, 1) ? "}" : "";
        // Other lines come one in rate on average, from an alphabet of one to four.
        const int rate = gen.Uniform(3, 40);
        const Lines alphabet(others.begin(), others.begin() + gen.Uniform(1, 4));
        for (Lines* side : {&in.a, &in.b}) {
            const int length = gen.Uniform(10, 250);
            for (int i = 0; i < length; ++i) {
                side->push_back(gen.Uniform(1, rate) == 1 ? gen.Random(alphabet, 1)[0] : run);
            }
        }
        checker.Prepare(in);
        for (int window : windows) {
            if (!checker.Check(in, false, true, window, true)) {
                return;
            }
        }
    }
}

// As above, with the other lines nearly all in the first file: the second file's run
// goes on past them, so that the stretches pass first-file lines inside the bound that
// are no candidates and start no range, and a later match on such a line (one of the
// few other lines of the second file) changes the ranges below the stretch.
TEST(DiffProperty, StretchesPastFirstFileLinesMatchReference) {
    CChecker checker;
    CGenerator gen(1414u);
    const int windows[] = {0, 1, 2, 3, 5, 9, 100, 250, 1 << 30};
    const Lines others = {"a", "b"};
    for (int n = 0; n < Count(300); ++n) {
        CInput in;
        in.kind = EAlphabet::Letters;
        in.ends = ELineEnds::Lf;
        const std::string run = "}";
        const int rate = gen.Uniform(3, 30);
        const Lines alphabet(others.begin(), others.begin() + gen.Uniform(1, 2));
        for (Lines* side : {&in.a, &in.b}) {
            const int length = gen.Uniform(10, 250);
            const int sideRate = side == &in.a ? rate : rate * 8;
            for (int i = 0; i < length; ++i) {
                if (gen.Uniform(1, sideRate) != 1) {
                    side->push_back(run);
                    continue;
                }
                // Up to three side by side, so that a range can hold more than one.
                for (const std::string& other : gen.Random(alphabet, gen.Uniform(1, 3))) {
                    side->push_back(other);
                }
            }
        }
        checker.Prepare(in);
        for (int window : windows) {
            if (!checker.Check(in, false, true, window, true)) {
                return;
            }
        }
    }
}

// Runs of one line in both files with marker lines that both files have, the second
// file's a few lines later than the first's, and now and then a letter: a match off
// the diagonal inside a run leaves the range below the stretch's front several lines
// wide, a shape the harder search also takes a stretch at a time, and the letters and
// later markers then match inside that range, where the chain ends the stretch left are
// chosen again.
TEST(DiffProperty, StretchesBesideAWideRangeMatchReference) {
    CChecker checker;
    CGenerator gen(3301u);
    const int windows[] = {0, 1, 2, 4, 7, 12, 30, 100, 250, 1 << 30};
    for (int n = 0; n < Count(150); ++n) {
        CInput in;
        in.kind = EAlphabet::Letters;
        in.ends = ELineEnds::Lf;
        const std::string run = gen.Uniform(0, 1) ? "}" : "";
        const int markers = gen.Uniform(1, 4);
        const int letterRate = gen.Uniform(20, 400);
        int lag = 0; // how far the second file's markers trail the first's
        for (int m = 0; m < markers; ++m) {
            const int length = gen.Uniform(5, 80);
            const int shift = gen.Uniform(-3, 12);
            for (Lines* side : {&in.a, &in.b}) {
                int lines = length;
                if (side == &in.b) {
                    lines = std::max(0, length + shift - lag);
                }
                for (int i = 0; i < lines; ++i) {
                    side->push_back(gen.Uniform(1, letterRate) == 1
                                        ? gen.Random({"a", "b"}, 1)[0]
                                        : run);
                }
                side->push_back("marker " + std::to_string(m % 2));
            }
            lag = std::max(lag, shift);
        }
        for (Lines* side : {&in.a, &in.b}) {
            side->insert(side->end(), static_cast<std::size_t>(gen.Uniform(0, 150)), run);
        }
        checker.Prepare(in);
        for (int window : windows) {
            if (!checker.Check(in, false, true, window, true)) {
                return;
            }
        }
    }
}

// Source-like files, the second a copy of the first with scattered edits, where a
// handful of lines (empty, braces, a return) make up a good part of both: at each of
// them the harder search makes chain ends at every copy above the top range's start,
// which it keeps as one group, most often dropped whole at the next line. Frequent lines
// one after another, edits that leave a range start below the group, and windows small
// and large put the group through every way it is read.
TEST(DiffProperty, FrequentLinesInSourceLikeFilesMatchReference) {
    CChecker checker;
    CGenerator gen(6502u);
    const int windows[] = {0, 1, 2, 3, 5, 9, 20, 60, 250, 1 << 30};
    const Lines frequent = {"", "}", "{", "    return 0;", "  }"};
    for (int n = 0; n < Count(60); ++n) {
        CInput in;
        in.kind = EAlphabet::WhiteSpace;
        in.ends = ELineEnds::Lf;
        const int length = gen.Uniform(20, 900);
        const int share = gen.Uniform(10, 60);   // percent of frequent lines
        const int keys = gen.Uniform(1, 5);      // how many of them
        const int editRate = gen.Uniform(3, 60); // one line in this many is edited
        for (int i = 0; i < length; ++i) {
            in.a.push_back(gen.Uniform(1, 100) <= share
                               ? frequent[static_cast<std::size_t>(gen.Uniform(0, keys - 1))]
                               : "line " + std::to_string(gen.Uniform(0, 4 * length)));
        }
        for (const std::string& line : in.a) {
            const int pick = gen.Uniform(1, editRate);
            if (pick != 1) {
                in.b.push_back(line);
                continue;
            }
            switch (gen.Uniform(0, 3)) {
            case 0: // deleted
                break;
            case 1: // changed
                in.b.push_back("new " + std::to_string(gen.Uniform(0, 50)));
                break;
            case 2: // a frequent line added
                in.b.push_back(frequent[static_cast<std::size_t>(gen.Uniform(0, keys - 1))]);
                in.b.push_back(line);
                break;
            default: // changed to a frequent line
                in.b.push_back(frequent[static_cast<std::size_t>(gen.Uniform(0, keys - 1))]);
                break;
            }
        }
        if (gen.Uniform(0, 1)) {
            std::swap(in.a, in.b);
        }
        checker.Prepare(in);
        for (int window : windows) {
            for (bool ws : {false, true}) {
                if (!checker.Check(in, ws, true, window, true)) {
                    return;
                }
            }
        }
    }
}

// Files that share a start of frequent lines and a few others, then differ or end: the
// harder search takes such a start in one go where the key of its last line comes
// nowhere in the first file within the bound above it, and must come to what it would
// find line by line. The start's end falls on a frequent line, a line of its own, or a
// line that comes again just inside or just past the bound; the files may be the same,
// one the start of the other, or go on with the same frequent lines.
TEST(DiffProperty, CommonStartsOfFrequentLinesMatchReference) {
    CChecker checker;
    CGenerator gen(4711u);
    const int windows[] = {0, 1, 2, 3, 250, 1 << 30};
    const Lines frequent = {"", "}", "{", "x", "  }"};
    for (int n = 0; n < Count(300); ++n) {
        CInput in;
        in.kind = EAlphabet::WhiteSpace;
        in.ends = ELineEnds::Lf;
        const int keys = gen.Uniform(1, static_cast<int>(frequent.size()));
        const int share = gen.Uniform(20, 95); // percent of frequent lines
        auto line = [&]() {
            return gen.Uniform(1, 100) <= share
                       ? frequent[static_cast<std::size_t>(gen.Uniform(0, keys - 1))]
                       : "line " + std::to_string(gen.Uniform(0, 40));
        };
        Lines start;
        for (int i = gen.Uniform(1, 60); i > 0; --i) {
            start.push_back(line());
        }
        const std::string last = start.back();
        Lines tails[2];
        for (Lines& tail : tails) {
            for (int i = gen.Uniform(0, 40); i > 0; --i) {
                tail.push_back(line());
            }
        }
        switch (gen.Uniform(0, 5)) {
        case 0: // the same files
            tails[1] = tails[0];
            break;
        case 1: // one the start of the other
            tails[gen.Uniform(0, 1)].clear();
            break;
        case 2: { // the start's last line again in a tail, at the bound of the small windows
            // Tails of one length, so that the bound is the window.
            const int at = gen.Uniform(0, 4);
            for (Lines& tail : tails) {
                tail.resize(std::max<std::size_t>(tail.size(), static_cast<std::size_t>(at)),
                            "filler");
            }
            tails[1].resize(tails[0].size(), "filler");
            Lines& tail = tails[gen.Uniform(0, 1)];
            tail.insert(tail.begin() + at, last);
            (&tail == &tails[0] ? tails[1] : tails[0]).push_back("other");
            break;
        }
        default: // tails that differ from their first lines
            if (!tails[0].empty() && !tails[1].empty() && tails[0][0] == tails[1][0]) {
                tails[1][0] = "other";
            }
            break;
        }
        in.a = start;
        in.b = start;
        in.a.insert(in.a.end(), tails[0].begin(), tails[0].end());
        in.b.insert(in.b.end(), tails[1].begin(), tails[1].end());
        checker.Prepare(in);
        for (int window : windows) {
            for (bool ws : {false, true}) {
                if (!checker.Check(in, ws, true, window, true)) {
                    return;
                }
            }
        }
    }
}

// Frequent lines that follow one another, of different keys: at the second of two, its
// copies above the top range's start lie among the group made at the first, and the
// search makes them a group over that one. Short windows leave a copy with no other of
// its key above it, so that a range start moves on alone and the upper part can be
// beaten in part or whole; runs of three and more build groups over such groups; a
// unique line between runs drops them whole, an edit drops them in part.
TEST(DiffProperty, FrequentLinesOneAfterAnotherMatchReference) {
    CChecker checker;
    CGenerator gen(2718u);
    const int windows[] = {0, 1, 2, 3, 4, 6, 10, 30, 250};
    const Lines frequent = {"", "}", "{", "    return 0;", "  }", "else"};
    for (int n = 0; n < Count(200); ++n) {
        CInput in;
        in.kind = EAlphabet::WhiteSpace;
        in.ends = ELineEnds::Lf;
        const int length = gen.Uniform(10, 400);
        const int keys = gen.Uniform(2, static_cast<int>(frequent.size()));
        const int longest = gen.Uniform(1, 6);       // run of frequent lines
        const int unique = gen.Uniform(0, 3);        // unique lines between runs, at most
        const int editRate = gen.Uniform(2, 30);     // one line in this many is edited
        while (static_cast<int>(in.a.size()) < length) {
            for (int r = gen.Uniform(1, longest); r > 0; --r) {
                in.a.push_back(frequent[static_cast<std::size_t>(gen.Uniform(0, keys - 1))]);
            }
            for (int u = gen.Uniform(0, unique); u > 0; --u) {
                in.a.push_back("line " + std::to_string(gen.Uniform(0, 2 * length)));
            }
        }
        for (const std::string& line : in.a) {
            if (gen.Uniform(1, editRate) != 1) {
                in.b.push_back(line);
                continue;
            }
            switch (gen.Uniform(0, 3)) {
            case 0: // deleted
                break;
            case 1: // frequent lines added
                for (int r = gen.Uniform(1, 3); r > 0; --r) {
                    in.b.push_back(frequent[static_cast<std::size_t>(gen.Uniform(0, keys - 1))]);
                }
                in.b.push_back(line);
                break;
            case 2: // changed to a frequent line
                in.b.push_back(frequent[static_cast<std::size_t>(gen.Uniform(0, keys - 1))]);
                break;
            default: // changed
                in.b.push_back("new " + std::to_string(gen.Uniform(0, 20)));
                break;
            }
        }
        if (gen.Uniform(0, 1)) {
            std::swap(in.a, in.b);
        }
        checker.Prepare(in);
        for (int window : windows) {
            if (!checker.Check(in, false, true, window, true)) {
                return;
            }
        }
        if (gen.Uniform(0, 3) == 0 && !checker.Check(in, true, true, 250, true)) {
            return;
        }
    }
}

// Two files of a few short keys and lines of their own, unrelated: at a frequent line the
// last member below the group of the line before can be far from it, or have moved on,
// so that the group over that group loses its upper part to the lower one, in part or
// whole, when it is made or when a range start after it moves on.
TEST(DiffProperty, GroupsOverGroupsBeatenMatchReference) {
    CChecker checker;
    CGenerator gen(1618u);
    for (int n = 0; n < Count(6000); ++n) {
        CInput in;
        in.kind = EAlphabet::Letters;
        in.ends = ELineEnds::Lf;
        const int keys = gen.Uniform(2, 4);
        const int length = gen.Uniform(5, 60);
        for (Lines* side : {&in.a, &in.b}) {
            for (int i = 0; i < length; ++i) {
                // Appended rather than "u" + ..., which GCC 12 warns of wrongly (-Wrestrict).
                std::string line = gen.Uniform(0, 2) == 0 ? std::string("u") : std::string();
                if (line.empty()) {
                    line.assign(1, static_cast<char>('a' + gen.Uniform(0, keys - 1)));
                } else {
                    line.append(std::to_string(gen.Uniform(0, 3 * length)));
                }
                side->push_back(std::move(line));
            }
        }
        checker.Prepare(in);
        for (int window : {0, 1, 2, 3, 5, 8, 250}) {
            if (!checker.Check(in, false, true, window, true)) {
                return;
            }
        }
    }
}

// Lines of one letter from a few to 26, some files with lines of their own among them,
// the second file the first with a few lines changed, dropped or added, or unrelated
// (chains off the diagonal, of many gaps): above the top
// range's start the candidates of a line fall among the members the line before left,
// made one by one after a change, or a group whose parts come after different members
// (of one base on a diagonal, of several past a line of its own), so that groups are
// made over members of any shape, and over groups of several segments and two parts.
TEST(DiffProperty, GroupsOverMembersOfOneLetterLinesMatchReference) {
    CChecker checker;
    CGenerator gen(2626u);
    for (int n = 0; n < Count(400); ++n) {
        CInput in;
        in.kind = EAlphabet::Letters;
        in.ends = ELineEnds::Lf;
        const int letters = gen.Uniform(0, 1) ? gen.Uniform(2, 4) : gen.Uniform(5, 26);
        const int own = gen.Uniform(0, 3) * 11; // lines of their own, in a hundred
        const int length = gen.Uniform(5, 400);
        auto line = [&]() {
            if (gen.Uniform(1, 100) <= own) {
                // Appended rather than "u" + ..., which GCC 12 warns of wrongly (-Wrestrict).
                std::string u("u");
                u.append(std::to_string(gen.Uniform(0, 3 * length)));
                return u;
            }
            return std::string(1, static_cast<char>('a' + gen.Uniform(0, letters - 1)));
        };
        for (int i = 0; i < length; ++i) {
            in.a.push_back(line());
        }
        const int rate = gen.Uniform(4, 60); // one line in this many is edited
        const bool unrelated = gen.Uniform(0, 2) == 0;
        for (int i = 0; unrelated && i < length + gen.Uniform(-10, 10); ++i) {
            in.b.push_back(line());
        }
        for (const std::string& kept : unrelated ? Lines() : in.a) {
            switch (gen.Uniform(1, rate) == 1 ? gen.Uniform(0, 3) : 4) {
            case 0: // dropped
                break;
            case 1: // a line added before it
                in.b.push_back(line());
                in.b.push_back(kept);
                break;
            case 2: // changed
            case 3:
                in.b.push_back(line());
                break;
            default:
                in.b.push_back(kept);
                break;
            }
        }
        if (gen.Uniform(0, 1)) {
            std::swap(in.a, in.b);
        }
        checker.Prepare(in);
        for (int window : {0, 1, 3, 5, 8, 20, 60, 250, 1 << 30}) {
            if (!checker.Check(in, false, true, window, true)) {
                return;
            }
        }
    }
}

// A long run of one frequent line in both files, longer in one of them, followed by a
// few lines that keep the run from being taken in one go (more than one line in 16 of
// the bound above the top range's start is no copy): each line of the run makes a group
// over the upper part of the one before, so that the groups under it stack past the
// depth after which they are made one by one, and what comes after the run reads their
// chains.
TEST(DiffProperty, DeepStacksOfGroupsMatchReference) {
    CChecker checker;
    CGenerator gen(3232u);
    const Lines frequent = {"}", "", "{", "else"};
    for (int n = 0; n < Count(240); ++n) {
        CInput in;
        in.kind = EAlphabet::WhiteSpace;
        in.ends = ELineEnds::Lf;
        const std::string key = gen.Random(frequent, 1)[0];
        const int run = gen.Uniform(30, 80);
        in.a = {"first"};
        in.a.insert(in.a.end(), static_cast<std::size_t>(run), key);
        for (int r = gen.Uniform(1, 6); r > 0; --r) {
            in.a.push_back(gen.Uniform(0, 2) ? gen.Random(frequent, 1)[0]
                                             : "a " + std::to_string(gen.Uniform(0, 8)));
        }
        in.a.push_back("last");
        in.b = {"first"};
        in.b.insert(in.b.end(), static_cast<std::size_t>(run + gen.Uniform(-3, 15)), key);
        for (int r = gen.Uniform(0, 40); r > 0; --r) {
            std::string line = gen.Uniform(0, 2) ? gen.Random(frequent, 1)[0]
                                                 : "b " + std::to_string(gen.Uniform(0, 8));
            if (gen.Uniform(0, 5) == 0) {
                line.insert(0, "  "); // the same line once white space is ignored
                line += '\t';
            }
            in.b.push_back(line);
        }
        in.b.push_back("last");
        if (gen.Uniform(0, 1)) {
            std::swap(in.a, in.b);
        }
        checker.Prepare(in);
        for (int window : {0, 1, 3, 9, 250, 1 << 30}) {
            if (!checker.Check(in, false, true, window, true)) {
                return;
            }
        }
        if (!checker.Check(in, true, true, gen.Uniform(0, 9), true)) {
            return;
        }
    }
}

// Source-like files where the rest of the second file shifted past the pairing bound:
// inside the bound only the frequent lines (empty, braces, #endif) pair, the ranges grow
// long, many candidates fall into one range, and the nearest range start below a
// candidate can lie hundreds of lines down. Some edits on the way keep it from being
// one clean shift.
TEST(DiffProperty, ShiftsPastTheBoundMatchReference) {
    CChecker checker;
    CGenerator gen(1999u);
    const int windows[] = {3, 9, 40, 100, 250, 1 << 30};
    const Lines frequent = {"", "", "", "}", "{", "#endif", "    }"};
    for (int n = 0; n < Count(24); ++n) {
        CInput in;
        in.kind = EAlphabet::Letters;
        in.ends = ELineEnds::Lf;
        const int length = gen.Uniform(200, 1400);
        const int share = gen.Uniform(25, 70); // percent of frequent lines
        for (int i = 0; i < length; ++i) {
            in.a.push_back(gen.Uniform(1, 100) <= share
                               ? gen.Random(frequent, 1)[0]
                               : "line " + std::to_string(gen.Uniform(0, length)));
        }
        const int shift = gen.Uniform(0, 700);
        for (int i = 0; i < shift; ++i) {
            in.b.push_back(gen.Uniform(1, 100) <= share ? gen.Random(frequent, 1)[0]
                                                       : "new " + std::to_string(i));
        }
        for (const std::string& line : in.a) {
            const int pick = gen.Uniform(0, 199);
            if (pick == 0) {
                continue; // deleted
            }
            in.b.push_back(pick == 1 ? gen.Random(frequent, 1)[0] : line);
        }
        checker.Prepare(in);
        for (int window : windows) {
            if (!checker.Check(in, false, false, window, true)) {
                return;
            }
        }
    }
}

// Refining searches each change section again with a bound that covers it, and the
// stretches between lines unique to both files: the result is a difference text of the
// same files with at least as many common lines as without, no more than a longest
// common subsequence has, and no change section left whose two parts share a line.
// With exact set, or a window so negative that nothing pairs, the refined text must have
// that many common lines.
void CheckRefined(const CInput& in, std::initializer_list<int> windows, bool exact = false) {
    const std::string bytesA = FileBytes(in.a, in.ends);
    const std::string bytesB = FileBytes(in.b, in.ends);
    CSourceFile fa;
    CSourceFile fb;
    ASSERT_EQ(fa.LoadBytes(bytesA.data(), bytesA.size(), "a", nullptr), 1);
    ASSERT_EQ(fb.LoadBytes(bytesB.data(), bytesB.size(), "b", nullptr), 1);
    const bool ws = HasWhiteSpaceVariants(in.kind);
    auto key = [ws](const std::string& l) { return ws ? qref::TrimKey(l) : l; };
    const int lcs = LcsLength(in.a, in.b, ws);
    for (bool wh : {false, true}) {
        for (int window : windows) {
            const std::string what = Describe(in.a, in.b, ws, wh, window) + " refined";
            CDiffText plain;
            CDiffText refined;
            ASSERT_EQ(DiffSourceFiles(fa, fb, SDiffOptions{ws, wh, window, false}, plain), 1);
            ASSERT_EQ(DiffSourceFiles(fa, fb, SDiffOptions{ws, wh, window, true}, refined), 1);
            const std::vector<CWalkLine> walk = Walk(refined);
            // Common lines are shown as the first file has them: the second side is
            // compared by its keys.
            auto keys = [&](Lines lines) {
                for (std::string& l : lines) {
                    l = key(l);
                }
                return lines;
            };
            ASSERT_EQ(Side(walk, false), in.a) << what;
            ASSERT_EQ(keys(Side(walk, true)), keys(in.b)) << what;
            int common = 0;
            for (const CWalkLine& l : Walk(plain)) {
                common += l.m_nKind == SK_COMMON ? 1 : 0;
            }
            int refinedCommon = 0;
            std::vector<std::string> oldPart;
            std::vector<std::string> newPart;
            auto closeSection = [&] {
                for (const std::string& x : oldPart) {
                    for (const std::string& y : newPart) {
                        ASSERT_NE(key(x), key(y)) << "a pair left in a section: " << what;
                    }
                }
                oldPart.clear();
                newPart.clear();
            };
            for (const CWalkLine& l : walk) {
                if (l.m_nKind == SK_COMMON) {
                    ++refinedCommon;
                    closeSection();
                } else if (l.m_nKind == SK_DELETED || l.m_nKind == SK_OLDPART) {
                    oldPart.push_back(l.m_text);
                } else {
                    newPart.push_back(l.m_text);
                }
            }
            closeSection();
            EXPECT_GE(refinedCommon, common) << what;
            EXPECT_LE(refinedCommon, lcs) << what;
            // A negative bound pairs nothing: the whole files are one section, searched
            // with a bound that covers it, and nothing can beat that search.
            const int difference = static_cast<int>(in.a.size()) - static_cast<int>(in.b.size());
            if (exact || window + std::abs(difference) < 0) {
                EXPECT_EQ(refinedCommon, lcs) << what;
            }
            if (window >= static_cast<int>(std::max(in.a.size(), in.b.size()))) {
                // The window covered every pair: there was nothing to refine.
                EXPECT_EQ(StoreBytes(refined.m_text), StoreBytes(plain.m_text)) << what;
            }
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

TEST(DiffProperty, RefinedSectionsPairWhatTheyCan) {
    CGenerator gen(5150u);
    for (int n = 0; n < Count(600); ++n) {
        CInput in = gen.Next(60);
        in.ends = ELineEnds::Lf;
        CheckRefined(in, {-3, 0, 1, 2, 5, 250});
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

// Files as source files are: mostly distinct lines among empty lines and braces, the
// second with blocks moved far, stretches inserted and deleted so that the rest shifts
// past the window, and scattered edits; or a block of mostly distinct lines moved over a
// stretch of mostly repeated ones, which the distinct lines alone would lead astray. With
// no repeated line at all, a longest common subsequence is what refining must find,
// whatever the window.
TEST(DiffProperty, RefinedMovesAndShiftsPairPastTheWindow) {
    CGenerator gen(4711u);
    for (int n = 0; n < Count(600); ++n) {
        const bool distinct = n % 4 == 0;
        const Lines filler = {"", "}", "{", "    }", "  return x;"};
        int next = 0;
        auto sourceOf = [&](int length, int fillerPercent) {
            Lines out;
            for (int i = 0; i < length; ++i) {
                out.push_back(!distinct && gen.Uniform(0, 99) < fillerPercent
                                  ? filler[static_cast<std::size_t>(gen.Uniform(0, 4))]
                                  : "line " + std::to_string(next++));
            }
            return out;
        };
        auto source = [&](int length) { return sourceOf(length, 33); };
        CInput in;
        in.kind = EAlphabet::Letters;
        in.ends = ELineEnds::Lf;
        if (n % 4 == 1) {
            const Lines before = sourceOf(gen.Uniform(5, 40), 50);
            const Lines stretch = sourceOf(gen.Uniform(20, 80), gen.Uniform(70, 100));
            const Lines block = sourceOf(gen.Uniform(3, 15), 20);
            const Lines after = sourceOf(gen.Uniform(5, 40), 50);
            for (const Lines* part : {&before, &stretch, &block, &after}) {
                in.a.insert(in.a.end(), part->begin(), part->end());
            }
            for (const Lines* part : {&before, &block, &stretch, &after}) {
                in.b.insert(in.b.end(), part->begin(), part->end());
            }
            if (gen.Uniform(0, 1)) {
                std::swap(in.a, in.b);
            }
            CheckRefined(in, {0, 1, 3, 10});
            if (::testing::Test::HasFailure()) {
                return;
            }
            continue;
        }
        in.a = source(gen.Uniform(0, 150));
        in.b = in.a;
        for (int edits = gen.Uniform(1, 4); edits > 0; --edits) {
            const int size = static_cast<int>(in.b.size());
            const int at = gen.Uniform(0, size);
            const int length = gen.Uniform(0, std::min(40, size - at));
            switch (gen.Uniform(0, 3)) {
            case 0: { // a block moved elsewhere
                Lines block(in.b.begin() + at, in.b.begin() + at + length);
                in.b.erase(in.b.begin() + at, in.b.begin() + at + length);
                const int to = gen.Uniform(0, static_cast<int>(in.b.size()));
                in.b.insert(in.b.begin() + to, block.begin(), block.end());
                break;
            }
            case 1: { // new lines: what follows shifts
                const Lines added = source(gen.Uniform(1, 40));
                in.b.insert(in.b.begin() + at, added.begin(), added.end());
                break;
            }
            case 2: // lines deleted
                in.b.erase(in.b.begin() + at, in.b.begin() + at + length);
                break;
            default: // lines changed
                for (int i = at; i < at + length; ++i) {
                    if (gen.Uniform(0, 3) == 0) {
                        in.b[static_cast<std::size_t>(i)] = source(1)[0];
                    }
                }
                break;
            }
        }
        if (gen.Uniform(0, 1)) {
            std::swap(in.a, in.b);
        }
        CheckRefined(in, {0, 1, 3, 10}, distinct);
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

// Windows at the ends of int: the bound must neither wrap nor trap.
TEST(DiffProperty, ExtremeWindowsMatchReference) {
    CChecker checker;
    CGenerator gen(99u);
    for (int n = 0; n < Count(300); ++n) {
        CInput in = gen.Next(30);
        checker.Prepare(in);
        for (bool wh : {false, true}) {
            for (int window : {INT_MAX, INT_MAX - 1, INT_MIN, INT_MIN + 1, -(1 << 30)}) {
                if (!checker.Check(in, false, wh, window, !HasMarkerLikeLines(in.kind))) {
                    return;
                }
            }
        }
    }
}

} // namespace
