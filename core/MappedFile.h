#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/stat.h>

// A regular file mapped read-only instead of read: its pages are those of the page cache,
// so a large file costs no fresh memory and no copy, only page-table entries. Past the
// file's last byte at least the asked slack can be read, all zeros, whatever the file's
// size (the file is mapped over the start of an anonymous reservation).
//
// A mapping shows what is written to the file later, and reading past a part that was
// cut off raises SIGBUS. So mapping is only for a program that watches its files while
// it compares them (see WatchMappedFiles), and that asks FirstChangedMappedFile before it
// reports a result: a file truncated while mapped reads as zeros from the cut on, and is
// told as changed, as is one whose size or modification time is no longer that of the
// load.
class CMappedFile {
public:
    // Maps the open regular file fd (whose fstat is st) for name; null when it cannot be
    // mapped (the caller reads it instead). The descriptor is duplicated, not taken.
    // populate: make the page-table entries at once (see Populate).
    static std::unique_ptr<CMappedFile> Map(int fd, const struct stat& st, const std::string& name,
                                            std::size_t slack, bool populate = true);
    // Makes the page-table entries of the bytes [from, from + length) of the mapping now
    // rather than at a fault every 16 pages as the text is first read; parts of mappings
    // may be populated at once on threads of their own. False when the system does not
    // do it (the faults will).
    bool Populate(std::size_t from, std::size_t length) const;
    ~CMappedFile();
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    const char* Data() const { return m_pData; }
    std::size_t Size() const { return m_nSize; }

private:
    CMappedFile() = default;

    const char* m_pData = nullptr;
    std::size_t m_nSize = 0;
    std::size_t m_nReserved = 0; // bytes of the reservation, from m_pData
    int m_nSlot = -1;            // in the table the bus error handler reads
};

// Installs the handler that turns a bus error in a mapped file (the file was truncated)
// into zeros and a note that the file changed; a bus error anywhere else takes the
// default action. Files are only mapped once it is installed. Idempotent.
void WatchMappedFiles();
// Whether files may be mapped: WatchMappedFiles has run.
bool MappedFilesWatched();
// The name of the first file mapped by this process that changed while it was mapped
// (cut off under the mapping, or another size or modification time than at the load, or
// no longer to be examined), or an empty string when none did. A mapping let go already
// was examined as it went.
std::string FirstChangedMappedFile();
