#include "SafeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ResolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            return errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode)) {
            return true;
        }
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

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

} // namespace

CAtomicFile::~CAtomicFile() {
    Abort();
}

bool CAtomicFile::Open(const std::string& path, mode_t newFileMode) {
    Abort();
    m_bFailed = false;
    if (path.empty() || !ResolveLinks(path, m_strTarget)) {
        return false;
    }
    struct stat st;
    m_bExisted = ::stat(m_strTarget.c_str(), &st) == 0;
    if (m_bExisted) {
        if (!S_ISREG(st.st_mode)) {
            return false;
        }
        m_mode = st.st_mode & 07777;
        m_uid = st.st_uid;
        m_gid = st.st_gid;
    } else if (errno != ENOENT) {
        return false;
    }
    const std::string dir = DirectoryOf(m_strTarget);
    const std::string base = m_strTarget.substr(m_strTarget.rfind('/') + 1);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_strTemp = dir + "/." + base + "." + std::to_string(::getpid()) + "." +
                    std::to_string(++counter) + ".tmp";
        // A replaced file gets its old mode before the rename; a new one the usual mode
        // under the umask.
        m_fd = ::open(m_strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      m_bExisted ? 0600 : newFileMode);
        if (m_fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (m_fd < 0) {
        m_strTemp.clear();
        return false;
    }
    m_buffer.reserve(kBufferSize);
    return true;
}

bool CAtomicFile::Flush() {
    if (!m_bFailed && !m_buffer.empty()) {
        m_bFailed = !WriteAll(m_fd, m_buffer);
    }
    m_buffer.clear();
    return !m_bFailed;
}

bool CAtomicFile::Write(std::string_view data) {
    if (m_fd < 0 || m_bFailed) {
        return false;
    }
    if (m_buffer.size() + data.size() > kBufferSize) {
        if (!Flush()) {
            return false;
        }
        if (data.size() >= kBufferSize) {
            m_bFailed = !WriteAll(m_fd, data);
            return !m_bFailed;
        }
    }
    m_buffer.append(data);
    return true;
}

bool CAtomicFile::Commit() {
    if (m_fd < 0) {
        return false;
    }
    bool ok = Flush();
    if (ok && m_bExisted) {
        // Ownership can only be kept when we may give it away; the mode always can.
        if (::fchown(m_fd, m_uid, m_gid) != 0) {
            errno = 0;
        }
        ok = ::fchmod(m_fd, m_mode) == 0;
    }
    ok = ok && ::fsync(m_fd) == 0;
    ok = (::close(m_fd) == 0) && ok;
    m_fd = -1;
    ok = ok && ::rename(m_strTemp.c_str(), m_strTarget.c_str()) == 0;
    if (!ok) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
        return false;
    }
    m_strTemp.clear();
    // The rename is done; making the directory entry durable is the best we can add.
    const int dirFd = ::open(DirectoryOf(m_strTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void CAtomicFile::Abort() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_strTemp.empty()) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
    m_buffer.clear();
}
