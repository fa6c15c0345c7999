/*
 * Tests CProfile as a plain store of sections, keys and values: what a lookup returns, which bytes
 * a write leaves, and how writes treat permissions, links, missing directories and failures. The
 * table-driven tests give each case its own scratch directory, let PrepareProfile create the
 * starting file or leave it out, and then compare the result. Writes that have to fail run in a
 * child process through RunInChild, so that dropped privileges and limits do not reach later
 * tests. The last tests cover how ProfilePath picks the location from the environment.
 */
#include "Profile.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qtest;

namespace {

// Longer than the 259 characters a read returns. The round brackets matter: with braces the
// compiler would try a list of two characters instead of 300 copies.
const std::string kLong300(300, 'x');

// nullopt: no file at all.
std::string PrepareProfile(const CTempDir& dir, const std::optional<std::string>& text) {
    const std::string path = dir / "QUORLEX.INI";
    if (text) {
        WriteFileBytes(path, *text);
    }
    return path;
}

// The default and the expected value are std::string rather than character pointers, because the
// cut cases build them at run time.
struct SStringCase {
    const char* name;
    std::optional<std::string> text;
    const char* section;
    const char* key;
    std::string def;
    std::string expected;
};

// Names match without regard to case, blanks around names and values are dropped, and the first
// match wins, for keys as well as for sections. The value starts after the first equals sign, so
// a=b stays whole. The default stands in for a missing key but not for an empty value, which reads
// as an empty string. Values and defaults alike are cut to 259 characters.
TEST(ProfileRead, StringCases) {
    const SStringCase cases[] = {
        {"missing file", std::nullopt, "Main", "TempDir", "dflt", "dflt"},
        {"empty file", "", "Main", "TempDir", "dflt", "dflt"},
        {"plain", "[Main]\nTempDir=/var/tmp\n", "Main", "TempDir", "dflt", "/var/tmp"},
        {"names in other case", "[main]\ntempdir=/x\n", "MAIN", "TEMPDIR", "dflt", "/x"},
        {"blanks around names and value", "  [ Main ]  \n\t TempDir \t=  /x y \t\n", "Main",
         "TempDir", "dflt", "/x y"},
        {"CR LF line ends", "[Main]\r\nTempDir=/x\r\n", "Main", "TempDir", "dflt", "/x"},
        {"no final line end", "[Main]\nTempDir=/x", "Main", "TempDir", "dflt", "/x"},
        {"key of another section", "[Diff]\nTempDir=/x\n[Main]\n", "Main", "TempDir", "dflt",
         "dflt"},
        {"key before any section", "TempDir=/x\n[Main]\n", "Main", "TempDir", "dflt", "dflt"},
        {"missing section", "[Diff]\nLineWindow=1\n", "Main", "TempDir", "dflt", "dflt"},
        {"first of two keys", "[Main]\nTempDir=/a\ntempdir=/b\n", "Main", "TempDir", "", "/a"},
        {"first of two sections", "[Main]\nTempDir=/a\n[MAIN]\nTempDir=/b\n", "Main", "TempDir", "",
         "/a"},
        {"comment line", "[Main]\n  ;TempDir=/a\nTempDir=/b\n", "Main", "TempDir", "", "/b"},
        {"line without equals sign", "[Main]\nTempDir\nTempDir=/b\n", "Main", "TempDir", "", "/b"},
        {"empty value is not missing", "[Main]\nTempDir=\n", "Main", "TempDir", "dflt", ""},
        {"quotes are kept", "[Main]\nTempDir=\"/a b\"\n", "Main", "TempDir", "", "\"/a b\""},
        {"equals sign in value", "[Main]\nTempDir=a=b\n", "Main", "TempDir", "", "a=b"},
        {"lone CR inside value", "[Main]\nTempDir=a\rb\n", "Main", "TempDir", "", "a\rb"},
        {"long value cut", "[Main]\nTempDir=" + kLong300 + "\n", "Main", "TempDir", "",
         std::string(259, 'x')},
        {"long default cut", std::nullopt, "Main", "TempDir", kLong300, std::string(259, 'x')},
    };
    for (const SStringCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const CProfile profile(PrepareProfile(dir, c.text));
        EXPECT_EQ(profile.GetString(c.section, c.key, c.def), c.expected);
    }
}

struct SIntCase {
    const char* name;
    std::optional<std::string> text;
    int expected;
};

// GetInt keeps the low 16 bits as a signed number: 40000 - 65536 = -25536. The twenty nines are
// 10^20 - 1, and 10^20 is a multiple of 65536, so the low bits are all ones and the result is -1.
// Signs are not accepted, so -5 gives 0, and 0x10 stops at the x. An empty value gives the default
// here, unlike with GetString, while a word gives 0.
TEST(ProfileRead, IntCases) {
    // No case stores 77, so this result can only be the default.
    const int def = 77;
    const SIntCase cases[] = {
        {"missing file", std::nullopt, def},
        {"missing key", "[Diff]\nOther=5\n", def},
        {"empty value", "[Diff]\nN=\n", def},
        {"plain", "[Diff]\nN=42\n", 42},
        {"names in other case", "[DIFF]\nn=42\n", 42},
        {"largest positive", "[Diff]\nN=32767\n", 32767},
        {"wraps to negative", "[Diff]\nN=32768\n", -32768},
        {"40000 wraps", "[Diff]\nN=40000\n", -25536},
        {"65537 wraps to 1", "[Diff]\nN=65537\n", 1},
        {"overlong number wraps", "[Diff]\nN=99999999999999999999\n", -1},
        {"digits then letters", "[Diff]\nN=12abc\n", 12},
        {"word", "[Diff]\nN=abc\n", 0},
        {"minus sign", "[Diff]\nN=-5\n", 0},
        {"plus sign", "[Diff]\nN=+5\n", 0},
        {"hex prefix", "[Diff]\nN=0x10\n", 0},
        {"blanks around", "[Diff]\nN=  42  \n", 42},
        {"CR LF", "[Diff]\r\nN=42\r\n", 42},
    };
    for (const SIntCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const CProfile profile(PrepareProfile(dir, c.text));
        EXPECT_EQ(profile.GetInt("Diff", "N", def), c.expected);
    }
}

// Looks up entries in a directory that does not exist, then a missing key in a file that does. A
// lookup must neither create the path nor store the default it returns.
TEST(ProfileRead, NeverCreatesFileOrDirectory) {
    CTempDir dir;
    const std::string sub = dir / "config";
    const CProfile profile(sub + "/QUORLEX.INI");
    EXPECT_EQ(profile.GetString("Main", "TempDir", "d"), "d");
    EXPECT_EQ(profile.GetInt("Diff", "LineWindow", 250), 250);
    // Checks the directory rather than the file, since creating it alone would already be a side
    // effect of reading.
    EXPECT_FALSE(FileExists(sub));

    const std::string text = "[Main]\nTempDir=/x\n";
    WriteFileBytes(dir / "QUORLEX.INI", text);
    const CProfile existing(dir / "QUORLEX.INI");
    EXPECT_EQ(existing.GetString("Main", "Missing", "d"), "d");
    EXPECT_EQ(ReadFileBytes(dir / "QUORLEX.INI"), text);
}

// An absent text before the write means that no file exists; the text after it is compared byte
// for byte.
struct SWriteCase {
    const char* name;
    std::optional<std::string> before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

// A replaced value keeps the key's spelling and the blanks around the equals sign, but blanks
// after the old value go: "Tabspace = 8   " becomes "Tabspace = 12". A new key goes after the last
// non-blank line of its section, and a new section is set off by one blank line unless the file is
// empty or already ends in one. An unfinished last line is ended first; after a lone CR this gives
// CR LF, so the CR does not become part of the value.
TEST(ProfileWrite, Cases) {
    const SWriteCase cases[] = {
        {"new file", std::nullopt, "Diff", "LineWindow", "500", "[Diff]\nLineWindow=500\n"},
        {"empty file", "", "Diff", "LineWindow", "500", "[Diff]\nLineWindow=500\n"},
        {"replace in place keeps every other byte",
         "; top\n[Main]\nTabspace = 8   \nTempDir=x\n\n[Diff]\nLineWindow=250\n", "Main",
         "Tabspace", "12", "; top\n[Main]\nTabspace = 12\nTempDir=x\n\n[Diff]\nLineWindow=250\n"},
        {"replace ignores case and keeps the file's spelling", "[colors]\nbackground=1\n", "Colors",
         "Background", "2", "[colors]\nbackground=2\n"},
        {"replace with empty value", "[Main]\nTempDir=/x\n", "Main", "TempDir", "",
         "[Main]\nTempDir=\n"},
        {"add key after the last line of its section",
         "[Main]\nTabspace=8\n\n[Diff]\nLineWindow=250\n", "Main", "TempDir", "/t",
         "[Main]\nTabspace=8\nTempDir=/t\n\n[Diff]\nLineWindow=250\n"},
        {"add key to the last section", "[Main]\nTabspace=8\n[Diff]\nLineWindow=250\n", "Diff",
         "WorkHarder", "true", "[Main]\nTabspace=8\n[Diff]\nLineWindow=250\nWorkHarder=true\n"},
        {"add key to an empty section", "[Main]\n", "Main", "TempDir", "/t",
         "[Main]\nTempDir=/t\n"},
        {"add key where the last line has no line end", "[Main]\nTabspace=8", "Main", "TempDir",
         "/t", "[Main]\nTabspace=8\nTempDir=/t\n"},
        {"add key where the last line ends in a lone CR", "[Main]\nTabspace=8\r", "Main", "TempDir",
         "/t", "[Main]\nTabspace=8\r\nTempDir=/t\n"},
        {"add section where the last line ends in a lone CR", "[Main]\nTabspace=8\r", "Diff",
         "LineWindow", "500", "[Main]\nTabspace=8\r\n\n[Diff]\nLineWindow=500\n"},
        {"add missing section at the end", "[Main]\nTabspace=8\n", "Diff", "WorkHarder", "true",
         "[Main]\nTabspace=8\n\n[Diff]\nWorkHarder=true\n"},
        {"add missing section after a final blank line", "[Main]\nTabspace=8\n\n", "Diff",
         "WorkHarder", "true", "[Main]\nTabspace=8\n\n[Diff]\nWorkHarder=true\n"},
        {"add missing section when the last line has no line end", "[Main]\nTabspace=8", "Diff",
         "WorkHarder", "true", "[Main]\nTabspace=8\n\n[Diff]\nWorkHarder=true\n"},
        {"same key name in another section is left alone", "[A]\nk=1\n[B]\n", "B", "k", "2",
         "[A]\nk=1\n[B]\nk=2\n"},
        {"only the first of two sections changes", "[A]\nk=1\n[a]\nk=1\n", "A", "k", "2",
         "[A]\nk=2\n[a]\nk=1\n"},
        {"a commented key is not replaced", "[A]\n;k=1\n", "A", "k", "2", "[A]\n;k=1\nk=2\n"},
        {"CR LF lines stay, added lines get CR LF", "[Main]\r\nTabspace=8\r\n", "Main", "TempDir",
         "/t", "[Main]\r\nTabspace=8\r\nTempDir=/t\r\n"},
        {"CR LF replace", "[Main]\r\nTabspace=8\r\nTempDir=/x\r\n", "Main", "Tabspace", "3",
         "[Main]\r\nTabspace=3\r\nTempDir=/x\r\n"},
        {"CR LF new section", "[Main]\r\nTabspace=8\r\n", "Diff", "LineWindow", "500",
         "[Main]\r\nTabspace=8\r\n\r\n[Diff]\r\nLineWindow=500\r\n"},
        {"blanks around the given names are dropped", "[Main]\nTabspace=8\n", " Main ",
         " TempDir\t", "/t", "[Main]\nTabspace=8\nTempDir=/t\n"},
        {"lines before any section are kept", "junk line\nk=v\n", "Main", "k", "1",
         "junk line\nk=v\n\n[Main]\nk=1\n"},
    };
    for (const SWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        CProfile profile(PrepareProfile(dir, c.before));
        EXPECT_TRUE(profile.WriteString(c.section, c.key, c.value));
        EXPECT_EQ(ReadFileBytes(profile.Path()), c.after);
        // Uses the names exactly as they were given to the write, so the case with blanks around
        // them also shows that lookups trim their arguments.
        EXPECT_EQ(profile.GetString(c.section, c.key, "<none>"), c.value);
        // The profile has to be the only entry left; any helper file remaining beside it fails the
        // case.
        EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"QUORLEX.INI"});
    }
}

// Entries that could not be read back as given: a line break would start a new line, an equals
// sign in the key would move the start of the value, and a key beginning with a semicolon or a
// bracket would turn into a comment or a section line. A section of blanks is empty once it is
// trimmed.
TEST(ProfileWrite, RefusesEntriesThatWouldBreakTheFormat) {
    struct SBad {
        const char* name;
        std::string section;
        std::string key;
        // A std::string, because the NUL case needs an explicit length of 3; a character pointer
        // would end at the NUL.
        std::string value;
    };
    const SBad cases[] = {
        {"empty section", "", "k", "v"},
        {"blank section", "  ", "k", "v"},
        {"empty key", "Main", "", "v"},
        {"equals sign in key", "Main", "a=b", "v"},
        {"bracket in section", "Ma]in", "k", "v"},
        {"key like a section", "Main", "[k", "v"},
        {"key like a comment", "Main", ";k", "v"},
        {"line feed in value", "Main", "k", "a\nb"},
        {"CR in value", "Main", "k", "a\rb"},
        {"NUL in value", "Main", "k", std::string("a\0b", 3)},
        {"line feed in key", "Main", "k\nx", "v"},
        {"line feed in section", "Ma\nin", "k", "v"},
    };
    const std::string text = "[Main]\nk=old\n";
    for (const SBad& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        CProfile profile(PrepareProfile(dir, text));
        EXPECT_FALSE(profile.WriteString(c.section, c.key, c.value));
        // A refusal has to leave the file as it was, besides returning false.
        EXPECT_EQ(ReadFileBytes(profile.Path()), text);
    }
}

// WriteInt stores the full decimal number while GetInt takes no sign and wraps at 16 bits, so only
// 0 to 32767 come back unchanged. -1 is stored as -1 but reads as 0, and 40000 reads as -25536.
TEST(ProfileWrite, IntAsDecimalReadsBack) {
    const struct {
        int value;
        const char* text;
        int readBack;
    } cases[] = {{0, "0", 0},
                 {250, "250", 250},
                 {32767, "32767", 32767},
                 {-1, "-1", 0},
                 {40000, "40000", -25536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTempDir dir;
        CProfile profile(dir / "QUORLEX.INI");
        EXPECT_TRUE(profile.WriteInt("Diff", "N", c.value));
        EXPECT_EQ(ReadFileBytes(profile.Path()), std::string("[Diff]\nN=") + c.text + "\n");
        EXPECT_EQ(profile.GetInt("Diff", "N", 77), c.readBack);
    }
}

// Each entry works on the result of those before it. The first creates [A] after [B], the second
// replaces x in place, the third adds j below k, and the fourth matches k without regard to case
// and turns its 1 into 4, keeping the spelling already there.
TEST(ProfileWrite, BatchAppliesInOrder) {
    CTempDir dir;
    CProfile profile(PrepareProfile(dir, "[B]\nx=1\n"));
    const CProfileEntry entries[] = {
        {"A", "k", "1"}, {"B", "x", "2"}, {"A", "j", "3"}, {"a", "K", "4"}};
    EXPECT_TRUE(profile.WriteStrings(entries));
    EXPECT_EQ(ReadFileBytes(profile.Path()), "[B]\nx=2\n\n[A]\nk=4\nj=3\n");
    // One bad entry keeps all of them out.
    const CProfileEntry mixed[] = {{"A", "k", "5"}, {"A", "bad=key", "6"}};
    EXPECT_FALSE(profile.WriteStrings(mixed));
    EXPECT_EQ(ReadFileBytes(profile.Path()), "[B]\nx=2\n\n[A]\nk=4\nj=3\n");
}

TEST(ProfileWrite, KeepsPermissionsAndCreatesWithUmask) {
    CTempDir dir;
    // The mask belongs to the whole process, so it is set to a known value for this one write and
    // put back straight afterwards.
    const mode_t oldMask = ::umask(022);
    CProfile fresh(dir / "fresh.ini");
    EXPECT_TRUE(fresh.WriteString("A", "k", "1"));
    ::umask(oldMask);
    struct stat st;
    ASSERT_EQ(::stat(fresh.Path().c_str(), &st), 0);
    // A new file starts from 0666, and the mask 022 takes away write access for group and others,
    // which leaves 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    CProfile kept(PrepareProfile(dir, "[A]\nk=1\n"));
    // Differs from the 0644 a newly created file would get, so a write that replaced the file
    // without carrying over its mode would be noticed.
    ASSERT_EQ(::chmod(kept.Path().c_str(), 0640), 0);
    EXPECT_TRUE(kept.WriteString("A", "k", "2"));
    ASSERT_EQ(::stat(kept.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(kept.Path()), "[A]\nk=2\n");
}

// Writes through a chain of two links and expects the text in the file at its end, with both links
// still in place.
TEST(ProfileWrite, ThroughSymbolicLinkUpdatesTheFileItNames) {
    CTempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "conf").c_str(), 0755), 0);
    WriteFileBytes(dir / "real/target.ini", "[A]\nk=1\n");
    // A relative link, resolved against the link's own directory; and a link to it.
    ASSERT_EQ(::symlink("../real/target.ini", (dir / "conf/middle.ini").c_str()), 0);
    ASSERT_EQ(::symlink("middle.ini", (dir / "conf/QUORLEX.INI").c_str()), 0);

    CProfile profile(dir / "conf/QUORLEX.INI");
    EXPECT_TRUE(profile.WriteString("A", "k", "2"));
    EXPECT_EQ(ReadFileBytes(dir / "real/target.ini"), "[A]\nk=2\n");
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been replaced by a regular file.
    ASSERT_EQ(::lstat((dir / "conf/QUORLEX.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat((dir / "conf/middle.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Both directories are listed, because a leftover helper file could lie beside the target or
    // beside the links.
    EXPECT_EQ(ListDirectory(dir / "real"), std::vector<std::string>{"target.ini"});
    EXPECT_EQ(ListDirectory(dir / "conf"), (std::vector<std::string>{"QUORLEX.INI", "middle.ini"}));

    // A link to a file not yet there: the write creates that file.
    ASSERT_EQ(::symlink("../real/later.ini", (dir / "conf/dangling.ini").c_str()), 0);
    CProfile dangling(dir / "conf/dangling.ini");
    EXPECT_TRUE(dangling.WriteString("A", "k", "3"));
    EXPECT_EQ(ReadFileBytes(dir / "real/later.ini"), "[A]\nk=3\n");

    // A loop of links cannot be written.
    ASSERT_EQ(::symlink("loop2", (dir / "conf/loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (dir / "conf/loop2").c_str()), 0);
    CProfile loop(dir / "conf/loop1");
    // The two links name each other, so following them never reaches a file, and the write has to
    // report failure.
    EXPECT_FALSE(loop.WriteString("A", "k", "4"));
}

// Neither a nor b exists beforehand, so the write has to create more than one level.
TEST(ProfileWrite, CreatesMissingDirectories) {
    CTempDir dir;
    CProfile profile(dir / "a/b/QUORLEX.INI");
    EXPECT_TRUE(profile.WriteString("A", "k", "1"));
    EXPECT_EQ(ReadFileBytes(profile.Path()), "[A]\nk=1\n");
    struct stat st;
    ASSERT_EQ(::stat((dir / "a/b").c_str(), &st), 0);
    // Access for the owner only. The mask 0777 leaves out the set-group-ID bit, which a new
    // directory can inherit from its parent.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A directory stands where the file should be: the write reports failure, and a read treats it
// like a missing profile and gives the default.
TEST(ProfileWrite, RefusesWhatIsNotARegularFile) {
    CTempDir dir;
    ASSERT_EQ(::mkdir((dir / "QUORLEX.INI").c_str(), 0755), 0);
    CProfile profile(dir / "QUORLEX.INI");
    EXPECT_FALSE(profile.WriteString("A", "k", "1"));
    EXPECT_EQ(profile.GetString("A", "k", "d"), "d");
}

// Runs body in a child process, so that lowered privileges and resource limits stay
// there; returns the child's exit status, or -1 when it did not exit normally.
int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    // The child leaves through _exit, which skips exit handlers and does not flush stdio buffers
    // copied from the parent, so test output is not printed twice. Only the low 8 bits of the
    // returned number reach the parent.
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    // The order matters: waiting makes sense only after a successful fork, and the status may be
    // examined only once waitpid has filled it in. A child killed by a signal ends up here as -1.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Child exit codes: 0 the write failed as it should, 1 it claimed success, 2 the child
// could not set itself up.
constexpr int kWriteFailed = 0;

// Each fault makes the write fail in a different way, and each time the old text has to remain
// whole with no other file beside it.
TEST(ProfileWrite, FailureLeavesTheOldFileIntact) {
    const std::string old = "[Recent File List]\nFile1=a.txt\n[Main]\nTabspace=8\n";
    struct SFault {
        const char* name;
        // Runs in the parent, after the profile has been written and before the fork; what it
        // changes on disk is therefore seen by both processes.
        std::function<void(const CTempDir&)> setup;
        std::function<bool()> enter; // run in the child before the write
        std::string value;
    };
    // When run as root, the first two cases give up the group before the user, because after
    // setuid the process would no longer be allowed to change its group. An ordinary user keeps
    // its identity and is already stopped by the modes.
    const SFault faults[] = {
        {"read-only directory",
         [](const CTempDir& dir) { ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0); },
         [] {
             // root writes anywhere; the check needs an ordinary user
             return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
         },
         "12"},
        {"unreadable profile",
         [](const CTempDir& dir) {
             // The directory is open to all, so only the unreadable file can stop the write.
             ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
             // A write has to keep the other entries, so it must first read the old text; when it
             // cannot, it has to fail rather than start again from an empty file.
             ASSERT_EQ(::chmod((dir / "QUORLEX.INI").c_str(), 0), 0);
         },
         [] { return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0); }, "12"},
        {"file size limit hit midway", [](const CTempDir&) {},
         [] {
             // By default this signal ends the process at the limit, and RunInChild would return
             // -1. Ignored, it lets the write call fail with an error that the code under test can
             // handle.
             std::signal(SIGXFSZ, SIG_IGN);
             // The old file has 49 bytes and fits, but with the 200-digit value the new text has
             // 248, so writing stops partway.
             const rlimit limit{64, 64};
             return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         std::string(200, '7')},
    };
    for (const SFault& f : faults) {
        SCOPED_TRACE(f.name);
        CTempDir dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0); // let a lowered child look inside
        CProfile profile(PrepareProfile(dir, old));
        // Readable by a child with lowered rights, so that in the first case only the directory's
        // mode stands in the way of the write.
        ASSERT_EQ(::chmod(profile.Path().c_str(), 0644), 0);
        f.setup(dir);
        const int status = RunInChild([&] {
            if (!f.enter()) {
                // A separate code, so that a child that never reached the write is not counted as
                // a write that failed as expected.
                return 2;
            }
            return profile.WriteString("Main", "Tabspace", f.value) ? 1 : kWriteFailed;
        });
        ::chmod(dir.Path().c_str(), 0755);
        ::chmod(profile.Path().c_str(), 0644);
        EXPECT_EQ(status, kWriteFailed);
        // Compared only after the modes have been opened up again; otherwise the parent itself
        // might be unable to read the file or list the directory.
        EXPECT_EQ(ReadFileBytes(profile.Path()), old);
        EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"QUORLEX.INI"});
    }
}

// XDG_CONFIG_HOME is used only when it holds an absolute path. Unset, empty or relative, it is
// passed over in favour of .config under HOME.
TEST(ProfilePath, FollowsTheConfigDirectoryVariables) {
    const struct {
        const char* name;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"config home set", "/cfg", "/home/u", "/cfg/QUORLEX.INI"},
        {"config home unset", nullptr, "/home/u", "/home/u/.config/QUORLEX.INI"},
        {"config home empty", "", "/home/u", "/home/u/.config/QUORLEX.INI"},
        {"config home relative", "rel/cfg", "/home/u", "/home/u/.config/QUORLEX.INI"},
    };
    // Both guards are created before the first Set, so that they hold the values from before the
    // test and not those of a case.
    const CEnvironmentGuard xdg("XDG_CONFIG_HOME");
    const CEnvironmentGuard home("HOME");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are set anew for each case, and a null pointer stands for an unset one,
        // so nothing carries over from the case before.
        xdg.Set(c.xdg);
        home.Set(c.home);
        EXPECT_EQ(ProfilePath(), c.expected);
    }
}

// Follows the normal course of a first start: the read gives the default and creates nothing, and
// only the write makes the two missing directories and the file.
TEST(ProfilePath, FirstWriteCreatesTheConfigDirectory) {
    CTempDir dir;
    const CEnvironmentGuard xdg("XDG_CONFIG_HOME");
    // Has to come before ProfilePath is called, since the profile keeps the path it is built with.
    xdg.Set((dir / "new/config").c_str());
    CProfile profile(ProfilePath());
    EXPECT_EQ(profile.GetInt("Diff", "LineWindow", 250), 250);
    EXPECT_FALSE(FileExists(dir / "new"));
    EXPECT_TRUE(profile.WriteInt("Diff", "LineWindow", 500));
    EXPECT_EQ(ReadFileBytes(dir / "new/config/QUORLEX.INI"), "[Diff]\nLineWindow=500\n");
}

} // namespace
