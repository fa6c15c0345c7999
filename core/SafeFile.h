#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

// Follows symbolic links to the file they name, so that a write replaces that file and
// leaves the links in place. A link to a missing file gives the missing file's path;
// false for a loop of links or an unreadable link.
bool ResolveLinks(const std::string& path, std::string& target);
std::string DirectoryOf(const std::string& path);

// Writes all of data to fd, through signals and short writes; false on an error.
bool WriteAll(int fd, std::string_view data);

// Replaces a file as a whole or not at all: the text goes into a new file beside the
// target, is flushed to the disk, and only then renamed over the target, which keeps its
// permissions. Until Commit succeeds the old file is exactly as it was.
class CAtomicFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Starts the replacement of path (through its links). False when the file cannot be
    // replaced: a directory, an unreadable link, a directory we may not write to.
    bool Open(const std::string& path, mode_t newFileMode = 0666);
    // Buffered; false once any write has failed (the disk is full, a size limit).
    bool Write(std::string_view data);
    bool Commit();
    // Drops the new file; the target is untouched.
    void Abort();

    // Where the text will land once committed, links resolved.
    const std::string& Target() const { return m_strTarget; }

private:
    bool Flush();

    std::string m_strTarget;
    std::string m_strTemp;
    std::string m_buffer;
    int m_fd = -1;
    bool m_bExisted = false;
    bool m_bFailed = false;
    mode_t m_mode = 0;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};
