#include "SourceFile.h"

#include "LargeAlloc.h"
#include "MessageSink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
// The first read of a file whose size is not known (a pipe, a file of /proc): small
// enough for the ordinary heap.
constexpr std::size_t kFirstRead = 60 * 1024;
// Line offsets are 32 bits, so no block may be larger; a file is read in parts of at
// most a gigabyte, and only a single line longer than that could need more.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;
constexpr std::size_t kLargestBlock = 0xFFFFFFFFu;
constexpr char kCtrlZ = 26;
// Lines are numbered with int everywhere, and the index holds one entry past the last.
constexpr std::size_t kMostLines = static_cast<std::size_t>(INT_MAX) - 1;

class CFileHandle {
public:
    explicit CFileHandle(int fd) : m_fd(fd) {}
    ~CFileHandle() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Where a line that ends at its LF or NUL ends.
const char* LineEnd(const char* line) {
    return strchrnul(line, '\n');
}

// Reads up to n bytes, retrying after signals; returns the count, 0 at end, -1 on error.
ssize_t ReadSome(int fd, char* buf, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, buf, n);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Turns each CR LF into LF in place; returns the new length. A CR at the very end is
// left for the caller, who knows whether an LF follows in the next chunk.
std::size_t FoldCrLf(char* p, std::size_t n) {
    char* cr = static_cast<char*>(std::memchr(p, '\r', n));
    if (!cr) {
        return n;
    }
    char* out = cr;
    char* in = cr;
    char* end = p + n;
    while (in < end) {
        if (*in == '\r' && in + 1 < end && in[1] == '\n') {
            ++in;
        }
        *out++ = *in++;
    }
    return static_cast<std::size_t>(out - p);
}

#if defined(__SSE2__)
// A mask of the bytes of p[0..16) equal to c.
inline unsigned MatchMask(const char* p, __m128i c) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c)));
}
#endif

// Whether [p, p + n) holds a byte that needs more than indexing: CR, NUL or Ctrl-Z. Most
// files hold none, and one pass that finds out spares them three. The same pass counts
// the LFs, so that the index can be sized once.
bool HasSpecialBytes(const char* p, std::size_t n, std::size_t& lineFeeds) {
    std::size_t at = 0;
    lineFeeds = 0;
    bool special = false;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    const __m128i ctrlZ = _mm_set1_epi8(kCtrlZ);
    const __m128i lf = _mm_set1_epi8('\n');
    // Each byte lane counts its LFs (a match is -1, taken away), four a step at most: 63
    // steps, at most 252, before the counts are added up and a lane could overflow.
    constexpr std::size_t kRound = 63 * 64;
    while (at + 64 <= n) {
        const std::size_t roundEnd = std::min(n - 63, at + kRound);
        __m128i counts = _mm_setzero_si128();
        __m128i any = _mm_setzero_si128();
        for (; at < roundEnd; at += 64) {
            for (std::size_t k = 0; k < 64; k += 16) {
                __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + k));
                any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, cr));
                any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, nul));
                any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, ctrlZ));
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lf));
            }
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        lineFeeds += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                     static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        if (_mm_movemask_epi8(any) != 0) {
            special = true;
        }
    }
#endif
    for (; at < n; ++at) {
        lineFeeds += p[at] == '\n';
        special |= p[at] == '\r' || p[at] == '\0' || p[at] == kCtrlZ;
    }
    return special;
}

// How many entries past the last line start RecordLineStarts may write.
constexpr std::size_t kStartsSlack = 8;

int CountBits(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// Stores the offset after each LF in p[from, to) into out[0..), in order, through
// set(entry, offset); returns how many. Each 64 bytes' line feeds are written eight at
// a time, whatever their number, so that a line costs no branch: up to kStartsSlack
// entries past the count may be written too, with offsets that mean nothing.
template <class Entry, class Set>
std::size_t RecordLineStarts(const char* p, std::size_t from, std::size_t to, Entry* out, Set set) {
    std::size_t count = 0;
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; at + 64 <= to; at += 64) {
        std::uint64_t mask = MatchMask(p + at, lf) |
                             (std::uint64_t{MatchMask(p + at + 16, lf)} << 16) |
                             (std::uint64_t{MatchMask(p + at + 32, lf)} << 32) |
                             (std::uint64_t{MatchMask(p + at + 48, lf)} << 48);
        const int feeds = CountBits(mask);
        Entry* o = out + count;
        for (int k = 0; k < feeds; k += 8) {
            for (int i = 0; i < 8; ++i) {
                // An empty mask gives bit 63: a place past the count, overwritten later.
                set(o[k + i],
                    at + static_cast<std::size_t>(__builtin_ctzll(mask | (1ull << 63))) + 1);
                mask &= mask - 1;
            }
        }
        count += static_cast<std::size_t>(feeds);
    }
#endif
    while (at < to) {
        auto* hit = static_cast<const char*>(std::memchr(p + at, '\n', to - at));
        if (!hit) {
            break;
        }
        at = static_cast<std::size_t>(hit - p) + 1;
        set(out[count++], at);
    }
    return count;
}

} // namespace

namespace {
std::atomic<std::size_t> s_nMapFrom{0};
std::atomic<void (*)(const std::string&)> s_afterMappedLoad{nullptr};
} // namespace

void CSourceFile::MapFilesFrom(std::size_t bytes) {
    s_nMapFrom.store(bytes);
}

bool CSourceFile::WouldMap(long long size) {
    const std::size_t from = s_nMapFrom.load(std::memory_order_relaxed);
    return from > 0 && size > 0 && static_cast<unsigned long long>(size) >= from &&
           static_cast<unsigned long long>(size) <= kLargestBlock - 1 - kReadSlack &&
           MappedFilesWatched();
}

std::unique_ptr<CMappedFile> CSourceFile::MapBytes(const std::string& name, struct stat& st,
                                                   bool populate) {
    CFileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size <= 0 || static_cast<unsigned long long>(st.st_size) > kLargestBlock - 1 - kReadSlack) {
        return nullptr;
    }
    return CMappedFile::Map(file.Get(), st, name, kReadSlack, populate);
}

void CSourceFile::MappedBytesLoaded(const std::string& name) {
    if (auto* hook = s_afterMappedLoad.load()) {
        hook(name);
    }
}

namespace {

struct SOffered {
    std::unique_ptr<CMappedFile> m_file;
    struct stat m_st;
};
std::mutex s_offeredLock;
std::vector<SOffered> s_offered;

bool SameFileAsMapped(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// An offered mapping of the file whose status is st, or null.
std::unique_ptr<CMappedFile> TakeOffered(const struct stat& st) {
    std::lock_guard<std::mutex> hold(s_offeredLock);
    for (auto it = s_offered.begin(); it != s_offered.end(); ++it) {
        if (SameFileAsMapped(it->m_st, st)) {
            std::unique_ptr<CMappedFile> file = std::move(it->m_file);
            s_offered.erase(it);
            return file;
        }
    }
    return nullptr;
}

} // namespace

void CSourceFile::OfferMapping(std::unique_ptr<CMappedFile> file, const struct stat& st) {
    if (!file || !WouldMap(static_cast<long long>(st.st_size))) {
        return;
    }
    std::lock_guard<std::mutex> hold(s_offeredLock);
    s_offered.push_back({std::move(file), st});
}

void CSourceFile::DropOfferedMappings() {
    std::vector<SOffered> dropped;
    {
        std::lock_guard<std::mutex> hold(s_offeredLock);
        dropped.swap(s_offered);
    }
}

void CSourceFile::SetAfterMappedLoad(void (*hook)(const std::string& name)) {
    s_afterMappedLoad.store(hook);
}

void CSourceFile::Reset() {
    m_pStore.reset();
    m_pMapped.reset();
    m_index.clear();
    m_blockBase.clear();
    m_blockFirstLine.clear();
    m_blockNext.clear();
    m_nLines = 0;
    m_nCurLine = 0;
    m_pCurLine = nullptr;
}

std::string LineTooLongMessage(const std::string& name) {
    return "File " + name + " has a line too long to be compared";
}

std::string NulByteMessage(const std::string& name) {
    return "File " + name + " contains a NUL byte and cannot be compared as text";
}

std::string TooManyLinesMessage(const std::string& name) {
    return "File " + name + " has too many lines to be compared";
}

std::string ChangedWhileComparedMessage(const std::string& name) {
    return "File " + name + " changed while it was compared";
}

std::string NoMemoryToLoadMessage(const std::string& name) {
    return "Not enough memory to load file " + name;
}

int CSourceFile::Load(const std::string& name, CMessageSink* sink) {
    const std::string cannotOpen = "Unable to open file " + name;
    CFileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || S_ISDIR(st.st_mode)) {
        Reset();
        if (sink) {
            sink->ShowMessage(cannotOpen);
        }
        return 0;
    }
    std::size_t sizeHint = 0;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        sizeHint = static_cast<std::size_t>(st.st_size);
    }
    if (S_ISREG(st.st_mode) && WouldMap(st.st_size)) {
        const int mapped = LoadMapped(file.Get(), st, name, sink);
        if (mapped >= 0) {
            return mapped;
        }
        // Read after all, from the start: the mapping moved no file offset.
    }
    auto read = [fd = file.Get()](char* buf, std::size_t n) { return ReadSome(fd, buf, n); };
    return LoadText(read, sizeHint, name, sink);
}

int CSourceFile::LoadBytes(const char* data, std::size_t size, const std::string& name,
                           CMessageSink* sink) {
    std::size_t at = 0;
    auto read = [&](char* buf, std::size_t n) {
        std::size_t take = std::min(n, size - at);
        std::memcpy(buf, data + at, take);
        at += take;
        return static_cast<ssize_t>(take);
    };
    return LoadText(read, size, name, sink);
}

template <class Read>
int CSourceFile::LoadText(Read& read, std::size_t sizeHint, const std::string& name,
                          CMessageSink* sink) {
    try {
        return LoadLines(read, sizeHint, name, sink);
    } catch (const std::bad_alloc&) {
        // A file larger than the memory there is: refused like any other unusable file.
        Reset();
        if (sink) {
            sink->ShowMessage(NoMemoryToLoadMessage(name));
        }
        return 0;
    }
}

template <class Read>
int CSourceFile::LoadLines(Read& read, std::size_t sizeHint, const std::string& name,
                           CMessageSink* sink) {
    auto fail = [&](const std::string& text) {
        if (sink) {
            sink->ShowMessage(text);
        }
        Reset();
        return 0;
    };
    const std::string cannotOpen = "Unable to open file " + name;

    Reset();
    m_pStore = std::make_unique<CTextStore>();
    std::size_t textEnd = 0; // offset in the last block of one past the last terminator

    // The file is read straight into store blocks and its lines are indexed where they
    // lie, so no byte is copied twice. A block ends after its last whole line; the part
    // of a line that runs on is carried to the start of the next block, which is made
    // large enough to hold it, so a line of any length stays one line.
    std::string carry;
    bool pendingCr = false; // a CR at the end of a read, folded if an LF follows
    bool ended = false;
    bool first = true;
    while (!ended) {
        // The first block takes a file of known size whole (a small file then costs no
        // more than its size); after it, or when the size is not known, the file is read
        // in chunks.
        std::size_t capacity =
            std::min(first ? (sizeHint > 0 ? sizeHint : kFirstRead) : kReadChunk, kLargestRead) +
            2 * carry.size() + 2 + kReadSlack;
        const bool firstBlock = first;
        first = false;
        if (capacity > kLargestBlock) {
            return fail(LineTooLongMessage(name)); // only a line of gigabytes gets here
        }
        char* block = static_cast<char*>(AllocLarge(capacity));
        // The block is this read's until the store takes it, also when memory runs out.
        auto release = [capacity](char* p) { FreeLarge(p, capacity); };
        std::unique_ptr<char, decltype(release)> owned(block, release);
        std::memcpy(block, carry.data(), carry.size());
        std::size_t kept = carry.size(); // bytes already checked and folded
        std::size_t have = kept;
        if (pendingCr) {
            block[have++] = '\r';
            pendingCr = false;
        }
        // Fill the block, leaving room for the NUL after the text and the slack after it.
        const std::size_t room = capacity - 1 - kReadSlack;
        bool atEof = false;
        while (have < room) {
            ssize_t got = read(block + have, room - have);
            if (got < 0) {
                return fail(cannotOpen);
            }
            if (got == 0) {
                atEof = true;
                break;
            }
            have += static_cast<std::size_t>(got);
        }

        char* fresh = block + kept;
        std::size_t freshSize = have - kept;
        std::size_t lineFeeds = 0;
        const bool special = HasSpecialBytes(fresh, freshSize, lineFeeds);
        // Sized once for the lines this block holds (the guess from the file's size is
        // mostly right for a file read whole, but a few more lines would cost a copy of
        // the index, and fresh memory for both).
        const std::size_t linesAfter = m_index.size() + lineFeeds + 2 + kStartsSlack;
        if (linesAfter > m_index.capacity()) {
            // Past the first block the file is read in chunks, and the index grows by
            // doubling as usual.
            m_index.reserve(firstBlock ? linesAfter : std::max(linesAfter, 2 * m_index.capacity()));
        }
        if (special) {
            if (auto* z = static_cast<char*>(std::memchr(fresh, kCtrlZ, freshSize))) {
                freshSize = static_cast<std::size_t>(z - fresh);
                ended = true;
            }
            if (std::memchr(fresh, '\0', freshSize)) {
                return fail(NulByteMessage(name));
            }
        }
        if (atEof) {
            ended = true;
        }
        if (special) {
            if (!ended && freshSize > 0 && fresh[freshSize - 1] == '\r') {
                pendingCr = true;
                --freshSize;
            }
            freshSize = FoldCrLf(fresh, freshSize);
        }
        have = kept + freshSize;
        // The NUL the store puts after the text and the slack: the last line's hash may
        // read them.
        std::memset(block + have, 0, 1 + kReadSlack);

        // Index the whole lines; the search for the first LF starts in the fresh part,
        // as the carried part has none. Entry k of the block's lines is where its line k
        // starts: 0, then the place after each LF. The lines are hashed a stretch at a
        // time, while their bytes are still in the cache, but in a loop of their own:
        // hashed where each LF is found, every line would wait for the mispredicted end of
        // the search. The LFs stay where they are: written over, every page of the text
        // would be written once more, and runs of lines could not go out as they lie.
        const std::size_t firstLine = m_index.size();
        m_index.resize(firstLine + lineFeeds + 1 + kStartsSlack);
        SLineEntry* starts = m_index.data() + firstLine;
        const std::size_t feeds = IndexLines(block, kept, have, starts);
        std::size_t lineStart = starts[feeds].m_nOffset;
        m_index.resize(firstLine + feeds);
        std::size_t used = lineStart;
        std::size_t next = lineStart; // where a line after the last indexed one would begin
        if (ended && lineStart < have) {
            // The last line of the file has no LF; it is a line all the same, ended by
            // the NUL the store puts after the text.
            m_index.push_back(SLineEntry{static_cast<std::uint32_t>(lineStart),
                                         HashLine(block + lineStart, have - lineStart)});
            used = have;
            next = have + 1;
            carry.clear();
        } else {
            carry.assign(block + lineStart, have - lineStart);
        }
        if (used > 0) {
            if (m_index.size() > firstLine) {
                m_blockBase.push_back(block);
                m_blockFirstLine.push_back(static_cast<int>(firstLine));
                m_blockNext.push_back(static_cast<std::uint32_t>(next));
                textEnd = next;
            }
            m_pStore->AdoptBlock(block, capacity, used);
            owned.release();
        }
        if (m_index.size() > kMostLines) {
            return fail(TooManyLinesMessage(name));
        }
    }

    m_nLines = static_cast<int>(m_index.size());
    // One entry past the last line: where the next line would begin, so that a line's
    // length is the distance to the next within a block.
    m_index.push_back(SLineEntry{static_cast<std::uint32_t>(textEnd), 0});
    if (m_index.capacity() - m_index.size() > m_index.size() / 8) {
        // The guess from the file size fell short and the index grew by doubling; what
        // it has to spare would take memory for as long as the file is loaded.
        m_index.shrink_to_fit();
    }
    if (m_blockBase.empty()) {
        m_blockBase.push_back(m_pStore->Rewind());
        m_blockFirstLine.push_back(0);
        m_blockNext.push_back(0);
    }
    RewindLines();
    return 1;
}

std::size_t CSourceFile::IndexLines(const char* block, std::size_t kept, std::size_t have,
                                    SLineEntry* starts) {
    starts[0] = SLineEntry{0, 0};
    std::size_t feeds = 0;
    constexpr std::size_t kStretch = 32 * 1024;
    const std::uint32_t emptyHash = HashLine(block + have, 0);
    for (std::size_t from = kept; from < have; from += kStretch) {
        const std::size_t before = feeds;
        feeds += RecordLineStarts(block, from, std::min(have, from + kStretch),
                                  starts + feeds + 1, [](SLineEntry& e, std::size_t at) {
                                      e.m_nOffset = static_cast<std::uint32_t>(at);
                                  });
        const std::size_t first = starts[before].m_nOffset;
        if (starts[feeds].m_nOffset - first == feeds - before) {
            // Every line of the stretch is empty (a file of blank lines, or a long
            // run of them): one hash for all, where hashing each would be most of
            // the time such a file takes.
            for (std::size_t k = before; k < feeds; ++k) {
                starts[k].m_nHash = emptyHash;
            }
            continue;
        }
        for (std::size_t k = before; k < feeds; ++k) {
            const std::size_t start = starts[k].m_nOffset;
            const std::size_t end = starts[k + 1].m_nOffset - 1;
            starts[k].m_nHash = HashLine(block + start, end - start);
        }
    }
    return feeds;
}

int CSourceFile::LoadMapped(int fd, const struct stat& st, const std::string& name,
                            CMessageSink* sink) {
    // Offsets within a block are 32 bits; a larger file is read in parts.
    if (static_cast<std::size_t>(st.st_size) > kLargestBlock - 1 - kReadSlack) {
        return -1;
    }
    Reset();
    try {
        m_pMapped = TakeOffered(st);
        if (!m_pMapped) {
            m_pMapped = CMappedFile::Map(fd, st, name, kReadSlack);
        }
        if (!m_pMapped) {
            return -1;
        }
        const char* text = m_pMapped->Data();
        const std::size_t size = m_pMapped->Size();
        std::size_t lineFeeds = 0;
        if (HasSpecialBytes(text, size, lineFeeds)) {
            // CR LF to fold, a Ctrl-Z that ends the text or a NUL to refuse: the reading
            // does all of that.
            Reset();
            return -1;
        }
        if (lineFeeds + 1 > kMostLines) {
            Reset();
            if (sink) {
                sink->ShowMessage(TooManyLinesMessage(name));
            }
            return 0;
        }
        m_index.reserve(lineFeeds + 2 + kStartsSlack);
        m_index.resize(lineFeeds + 1 + kStartsSlack);
        const std::size_t feeds = IndexLines(text, 0, size, m_index.data());
        const std::size_t lineStart = m_index[feeds].m_nOffset;
        m_index.resize(feeds);
        std::size_t next = lineStart;
        if (lineStart < size) {
            // A last line without LF, followed by the zeros after the file.
            m_index.push_back(SLineEntry{static_cast<std::uint32_t>(lineStart),
                                         HashLine(text + lineStart, size - lineStart)});
            next = size + 1;
        }
        m_nLines = static_cast<int>(m_index.size());
        m_index.push_back(SLineEntry{static_cast<std::uint32_t>(next), 0});
        m_blockBase.push_back(text);
        m_blockFirstLine.push_back(0);
        m_blockNext.push_back(static_cast<std::uint32_t>(next));
    } catch (const std::bad_alloc&) {
        Reset();
        if (sink) {
            sink->ShowMessage(NoMemoryToLoadMessage(name));
        }
        return 0;
    }
    RewindLines();
    if (auto* hook = s_afterMappedLoad.load()) {
        hook(name);
    }
    return 1;
}

void CSourceFile::RewindLines() {
    m_nCurLine = 0;
    m_pCurLine = m_nLines > 0 ? GetLine(0) : (m_pStore ? m_pStore->Rewind() : nullptr);
}

int CSourceFile::MoveNext() {
    if (m_nCurLine == m_nLines) {
        return 0;
    }
    ++m_nCurLine;
    m_pCurLine = AtEnd() ? nullptr : GetLine(m_nCurLine);
    return 1;
}

std::string_view CSourceFile::TrimView(std::string_view line) {
    std::size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) {
        ++b;
    }
    std::size_t e = line.size();
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t')) {
        --e;
    }
    return line.substr(b, e - b);
}

const char* CSourceFile::TrimWhiteSpace(const char* line) {
    static std::string s_trim;
    s_trim.assign(TrimView(std::string_view(line, LineEnd(line) - line)));
    return s_trim.c_str();
}
