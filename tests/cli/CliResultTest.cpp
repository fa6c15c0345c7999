// quorlex-cli as a process: the merge result on standard output and in a file, colour,
// and the engine settings taken from the profile.
#include "CliRunner.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using qtest::CTempDir;
using qtest::FileExists;
using qtest::ListDirectory;
using qtest::ReadFileBytes;
using qtest::WriteFileBytes;

struct SRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct SRunOptions {
    bool terminal = false; // standard output on a pseudo-terminal instead of a pipe
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool fileSizeSignal = false; // SIGXFSZ at its default action under the limit
};

class Cli : public ::testing::Test {
protected:
    // Writes the texts as files a, b (and c) and gives their names.
    std::vector<std::string> Files(const std::vector<std::string>& texts) {
        std::vector<std::string> names;
        const char* base[] = {"a", "b", "c"};
        for (std::size_t n = 0; n < texts.size(); ++n) {
            names.push_back(m_files / base[n]);
            WriteFileBytes(names.back(), texts[n]);
        }
        return names;
    }
    SRun Run(const std::vector<std::string>& args, const SRunOptions& options = {}) {
        qtest::SCliRunOptions run;
        run.m_strConfigHome = m_config.Path().string();
        run.m_bTerminal = options.terminal;
        run.m_nFileSizeLimit = options.fileSizeLimit;
        run.m_bFileSizeSignal = options.fileSizeSignal;
        const qtest::SCliRun r = qtest::RunCli(args, run);
        return {r.m_nStatus, r.m_out, r.m_err};
    }
    void Profile(const std::string& text) { WriteFileBytes(m_config / "QUORLEX.INI", text); }

    CTempDir m_config;
    CTempDir m_files;
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SResultCase {
    const char* name;
    std::vector<std::string> texts;
    std::string result;
    int status;
};

TEST_F(Cli, ResultAndOutputFileHaveTheSameBytesAndStatus) {
    const SResultCase cases[] = {
        {"diff",
         {"red\ngreen\nblue\n", "red\ncyan\npink\nblue\n"},
         "red\r\ncyan\r\npink\r\nblue\r\n",
         1},
        {"identical", {"a\nb\n", "a\nb\n"}, "a\r\nb\r\n", 0},
        {"both_empty", {"", ""}, "", 0},
        {"no_final_break", {"a\nb", "a\nc"}, "a\r\nc\r\n", 1},
        {"merge_clean",
         {"p1\np2\np3\np4\np5\n", "p1\nX\np3\np4\np5\n", "p1\np2\np3\nY\np5\nS\n"},
         "p1\r\nX\r\np3\r\nY\r\np5\r\nS\r\n",
         0},
        {"merge_conflict",
         {"a\nb\n", "a\nF1\nF2\nb\n", "a\nS1\nb\n"},
         "a\r\nF1\r\nF2\r\nS1\r\nb\r\n",
         1},
    };
    int n = 0;
    for (const SResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> files = Files(c.texts);
        const SRun result = Run(Concat({"--result"}, files));
        EXPECT_EQ(result.out, c.result);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, "");

        // -o, in both spellings and with any output mode, writes what --result prints and
        // changes neither standard output nor the exit status.
        for (const char* mode : {"--result", "--listing", "--codes", "--info"}) {
            SCOPED_TRACE(mode);
            const SRun plain = Run(Concat({mode}, files));
            const std::string out = m_files / ("out" + std::to_string(n++));
            const SRun saved = (n % 2) ? Run(Concat({mode, "-o", out}, files))
                                       : Run(Concat({mode, "--output=" + out}, files));
            EXPECT_EQ(ReadFileBytes(out), c.result);
            EXPECT_EQ(saved.out, plain.out);
            EXPECT_EQ(saved.status, c.status);
            EXPECT_EQ(saved.err, "");
        }
    }
}

TEST_F(Cli, FailedSaveGivesStatusTwoAndTheMessage) {
    const std::vector<std::string> files = Files({"a\nb\n", "a\nb\n"}); // status 0 otherwise
    ASSERT_EQ(::mkdir((m_files / "dir").c_str(), 0755), 0);
    WriteFileBytes(m_files / "dir/inside", "keep");
    const std::pair<std::string, const char*> targets[] = {
        {m_files / "dir", "Is a directory"},
        {m_files / "missing/out.txt", "No such file or directory"},
    };
    for (const auto& [target, reason] : targets) {
        SCOPED_TRACE(target);
        const SRun run = Run(Concat({"--result", "-o", target}, files));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "Unable to open output file " + target + "\n" + reason + "\n");
        EXPECT_EQ(ListDirectory(m_files / "dir"), std::vector<std::string>{"inside"});
        EXPECT_FALSE(FileExists(m_files / "missing"));
    }
}

TEST_F(Cli, SaveFailingMidwayKeepsTheOldFile) {
    std::string second;
    for (int n = 0; n < 500; ++n) {
        second += "line " + std::to_string(n) + "\n";
    }
    const std::vector<std::string> files = Files({"x\n", second});
    ASSERT_EQ(::mkdir((m_files / "out").c_str(), 0755), 0);
    const std::string target = m_files / "out/merge.out";
    const std::string oldText(8000, 'o');
    WriteFileBytes(target, oldText);
    // With the signal ignored the write fails; at its default (a shell's ulimit -f) the
    // program must not be ended by it with the temporary file left behind.
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "SIGXFSZ at its default" : "SIGXFSZ ignored");
        // --info keeps standard output far below the limit; the result is larger than it.
        const SRun run = Run(Concat({"--info", "-o", target}, files), {false, 2048, signal});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "Unable to write output file " + target + "\nFile too large\n");
        EXPECT_EQ(ReadFileBytes(target), oldText);
        EXPECT_EQ(ListDirectory(m_files / "out"), std::vector<std::string>{"merge.out"});
    }
}

// The result file is written whatever becomes of standard output, and a standard output
// that fails is told with status 2.
TEST_F(Cli, ResultFileWrittenWhateverBecomesOfStandardOutput) {
    std::string first;
    std::string second;
    std::string result;
    for (int n = 0; n < 20000; ++n) { // a listing far larger than a pipe holds
        first += "line " + std::to_string(n) + "\n";
        second += (n % 7 ? "line " : "new ") + std::to_string(n) + "\n";
        result += (n % 7 ? "line " : "new ") + std::to_string(n) + "\r\n";
    }
    const std::vector<std::string> files = Files({first, second});
    const std::string target = m_files / "merged";
    struct SCase {
        const char* name;
        long readOnly;       // bytes the reader takes before it goes
        std::string outFile; // standard output to this file instead of a pipe
        bool closed;
        std::string err;
    };
    const SCase cases[] = {
        {"a reader that stops after one byte", 1, "", false,
         "Unable to write the output\nBroken pipe\n"},
        {"a full disk", -1, "/dev/full", false,
         "Unable to write the output\nNo space left on device\n"},
        {"standard output closed", -1, "", true, "Unable to write the output\nBad file descriptor\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(target.c_str());
        qtest::SCliRunOptions options;
        options.m_strConfigHome = m_config.Path().string();
        options.m_nReadOnly = c.readOnly;
        options.m_strOutFile = c.outFile;
        options.m_bOutputClosed = c.closed;
        const qtest::SCliRun run = qtest::RunCli(Concat({"-o", target}, files), options);
        EXPECT_EQ(run.m_nStatus, 2);
        EXPECT_EQ(run.m_err, c.err);
        EXPECT_EQ(ReadFileBytes(target), result);
    }
}

// Targets that are not regular files are written directly: the result goes to standard
// output through its name, before the listing.
TEST_F(Cli, OutputToStandardOutputByName) {
    const std::vector<std::string> files = Files({"a\nb\n", "a\nc\n"});
    const std::string codes = Run(Concat({"--codes"}, files)).out;
    ASSERT_NE(codes, "");
    for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        const SRun run = Run(Concat({"--codes", "-o", name}, files));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "a\r\nc\r\n" + codes);

        // Standard output a regular file: the listing follows the result there too.
        qtest::SCliRunOptions toFile;
        toFile.m_strConfigHome = m_config.Path().string();
        toFile.m_strOutFile = m_files / "stdout.txt";
        EXPECT_EQ(qtest::RunCli(Concat({"--codes", "-o", name}, files), toFile).m_nStatus, 1);
        EXPECT_EQ(ReadFileBytes(toFile.m_strOutFile), "a\r\nc\r\n" + codes);
    }
    const SRun null = Run(Concat({"--result", "-o", "/dev/null"}, files));
    EXPECT_EQ(null.status, 1);
    EXPECT_EQ(null.out, "a\r\nc\r\n");
}

// The text without its "ESC [ digits and semicolons m" sequences.
std::string StripColour(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, 2, "\x1b[") == 0) {
            const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
            if (end != std::string::npos && text[end] == 'm') {
                at = end + 1;
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

TEST_F(Cli, ColourOnlyWhenAskedOrOnATerminal) {
    const std::vector<std::string> files = Files({"red\ngreen\nblue\n", "red\ncyan\npink\nblue\n"});
    const SRun never = Run(Concat({"--color=never"}, files));
    const SRun plain = Run(files);
    const SRun autoPipe = Run(Concat({"--color=auto"}, files));
    const SRun always = Run(Concat({"--color=always"}, files));
    const SRun terminal = Run(Concat({"--color=auto"}, files), {true});
    const SRun terminalNever = Run(Concat({"--color=never"}, files), {true});

    EXPECT_EQ(never.out, "  | red\n c| green\n C| cyan\n C| pink\n  | blue\n");
    EXPECT_EQ(plain.out, never.out);
    EXPECT_EQ(autoPipe.out, never.out);
    EXPECT_NE(always.out.find("\x1b["), std::string::npos);
    // Colour adds escapes and changes nothing else.
    EXPECT_EQ(StripColour(always.out), never.out);
    // Every coloured line resets the colours before its line feed, so that nothing after
    // the listing (a shell prompt) is coloured.
    std::size_t resets = 0;
    for (std::size_t at = 0; (at = always.out.find("\x1b[0m\n", at)) != std::string::npos; ++at) {
        ++resets;
    }
    EXPECT_EQ(resets, 5u);
    EXPECT_NE(terminal.out.find("\x1b["), std::string::npos);
    EXPECT_EQ(terminalNever.out.find("\x1b"), std::string::npos);
    for (const SRun* run : {&never, &plain, &autoPipe, &always, &terminal, &terminalNever}) {
        EXPECT_EQ(run->status, 1);
    }
    // Without a profile the colours are the defaults of a display without a palette:
    // ChangeTo RGB(255,200,200) behind the new lines.
    // "cyan" against "green": all but the n in reverse video.
    EXPECT_NE(always.out.find("\x1b[48;2;255;200;200m\x1b[7mcya\x1b[27mn\x1b[0m"),
              std::string::npos)
        << always.out;

    // Only the listing is coloured.
    for (const char* mode : {"--result", "--codes", "--info"}) {
        EXPECT_EQ(Run(Concat({mode, "--color=always"}, files)).out, Run(Concat({mode}, files)).out)
            << mode;
    }
}

TEST_F(Cli, ColoursComeFromTheProfile) {
    const std::vector<std::string> files = Files({"red\ngreen\nblue\n", "red\ncyan\npink\nblue\n"});
    Profile("[colors]\nchangeto=255\nText=16711680\nExcluded=65280\nBackground=\n");
    const SRun run = Run(Concat({"--color=always"}, files));
    EXPECT_NE(run.out.find("\x1b[48;2;255;0;0m\x1b[7mcya"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\x1b[38;2;0;0;255m C|"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\x1b[38;2;0;255;0m c|"), std::string::npos) << run.out;
    // An empty value keeps the default background behind common lines.
    EXPECT_NE(run.out.find("\x1b[48;2;230;230;230mred"), std::string::npos) << run.out;
}

TEST_F(Cli, ChangedCharactersInReverseVideo) {
    // Each case: the two files, then the listing's texts with the marks shown as [ ].
    struct SCase {
        const char* name;
        const char* first;
        const char* second;
        const char* marked;
    };
    const SCase cases[] = {
        {"one letter", "int x = 1;\n", "int x = 2;\n", "int x = [1];\nint x = [2];\n"},
        {"two places", "a = f(x) + 1;\n", "a = g(x) + 2;\n", "a = [f](x) + [1];\na = [g](x) + [2];\n"},
        {"more old lines than new: the extra one has no partner", "keep 1\nkeep 2\nmid\n",
         "keep 9\nmid\n", "keep [1]\nkeep 2\nkeep [9]\nmid\n"},
        {"common and added lines are not marked", "a\n", "a\nb\n", "a\nb\n"},
        {"utf-8 letters whole", "caf\xC3\xA9\n", "caf\xC3\xA8\n",
         "caf[\xC3\xA9]\ncaf[\xC3\xA8]\n"},
        // The new lines' marks are those of their own pairs, after every old line of the
        // change was written, and a later change does not take an earlier one's.
        {"each pair its own marks", "row a1\nrow bb2\nrow ccc3\nsame\nend x\n",
         "row a7\nrow bb8\nrow ccc9\nsame\nend yz\n",
         "row a[1]\nrow bb[2]\nrow ccc[3]\nrow a[7]\nrow bb[8]\nrow ccc[9]\nsame\nend [x]\n"
         "end [yz]\n"},
        {"more new lines than old", "keep 1\nmid\n", "keep 2\nkeep 3\nmid\n",
         "keep [1]\nkeep [2]\nkeep 3\nmid\n"},
    };
    for (const SCase& c : cases) {
        const SRun run = Run(Concat({"--color=always"}, Files({c.first, c.second})));
        std::string marked;
        std::size_t at = 0;
        // Only the texts: what follows the letters and their blank, marks as [ ].
        while (at < run.out.size()) {
            std::size_t end = run.out.find('\n', at);
            std::string line = run.out.substr(at, end - at);
            at = end + 1;
            const std::size_t text = line.find("| ");
            line = line.substr(text + 2);
            std::string shown;
            for (std::size_t i = 0; i < line.size();) {
                if (line.compare(i, 4, "\x1b[7m") == 0) {
                    shown += '[';
                    i += 4;
                } else if (line.compare(i, 5, "\x1b[27m") == 0) {
                    shown += ']';
                    i += 5;
                } else {
                    shown += line[i++];
                }
            }
            marked += StripColour(shown) + "\n";
        }
        EXPECT_EQ(marked, c.marked) << c.name;
    }
    // A merge whose second file is the predecessor: the first file's change alone.
    const std::vector<std::string> three =
        Files({"two alpha beta\nsame\n", "two alpha BETA\nsame\n", "two alpha beta\nsame\n"});
    const SRun run = Run(Concat({"--color=always"}, three));
    EXPECT_NE(run.out.find("two alpha \x1b[7mbeta\x1b[27m"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("two alpha \x1b[7mBETA\x1b[27m"), std::string::npos) << run.out;
}

TEST_F(Cli, ColouredRowsOfEveryLengthAcrossTheOutputBuffer) {
    // The heads of a common, an old and a new line, as a small listing writes them.
    const SRun small = Run(Concat({"--color=always"}, Files({"same\nold 1\n", "same\nold 2\n"})));
    const auto headOf = [&](const std::string& text) {
        const std::size_t at = small.out.find(text);
        const std::size_t start = small.out.rfind('\n', at) + 1; // npos + 1 is 0
        return small.out.substr(start, at - start);
    };
    const std::string common = headOf("same");
    const std::string oldHead = headOf("old \x1b[7m1");
    const std::string newHead = headOf("old \x1b[7m2");
    ASSERT_FALSE(common.empty());
    ASSERT_NE(oldHead, newHead);

    // Rows of every length from 0 to 300 bytes, so that the buffer fills in the middle of
    // rows of all sizes, and rows longer than the buffer: a common one, and a change of
    // two lines too long to compare (marked whole), between pairs with marks.
    std::string first;
    std::string second;
    std::string want;
    const auto both = [&](const std::string& text) {
        first += text + "\n";
        second += text + "\n";
        want += common + text + "\x1b[0m\n";
    };
    const auto change = [&](const std::string& before, const std::string& after,
                            const std::string& markedBefore, const std::string& markedAfter) {
        first += before + "\n";
        second += after + "\n";
        want += oldHead + markedBefore + "\x1b[0m\n" + newHead + markedAfter + "\x1b[0m\n";
    };
    for (int round = 0; round < 3; ++round) {
        for (int length = 0; length <= 300; ++length) {
            std::string text(static_cast<std::size_t>(length),
                             static_cast<char>('a' + length % 26));
            text += std::to_string(round);
            both(text);
        }
        change("int x = " + std::to_string(round) + ";", "int x = 9;",
               "int x = \x1b[7m" + std::to_string(round) + "\x1b[27m;",
               "int x = \x1b[7m9\x1b[27m;");
        both(std::string(200000, static_cast<char>('k' + round)));
        const std::string longOld(150000 + round, 'o');
        const std::string longNew(150001, 'n');
        change(longOld, longNew, "\x1b[7m" + longOld + "\x1b[27m",
               "\x1b[7m" + longNew + "\x1b[27m");
    }
    const SRun run = Run(Concat({"--color=always"}, Files({first, second})));
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.out.size(), want.size());
    EXPECT_TRUE(run.out == want);
}

// A file of x followed by 150 lines found nowhere else, against 150 other lines followed by
// x: with a line window of 100 the two x are too far apart to be paired.
std::pair<std::string, std::string> WindowFiles() {
    std::string a = "x\n";
    std::string b;
    for (int n = 0; n < 150; ++n) {
        // Appended piece by piece: "a" + to_string(n) trips a false -Wrestrict in g++ 12.
        a += 'a';
        a += std::to_string(n);
        a += '\n';
        b += 'b';
        b += std::to_string(n);
        b += '\n';
    }
    b += "x\n";
    return {a, b};
}

struct SWindowCase {
    const char* name;
    const char* profile; // nullptr: no profile file
    std::vector<std::string> options;
    bool paired;
};

TEST_F(Cli, LineWindowFromTheProfileUnlessGiven) {
    const SWindowCase cases[] = {
        {"no_profile", nullptr, {}, true},
        {"profile_100", "[Diff]\nLineWindow=100\n", {}, false},
        {"profile_40_becomes_100", "[Diff]\nLineWindow=40\n", {}, false},
        {"profile_wraps_to_100", "[diff]\nlinewindow=40000\n", {}, false},
        {"profile_250", "[Diff]\nLineWindow=250\n", {}, true},
        {"profile_other_section", "[Main]\nLineWindow=100\n", {}, true},
        {"option_overrides_profile", "[Diff]\nLineWindow=100\n", {"--line-window=250"}, true},
        {"option_overrides_profile_down",
         "[Diff]\nLineWindow=1000\n",
         {"--line-window", "100"},
         false},
        {"option_without_profile", nullptr, {"--line-window=100"}, false},
    };
    const auto [a, b] = WindowFiles();
    const std::vector<std::string> files = Files({a, b});
    for (const SWindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink((m_config / "QUORLEX.INI").c_str());
        if (c.profile) {
            Profile(c.profile);
        }
        const SRun codes = Run(Concat(Concat({"--codes"}, c.options), files));
        EXPECT_EQ(codes.status, 1);
        // Paired: 150 added, x common, 150 deleted. Not paired: one change of 151 lines.
        EXPECT_EQ(codes.out.find("01 x\n") != std::string::npos, c.paired);
        EXPECT_EQ(codes.out.rfind("43 x\n", 0) == 0, !c.paired);
        const SRun text = Run(Concat(Concat({"--difftext"}, c.options), files));
        EXPECT_EQ(text.out.find("#else") == std::string::npos, c.paired) << text.out.substr(0, 200);
    }
}

struct SHarderCase {
    const char* name;
    const char* profile;
    std::vector<std::string> options;
    bool harder;
};

TEST_F(Cli, WorkHarderFromTheProfileOrTheOption) {
    const SHarderCase cases[] = {
        {"no_profile", nullptr, {}, false},
        {"Yes", "[Diff]\nWorkHarder=Yes\n", {}, true},
        {"true_lower_names", "[diff]\nworkharder=true\n", {}, true},
        {"YES_is_off", "[Diff]\nWorkHarder=YES\n", {}, false},
        {"one_is_off", "[Diff]\nWorkHarder=1\n", {}, false},
        {"option", nullptr, {"--work-harder"}, true},
        {"option_over_false", "[Diff]\nWorkHarder=false\n", {"--work-harder"}, true},
        {"option_and_profile", "[Diff]\nWorkHarder=Yes\n", {"--work-harder"}, true},
    };
    const std::vector<std::string> diff = Files({"x\nx\ny\n", "x\ny\n"});
    CTempDir mergeDir;
    const std::string pred = mergeDir / "p";
    const std::string first = mergeDir / "f";
    WriteFileBytes(pred, "x\nx\ny\n");
    WriteFileBytes(first, "x\ny\n");
    for (const SHarderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink((m_config / "QUORLEX.INI").c_str());
        if (c.profile) {
            Profile(c.profile);
        }
        const SRun run = Run(Concat(Concat({"--codes"}, c.options), diff));
        EXPECT_EQ(run.out, c.harder ? "44 x\n01 x\n01 y\n" : "01 x\n44 x\n01 y\n");
        EXPECT_EQ(run.status, 1);
        const SRun text = Run(Concat(Concat({"--difftext"}, c.options), diff));
        EXPECT_EQ(text.out.rfind("x\n", 0) == 0, !c.harder) << text.out;
        // The merge passes the setting to both engine runs.
        const SRun merge = Run(Concat(Concat({"--codes"}, c.options), {pred, first, pred}));
        EXPECT_EQ(merge.out, c.harder ? "54 x\n01 x\n01 y\n" : "01 x\n54 x\n01 y\n");
    }
}

// A profile that is no regular file, or is too large, is told about once on standard
// error; the run goes on with the defaults and its exit status says only what it found.
TEST_F(Cli, ARefusedProfileIsToldOnceAndTheDefaultsApply) {
    const std::string ini = m_config / "QUORLEX.INI";
    const std::vector<std::string> files = Files({"a\n", "b\n"});
    const struct {
        const char* name;
        bool fifo;
        const char* why;
    } cases[] = {
        {"fifo", true, " is not a regular file; the default settings are used\n"},
        {"two MiB", false, " is larger than 1 MiB; the default settings are used\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(ini.c_str());
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
        } else {
            WriteFileBytes(ini, "[Diff]\nLineWindow=100\n" + std::string(2 << 20, ';'));
        }
        for (const char* mode : {"--codes", "--difftext"}) {
            const SRun run = Run(Concat({mode}, files));
            EXPECT_EQ(run.status, 1) << mode;
            EXPECT_EQ(run.err, "The settings file " + ini + c.why) << mode;
        }
    }
}

TEST_F(Cli, NeverWritesTheProfile) {
    const std::vector<std::string> files = Files({"a\n", "b\n"});
    Run(Concat({"--result", "-o", m_files / "out"}, files));
    EXPECT_EQ(ListDirectory(m_config.Path()), std::vector<std::string>{});
    Profile("[Diff]\nLineWindow=300\n");
    Run(Concat({"--color=always"}, files));
    EXPECT_EQ(ReadFileBytes(m_config / "QUORLEX.INI"), "[Diff]\nLineWindow=300\n");
}

} // namespace
