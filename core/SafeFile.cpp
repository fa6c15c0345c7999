#include "SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
// The file system of /proc, whose links name open files rather than places.
constexpr long kProcMagic = 0x9fa0;

// While it lives, a write past the file-size limit returns EFBIG instead of ending the
// process with SIGXFSZ, so that the caller can clean up and say what happened. The
// signal is blocked for this thread only; one raised meanwhile is taken off before the
// mask is put back.
class CFileSizeGuard {
public:
    CFileSizeGuard() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGXFSZ);
        m_bBlocked = ::pthread_sigmask(SIG_BLOCK, &set, &m_old) == 0 && !sigismember(&m_old, SIGXFSZ);
    }
    ~CFileSizeGuard() {
        if (!m_bBlocked) {
            return;
        }
        const int saved = errno;
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGXFSZ);
        const timespec zero = {0, 0};
        while (::sigtimedwait(&set, nullptr, &zero) == SIGXFSZ) {
        }
        ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
        errno = saved;
    }
    CFileSizeGuard(const CFileSizeGuard&) = delete;
    CFileSizeGuard& operator=(const CFileSizeGuard&) = delete;

private:
    sigset_t m_old;
    bool m_bBlocked = false;
};

// Writes all of data, at offset when it is not negative, else at the file's position;
// adds to reached every byte that got into the file, those of a write that then failed
// included. False with errno on an error.
bool WriteCounted(int fd, std::string_view data, off_t offset, off_t& reached) {
    CFileSizeGuard guard;
    while (!data.empty()) {
        const ssize_t n = offset < 0 ? ::write(fd, data.data(), data.size())
                                     : ::pwrite(fd, data.data(), data.size(), offset + reached);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
        reached += n;
    }
    return true;
}

bool OnProcFileSystem(const std::string& path) {
    struct statfs fs;
    return ::statfs(path.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
}

bool SameEntry(const std::string& a, const char* b) {
    struct stat sa;
    struct stat sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// What a link in /proc/PID/fd names: an open file, not a place. For this process's own
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) the number too, -1 for another's.
struct SOpenFileLink {
    bool found = false;
    int ownFd = -1;
};

void CheckOpenFileLink(const std::string& link, SOpenFileLink& open) {
    const std::string dir = DirectoryOf(link);
    if (open.found || dir.size() < 3 || dir.compare(dir.size() - 3, 3, "/fd") != 0 ||
        !OnProcFileSystem(dir)) {
        return;
    }
    open.found = true;
    const std::string number = link.substr(link.rfind('/') + 1);
    char* end = nullptr;
    const long fd = std::strtol(number.c_str(), &end, 10);
    if (!number.empty() && *end == '\0' && fd >= 0 && fd <= INT_MAX &&
        (SameEntry(dir, "/proc/self/fd") || SameEntry(dir, "/proc/thread-self/fd"))) {
        open.ownFd = static_cast<int>(fd);
    }
}

// ResolveLinks, and whether a link on the way names an open file (as /dev/stdout's does).
bool ResolveChain(const std::string& path, std::string& target, SOpenFileLink& open) {
    open = {};
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            return errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode)) {
            return true;
        }
        CheckOpenFileLink(target, open);
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) {
            return false;
        }
        if (link.front() == '/') {
            target = link;
        } else {
            const std::size_t slash = target.rfind('/');
            target = (slash == std::string::npos) ? link : target.substr(0, slash + 1) + link;
        }
    }
    return false; // a loop of links
}

// The temporary name beside target: ".NAME.PID.N.tmp", with NAME cut short when the
// whole would not fit in a directory entry (never inside a UTF-8 sequence).
std::string TemporaryName(const std::string& target, unsigned counter) {
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    char suffix[48];
    const std::size_t suffixLength = static_cast<std::size_t>(
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter));
    const std::size_t room = NAME_MAX - 1 - suffixLength;
    if (base.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        base.resize(cut);
    }
    std::string name = dir;
    name += '.';
    name += base;
    name += suffix;
    return name;
}

} // namespace

bool ResolveLinks(const std::string& path, std::string& target) {
    SOpenFileLink open;
    return ResolveChain(path, target, open);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view data) {
    off_t reached = 0;
    return WriteCounted(fd, data, -1, reached);
}

std::string ReasonLine(int error) {
    if (error == 0) {
        return {};
    }
    std::string line = "\n";
    line += std::strerror(error);
    return line;
}

CSafeFile::~CSafeFile() {
    Abort();
}

bool CSafeFile::Fail(int error) {
    if (m_nError == 0) {
        m_nError = error != 0 ? error : EIO;
    }
    return false;
}

bool CSafeFile::Open(const std::string& path, mode_t newFileMode, bool replaceOnly) {
    Abort();
    m_strTarget.clear();
    m_nError = 0;
    m_bFailed = false;
    m_bCutBack = false;
    m_nWritten = 0;
    m_nStart = 0;
    m_nSeekBack = -1;
    if (path.empty()) {
        return Fail(ENOENT);
    }
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        return Fail(errno); // a loop of links, a file where a folder should be, ...
    }
    if (exists && S_ISDIR(st.st_mode)) {
        return Fail(EISDIR);
    }
    SOpenFileLink openFile;
    if (!ResolveChain(path, m_strTarget, openFile)) {
        return Fail(ELOOP);
    }
    if (!exists) {
        return OpenReplace(nullptr, newFileMode);
    }
    if (!S_ISREG(st.st_mode) || openFile.found) {
        return replaceOnly ? Fail(EINVAL) : OpenStream(path, openFile.ownFd);
    }
    // A folder we may write lets a rename replace a file we may not write; the file's own
    // permission decides, for the user who runs the program.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, 0) != 0) {
        return Fail(errno);
    }
    if (replaceOnly) {
        return OpenReplace(&st, newFileMode);
    }
    if (st.st_nlink == 1 && OpenReplace(&st, newFileMode)) {
        return true;
    }
    m_nError = 0;
    return OpenInPlace(st);
}

bool CSafeFile::OpenStream(const std::string& path, int ownFd) {
    int flags = 0;
    if (ownFd >= 0) {
        // One of our own descriptors is written through itself, at its own position, so
        // that what else goes to it (the listing on standard output) follows in order.
        flags = ::fcntl(ownFd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            return Fail(flags < 0 ? errno : EBADF);
        }
        m_fd = ::fcntl(ownFd, F_DUPFD_CLOEXEC, 0);
    } else {
        // The kernel follows the links itself: a terminal, a pipe, a file another process
        // has open, even one no longer in any folder. A regular file is added to, as a
        // shell's >> would, so that what it holds stays.
        struct stat st;
        const bool regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        flags = regular ? O_APPEND : 0;
        m_fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags);
    }
    if (m_fd < 0) {
        return Fail(errno);
    }
    struct stat now;
    m_bCutBack = ::fstat(m_fd, &now) == 0 && S_ISREG(now.st_mode);
    if (m_bCutBack) {
        const off_t at = (flags & O_APPEND) ? now.st_size : ::lseek(m_fd, 0, SEEK_CUR);
        m_nStart = std::max<off_t>(at, now.st_size);
        m_nSeekBack = (flags & O_APPEND) ? -1 : at;
    }
    m_method = EMethod::Stream;
    return true;
}

bool CSafeFile::OpenReplace(const struct stat* old, mode_t newFileMode) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_strTemp = TemporaryName(m_strTarget, ++counter);
        // A replacement gets the old mode before the rename; a new file the usual mode
        // under the umask.
        m_fd = ::open(m_strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      old ? 0600 : newFileMode);
        if (m_fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (m_fd < 0) {
        m_strTemp.clear();
        return Fail(errno);
    }
    if (old) {
        // A new file that cannot have the old owner and group would change whose the
        // file is; then the old one is written in place instead.
        const bool owned = old->st_uid == ::geteuid() && old->st_gid == ::getegid();
        if ((!owned && ::fchown(m_fd, old->st_uid, old->st_gid) != 0) ||
            ::fchmod(m_fd, old->st_mode & 07777) != 0) {
            const int error = errno;
            Close();
            return Fail(error);
        }
    }
    m_buffer.reserve(kBufferSize);
    m_method = EMethod::Replace;
    return true;
}

bool CSafeFile::OpenInPlace(const struct stat& old) {
    m_fd = ::open(m_strTarget.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        return Fail(errno);
    }
    // The old bytes are kept to be put back should the new text not get through whole.
    try {
        m_old.resize(static_cast<std::size_t>(old.st_size));
        std::size_t have = 0;
        for (;;) {
            if (have == m_old.size()) {
                m_old.resize(have + kBufferSize); // the file grew meanwhile
            }
            const ssize_t n = ::pread(m_fd, m_old.data() + have, m_old.size() - have,
                                      static_cast<off_t>(have));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                const int error = errno;
                Close();
                return Fail(error);
            }
            if (n == 0) {
                break;
            }
            have += static_cast<std::size_t>(n);
        }
        m_old.resize(have);
        m_buffer.reserve(kBufferSize);
    } catch (const std::bad_alloc&) {
        Close();
        return Fail(ENOMEM);
    }
    m_method = EMethod::InPlace;
    return true;
}

bool CSafeFile::Put(std::string_view data) {
    // In place the offset is the count of bytes written so far, from the start.
    if (!m_bFailed && !WriteCounted(m_fd, data, m_method == EMethod::InPlace ? 0 : -1, m_nWritten)) {
        m_bFailed = true;
        Fail(errno);
    }
    return !m_bFailed;
}

bool CSafeFile::Flush() {
    if (!m_buffer.empty()) {
        Put(m_buffer);
    }
    m_buffer.clear();
    return !m_bFailed;
}

bool CSafeFile::Write(std::string_view data) {
    if (m_fd < 0 || m_bFailed) {
        return false;
    }
    if (m_buffer.size() + data.size() > kBufferSize) {
        if (!Flush()) {
            return false;
        }
        if (data.size() >= kBufferSize) {
            return Put(data);
        }
    }
    m_buffer.append(data);
    return true;
}

bool CSafeFile::PutBack() {
    CFileSizeGuard guard;
    // Only what the new text reached was changed; the rest is still the old bytes, also
    // past a file-size limit that the old file already went beyond.
    const std::size_t changed =
        std::min(m_old.size(), static_cast<std::size_t>(std::max<off_t>(m_nWritten, 0)));
    off_t reached = 0;
    bool ok = WriteCounted(m_fd, std::string_view(m_old).substr(0, changed), 0, reached);
    ok = ::ftruncate(m_fd, static_cast<off_t>(m_old.size())) == 0 && ok;
    ok = ::fsync(m_fd) == 0 && ok;
    return ok;
}

bool CSafeFile::Commit() {
    if (m_fd < 0) {
        return Fail(EBADF);
    }
    CFileSizeGuard guard;
    bool ok = Flush();
    auto check = [&](bool done) {
        if (ok && !done) {
            ok = Fail(errno);
        }
    };
    switch (m_method) {
    case EMethod::Replace: {
        check(::fsync(m_fd) == 0);
        const int fd = m_fd;
        m_fd = -1;
        check(::close(fd) == 0);
        check(ok && ::rename(m_strTemp.c_str(), m_strTarget.c_str()) == 0);
        if (!ok) {
            Abort();
            return false;
        }
        m_strTemp.clear();
        // The rename is done; making the directory entry durable is the best we can add.
        const int dirFd =
            ::open(DirectoryOf(m_strTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        break;
    }
    case EMethod::InPlace:
        if (ok && m_nWritten < static_cast<off_t>(m_old.size())) {
            // The cut comes last, once the new text is whole: until then the tail was still
            // the old bytes. From here a failure puts back all of them.
            check(::ftruncate(m_fd, m_nWritten) == 0);
            m_nWritten = static_cast<off_t>(m_old.size());
        }
        check(ok && ::fsync(m_fd) == 0);
        if (!ok) {
            Abort();
            return false;
        }
        break;
    case EMethod::Stream: {
        struct stat st;
        if (ok && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
            check(::fsync(m_fd) == 0);
        }
        if (!ok) {
            Abort();
            return false;
        }
        break;
    }
    case EMethod::None:
        break;
    }
    Close();
    return true;
}

void CSafeFile::Abort() {
    if (m_fd >= 0) {
        m_buffer.clear();
        if (m_method == EMethod::InPlace && m_nWritten > 0) {
            if (!PutBack()) {
                Fail(errno);
            }
        } else if (m_method == EMethod::Stream && m_bCutBack && m_nWritten > 0) {
            // What the text added to a regular file goes again; bytes it wrote over within
            // the old size cannot come back.
            CFileSizeGuard guard;
            struct stat st;
            if (::fstat(m_fd, &st) == 0 && st.st_size > m_nStart) {
                (void)::ftruncate(m_fd, m_nStart);
            }
            if (m_nSeekBack >= 0) {
                (void)::lseek(m_fd, m_nSeekBack, SEEK_SET);
            }
        }
    }
    Close();
}

void CSafeFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_strTemp.empty()) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
    m_buffer.clear();
    std::string().swap(m_old);
    m_nWritten = 0;
    m_method = EMethod::None;
}
