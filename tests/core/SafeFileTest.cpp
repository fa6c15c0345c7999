// Saving through CSafeFile: which way each kind of target is written, what the user may
// and may not replace, and that a failure at any point leaves the old bytes.
#include "ChildReport.h"
#include "SafeFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using qtest::CTempDir;
using qtest::ListDirectory;
using qtest::ReadFileBytes;
using qtest::ReportFromChild;
using qtest::WriteFileBytes;

constexpr uid_t kNobody = 65534;

const char* MethodName(CSafeFile::EMethod method) {
    switch (method) {
    case CSafeFile::EMethod::Replace:
        return "replace";
    case CSafeFile::EMethod::InPlace:
        return "in place";
    case CSafeFile::EMethod::Stream:
        return "stream";
    default:
        return "none";
    }
}

// Saves text to path in pieces of chunk bytes and says how it went: "replace", "in place"
// or "stream" when saved, "open: REASON" or "write: REASON" when not.
std::string Save(const std::string& path, const std::string& text, std::size_t chunk = 4096) {
    CSafeFile file;
    if (!file.Open(path)) {
        return "open:" + std::string(std::strerror(file.Error()));
    }
    const std::string method = MethodName(file.Method());
    bool ok = true;
    for (std::size_t at = 0; ok && at < text.size(); at += chunk) {
        ok = file.Write(std::string_view(text).substr(at, chunk));
    }
    if (!ok || !file.Commit()) {
        file.Abort();
        return "write:" + std::string(std::strerror(file.Error()));
    }
    return method;
}

// Everything until the end of the file or pipe.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

struct stat StatOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

std::string Lines(int count, const std::string& word) {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += word + " " + std::to_string(n) + "\r\n";
    }
    return text;
}

// ---- Targets the process may write: the way chosen, and what each name shows after.

TEST(SafeFile, WayChosenByTheTarget) {
    struct SCase {
        const char* name;
        std::string oldText;   // empty: no file there before
        int extraLinks;        // hard links beside "target"
        uid_t owner;           // of the old file
        mode_t mode;           // of the old file
        std::string newText;
        const char* method;
    };
    const SCase cases[] = {
        {"new file", "", 0, 0, 0, "fresh\r\n", "replace"},
        {"one name", "old\r\n", 0, 0, 0640, "new text\r\n", "replace"},
        {"someone else's, saved by root", "old\r\n", 0, kNobody, 0604, "new\r\n", "replace"},
        {"empty new text", "old\r\n", 0, 0, 0644, "", "replace"},
        {"two names, shorter text", Lines(300, "old"), 1, 0, 0644, "short\r\n", "in place"},
        {"three names, longer text", "old\r\n", 2, 0, 0600, Lines(30000, "new"), "in place"},
        {"two names, empty text", "old\r\n", 1, 0, 0644, "", "in place"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string target = dir / "target";
        std::vector<std::string> names = {target};
        ino_t inode = 0;
        if (!c.oldText.empty()) {
            WriteFileBytes(target, c.oldText);
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner), 0);
            inode = StatOf(target).st_ino;
            for (int n = 0; n < c.extraLinks; ++n) {
                names.push_back(dir / ("link" + std::to_string(n)));
                ASSERT_EQ(::link(target.c_str(), names.back().c_str()), 0);
            }
        }
        const std::vector<std::string> before = c.oldText.empty()
                                                    ? std::vector<std::string>{"target"}
                                                    : ListDirectory(dir.Path());

        EXPECT_EQ(Save(target, c.newText), c.method);

        for (const std::string& name : names) {
            EXPECT_EQ(ReadFileBytes(name), c.newText) << name;
        }
        EXPECT_EQ(ListDirectory(dir.Path()), before); // no temporary file left
        if (!c.oldText.empty()) {
            const struct stat st = StatOf(target);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            EXPECT_EQ(st.st_uid, c.owner);
            EXPECT_EQ(st.st_gid, c.owner);
            EXPECT_EQ(st.st_nlink, static_cast<nlink_t>(1 + c.extraLinks));
            if (c.extraLinks > 0) {
                EXPECT_EQ(st.st_ino, inode);
            }
        }
    }
}

// Names up to the longest a folder takes: the temporary name beside them is cut to fit.
TEST(SafeFile, NamesNearTheLengthLimit) {
    std::string accented;
    while (accented.size() + 2 <= 255) {
        accented += "\xc3\xa9"; // 127 two-byte letters, 254 bytes
    }
    const std::string names[] = {std::string(200, 'n'), std::string(241, 'n'),
                                 std::string(255, 'n'), accented, accented.substr(0, 250)};
    for (const std::string& name : names) {
        for (const bool exists : {false, true}) {
            SCOPED_TRACE(std::to_string(name.size()) + (exists ? " bytes, existing" : " bytes"));
            CTempDir dir;
            const std::string path = dir / name;
            if (exists) {
                WriteFileBytes(path, "old\n");
            }
            EXPECT_EQ(Save(path, "new\r\n"), "replace");
            EXPECT_EQ(ReadFileBytes(path), "new\r\n");
            EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{name});
        }
    }
    // One byte more than a folder takes is the system's refusal, nothing else.
    CTempDir dir;
    EXPECT_EQ(Save(dir / std::string(256, 'n'), "new\r\n"), "open:File name too long");
    EXPECT_TRUE(ListDirectory(dir.Path()).empty());
}

// ---- What another user may do: the file's own permission decides, and the file stays
// whose it was.

TEST(SafeFile, UnprivilegedUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to set up files of another user";
    }
    struct SCase {
        const char* name;
        bool exists;
        mode_t fileMode;
        mode_t dirMode;
        const char* result;
        bool changed;
    };
    const SCase cases[] = {
        // Renaming over it would work in a folder anyone may write; the file says no.
        {"read-only file, open folder", true, 0444, 0777, "open:Permission denied", false},
        // Nothing can be made beside it, so it is written where it is.
        {"writable file, closed folder", true, 0666, 0555, "in place", true},
        // A replacement would belong to the user who saves.
        {"writable file of root, open folder", true, 0666, 0777, "in place", true},
        {"new file, closed folder", false, 0, 0555, "open:Permission denied", false},
        {"new file, open folder", false, 0, 0777, "replace", true},
    };
    const std::string newText = Lines(50, "new");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir top;
        ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
        const std::string dir = top / "d";
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        const std::string target = dir + "/merge.out";
        if (c.exists) {
            WriteFileBytes(target, "old\r\n");
            ASSERT_EQ(::chmod(target.c_str(), c.fileMode), 0);
        }
        ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);

        const std::string result =
            ReportFromChild({.m_bAsNobody = true}, [&] { return Save(target, newText); });
        ASSERT_NE(result.rfind("!", 0), 0u) << result;
        EXPECT_EQ(result, c.result);

        EXPECT_EQ(ReadFileBytes(target), c.changed ? newText : c.exists ? "old\r\n" : "<missing>");
        EXPECT_EQ(ListDirectory(dir), (c.exists || c.changed) ? std::vector<std::string>{"merge.out"}
                                                              : std::vector<std::string>{});
        if (c.exists) {
            const struct stat st = StatOf(target);
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 07777, c.fileMode);
        }
    }
}

// ---- Targets that are not regular files, and open files named through /proc.

TEST(SafeFile, TargetsThatAreNotRegularFiles) {
    const std::string text = "line one\nline two\n";
    // /dev/null swallows it.
    EXPECT_EQ(Save("/dev/null", text), "stream");

    // A pipe with a reader at the other end. The text fits in the pipe, so it can be read
    // once the save is over; with no writer it reads as empty at once.
    {
        CTempDir dir;
        const std::string fifo = dir / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
        EXPECT_EQ(Save(fifo, text), "stream");
        EXPECT_EQ(ReadAll(reader), text);
        ::close(reader);
        EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"fifo"});
    }

    // A terminal, raw so that the bytes arrive as written.
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const std::string slave = ::ptsname(master);
        const int keep = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(keep, 0);
        struct termios tio;
        ASSERT_EQ(::tcgetattr(keep, &tio), 0);
        ::cfmakeraw(&tio);
        ASSERT_EQ(::tcsetattr(keep, TCSANOW, &tio), 0);
        EXPECT_EQ(Save(slave, text), "stream");
        std::string read;
        char buffer[256];
        struct pollfd p = {master, POLLIN, 0};
        while (read.size() < text.size() && ::poll(&p, 1, 2000) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            read.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(read, text);
        ::close(keep);
        ::close(master);
    }

    // A pipe and a regular file open in this process, named as /dev/stdout names standard
    // output. The file is added to, as a shell's >> would, and stays the same file, even
    // when no folder holds it any more.
    for (const char* prefix : {"/proc/self/fd/", "/dev/fd/"}) {
        SCOPED_TRACE(prefix);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        EXPECT_EQ(Save(prefix + std::to_string(fds[1]), text), "stream");
        ::close(fds[1]);
        EXPECT_EQ(ReadAll(fds[0]), text);
        ::close(fds[0]);

        // A file this process has open: written through that descriptor at its position,
        // so that what the descriptor writes next follows the text, even when no folder
        // holds the file any more.
        struct SOpenCase {
            const char* name;
            int flags;
            bool unlinked;
        };
        const SOpenCase open[] = {
            {"appending", O_WRONLY | O_APPEND, false},
            {"written from its start", O_WRONLY | O_TRUNC, false},
            {"unlinked", O_RDWR, true},
        };
        for (const SOpenCase& c : open) {
            SCOPED_TRACE(c.name);
            CTempDir dir;
            const std::string out = dir / "out";
            WriteFileBytes(out, "old text\n");
            const int fd = ::open(out.c_str(), c.flags);
            ASSERT_GE(fd, 0);
            const ino_t inode = StatOf(out).st_ino;
            if (c.unlinked) {
                ASSERT_EQ(::unlink(out.c_str()), 0);
                ASSERT_EQ(::lseek(fd, 0, SEEK_END), 9);
            }
            ASSERT_EQ(::write(fd, "head\n", 5), 5);
            EXPECT_EQ(Save(prefix + std::to_string(fd), text), "stream");
            ASSERT_EQ(::write(fd, "tail\n", 5), 5);
            const std::string before = (c.flags & O_TRUNC) ? "" : "old text\n";
            struct stat st;
            ASSERT_EQ(::fstat(fd, &st), 0);
            EXPECT_EQ(st.st_ino, inode);
            // Read through a new opening of the same file, which may have no name left.
            const int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY);
            ASSERT_GE(reader, 0);
            EXPECT_EQ(ReadAll(reader), before + "head\n" + text + "tail\n");
            ::close(reader);
            EXPECT_EQ(ListDirectory(dir.Path()),
                      c.unlinked ? std::vector<std::string>{} : std::vector<std::string>{"out"});
            ::close(fd);
        }
    }
}

// ---- Failing midway: the file-size limit with its signal at the default action. The
// process must live to clean up, and the old bytes must be there after.

TEST(SafeFile, FileSizeLimitMidway) {
    constexpr rlim_t kLimit = 4096;
    struct SCase {
        const char* name;
        std::string oldText; // empty: no file before
        bool secondName;
        std::string newText;
        std::size_t chunk; // written in pieces of this size
    };
    const SCase cases[] = {
        {"new file, failing in a write", "", false, Lines(20000, "new"), 1000},
        {"new file, failing at the end", "", false, Lines(1000, "new"), 1000},
        {"replacement, one large write", Lines(100, "old"), false, Lines(20000, "new"), 1 << 20},
        {"in place, old file under the limit", Lines(100, "old"), true, Lines(20000, "new"), 500},
        {"in place, old file over the limit", Lines(2000, "old"), true, Lines(20000, "new"), 500},
        {"in place, failing at the end", Lines(10, "old"), true, Lines(1000, "new"), 100},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string target = dir / "merge.out";
        if (!c.oldText.empty()) {
            WriteFileBytes(target, c.oldText);
        }
        if (c.secondName) {
            ASSERT_EQ(::link(target.c_str(), (dir / "other").c_str()), 0);
        }
        const std::vector<std::string> before = ListDirectory(dir.Path());
        const std::string result =
            ReportFromChild({.m_nFileSizeLimit = kLimit}, [&] { return Save(target, c.newText, c.chunk); });
        EXPECT_EQ(result, "write:File too large");
        EXPECT_EQ(ListDirectory(dir.Path()), before);
        if (!c.oldText.empty()) {
            EXPECT_EQ(ReadFileBytes(target), c.oldText);
        }
    }
    // Under the limit, the same in-place write goes through.
    CTempDir dir;
    const std::string target = dir / "merge.out";
    WriteFileBytes(target, Lines(2000, "old"));
    ASSERT_EQ(::link(target.c_str(), (dir / "other").c_str()), 0);
    EXPECT_EQ(ReportFromChild({.m_nFileSizeLimit = kLimit}, [&] { return Save(target, "short\r\n"); }), "in place");
    EXPECT_EQ(ReadFileBytes(dir / "other"), "short\r\n");
}

// Dropping a write half done, by Abort or by the object going, leaves the old file.
TEST(SafeFile, AbandonedWriteLeavesTheOldFile) {
    const std::string oldText = Lines(100, "old");
    const std::string part = Lines(10000, "new"); // more than the buffer holds
    for (const bool secondName : {false, true}) {
        for (const bool explicitAbort : {false, true}) {
            SCOPED_TRACE(std::string(secondName ? "in place" : "replace") +
                         (explicitAbort ? ", Abort" : ", destroyed"));
            CTempDir dir;
            const std::string target = dir / "merge.out";
            WriteFileBytes(target, oldText);
            if (secondName) {
                ASSERT_EQ(::link(target.c_str(), (dir / "other").c_str()), 0);
            }
            const std::vector<std::string> before = ListDirectory(dir.Path());
            {
                CSafeFile file;
                ASSERT_TRUE(file.Open(target));
                ASSERT_TRUE(file.Write(part));
                if (explicitAbort) {
                    file.Abort();
                    EXPECT_FALSE(file.Commit());
                }
            }
            EXPECT_EQ(ReadFileBytes(target), oldText);
            EXPECT_EQ(ListDirectory(dir.Path()), before);
        }
    }
}

// The profile's writer keeps to replacement: what is not a regular file is refused.
TEST(SafeFile, ReplaceOnlyRefusesWhatItCannotReplace) {
    CTempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CAtomicFile file;
    EXPECT_FALSE(file.Open("/dev/null"));
    EXPECT_FALSE(file.Open(fifo)); // and does not wait for a reader
    const std::string plain = dir / "plain";
    WriteFileBytes(plain, "old\n");
    ASSERT_TRUE(file.Open(plain));
    ASSERT_TRUE(file.Write("new\n"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFileBytes(plain), "new\n");
    EXPECT_EQ(ListDirectory(dir.Path()), (std::vector<std::string>{"fifo", "plain"}));
}

} // namespace
