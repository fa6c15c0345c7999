// quorlex-cli run as a separate process: its standard output byte for byte, its
// standard error and its exit status.

#include "CliRunner.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace qtest;

using SResult = SCliRun;

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program reads its profile from the configuration directory: point that at
        // an empty one, so that the user's own settings do not change the results.
        m_config = (m_dir.Path() / "config").string();
        std::filesystem::create_directory(m_config);
    }

    // Runs quorlex-cli with the arguments (in the directory cwd when one is given, its
    // standard output into the file out when one is given).
    // memoryKb, when not 0, limits the address space of the process (ulimit -v).
    SResult Run(const std::vector<std::string>& args, const std::string& cwd = "",
                const std::string& out = "", long memoryKb = 0) {
        SCliRunOptions options;
        options.m_strConfigHome = m_config;
        options.m_strCwd = cwd;
        options.m_strOutFile = out;
        options.m_nMemoryKb = memoryKb;
        return RunCli(args, options);
    }

    std::string File(const std::string& name, const std::string& bytes) {
        return m_dir.Write(name, bytes);
    }

    // What is done to a large file while the program is stopped right after mapping it.
    enum EChange { kNone, kCut, kCutToNothing, kRewrite };

    // Runs quorlex-cli, which stops itself once it has mapped file (a test hook); the
    // change is made then, and stopped tells whether the program got that far.
    SResult RunChangingMapped(const std::vector<std::string>& args, const std::string& file,
                              EChange change, bool& stopped) {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        SCliRunOptions options;
        options.m_strConfigHome = m_config;
        options.m_env = {{"QUORLEX_TEST_STOP_AFTER_MAPPING", file}};
        stopped = false;
        options.m_onStopped = [&] {
            stopped = true;
            if (change == kCut || change == kCutToNothing) {
                ASSERT_EQ(::truncate(file.c_str(), change == kCut ? 300 * page + 3 : 0), 0);
            } else if (change == kRewrite) {
                std::ofstream(file, std::ios::binary | std::ios::in) << std::string(5000, 'w');
            }
        };
        return RunCli(args, options);
    }

    CTempDir m_dir;
    std::string m_config;
};

TEST_F(CliTest, DiffTextBytesAndStatus) {
    struct SCase {
        const char* m_name;
        std::string m_first, m_second;
        std::string m_out;
        int m_nStatus;
    };
    const std::vector<SCase> cases = {
        {"change", "a\nb\n", "a\nc\n",
         "a\n#ifndef __QUORLEX__\nb\n#else /* __QUORLEX__ */\nc\n#endif /* not __QUORLEX__ */\n",
         1},
        {"addition", "a\n", "a\nc\n", "a\n#ifdef __QUORLEX__\nc\n#endif /* not __QUORLEX__ */\n",
         1},
        {"deletion", "a\nb\n", "a\n", "a\n#ifndef __QUORLEX__\nb\n#endif /* not __QUORLEX__ */\n",
         1},
        {"identical", "a\nb\n", "a\nb", "a\nb\n", 0},
        {"both empty", "", "", "", 0},
        // A line that looks like a marker is still a common line: no difference.
        {"marker-like common line", "#else /* __QUORLEX__ */\n", "#else /* __QUORLEX__ */\n",
         "#else /* __QUORLEX__ */\n", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::string a = File("a", c.m_first);
        std::string b = File("b", c.m_second);
        SResult r = Run({"--difftext", a, b});
        EXPECT_EQ(r.m_out, c.m_out);
        EXPECT_EQ(r.m_err, "");
        EXPECT_EQ(r.m_nStatus, c.m_nStatus);
    }
}

TEST_F(CliTest, BadArgumentsGiveTheUsageAndStatus2) {
    std::string a = File("a", "a\n");
    std::string b = File("b", "b\n");
    std::string c = File("c", "c\n");
    const std::string out = File("out", "kept");
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus", a, b},
        {"-x", a, b},
        {a},
        {},
        {a, b, c, a},
        {"--difftext", a, b, c},
        {"--line-window=abc", a, b},
        {"--line-window", a, b}, // the value is taken from the next argument: a
        {"--color=sometimes", a, b},
        {"--codes", "--info", a, b},
        {"--work-harder=1", a, b},
        {"--line-window=-1", a, b},
        {"--line-window", "-250", a, b},
        {"--difftext", "-o", out, a, b}, // no merge result to write into it
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& s : args) {
            joined += s + " ";
        }
        SCOPED_TRACE(joined);
        SResult r = Run(args);
        EXPECT_EQ(r.m_nStatus, 2);
        EXPECT_EQ(r.m_out, "");
        EXPECT_NE(r.m_err.find("Usage: quorlex-cli"), std::string::npos) << r.m_err;
    }
    EXPECT_EQ(ReadFileBytes(out), "kept");
    // What cannot be honoured is named.
    EXPECT_EQ(Run({"--line-window=-1", a, b}).m_err.rfind(
                  "quorlex-cli: --line-window needs a whole number of 0 or more, not '-1'\n", 0),
              0u);
    EXPECT_EQ(Run({"--difftext", "-o", out, a, b})
                  .m_err.rfind("quorlex-cli: --output cannot be used with --difftext", 0),
              0u);
    SResult help = Run({"--help"});
    EXPECT_EQ(help.m_nStatus, 0);
    EXPECT_NE(help.m_out.find("Usage: quorlex-cli"), std::string::npos);
    EXPECT_EQ(help.m_err, "");
}

TEST_F(CliTest, CodesOfDiffAndMerge) {
    std::string first = File("first", "red\ngreen\nblue\n");
    std::string second = File("second", "red\ncyan\npink\nblue\n");
    SResult r = Run({"--codes", first, second});
    EXPECT_EQ(r.m_out, "01 red\n43 green\n02 cyan\n02 pink\n01 blue\n");
    EXPECT_EQ(r.m_nStatus, 1);
    EXPECT_EQ(r.m_err, "");

    r = Run({"--codes", first, first});
    EXPECT_EQ(r.m_out, "01 red\n01 green\n01 blue\n");
    EXPECT_EQ(r.m_nStatus, 0);

    // Codes 0A and 0D print as hex like any other; their lines stay whole.
    std::string pred = File("p", "p1\np2\np3\n");
    std::string b = File("b", "p1\ny\np3\nz\n");
    r = Run({"--codes", pred, pred, b});
    EXPECT_EQ(r.m_out, "01 p1\n4b p2\n0a y\n01 p3\n0d z\n");
    EXPECT_EQ(r.m_nStatus, 0);
}

TEST_F(CliTest, ListingLetters) {
    std::string first = File("first", "red\ngreen\nblue\n");
    std::string second = File("second", "red\ncyan\nblue\nend\n");
    const std::string diffListing = "  | red\n c| green\n C| cyan\n  | blue\n +| end\n";
    EXPECT_EQ(Run({first, second}).m_out, diffListing);
    EXPECT_EQ(Run({"--listing", first, second}).m_out, diffListing);
    std::string shorter = File("shorter", "red\n");
    EXPECT_EQ(Run({first, shorter}).m_out, "  | red\n -| green\n -| blue\n");

    std::string pred = File("p", "p1\np2\np3\n");
    std::string x = File("x", "p1\nx\np3\n");
    std::string y = File("y", "p1\ny\np3\n");
    SResult r = Run({"--listing", pred, x, y});
    EXPECT_EQ(r.m_out, "  | p1\n=-| p2\n<+! x\n>+! y\n  | p3\n");
    EXPECT_EQ(r.m_nStatus, 1);

    r = Run({pred, x, pred});
    EXPECT_EQ(r.m_out, "  | p1\n<c| p2\n<C| x\n  | p3\n");
    EXPECT_EQ(r.m_nStatus, 0);
    r = Run({pred, x, x});
    EXPECT_EQ(r.m_out, "  | p1\n=c| p2\n=C| x\n  | p3\n");
    EXPECT_EQ(r.m_nStatus, 0);
}

TEST_F(CliTest, InfoFields) {
    std::string pred = File("p", "p1\np2\np3\n");
    std::string x = File("x", "p1\nx\np3\n");
    std::string y = File("y", "p1\ny\np3\n");
    SResult r = Run({"--info", x, y});
    EXPECT_EQ(r.m_out, "Predecessor: N/A\nFirst File: " + x + "\nSecond File: " + y +
                           "\nDifferences: 1\nConflicts: N/A\n");
    EXPECT_EQ(r.m_nStatus, 1);
    r = Run({"--info", pred, x, y});
    EXPECT_EQ(r.m_out, "Predecessor: " + pred + "\nFirst File: " + x + "\nSecond File: " + y +
                           "\nDifferences: 3\nConflicts: 1\n");
    EXPECT_EQ(r.m_nStatus, 1);
    // File names are shown as given.
    r = Run({"--info", "p", "./x", "x"}, m_dir.Path().string());
    EXPECT_EQ(r.m_out, "Predecessor: p\nFirst File: ./x\nSecond File: x\nDifferences: 1\n"
                       "Conflicts: 0\n");
}

TEST_F(CliTest, MergeResultAndExitStatus) {
    struct SCase {
        const char* m_name;
        std::string m_pred, m_first, m_second;
        std::string m_result;
        std::string m_conflicts;
        int m_nStatus;
    };
    const std::vector<SCase> cases = {
        {"one side changed", "p1\np2\np3\n", "p1\nx\np3\n", "p1\np2\np3\n", "p1\r\nx\r\np3\r\n",
         "0", 0},
        {"both changed differently", "p1\np2\np3\n", "p1\nx\np3\n", "p1\ny\np3\n",
         "p1\r\nx\r\ny\r\np3\r\n", "1", 1},
        {"identical insertions by both: counted, no line flagged", "p1\np2\n", "p1\nx\np2\n",
         "p1\nx\np2\n", "p1\r\nx\r\np2\r\n", "1", 0},
        {"different insertions", "p1\np2\n", "p1\nx\np2\n", "p1\ny\np2\n", "p1\r\nx\r\ny\r\np2\r\n",
         "1", 1},
        {"three identical files", "a\nb\n", "a\nb\n", "a\nb\n", "a\r\nb\r\n", "0", 0},
        {"three empty files", "", "", "", "", "0", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::string p = File("p", c.m_pred);
        std::string a = File("a", c.m_first);
        std::string b = File("b", c.m_second);
        SResult r = Run({"--result", p, a, b});
        EXPECT_EQ(r.m_out, c.m_result);
        EXPECT_EQ(r.m_nStatus, c.m_nStatus);
        EXPECT_EQ(r.m_err, "");
        SResult info = Run({"--info", p, a, b});
        EXPECT_NE(info.m_out.find("\nConflicts: " + c.m_conflicts + "\n"), std::string::npos)
            << info.m_out;
        EXPECT_EQ(info.m_nStatus, c.m_nStatus);
    }
    // The result of a Diff is the second file with CR LF ends.
    std::string a = File("a", "a\nb\r\nc");
    std::string b = File("b", "x\nb\r\n\nc");
    SResult r = Run({"--result", a, b});
    EXPECT_EQ(r.m_out, "x\r\nb\r\n\r\nc\r\n");
    EXPECT_EQ(r.m_nStatus, 1);
}

TEST_F(CliTest, UnreadableFilesGiveTheMessagesAndStatus2) {
    std::string a = File("a", "a\n");
    std::string missing = (m_dir.Path() / "missing").string();
    std::string folder = (m_dir.Path() / "folder").string();
    std::filesystem::create_directory(folder);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{missing, a}, missing},
        {{a, missing}, missing},
        {{a, folder}, folder},
        {{"--codes", missing, a, a}, missing},
        {{"--info", a, a, missing}, missing},
        {{"--result", a, folder, a}, folder},
        {{"--difftext", missing, a}, missing},
        {{"--difftext", a, folder}, folder},
    };
    for (const auto& [args, bad] : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        SResult r = Run(args);
        EXPECT_EQ(r.m_err, "Unable to open file " + bad + "\nDiff failed\n");
        EXPECT_EQ(r.m_out, "");
        EXPECT_EQ(r.m_nStatus, 2);
    }
}

// Lines are bytes: marker-like lines, lines that begin with byte 1, a lone CR, bytes
// above 0x7F and a long line come out exactly as they went in.
TEST_F(CliTest, LinesComeOutByteForByte) {
    const std::string longLine(30000, 'q');
    const std::vector<std::string> lines = {"#ifdef __QUORLEX__",
                                            "#endif /* not __QUORLEX__ */",
                                            "\x01",
                                            "\x01x",
                                            "a\rb",
                                            "\xE9t\xE9",
                                            "",
                                            longLine};
    std::string pred = File("p", "top\nend\n");
    std::string body = "top\n";
    std::string codes = "01 top\n";
    std::string result = "top\r\n";
    for (const std::string& l : lines) {
        body += l + "\n";
        codes += "0d " + l + "\n";
        result += l + "\r\n";
    }
    body += "end\n";
    codes += "01 end\n";
    result += "end\r\n";
    std::string second = File("s", body);
    SResult r = Run({"--codes", pred, pred, second});
    EXPECT_EQ(r.m_out, codes);
    EXPECT_EQ(r.m_nStatus, 0);
    r = Run({"--result", pred, pred, second});
    EXPECT_EQ(r.m_out, result);
    r = Run({"--result", pred, second});
    EXPECT_EQ(r.m_out, result);
    r = Run({"--codes", second, second});
    EXPECT_EQ(r.m_nStatus, 0);
}

// A listing far larger than the output buffer, with a line longer than the buffer,
// comes out whole and in order, with the status that a line near its end gives.
TEST_F(CliTest, LargeListingComesOutWhole) {
    for (int lines : {30000, 150000}) {
        SCOPED_TRACE(lines);
        std::string first, second, codes, listing;
        for (int n = 0; n < lines; ++n) {
            std::string line = n == 777 ? std::string(300000, 'w') : "line " + std::to_string(n);
            first += line + "\n";
            if (n % 1000 == 500) {
                second += "new " + std::to_string(n) + "\n";
                codes += "43 " + line + "\n02 new " + std::to_string(n) + "\n";
                listing += " c| " + line + "\n C| new " + std::to_string(n) + "\n";
            } else {
                second += line + "\n";
                codes += "01 " + line + "\n";
                listing += "  | " + line + "\n";
            }
        }
        std::string a = File("a", first);
        std::string b = File("b", second);
        SResult r = Run({"--codes", a, b});
        EXPECT_EQ(r.m_nStatus, 1);
        EXPECT_EQ(r.m_out.size(), codes.size());
        EXPECT_TRUE(r.m_out == codes);
        r = Run({"--listing", a, b});
        EXPECT_EQ(r.m_out.size(), listing.size());
        EXPECT_TRUE(r.m_out == listing);
        r = Run({"--info", a, b});
        EXPECT_NE(r.m_out.find("\nDifferences: " + std::to_string(lines / 1000) + "\n"),
                  std::string::npos)
            << r.m_out;
        r = Run({"--codes", a, b}, "", "/dev/full");
        EXPECT_EQ(r.m_nStatus, 2);
        EXPECT_EQ(r.m_err, "Unable to write the output\nNo space left on device\n");

        // A merge whose only change is in its last line but one: in a conflict or not.
        std::string pred, x, y, common;
        for (int n = 0; n < lines - 2; ++n) {
            pred += "line " + std::to_string(n) + "\n";
            common += "  | line " + std::to_string(n) + "\n";
        }
        const std::string p = File("p", pred + "old\nend\n");
        const std::string fx = File("x", pred + "x\nend\n");
        const std::string fy = File("y", pred + "y\nend\n");
        r = Run({"--listing", p, fx, fy});
        EXPECT_EQ(r.m_nStatus, 1);
        EXPECT_TRUE(r.m_out == common + "=-| old\n<+! x\n>+! y\n  | end\n");
        r = Run({"--listing", p, fx, p});
        EXPECT_EQ(r.m_nStatus, 0);
        EXPECT_TRUE(r.m_out == common + "<c| old\n<C| x\n  | end\n");
    }
}

// The difference text goes out as it is made: far more than one buffer of it, with lines
// longer than a buffer both common and changed, comes out whole; a failed write is told.
TEST_F(CliTest, LargeDiffTextComesOutWholeOrFails) {
    const std::string wide(300000, 'w');
    std::string first, second, text;
    for (int n = 0; n < 40000; ++n) {
        std::string line = n == 7 ? wide : "line " + std::to_string(n);
        first += line + "\n";
        if (n % 1000 == 500) {
            std::string changed = n == 20500 ? wide + "!" : "new " + std::to_string(n);
            second += changed + "\n";
            text += "#ifndef __QUORLEX__\n" + line + "\n#else /* __QUORLEX__ */\n" + changed +
                    "\n#endif /* not __QUORLEX__ */\n";
        } else {
            second += line + "\n";
            text += line + "\n";
        }
    }
    std::string a = File("a", first);
    std::string b = File("b", second);
    SResult r = Run({"--difftext", a, b});
    EXPECT_EQ(r.m_nStatus, 1);
    EXPECT_EQ(r.m_out.size(), text.size());
    EXPECT_TRUE(r.m_out == text);
    EXPECT_EQ(r.m_err, "");

    r = Run({"--difftext", a, b}, "", "/dev/full");
    EXPECT_EQ(r.m_nStatus, 2);
    EXPECT_EQ(r.m_err, "Unable to write the output\nNo space left on device\n");
}

// Files larger than the memory there is, and a comparison that outgrows it, are refused
// with a message instead of ending the program.
TEST_F(CliTest, RunningOutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
    const long limitKb = 256 * 1024;
    std::string small = File("small", "x\n");
    // A sparse gigabyte: no disk, but four times the limit to load.
    std::string huge = (m_dir.Path() / "huge").string();
    { std::ofstream make(huge, std::ios::binary); }
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
    SResult r = Run({"--difftext", small, huge}, "", "", limitKb);
    EXPECT_EQ(r.m_nStatus, 2);
    EXPECT_EQ(r.m_err, "Not enough memory to load file " + huge + "\nDiff failed\n");
    EXPECT_EQ(r.m_out, "");

    // Five million lines a side load within the limit, but their tables do not fit.
    std::string many;
    for (int n = 0; n < 5000000; ++n) {
        many += "x\n";
    }
    // The first line differs, so that no line of the common start is left out of the
    // tables.
    std::string a = File("a", "y\n" + many);
    std::string b = File("b", many);
    r = Run({"--difftext", a, b}, "", "", limitKb);
    EXPECT_EQ(r.m_nStatus, 2);
    EXPECT_EQ(r.m_err, "Not enough memory to compare " + a + " with " + b + "\nDiff failed\n");
    EXPECT_EQ(r.m_out, "");
    // Within the same limit, both searches of 100,000 equal lines are ordinary runs.
    std::string same;
    for (int n = 0; n < 100000; ++n) {
        same += "x\n";
    }
    std::string c = File("c", same);
    std::string d = File("d", same);
    for (const char* search : {"--work-harder", "--line-window=250"}) {
        r = Run({search, "--difftext", c, d}, "", "", limitKb);
        EXPECT_EQ(r.m_nStatus, 0) << search;
        EXPECT_EQ(r.m_out, same) << search;
    }
}

// Without HOME the profile is found through the user's entry in /etc/passwd; the lines
// around it that are no entry of that user are passed over. A user the file does not know
// has no profile, and the run goes on with the defaults.
TEST_F(CliTest, ProfileWithoutHomeComesFromTheUserEntry) {
    const std::string home = (m_dir.Path() / "home").string();
    // A folder where the profile should be: refused with a message that names the path
    // the program took.
    std::filesystem::create_directories(home + "/.config/QUORLEX.INI");
    const std::string uid = std::to_string(::getuid());
    const std::string others = "# me:x:" + uid + ":0::/wrong:/bin/sh\n"
                               "not an entry\n"
                               "short:x:" + uid + "\n"
                               "\n"
                               "other:x:" + std::to_string(::getuid() + 1) + ":0::/wrong:/bin/sh\n";
    const struct {
        const char* m_name;
        std::string m_passwd;
        std::string m_err;
    } cases[] = {
        {"the user's entry", others + "me:x:" + uid + ":0:Me:" + home + ":/bin/sh\n",
         "The settings file " + home +
             "/.config/QUORLEX.INI is not a regular file; the default settings are used\n"},
        {"no entry of the user", others, ""},
    };
    const std::string a = File("a", "a\nb\n");
    const std::string b = File("b", "a\nc\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        SCliRunOptions options;
        options.m_strPasswdFile = File("passwd", c.m_passwd);
        const SResult r = RunCli({"--difftext", a, b}, options);
        if (r.m_nStatus == 124) {
            GTEST_SKIP() << "no mount namespace to put a passwd file in";
        }
        EXPECT_EQ(r.m_err, c.m_err);
        EXPECT_EQ(r.m_out, "a\n#ifndef __QUORLEX__\nb\n#else /* __QUORLEX__ */\nc\n"
                           "#endif /* not __QUORLEX__ */\n");
        EXPECT_EQ(r.m_nStatus, 1);
    }
}

TEST_F(CliTest, ComparisonOptions) {
    std::string a = File("a", "  x\ny\t\n");
    std::string b = File("b", "x\n y\n");
    EXPECT_EQ(Run({"--codes", a, b}).m_nStatus, 1);
    SResult r = Run({"-b", "--codes", a, b});
    EXPECT_EQ(r.m_out, "01   x\n01 y\t\n");
    EXPECT_EQ(r.m_nStatus, 0);
    EXPECT_EQ(Run({"--ignore-space", "--codes", a, b}).m_out, r.m_out);

    std::string p = File("p", "p1\np2\np3\n");
    std::string x = File("x", "p1\nx\np3\n");
    for (const std::vector<std::string>& opts : {std::vector<std::string>{"--line-window=0"},
                                                 {"--line-window", "1"},
                                                 {"--work-harder"},
                                                 {"--work-harder", "--line-window=250"},
                                                 {"--"}}) {
        std::vector<std::string> args = opts;
        args.insert(args.end(), {"--codes"});
        if (opts[0] == "--") {
            args = {"--codes", "--"};
        }
        args.insert(args.end(), {p, x, p});
        SResult m = Run(args);
        EXPECT_EQ(m.m_out, "01 p1\n53 p2\n12 x\n01 p3\n") << opts[0];
        EXPECT_EQ(m.m_nStatus, 0) << opts[0];
    }
}

// --refine, or Diff/Refine in the profile, pairs a block moved further than the line
// window in every output; without either the output is the window's alone.
TEST_F(CliTest, RefinePairsAMovedBlock) {
    std::string first;
    std::string block;
    for (int n = 0; n < 300; ++n) {
        first += "line " + std::to_string(n) + "\n";
    }
    for (int n = 0; n < 120; ++n) {
        block += "moved " + std::to_string(n) + "\n";
    }
    // The block stands first in one file and last in the other: 300 lines apart.
    std::string a = File("a", block + first);
    std::string b = File("b", first + block);
    const std::string narrow = "--line-window=100";
    auto changed = [](const std::string& codes) {
        int n = 0;
        for (std::size_t at = 0; at < codes.size(); at = codes.find('\n', at) + 1) {
            n += codes.compare(at, 3, "01 ") == 0 ? 0 : 1;
        }
        return n;
    };
    const SResult plain = Run({narrow, "--codes", a, b});
    const SResult refined = Run({narrow, "--refine", "--codes", a, b});
    EXPECT_EQ(plain.m_nStatus, 1);
    EXPECT_EQ(refined.m_nStatus, 1);
    EXPECT_EQ(changed(plain.m_out), 840) << "everything changed: the lines are out of reach";
    EXPECT_EQ(changed(refined.m_out), 240) << "only the block moves";
    const SResult text = Run({narrow, "--refine", "--difftext", a, b});
    EXPECT_EQ(text.m_nStatus, 1);
    EXPECT_NE(text.m_out, Run({narrow, "--difftext", a, b}).m_out);

    File("config/QUORLEX.INI", "[Diff]\nRefine=true\n");
    EXPECT_EQ(Run({narrow, "--codes", a, b}).m_out, refined.m_out);
    EXPECT_EQ(Run({narrow, "--difftext", a, b}).m_out, text.m_out);
}

// Lines of a file of about size bytes (at least), all distinct, from start on.
std::vector<std::string> ManyLines(std::size_t size, int start = 0) {
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    for (int n = start; bytes < size; ++n) {
        lines.push_back("line " + std::to_string(n) + std::string(static_cast<std::size_t>(n % 50), '-'));
        bytes += lines.back().size() + 1;
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end, bool last = true) {
    std::string text;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        text += lines[n];
        if (last || n + 1 < lines.size()) {
            text += end;
        }
    }
    return text;
}

// Files large enough to be mapped give the outputs that the same texts give read: sizes
// at and next to a multiple of the page size, no last line feed, CR LF ends (read, as
// they must be folded), lines that differ only in blanks (-b), a merge.
TEST_F(CliTest, LargeFilesComeOutAsSmallOnes) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t size = 1024 * page;
    const std::vector<std::string> lines = ManyLines(size - 200);
    const std::size_t changedAt = lines.size() / 2;
    int n = 0;
    for (const bool lastLf : {true, false}) {
        for (const long pad : {0L, 1L, -1L}) {
            // Lines padded so that the file ends exactly where asked.
            std::vector<std::string> a = lines;
            const std::size_t plain = Joined(a, "\n", lastLf).size();
            const std::size_t want = size + static_cast<std::size_t>(pad);
            a.back().resize(a.back().size() + (want > plain ? want - plain : 0), 'p');
            std::vector<std::string> b = a;
            b[changedAt] = "changed";
            SCOPED_TRACE(std::to_string(want) + (lastLf ? " with" : " without") + " a last LF");
            const std::string nA = File("a" + std::to_string(n), Joined(a, "\n", lastLf));
            const std::string nB = File("b" + std::to_string(n), Joined(b, "\n", lastLf));
            ++n;
            ASSERT_EQ(std::filesystem::file_size(nA), want);

            std::vector<std::string> before(a.begin(), a.begin() + static_cast<long>(changedAt));
            std::vector<std::string> after(a.begin() + static_cast<long>(changedAt) + 1, a.end());
            const std::string text = Joined(before, "\n") + "#ifndef __QUORLEX__\n" +
                                     a[changedAt] + "\n#else /* __QUORLEX__ */\nchanged\n" +
                                     "#endif /* not __QUORLEX__ */\n" + Joined(after, "\n");
            SResult r = Run({"--difftext", nA, nB});
            EXPECT_EQ(r.m_nStatus, 1);
            EXPECT_TRUE(r.m_out == text) << "the difference text differs";
            r = Run({"--result", nA, nB});
            EXPECT_EQ(r.m_nStatus, 1);
            EXPECT_TRUE(r.m_out == Joined(b, "\r\n")) << "the result is not the second file";
            r = Run({"--result", nA, nA, nB});
            EXPECT_EQ(r.m_nStatus, 0);
            EXPECT_TRUE(r.m_out == Joined(b, "\r\n")) << "the merge is not the second file";
            r = Run({"--difftext", nA, nA});
            EXPECT_EQ(r.m_nStatus, 0);
            EXPECT_TRUE(r.m_out == Joined(a, "\n")) << "the common text differs";
        }
    }
    // Blanks around every tenth line: equal under -b, where the first file's lines stand.
    std::vector<std::string> blanks = lines;
    for (std::size_t k = 0; k < blanks.size(); k += 10) {
        blanks[k] = " \t" + blanks[k] + "\t ";
    }
    const std::string nBlanks = File("blanks", Joined(blanks, "\n"));
    const std::string nLines = File("lines", Joined(lines, "\n"));
    SResult r = Run({"-b", "--result", nBlanks, nLines});
    EXPECT_EQ(r.m_nStatus, 0);
    EXPECT_TRUE(r.m_out == Joined(blanks, "\r\n")) << "-b did not take the lines as equal";
    r = Run({"-b", "--difftext", nLines, nBlanks});
    EXPECT_EQ(r.m_nStatus, 0);
    EXPECT_TRUE(r.m_out == Joined(lines, "\n"));
    // CR LF ends read as LF.
    const std::string nCrLf = File("crlf", Joined(lines, "\r\n"));
    r = Run({"--difftext", nCrLf, nLines});
    EXPECT_EQ(r.m_nStatus, 0);
    EXPECT_TRUE(r.m_out == Joined(lines, "\n"));
    r = Run({"--result", nLines, nCrLf});
    EXPECT_EQ(r.m_nStatus, 0);
    EXPECT_TRUE(r.m_out == Joined(lines, "\r\n"));
}

// A large file changed between its load and its use (the program stops itself there, for
// the test) fails the comparison with a message and status 2, in every mode, instead of a
// bus error or a result that mixes two versions; one left alone changes nothing.
TEST_F(CliTest, FileChangedWhileComparedFails) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::string text = Joined(ManyLines(800 * page), "\n");
    const std::string other = Joined(ManyLines(800 * page, 7), "\n");
    const std::string small = File("small", "line 3\nsmall\n");
    int n = 0;
    for (EChange change : {kNone, kCut, kCutToNothing, kRewrite}) {
        for (int mode = 0; mode < 4; ++mode) {
            const std::string big = File("big" + std::to_string(n), text);
            const std::string big2 = File("other" + std::to_string(n++), other);
            const struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, big.c_str(), old, 0), 0);
            const std::vector<std::vector<std::string>> args = {
                {"--difftext", small, big}, {"--codes", big, big2}, {"--codes", big, big2, small},
                {"--result", big2, small, big}};
            SCOPED_TRACE(std::to_string(change) + " " + args[static_cast<std::size_t>(mode)][0]);
            bool stopped = false;
            const SResult r =
                RunChangingMapped(args[static_cast<std::size_t>(mode)], big, change, stopped);
            EXPECT_TRUE(stopped) << "the file was not mapped";
            if (change == kNone) {
                EXPECT_EQ(r.m_err, "");
                EXPECT_EQ(r.m_nStatus, mode == 2 ? 0 : 1);
                EXPECT_FALSE(r.m_out.empty());
                continue;
            }
            EXPECT_EQ(r.m_err, "File " + big + " changed while it was compared\nDiff failed\n");
            EXPECT_EQ(r.m_nStatus, 2);
            if (mode != 0) {
                EXPECT_EQ(r.m_out, "") << "a listing of a changed file";
            }
        }
    }
}

// A merge written over one of its own large inputs, by its name (as a merge driver does) or
// through a hard link (written in place, over the bytes the input was read from), is the
// merge of the input as it was, and the program's own write is not taken for a file
// changed while it was compared.
TEST_F(CliTest, MergeWrittenOverItsOwnInputIsTheMergeOfTheOldText) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::vector<std::string> pred = ManyLines(800 * page);
    std::vector<std::string> first = pred;
    std::vector<std::string> second = pred;
    for (std::size_t n = 0; n < pred.size(); n += 97) {
        first[n] = "first " + first[n];
    }
    for (std::size_t n = 50; n < pred.size(); n += 89) {
        second[n] += " second";
    }
    const std::string p = File("pred", Joined(pred, "\n"));
    const std::string s = File("second", Joined(second, "\n"));
    const std::string separate = File("first", Joined(first, "\n"));
    const SResult want = Run({"--result", p, separate, s});
    ASSERT_NE(want.m_nStatus, 2);
    ASSERT_GT(want.m_out.size(), 2u << 20);
    for (const std::string how : {"name", "link"}) {
        SCOPED_TRACE(how);
        const std::string f = File("first-" + how, Joined(first, "\n"));
        std::string out = f;
        if (how == "link") {
            out = f + ".link";
            ASSERT_EQ(::link(f.c_str(), out.c_str()), 0);
        }
        const SResult r = Run({"-o", out, p, f, s});
        EXPECT_EQ(r.m_err, "");
        EXPECT_EQ(r.m_nStatus, want.m_nStatus);
        std::ifstream in(f, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(written == want.m_out) << "the result is not the merge of the old text";
    }
}

// A large file that nobody may read is refused with the message of any other unreadable
// file; one that may be read is compared as it would be by root.
TEST_F(CliTest, LargeUnreadableFileGivesTheMessage) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run a child as nobody";
    }
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::filesystem::permissions(m_dir.Path(), std::filesystem::perms(0755));
    const std::string text = Joined(ManyLines(800 * page), "\n");
    const std::string locked = File("locked", text);
    const std::string open = File("open", text);
    ::chmod(locked.c_str(), 0600);
    ::chmod(open.c_str(), 0644);
    SCliRunOptions options;
    options.m_strConfigHome = m_config;
    options.m_bAsNobody = true;
    SResult r = RunCli({"--codes", open, locked}, options);
    EXPECT_EQ(r.m_err, "Unable to open file " + locked + "\nDiff failed\n");
    EXPECT_EQ(r.m_nStatus, 2);
    EXPECT_EQ(r.m_out, "");
    r = RunCli({"--difftext", open, open}, options);
    EXPECT_EQ(r.m_err, "");
    EXPECT_EQ(r.m_nStatus, 0);
    EXPECT_TRUE(r.m_out == text);
}

} // namespace

namespace {

// Runs of quorlex-cli's listing modes on files that hold the same bytes against the same
// runs with -o /dev/null, which the listing of equal files never takes a shortcut for:
// the same output, errors and status, whatever the options and however the files were
// named (two copies, one file twice, three copies for a merge).
class CliSameFilesTest : public CliTest {
protected:
    void ExpectAsCompared(const std::vector<std::string>& files) {
        const std::vector<std::vector<std::string>> optionSets = {
            {}, {"--codes"}, {"--color=always"}, {"-b"}, {"--work-harder"}, {"--refine", "--codes"}};
        for (const std::vector<std::string>& options : optionSets) {
            std::vector<std::string> args = options;
            args.insert(args.end(), files.begin(), files.end());
            std::vector<std::string> compared = {"-o", "/dev/null"};
            compared.insert(compared.end(), args.begin(), args.end());
            SCOPED_TRACE(args.empty() ? "" : args[0]);
            const SResult want = Run(compared);
            const SResult got = Run(args);
            EXPECT_TRUE(got.m_out == want.m_out) << "another listing";
            EXPECT_EQ(got.m_err, want.m_err);
            EXPECT_EQ(got.m_nStatus, want.m_nStatus);
        }
    }
};

TEST_F(CliSameFilesTest, ListingOfSameBytesIsTheListingOfTheComparison) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::string lines = Joined(ManyLines(3000), "\n");
    struct SCase {
        const char* m_name;
        std::string m_first;
        std::string m_second;
    };
    std::vector<SCase> cases = {
        {"one byte", "x", "x"},
        {"one LF", "\n", "\n"},
        {"empty files", "", ""},
        {"no last LF", "a\n\nb", "a\n\nb"},
        {"CR LF ends", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"a lone CR", "a\rb\n", "a\rb\n"},
        {"a Ctrl-Z", "a\nb\x1a" "c\n", "a\nb\x1a" "c\n"},
        {"a NUL", "a\n\0b\n", "a\n\0b\n"},
        {"a line of 200 KB", std::string(200000, 'L'), std::string(200000, 'L')},
        // Of the same size and nearly the same: compared, not listed as equal.
        {"all but the last byte", lines, lines.substr(0, lines.size() - 1) + "x"},
        {"all but the first byte", lines, "X" + lines.substr(1)},
        {"all but a byte in the middle", lines,
         lines.substr(0, lines.size() / 2) + "#" + lines.substr(lines.size() / 2 + 1)},
        {"the same text, LF against CR LF", "a\r\nb\n", "a\nb\r\n"},
        {"the same under -b only", " a\nb\n", "a \nb\n"},
    };
    cases[7].m_first = std::string("a\n\0b\n", 5);
    cases[7].m_second = cases[7].m_first;
    // Mapped sizes: around 2 MiB and a multiple of the page size.
    for (std::size_t size : {std::size_t{(2u << 20) - 1}, std::size_t{2u << 20}, 600 * page}) {
        std::string text = Joined(ManyLines(size), "\n");
        text.resize(size);
        cases.push_back({"mapped", text, text});
    }
    const std::string big = cases.back().m_first;
    cases.push_back({"mapped, a byte in the middle differs", big,
                     big.substr(0, big.size() / 2) + "#" + big.substr(big.size() / 2 + 1)});
    int n = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.m_name) + " (" + std::to_string(c.m_first.size()) + " bytes)");
        const std::string a = File("a" + std::to_string(n), c.m_first);
        const std::string b = File("b" + std::to_string(n++), c.m_second);
        ExpectAsCompared({a, b});
        ExpectAsCompared({a, a});
        ExpectAsCompared({b, a, b});
    }
    // The listing itself, for one case, so that the reference runs are known to list.
    const std::string a = File("small-a", "one\ntwo");
    const std::string b = File("small-b", "one\ntwo");
    EXPECT_EQ(Run({a, b}).m_out, "  | one\n  | two\n");
    EXPECT_EQ(Run({"--codes", a, b, a}).m_out, "01 one\n01 two\n");
}

// The listing of equal files added to the end of one of them (quorlex-cli a b >> a) is the
// listing of the files as they were, and the program's own output is not taken for a file
// changed while it was compared.
TEST_F(CliSameFilesTest, ListingAddedToOneOfTheFilesIsTheListingOfTheOldText) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (const std::string& text : {std::string("one\ntwo\n"), Joined(ManyLines(800 * page), "\n")}) {
        SCOPED_TRACE(text.size());
        const std::string a = File("a", text);
        const std::string b = File("b", text);
        const std::string want = Run({a, b}).m_out;
        SCliRunOptions options;
        options.m_strConfigHome = m_config;
        options.m_strOutFile = a;
        options.m_bAppendOut = true;
        const SResult r = RunCli({a, b}, options);
        EXPECT_EQ(r.m_err, "");
        EXPECT_EQ(r.m_nStatus, 0);
        std::ifstream in(a, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(written == text + want) << "not the old text and its listing";
    }
}

// A large file that changes between its load and the listing of equal files fails the run
// before anything is written; one left alone is listed.
TEST_F(CliSameFilesTest, SameFileChangedWhileComparedFails) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::string text = Joined(ManyLines(800 * page), "\n");
    int n = 0;
    for (EChange change : {kNone, kCut, kRewrite}) {
        const std::string big = File("big" + std::to_string(n), text);
        const std::string copy = File("copy" + std::to_string(n++), text);
        const struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, big.c_str(), old, 0), 0);
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{copy, big}, {"--color=always", big, copy, big}}) {
            SCOPED_TRACE(std::to_string(change) + " " + args[0]);
            bool stopped = false;
            const SResult r = RunChangingMapped(args, big, change, stopped);
            EXPECT_TRUE(stopped) << "the file was not mapped";
            if (change == kNone) {
                EXPECT_EQ(r.m_err, "");
                EXPECT_EQ(r.m_nStatus, 0);
                EXPECT_FALSE(r.m_out.empty());
                continue;
            }
            EXPECT_EQ(r.m_err, "File " + big + " changed while it was compared\nDiff failed\n");
            EXPECT_EQ(r.m_nStatus, 2);
            EXPECT_EQ(r.m_out, "") << "a listing of a changed file";
            // The file put back as it was, for the next run.
            ASSERT_TRUE(std::ofstream(big, std::ios::binary | std::ios::trunc) << text);
            ASSERT_EQ(::utimensat(AT_FDCWD, big.c_str(), old, 0), 0);
        }
    }
}

} // namespace
