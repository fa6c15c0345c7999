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
// A write past the file-size limit fails with EFBIG instead of ending the process.
bool WriteAll(int fd, std::string_view data);

// "\n" and the system's words for the error number, to follow a message on a line of its
// own; empty for 0.
std::string ReasonLine(int error);

// Writes a file the way an editor saves one: the user's file gets the new text, or, when
// anything fails, keeps the old text byte for byte.
//
// How the text gets there depends on the target (links followed):
// - a regular file with one name, in a folder that takes a new file, whose owner and
//   group the new file can be given: the text goes into a temporary file beside it, is
//   flushed to the disk, and is renamed over it, which keeps its mode and owner;
// - a regular file with several names, in a folder that cannot take a temporary file, or
//   whose identity a new file could not keep: written in place, over the old bytes, with
//   the old bytes put back when the write fails;
// - not a regular file (a terminal, a pipe, /dev/null), or an open file named through
//   /dev/stdout, /dev/fd/N or /proc/PID/fd/N: written directly, one of this process's
//   own descriptors through itself at its position, a regular file another has open at
//   its end; what reached a non-regular target stays there;
// - a regular file the user may not write (judged for the real user, as access does):
//   refused, left alone.
// Until Commit succeeds, a regular target is exactly as it was (as long as the process
// is not killed in the middle of an in-place write).
class CSafeFile {
public:
    enum class EMethod {
        None,    // not open
        Replace, // temporary file renamed over the target
        InPlace, // the old bytes overwritten, a copy of them kept to put back
        Stream,  // written as it comes, nothing to put back
    };

    CSafeFile() = default;
    ~CSafeFile();
    CSafeFile(const CSafeFile&) = delete;
    CSafeFile& operator=(const CSafeFile&) = delete;

    // Starts the write of path. False, with Error() set, when it cannot be written at all:
    // a directory, a loop of links, a file the user may not write, a missing folder.
    // replaceOnly keeps to the first way above and refuses a target that would need another.
    bool Open(const std::string& path, mode_t newFileMode = 0666, bool replaceOnly = false);
    // Buffered; false once any write has failed (the disk is full, the file-size limit).
    bool Write(std::string_view data);
    // Makes the text the target's; false when that failed, the old text then kept.
    bool Commit();
    // Drops what was written; a regular target gets its old text back.
    void Abort();

    // The errno of the first failure; 0 when none.
    int Error() const { return m_nError; }
    EMethod Method() const { return m_method; }
    // Where the text lands, links resolved.
    const std::string& Target() const { return m_strTarget; }

private:
    bool Fail(int error);
    bool OpenStream(const std::string& path, int ownFd);
    bool OpenReplace(const struct stat* old, mode_t newFileMode);
    bool OpenInPlace(const struct stat& old);
    bool Put(std::string_view data);
    bool Flush();
    bool PutBack();
    void Close();

    std::string m_strTarget;
    std::string m_strTemp;
    std::string m_buffer;
    std::string m_old;     // the old bytes of an in-place write
    off_t m_nWritten = 0;  // bytes that reached the file, those of a failed write included
    int m_fd = -1;
    int m_nError = 0;
    bool m_bFailed = false;
    bool m_bCutBack = false; // a Stream to a regular file: cut back to m_nStart on failure
    off_t m_nStart = 0;
    off_t m_nSeekBack = -1;  // and its position put back, unless it appends
    EMethod m_method = EMethod::None;
};

// The profile's writer: the same, kept to the replacement by a temporary file.
class CAtomicFile {
public:
    bool Open(const std::string& path, mode_t newFileMode = 0666) {
        return m_file.Open(path, newFileMode, true);
    }
    bool Write(std::string_view data) { return m_file.Write(data); }
    bool Commit() { return m_file.Commit(); }
    void Abort() { m_file.Abort(); }
    const std::string& Target() const { return m_file.Target(); }

private:
    CSafeFile m_file;
};
