#include "MappedFile.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The mappings live at once: a comparison maps at most three files, and a program that
// maps more goes on reading the rest.
constexpr int kSlots = 32;

// What the bus error handler reads: only atomics, as it may run on any thread at any
// moment.
struct SSlotRange {
    std::atomic<std::uintptr_t> m_begin{0};
    std::atomic<std::uintptr_t> m_end{0};
    std::atomic<bool> m_bCutOff{false};
};
SSlotRange s_ranges[kSlots];

// The rest of a slot, under s_lock.
struct SSlotFile {
    bool m_bUsed = false;
    std::string m_name;
    int m_fd = -1;
    struct stat m_st {};
};
SSlotFile s_files[kSlots];
std::mutex s_lock;
std::string s_firstChanged; // of a mapping let go already

std::atomic<bool> s_bWatched{false};
std::size_t s_nPageSize = 4096;
// The size of the large pages that the page tables map in one entry.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

void OnBusError(int, siginfo_t* info, void*) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (SSlotRange& range : s_ranges) {
        if (range.m_begin.load(std::memory_order_acquire) <= at &&
            at < range.m_end.load(std::memory_order_acquire)) {
            // The file was cut off under the mapping: the page reads as zeros from now on,
            // and the file is told as changed when the result is asked for.
            void* page = reinterpret_cast<void*>(at & ~(s_nPageSize - 1));
            if (::mmap(page, s_nPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                       0) != MAP_FAILED) {
                range.m_bCutOff.store(true, std::memory_order_release);
                return;
            }
            break;
        }
    }
    // Not ours: the default action, on the access that is made again on return (or at
    // once, for a signal that some process sent).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGBUS, &dfl, nullptr);
    if (info->si_code <= 0) {
        ::raise(SIGBUS);
    }
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the file of slot k is no longer as it was loaded; under s_lock.
bool Changed(int k) {
    const SSlotFile& file = s_files[k];
    if (s_ranges[k].m_bCutOff.load(std::memory_order_acquire)) {
        return true;
    }
    struct stat now {};
    if (::fstat(file.m_fd, &now) != 0) {
        return true;
    }
    return now.st_size != file.m_st.st_size || now.st_ino != file.m_st.st_ino ||
           now.st_dev != file.m_st.st_dev || !SameTime(now.st_mtim, file.m_st.st_mtim);
}

} // namespace

void WatchMappedFiles() {
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_bWatched.load()) {
        return;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) {
        s_nPageSize = static_cast<std::size_t>(page);
    }
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, nullptr) == 0) {
        s_bWatched.store(true);
    }
}

bool MappedFilesWatched() {
    return s_bWatched.load();
}

std::unique_ptr<CMappedFile> CMappedFile::Map(int fd, const struct stat& st,
                                              const std::string& name, std::size_t slack,
                                              bool populate) {
    if (!MappedFilesWatched() || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t page = s_nPageSize;
    const std::size_t mapped = (size + page - 1) / page * page;
    const std::size_t reserved = (size + slack + page - 1) / page * page;
    // The reservation gives the zeros after a file whose size is a multiple of the page
    // size; the file's own last page is zeros past its end. A file of 2 MiB or more is
    // mapped at a multiple of 2 MiB, as the system places a file mapped on its own: the
    // page cache holds such a file in large pages, which the page tables then take whole
    // instead of 4 KB at a time. Mapped anywhere, two files of 25 MB took 2 ms more to map
    // and read (twice as long as the mapping that git makes).
    const std::size_t align = kLargePage > page && size >= kLargePage ? kLargePage : page;
    const std::size_t span = reserved + (align - page);
    void* area = ::mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
    if (area == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + align - 1) / align * align;
    if (aligned > start) {
        ::munmap(area, aligned - start);
    }
    if (aligned + reserved < start + span) {
        ::munmap(reinterpret_cast<void*>(aligned + reserved), start + span - (aligned + reserved));
    }
    void* base = reinterpret_cast<void*>(aligned);
    // The page-table entries are made at once rather than by a fault every 16 pages as the
    // text is first read: the same on five CPUs, and on two the faults made a comparison
    // of two 40 MB files 0.14 times slower than reading them, where this is 0.97.
    if (::mmap(base, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | (populate ? MAP_POPULATE : 0), fd,
               0) == MAP_FAILED) {
        ::munmap(base, reserved);
        return nullptr;
    }
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    int slot = -1;
    if (own >= 0) {
        std::lock_guard<std::mutex> hold(s_lock);
        for (int k = 0; k < kSlots && slot < 0; ++k) {
            if (!s_files[k].m_bUsed) {
                slot = k;
                s_files[k].m_bUsed = true;
                s_files[k].m_name = name;
                s_files[k].m_fd = own;
                s_files[k].m_st = st;
                s_ranges[k].m_bCutOff.store(false);
                s_ranges[k].m_begin.store(reinterpret_cast<std::uintptr_t>(base),
                                          std::memory_order_release);
                s_ranges[k].m_end.store(reinterpret_cast<std::uintptr_t>(base) + mapped,
                                        std::memory_order_release);
            }
        }
    }
    if (slot < 0) {
        if (own >= 0) {
            ::close(own);
        }
        ::munmap(base, reserved);
        return nullptr;
    }
    std::unique_ptr<CMappedFile> file(new CMappedFile);
    file->m_pData = static_cast<const char*>(base);
    file->m_nSize = size;
    file->m_nReserved = reserved;
    file->m_nSlot = slot;
    return file;
}

bool CMappedFile::Populate(std::size_t from, std::size_t length) const {
#ifdef MADV_POPULATE_READ
    if (from >= m_nSize) {
        return true;
    }
    // madvise takes whole pages; the mapping starts at a page's start.
    const std::size_t start = from / s_nPageSize * s_nPageSize;
    const std::size_t end = std::min(from + length, m_nSize);
    return ::madvise(const_cast<char*>(m_pData) + start, end - start, MADV_POPULATE_READ) == 0;
#else
    return false;
#endif
}

CMappedFile::~CMappedFile() {
    {
        std::lock_guard<std::mutex> hold(s_lock);
        SSlotFile& file = s_files[m_nSlot];
        if (s_firstChanged.empty() && Changed(m_nSlot)) {
            s_firstChanged = file.m_name;
        }
        s_ranges[m_nSlot].m_begin.store(0, std::memory_order_release);
        s_ranges[m_nSlot].m_end.store(0, std::memory_order_release);
        ::close(file.m_fd);
        file = SSlotFile{};
    }
    ::munmap(const_cast<char*>(m_pData), m_nReserved);
}

std::string FirstChangedMappedFile() {
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_firstChanged.empty()) {
        return s_firstChanged;
    }
    for (int k = 0; k < kSlots; ++k) {
        if (s_files[k].m_bUsed && Changed(k)) {
            return s_files[k].m_name;
        }
    }
    return {};
}
