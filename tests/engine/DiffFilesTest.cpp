#include "EngineTestUtil.h"
#include "SourceFile.h"
#include "TaskGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qtest;

using Lines = std::vector<std::string>;

// Builds the expected difference text from lines, with <ifdef>, <ifndef>, <else>,
// <endif> standing for the marker lines the engine writes.
std::string Text(const Lines& lines) {
    std::string out;
    for (const std::string& l : lines) {
        if (l == "<ifdef>") {
            out += kMarkIfdef;
        } else if (l == "<ifndef>") {
            out += kMarkIfndef;
        } else if (l == "<else>") {
            out += kMarkElse;
        } else if (l == "<endif>") {
            out += kMarkEndifNot;
        } else {
            out += l + '\n';
        }
    }
    return out;
}

Lines Concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Lines Numbered(const std::string& prefix, int n) {
    Lines out;
    for (int i = 0; i < n; ++i) {
        out.push_back(prefix + std::to_string(i));
    }
    return out;
}

struct DiffCase {
    std::string name;
    Lines a;
    Lines b;
    bool ignoreWhiteSpace;
    bool workHarder;
    int lineWindow;
    Lines expected; // in the notation of Text()
};

std::vector<DiffCase> ExampleCases() {
    const Lines a150 = Numbered("a", 150);
    const Lines b150 = Numbered("b", 150);
    std::vector<DiffCase> cases = {
        {"worked example",
         {"a", "b", "c", "d"},
         {"a", "x", "c", "d", "e"},
         false,
         false,
         250,
         {"a", "<ifndef>", "b", "<else>", "x", "<endif>", "c", "d", "<ifdef>", "e", "<endif>"}},
        {"worked example, harder",
         {"a", "b", "c", "d"},
         {"a", "x", "c", "d", "e"},
         false,
         true,
         250,
         {"a", "<ifndef>", "b", "<else>", "x", "<endif>", "c", "d", "<ifdef>", "e", "<endif>"}},
        {"x x y / x y",
         {"x", "x", "y"},
         {"x", "y"},
         false,
         false,
         250,
         {"x", "<ifndef>", "x", "<endif>", "y"}},
        {"x x y / x y, harder",
         {"x", "x", "y"},
         {"x", "y"},
         false,
         true,
         250,
         {"<ifndef>", "x", "<endif>", "x", "y"}},
        {"y x / x x",
         {"y", "x"},
         {"x", "x"},
         false,
         false,
         250,
         {"<ifndef>", "y", "<endif>", "x", "<ifdef>", "x", "<endif>"}},
        {"y x / x x, harder",
         {"y", "x"},
         {"x", "x"},
         false,
         true,
         250,
         {"<ifndef>", "y", "<else>", "x", "<endif>", "x"}},
        {"window 100 keeps x apart", Concat({{"x"}, a150}), Concat({b150, {"x"}}), false, false,
         100, Concat({{"<ifndef>", "x"}, a150, {"<else>"}, b150, {"x", "<endif>"}})},
        {"window 100 keeps x apart, harder", Concat({{"x"}, a150}), Concat({b150, {"x"}}), false,
         true, 100, Concat({{"<ifndef>", "x"}, a150, {"<else>"}, b150, {"x", "<endif>"}})},
        {"window 250 pairs x", Concat({{"x"}, a150}), Concat({b150, {"x"}}), false, false, 250,
         Concat({{"<ifdef>"}, b150, {"<endif>", "x", "<ifndef>"}, a150, {"<endif>"}})},
        {"window 149 is one short", Concat({{"x"}, a150}), Concat({b150, {"x"}}), false, false, 149,
         Concat({{"<ifndef>", "x"}, a150, {"<else>"}, b150, {"x", "<endif>"}})},
        {"window 150 is just enough", Concat({{"x"}, a150}), Concat({b150, {"x"}}), false, false,
         150, Concat({{"<ifdef>"}, b150, {"<endif>", "x", "<ifndef>"}, a150, {"<endif>"}})},
        {"negative window pairs nothing",
         {"a", "b"},
         {"a", "b", "c"},
         false,
         false,
         -2,
         {"<ifndef>", "a", "b", "<else>", "a", "b", "c", "<endif>"}},
        {"window -1 with identical files",
         {"a", "b"},
         {"a", "b"},
         false,
         true,
         -1,
         {"<ifndef>", "a", "b", "<else>", "a", "b", "<endif>"}},
        {"window -1000",
         {"a", "b", "c"},
         {"c", "b", "a", "d"},
         true,
         false,
         -1000,
         {"<ifndef>", "a", "b", "c", "<else>", "c", "b", "a", "d", "<endif>"}},
        {"window INT_MIN",
         {"a"},
         {"a"},
         false,
         false,
         INT_MIN,
         {"<ifndef>", "a", "<else>", "a", "<endif>"}},
        {"window 0, equal lengths, shifted lines",
         {"a", "b", "c"},
         {"b", "c", "a"},
         false,
         false,
         0,
         {"<ifndef>", "a", "b", "c", "<else>", "b", "c", "a", "<endif>"}},
        {"window 1, equal lengths, shifted lines",
         {"a", "b", "c"},
         {"b", "c", "a"},
         false,
         false,
         1,
         {"<ifndef>", "a", "<endif>", "b", "c", "<ifdef>", "a", "<endif>"}},
        {"window 0, same line numbers pair",
         {"a", "x", "c"},
         {"a", "y", "c"},
         false,
         false,
         0,
         {"a", "<ifndef>", "x", "<else>", "y", "<endif>", "c"}},
        // The bound exceeds INT_MAX here; it must not wrap round to a negative one.
        {"window INT_MAX",
         {"a", "b", "c"},
         {"c", "a", "b", "d"},
         false,
         false,
         INT_MAX,
         {"<ifdef>", "c", "<endif>", "a", "b", "<ifndef>", "c", "<else>", "d", "<endif>"}},
        {"white space ignored, A's text shown",
         {"  a", "b\t"},
         {"a", " b"},
         true,
         false,
         250,
         {"  a", "b\t"}},
        {"white space ignored, B's blanks", {"a"}, {" \t a \t"}, true, false, 250, {"a"}},
        {"white space counted",
         {"  a"},
         {"a"},
         false,
         false,
         250,
         {"<ifndef>", "  a", "<else>", "a", "<endif>"}},
        {"blank lines equal empty lines when ignored",
         {"", "x"},
         {" \t", "x"},
         true,
         false,
         250,
         {"", "x"}},
        {"CR is not white space",
         {"\ra"},
         {"a"},
         true,
         false,
         250,
         {"<ifndef>", "\ra", "<else>", "a", "<endif>"}},
        {"case matters",
         {"a", "B"},
         {"A", "B"},
         false,
         false,
         250,
         {"<ifndef>", "a", "<else>", "A", "<endif>", "B"}},
        {"case matters with white space ignored",
         {"Abc"},
         {"abc"},
         true,
         true,
         250,
         {"<ifndef>", "Abc", "<else>", "abc", "<endif>"}},
        {"both empty", {}, {}, false, false, 250, {}},
        {"both empty, window 0", {}, {}, false, true, 0, {}},
        {"first empty", {}, {"a", "b"}, false, false, 250, {"<ifdef>", "a", "b", "<endif>"}},
        {"second empty", {"a", "b"}, {}, false, false, 250, {"<ifndef>", "a", "b", "<endif>"}},
        {"second empty, negative window",
         {"a"},
         {},
         false,
         false,
         -5,
         {"<ifndef>", "a", "<endif>"}},
        {"identical", {"a", "b", "a"}, {"a", "b", "a"}, false, false, 250, {"a", "b", "a"}},
        {"identical, window 0, harder",
         {"a", "a", "b", "a"},
         {"a", "a", "b", "a"},
         false,
         true,
         0,
         {"a", "a", "b", "a"}},
        {"identical empty lines", {"", ""}, {"", ""}, false, false, 0, {"", ""}},
        {"no line in common",
         {"a", "b"},
         {"c", "d", "e"},
         false,
         false,
         250,
         {"<ifndef>", "a", "b", "<else>", "c", "d", "e", "<endif>"}},
        {"line 0 matched once",
         {"a", "b"},
         {"a", "a", "b"},
         false,
         false,
         250,
         {"a", "<ifdef>", "a", "<endif>", "b"}},
        {"line 0 matched once, harder",
         {"a", "b"},
         {"a", "a", "b"},
         false,
         true,
         250,
         {"a", "<ifdef>", "a", "<endif>", "b"}},
        {"change in the middle",
         {"a", "b"},
         {"a", "c"},
         false,
         false,
         250,
         {"a", "<ifndef>", "b", "<else>", "c", "<endif>"}},
        {"addition at the end",
         {"a"},
         {"a", "c"},
         false,
         false,
         250,
         {"a", "<ifdef>", "c", "<endif>"}},
        {"deletion at the end",
         {"a", "b"},
         {"a"},
         false,
         false,
         250,
         {"a", "<ifndef>", "b", "<endif>"}},
        {"B's lines of a stretch follow A's",
         {"p", "a1", "a2", "q"},
         {"p", "b1", "q", "b2"},
         false,
         false,
         250,
         {"p", "<ifndef>", "a1", "a2", "<else>", "b1", "<endif>", "q", "<ifdef>", "b2", "<endif>"}},
    };
    return cases;
}

// The engine and the literal search both give the expected text for every example.
TEST(DiffFiles, Examples) {
    for (const DiffCase& c : ExampleCases()) {
        SCOPED_TRACE(c.name);
        const std::string want = Text(c.expected);

        qref::CReferenceResult ref =
            qref::ReferenceDiff(c.a, c.b, c.ignoreWhiteSpace, c.workHarder, c.lineWindow);
        EXPECT_EQ(ref.m_text, want) << "reference";

        CDiffText out;
        CEngineRun run = RunEngine(c.a, c.b, out, c.ignoreWhiteSpace, c.workHarder, c.lineWindow);
        ASSERT_EQ(run.m_nResult, 1);
        EXPECT_TRUE(run.m_messages.empty());
        EXPECT_EQ(StoreBytes(out.m_text), want);
        EXPECT_EQ(Marks(out), ref.m_marks);

        // Read back through the reader, the sections give both files.
        std::vector<CWalkLine> walk = Walk(out);
        EXPECT_EQ(Side(walk, false), c.a);
        if (!c.ignoreWhiteSpace) {
            EXPECT_EQ(Side(walk, true), c.b);
        }
    }
}

TEST(DiffFiles, EmptyFilesGiveAnEmptyText) {
    CDiffText out;
    out.m_text.AppendString("old\n");
    out.m_lineMarks.push_back(DL_CONTENT);
    ASSERT_EQ(RunEngine({}, {}, out, false, false, 250).m_nResult, 1);
    EXPECT_TRUE(out.m_text.IsEmpty());
    EXPECT_TRUE(out.m_lineMarks.empty());
    CDiffReader reader(out);
    EXPECT_TRUE(reader.AtEnd());
    reader.ReadSection();
    EXPECT_EQ(reader.m_nKind, SK_COMMON);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.Advance(), 0);
}

// CR LF, no final LF: the loader's lines are what is compared and written.
TEST(DiffFiles, LineEndsOfTheFilesDoNotMatter) {
    CTempDir dir;
    Lines a = {"a", "b", "c"};
    Lines b = {"a", "x", "c"};
    const std::string want = Text({"a", "<ifndef>", "b", "<else>", "x", "<endif>", "c"});
    for (ELineEnds ea : {ELineEnds::Lf, ELineEnds::CrLf, ELineEnds::NoFinalLf}) {
        for (ELineEnds eb : {ELineEnds::Lf, ELineEnds::CrLf, ELineEnds::NoFinalLf}) {
            std::string fa = dir.Write("a.txt", FileBytes(a, ea));
            std::string fb = dir.Write("b.txt", FileBytes(b, eb));
            CDiffText out;
            CRecordingSink sink;
            ASSERT_EQ(DiffFiles(fa, fb, out, SDiffOptions{}, &sink), 1);
            EXPECT_EQ(StoreBytes(out.m_text), want);
        }
    }
}

TEST(DiffFiles, FailuresLeaveTheOutputAlone) {
    CTempDir dir;
    std::string good = dir.Write("good.txt", "a\n");
    std::string nul = dir.Write("nul.txt", std::string("a\0\n", 3));
    std::string missing = (dir.Path() / "missing.txt").string();
    std::string missing2 = (dir.Path() / "missing2.txt").string();
    std::string directory = dir.Path().string();
    struct Case {
        std::string a;
        std::string b;
        std::string message;
    };
    const Case cases[] = {
        {missing, good, "Unable to open file " + missing},
        {good, missing, "Unable to open file " + missing},
        {missing, missing2, "Unable to open file " + missing}, // B is not tried
        {directory, good, "Unable to open file " + directory},
        {good, directory, "Unable to open file " + directory},
        {nul, good, NulByteMessage(nul)},
        {good, nul, NulByteMessage(nul)},
        {nul, missing, NulByteMessage(nul)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        CDiffText out;
        out.m_text.AppendString("before\n");
        out.m_lineMarks = {DL_CONTENT};
        CRecordingSink sink;
        EXPECT_EQ(DiffFiles(c.a, c.b, out, SDiffOptions{}, &sink), 0);
        EXPECT_EQ(sink.m_messages, std::vector<std::string>{c.message});
        EXPECT_EQ(StoreBytes(out.m_text), "before\n");
        EXPECT_EQ(Marks(out), std::vector<std::uint8_t>{DL_CONTENT});
        CDiffText silent; // no sink: still a clean failure
        EXPECT_EQ(DiffFiles(c.a, c.b, silent, SDiffOptions{}, nullptr), 0);
    }
}

// A comparison that outgrows the memory there is fails like a file that cannot be
// loaded, and leaves no text cut short; run in a child process with a limited address space.
TEST(DiffFiles, RunningOutOfMemoryFailsCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
    CTempDir dir;
    std::string big;
    for (int n = 0; n < 5000000; ++n) {
        big += "x\n";
    }
    // The first line differs, so that no line of the common start is left out of the
    // tables.
    std::string a = dir.Write("a.txt", "y\n" + big);
    std::string b = dir.Write("b.txt", big);
    std::string small = dir.Write("small.txt", "x\ny\n");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
        CDiffText out;
        out.m_text.AppendString("before\n");
        out.m_lineMarks = {DL_CONTENT};
        CRecordingSink sink;
        // The tables of five million lines a side do not fit; the files themselves do.
        int result = DiffFiles(a, b, out, SDiffOptions{}, &sink);
        bool ok = result == 0 &&
                  sink.m_messages == std::vector<std::string>{NoMemoryToCompareMessage(a, b)} &&
                  out.m_text.IsEmpty() && out.m_lineMarks.empty();
        // A small comparison still fits afterwards.
        ok = ok && DiffFiles(small, small, out, SDiffOptions{}, &sink) == 1 &&
             StoreBytes(out.m_text) == "x\ny\n";
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The same in one process, under the limit the comparison's arrays are held to: past it
// the engine fails as it does when the system refuses memory, for files and for files
// already loaded, in both searches, and gives back all it took.
TEST(DiffFiles, ComparisonPastTheMemoryLimitFailsCleanly) {
    CTempDir dir;
    std::string same;
    for (int n = 0; n < 100000; ++n) {
        same += "x\n";
    }
    // The first line differs, so that no line of the common start is left out of the
    // tables.
    const std::string a = dir.Write("a.txt", "y\n" + same);
    const std::string b = dir.Write("b.txt", same);
    CSourceFile fa;
    CSourceFile fb;
    ASSERT_EQ(fa.Load(a, nullptr), 1);
    ASSERT_EQ(fb.Load(b, nullptr), 1);
    for (bool harder : {false, true}) {
        SCOPED_TRACE(harder ? "harder" : "plain");
        const SDiffOptions options{false, harder, 250};
        const std::size_t before = LargeAllocInUse();
        {
            // Room to load both files again (about 1 MB each with the index and the
            // hashes of their lines), not for their tables.
            struct SLimit {
                SLimit() { SetLargeAllocLimit(LargeAllocInUse() + (3u << 20)); }
                ~SLimit() { SetLargeAllocLimit(0); }
            } limit;
            CDiffText out;
            out.m_text.AppendString("before\n");
            out.m_lineMarks = {DL_CONTENT};
            CRecordingSink sink;
            EXPECT_EQ(DiffFiles(a, b, out, options, &sink), 0);
            EXPECT_EQ(sink.m_messages, std::vector<std::string>{NoMemoryToCompareMessage(a, b)});
            EXPECT_TRUE(out.m_text.IsEmpty());
            EXPECT_TRUE(out.m_lineMarks.empty());
            EXPECT_EQ(DiffSourceFiles(fa, fb, options, out), 0);
            EXPECT_TRUE(out.m_text.IsEmpty());
        }
        EXPECT_EQ(LargeAllocInUse(), before) << "a failed comparison keeps memory";
        CDiffText out;
        EXPECT_EQ(DiffSourceFiles(fa, fb, options, out), 1);
        EXPECT_EQ(StoreBytes(out.m_text),
                  "#ifndef __QUORLEX__\ny\n#endif /* not __QUORLEX__ */\n" + same);
    }
}

// Once the line window covers both files, a larger one pairs nothing more, and costs no
// memory more: nothing is sized by the window.
TEST(DiffFiles, AHugeLineWindowCostsNothingMore) {
    Lines a;
    Lines b;
    for (int n = 0; n < 3000; ++n) {
        a.push_back(n % 7 == 0   ? "}"
                    : n % 5 == 0 ? ""
                                 : std::string("a").append(std::to_string(n % 40)));
        b.push_back(n % 6 == 0   ? "}"
                    : n % 5 == 0 ? ""
                                 : std::string("a").append(std::to_string(n % 30)));
    }
    for (bool harder : {false, true}) {
        SCOPED_TRACE(harder ? "harder" : "plain");
        std::string texts[2];
        std::size_t peaks[2];
        const int windows[2] = {6000, INT_MAX};
        for (int w = 0; w < 2; ++w) {
            CDiffText out;
            ResetLargeAllocPeak();
            const std::size_t base = LargeAllocInUse();
            ASSERT_EQ(RunEngine(a, b, out, false, harder, windows[w]).m_nResult, 1);
            peaks[w] = LargeAllocPeak() - base;
            texts[w] = StoreBytes(out.m_text);
        }
        EXPECT_EQ(texts[1], texts[0]);
        EXPECT_LE(peaks[1], peaks[0]);
    }
}

// Files of one line repeated, 200,000 times, with a line window that covers them: every
// line of one file is a candidate of every line of the other. Identical files give
// their lines; one more line in the second file is the one before the last in the
// harder search (its last common line moves on to the later second-file line) and the
// last in the plain one; one more in the first file is deleted at the end by both.
TEST(DiffFiles, LongRunsOfOneLineUnderAHugeWindow) {
    const int n = 200000;
    const Lines lines(n, "}");
    const Lines longer(n + 1, "}");
    std::string body;
    for (int i = 0; i < n - 1; ++i) {
        body += "}\n";
    }
    const std::string added = "#ifdef __QUORLEX__\n}\n#endif /* not __QUORLEX__ */\n";
    const std::string deleted = "#ifndef __QUORLEX__\n}\n#endif /* not __QUORLEX__ */\n";
    struct SCase {
        const Lines* a;
        const Lines* b;
        bool harder;
        std::string text;
    };
    const SCase cases[] = {
        {&lines, &lines, false, body + "}\n"},
        {&lines, &lines, true, body + "}\n"},
        {&lines, &longer, false, body + "}\n" + added},
        {&lines, &longer, true, body + added + "}\n"},
        {&longer, &lines, false, body + "}\n" + deleted},
        {&longer, &lines, true, body + "}\n" + deleted},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.a->size()) + " against " + std::to_string(c.b->size()) +
                     (c.harder ? ", harder" : ", plain"));
        CDiffText out;
        ASSERT_EQ(RunEngine(*c.a, *c.b, out, false, c.harder, INT_MAX).m_nResult, 1);
        EXPECT_TRUE(StoreBytes(out.m_text) == c.text);
    }
}

TEST(DiffFiles, OutputIsReplaced) {
    CDiffText out;
    ASSERT_EQ(RunEngine(Numbered("l", 3000), {"x"}, out, false, false, 250).m_nResult, 1);
    ASSERT_GT(out.m_text.BlockCount(), 1);
    ASSERT_EQ(RunEngine({"a", "b"}, {"a", "c"}, out, false, false, 250).m_nResult, 1);
    EXPECT_EQ(StoreBytes(out.m_text), Text({"a", "<ifndef>", "b", "<else>", "c", "<endif>"}));
    EXPECT_EQ(Marks(out), qref::ReferenceDiff({"a", "b"}, {"a", "c"}, false, false, 250).m_marks);
}

// Lines around and beyond the block size come through whole, each in one block, and
// a text of many lines reads back line for line exactly as the reference writes it.
TEST(DiffFiles, LongLinesAndBlockFillingTexts) {
    Lines a;
    Lines b;
    for (std::size_t n : {std::size_t{1}, std::size_t{4094}, std::size_t{8190}, std::size_t{8191},
                          std::size_t{8192}, std::size_t{100000}}) {
        std::string common(n, 'c');
        a.push_back(common);
        b.push_back(common);
        a.push_back(std::string(n, 'a'));
        b.push_back(std::string(n, 'b'));
    }
    Lines shortA = Numbered("line ", 5000);
    Lines shortB = shortA;
    for (std::size_t i = 0; i < shortB.size(); i += 37) {
        shortB[i] += " changed";
    }
    for (auto [x, y] : {std::pair{a, b}, std::pair{shortA, shortB}}) {
        for (bool harder : {false, true}) {
            CDiffText out;
            ASSERT_EQ(RunEngine(x, y, out, false, harder, 250).m_nResult, 1);
            qref::CReferenceResult ref = qref::ReferenceDiff(x, y, false, harder, 250);
            EXPECT_EQ(StoreBytes(out.m_text), ref.m_text);
            EXPECT_EQ(Marks(out), ref.m_marks);
            ExpectWholeLines(out.m_text);
            EXPECT_GT(out.m_text.BlockCount(), 2);

            // Line for line through the store.
            std::vector<std::string> lines;
            std::size_t start = 0;
            while (start < ref.m_text.size()) {
                std::size_t lf = ref.m_text.find('\n', start);
                lines.push_back(ref.m_text.substr(start, lf - start));
                start = lf + 1;
            }
            out.m_text.Rewind();
            std::string line;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                ASSERT_NE(*out.m_text.Cursor(), '\0') << "text ends early at line " << i;
                out.m_text.CopyLine(line, false);
                ASSERT_EQ(line, lines[i]) << "line " << i;
            }
            EXPECT_EQ(*out.m_text.Cursor(), '\0') << "lines beyond the expected text";

            // And through the reader, section by section.
            std::vector<CWalkLine> walk = Walk(out);
            EXPECT_EQ(Side(walk, false), x);
            EXPECT_EQ(Side(walk, true), y);
        }
    }
}

} // namespace

namespace {

// Files large enough to be loaded at the same time fail as they would one after the
// other: the first file's trouble alone when it fails, the second's after it; and a
// second file that is a pipe is not opened before the first has loaded.
TEST(DiffFiles, FilesLoadedAtOnceFailInTheirOrder) {
    CTempDir dir;
    std::string text;
    for (int n = 0; static_cast<long long>(text.size()) < kLoadAlongsideFrom; ++n) {
        text += "line " + std::to_string(n % 50000) + "\n";
    }
    const std::string big = dir.Write("big.txt", text);
    const std::string other = dir.Write("other.txt", "top\n" + text);
    // The NUL byte near the end: found only once most of the file has been read.
    const std::string nul = dir.Write("nul.txt", text + std::string("x\0\n", 3));
    const std::string missing = dir / "missing.txt";
    struct Case {
        std::string a;
        std::string b;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {nul, other, {NulByteMessage(nul)}},
        {nul, nul, {NulByteMessage(nul)}},
        {big, nul, {NulByteMessage(nul)}},
        {missing, nul, {"Unable to open file " + missing}},
        {nul, missing, {NulByteMessage(nul)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        CDiffText out;
        CRecordingSink sink;
        EXPECT_EQ(DiffFiles(c.a, c.b, out, SDiffOptions{}, &sink), 0);
        EXPECT_EQ(sink.m_messages, c.messages);
        EXPECT_TRUE(out.m_text.IsEmpty());
    }
    CDiffText out;
    CRecordingSink sink;
    ASSERT_EQ(DiffFiles(big, other, out, SDiffOptions{}, &sink), 1);
    EXPECT_TRUE(sink.m_messages.empty());
    CSourceFile fa;
    CSourceFile fb;
    ASSERT_EQ(fa.Load(big, nullptr), 1);
    ASSERT_EQ(fb.Load(other, nullptr), 1);
    CDiffText alone;
    CTaskGroup one(1);
    ASSERT_EQ(DiffSourceFiles(fa, fb, SDiffOptions{}, alone, &one), 1);
    EXPECT_EQ(StoreBytes(out.m_text), StoreBytes(alone.m_text));
    EXPECT_EQ(Marks(out), Marks(alone));

    // A writer that could open the pipe would mean someone is reading it.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> opened{false};
    std::thread writer([&] {
        while (!done) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                opened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    CRecordingSink fifoSink;
    EXPECT_EQ(DiffFiles(nul, fifo, out, SDiffOptions{}, &fifoSink), 0);
    done = true;
    writer.join();
    EXPECT_EQ(fifoSink.m_messages, std::vector<std::string>{NulByteMessage(nul)});
    EXPECT_FALSE(opened) << "the pipe was opened though the first file failed";
}

// Files large enough for the first file's lines to be interned while the second loads
// (and not so large that they load at the same time): the same difference texts as a
// comparison of the loaded files by one thread, in every mode; the same messages, in
// the same order, as one load after the other; and where memory runs short, the message
// a load after the other gives, though the first file's ids held memory while the
// second loaded.
TEST(DiffFiles, FirstFileInternedWhileTheSecondLoads) {
    CTempDir dir;
    std::string text;
    for (int n = 0; static_cast<long long>(text.size()) < kStartThreadsFrom + 4096; ++n) {
        text += n % 9 == 0 ? "}\n" : "line " + std::to_string(n) + "\n";
    }
    ASSERT_LT(static_cast<long long>(text.size()) + 4096, kLoadAlongsideFrom);
    std::string edited = text;
    for (std::size_t at = 1000; at < edited.size(); at += 100003) {
        edited.insert(edited.find('\n', at) + 1, "new\n");
    }
    const std::string a = dir.Write("a.txt", text);
    const std::string b = dir.Write("b.txt", edited);
    // The same start as A, as far as A goes.
    const std::string longer = dir.Write("longer.txt", text + "more\n");
    const std::string nul = dir.Write("nul.txt", text + std::string("x\0\n", 3));
    const std::string missing = dir / "missing.txt";

    CSourceFile fa;
    CSourceFile fb;
    CSourceFile fl;
    const std::size_t before = LargeAllocInUse();
    ASSERT_EQ(fa.Load(a, nullptr), 1);
    const std::size_t loadA = LargeAllocInUse() - before;
    ASSERT_EQ(fb.Load(b, nullptr), 1);
    const std::size_t loadB = LargeAllocInUse() - before - loadA;
    ASSERT_EQ(fl.Load(longer, nullptr), 1);
    CTaskGroup one(1);
    for (const SDiffOptions& options :
         {SDiffOptions{}, SDiffOptions{true, false, 250}, SDiffOptions{false, false, 250, true},
          SDiffOptions{false, true, 250}, SDiffOptions{false, false, 100000}}) {
        SCOPED_TRACE(std::to_string(options.m_bIgnoreWhiteSpace) +
                     std::to_string(options.m_bWorkHarder) + std::to_string(options.m_bRefine) +
                     " window " + std::to_string(options.m_nLineWindow));
        for (const auto& [x, y, fx, fy] :
             {std::tuple{a, b, &fa, &fb}, std::tuple{b, a, &fb, &fa}, std::tuple{a, longer, &fa, &fl},
              std::tuple{a, a, &fa, &fa}}) {
            CDiffText out;
            CRecordingSink sink;
            ASSERT_EQ(DiffFiles(x, y, out, options, &sink), 1);
            EXPECT_TRUE(sink.m_messages.empty());
            CDiffText alone;
            ASSERT_EQ(DiffSourceFiles(*fx, *fy, options, alone, &one), 1);
            EXPECT_EQ(StoreBytes(out.m_text), StoreBytes(alone.m_text));
            EXPECT_EQ(Marks(out), Marks(alone));
        }
    }

    struct SCase {
        std::string m_a;
        std::string m_b;
        std::size_t m_nRoom; // for the arrays past those in use; 0 for no limit
        std::vector<std::string> m_messages;
        bool m_bLoaded = false; // both files load, so the output is cleared
    };
    const SCase cases[] = {
        {nul, b, 0, {NulByteMessage(nul)}},
        {a, nul, 0, {NulByteMessage(nul)}},
        {missing, b, 0, {"Unable to open file " + missing}},
        {a, missing, 0, {"Unable to open file " + missing}},
        // Both files fit, their tables do not.
        {a, b, loadA + loadB + (64u << 10), {NoMemoryToCompareMessage(a, b)}, true},
        // The second file fits only beside nothing more than the first.
        {a, b, loadA + loadB - (64u << 10), {NoMemoryToLoadMessage(b)}},
        {a, b, loadA / 2, {NoMemoryToLoadMessage(a)}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_a + " / " + c.m_b + " room " + std::to_string(c.m_nRoom));
        CDiffText out;
        out.m_text.AppendString("before\n");
        CRecordingSink sink;
        const std::size_t inUse = LargeAllocInUse();
        if (c.m_nRoom > 0) {
            SetLargeAllocLimit(inUse + c.m_nRoom);
        }
        EXPECT_EQ(DiffFiles(c.m_a, c.m_b, out, SDiffOptions{}, &sink), 0);
        SetLargeAllocLimit(0);
        EXPECT_EQ(sink.m_messages, c.m_messages);
        EXPECT_EQ(StoreBytes(out.m_text), c.m_bLoaded ? "" : "before\n");
        EXPECT_EQ(LargeAllocInUse(), inUse) << "a failed comparison keeps memory";
    }
}

} // namespace
