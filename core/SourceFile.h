#pragma once

#include "LargeAlloc.h"
#include "MappedFile.h"
#include "TextStore.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CMessageSink;

namespace LineWords {
inline std::uint64_t Word(const char* q) {
    std::uint64_t w;
    std::memcpy(&w, q, 8);
    return w;
}
// For each length n up to 64, the masks of the eight words of n bytes that keep the bytes
// before n: one look-up a word where a test of the length would be a branch that the
// lengths of lines make unpredictable.
struct SMasks {
    std::uint64_t m_word[65][8];
};
inline constexpr SMasks kMasks = [] {
    SMasks masks{};
    for (std::size_t n = 0; n <= 64; ++n) {
        for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t bytes = n > 8 * k ? (n - 8 * k > 8 ? 8 : n - 8 * k) : 0;
            std::uint64_t mask = 0;
            for (std::size_t i = 0; i < bytes; ++i) {
                const std::size_t shift =
                    std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i;
                mask |= std::uint64_t{0xFF} << shift;
            }
            masks.m_word[n][k] = mask;
        }
    }
    return masks;
}();
// Word k of the n bytes from p (n at most 64), the bytes past n as zeros.
inline std::uint64_t WordOf(const char* p, std::size_t n, std::size_t k) {
    return Word(p + 8 * k) & kMasks.m_word[n][k];
}
} // namespace LineWords

// The hash by which lines are told apart before their bytes are compared: equal keys hash
// equal. A key of up to 64 bytes (most lines) is read as eight whole words and masked, so
// that the length of a line costs no branch; the 64 bytes from p must be readable (in a
// loaded file they are, see CSourceFile::kReadSlack), while the bytes past n do not count.
inline std::uint32_t HashLine(const char* p, std::size_t n) {
    using namespace LineWords;
    auto mix = [](std::uint64_t a, std::uint64_t b) {
        const __uint128_t m =
            static_cast<__uint128_t>(a ^ 0xA0761D6478BD642Full) * (b ^ 0xE7037ED1A0B428DBull);
        return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
    };
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    std::size_t left = n;
    while (left > 64) {
        h = mix(h ^ Word(p), Word(p + 8)) + mix(Word(p + 16), Word(p + 24)) +
            mix(Word(p + 32), Word(p + 40)) + mix(Word(p + 48), Word(p + 56));
        p += 64;
        left -= 64;
    }
    const std::uint64_t x = mix(h ^ WordOf(p, left, 0), WordOf(p, left, 1)) +
                            mix(WordOf(p, left, 2) ^ h, WordOf(p, left, 3)) +
                            mix(WordOf(p, left, 4), WordOf(p, left, 5) ^ h) +
                            mix(WordOf(p, left, 6), WordOf(p, left, 7));
    return static_cast<std::uint32_t>(x ^ (x >> 32));
}

// Whether the n bytes at p and at q are the same; with the same readable bytes as
// HashLine asks for, a key of up to 64 bytes is compared in masked words, without a call
// or a branch on its length.
inline bool SameLineBytes(const char* p, const char* q, std::size_t n) {
    using namespace LineWords;
    if (n > 64) {
        return std::memcmp(p, q, n) == 0;
    }
    std::uint64_t differ = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        differ |= WordOf(p, n, k) ^ WordOf(q, n, k);
    }
    return differ == 0;
}

// One text file loaded into a store, with an index of its lines. The text lies as it was
// read, each line followed by its LF, so that runs of lines go out as they are; only the
// last line of a file without a final LF is followed by a NUL instead. A line's length
// comes from the index, never from looking for its end.
class CSourceFile {
public:
    CSourceFile() = default;
    CSourceFile(const CSourceFile&) = delete;
    CSourceFile& operator=(const CSourceFile&) = delete;

    // Reads the file as text: CR LF reads as LF, a Ctrl-Z byte ends the text. Returns 1,
    // or 0 after telling the sink (when given) why the file cannot be used; then the
    // object stays empty.
    int Load(const std::string& name, CMessageSink* sink);
    // Reads a text already in memory the same way; name is only for the messages. The
    // bytes are copied, so they need not outlive the call.
    int LoadBytes(const char* data, std::size_t size, const std::string& name, CMessageSink* sink);

    // From what size on Load maps a regular file instead of reading it, when its text
    // needs no folding (no CR, NUL or Ctrl-Z); 0, the default, maps none. Only for a
    // program that watches its files while it compares them (WatchMappedFiles, and
    // FirstChangedMappedFile before it reports) and does not keep them: a mapping shows
    // what is written to the file later. Nothing is mapped before WatchMappedFiles.
    static void MapFilesFrom(std::size_t bytes);
    // Whether Load would map a regular file of this size (when its text needs no
    // folding).
    static bool WouldMap(long long size);
    // Called with the name after each file that was mapped has loaded; for tests that
    // change a file between its load and its use.
    static void SetAfterMappedLoad(void (*hook)(const std::string& name));

    // Maps a regular file of at least one byte as it lies, whatever its size, with
    // kReadSlack zeros after its last byte, for a reader that takes the bytes as they are
    // and asks FirstChangedMappedFile before it reports; st receives its status. Null
    // when the file is not such a file, cannot be opened or mapped, or files are not
    // watched; nothing is told.
    static std::unique_ptr<CMappedFile> MapBytes(const std::string& name, struct stat& st,
                                                 bool populate = true);
    // Tells the hook of SetAfterMappedLoad that the file mapped for name is taken as
    // loaded.
    static void MappedBytesLoaded(const std::string& name);
    // Keeps a mapping that MapBytes made (st its status) for the next Load that would map
    // the same file, as it still is (device, inode, size, modification time): that Load
    // takes it over instead of mapping the file again. A mapping Load would not make (a
    // file too small) is let go at once.
    static void OfferMapping(std::unique_ptr<CMappedFile> file, const struct stat& st);
    // Lets go of the mappings offered and not taken.
    static void DropOfferedMappings();

    // Whether the lines are those of a mapped file rather than of a copy.
    bool IsMapped() const { return m_pMapped != nullptr; }

    void RewindLines();
    int MoveNext();
    bool AtEnd() const { return m_nCurLine == m_nLines; }
    const char* GetLine(int n) const {
        return m_blockBase[BlockOf(n)] + m_index[static_cast<std::size_t>(n)].m_nOffset;
    }
    std::size_t GetLineLength(int n) const {
        // Lines follow one another in a block, each followed by one byte that ends it, so
        // a line's length is the distance to the next; a line that ends a block goes by
        // where the block's text ends.
        auto i = static_cast<std::size_t>(n);
        if (m_blockBase.size() == 1) {
            return m_index[i + 1].m_nOffset - m_index[i].m_nOffset - 1;
        }
        const std::size_t block = BlockOf(n);
        const std::size_t next = BlockOf(n + 1) == block ? m_index[i + 1].m_nOffset
                                                          : m_blockNext[block];
        return next - m_index[i].m_nOffset - 1;
    }
    std::string_view GetLineView(int n) const { return {GetLine(n), GetLineLength(n)}; }
    // HashLine of line n's text, made while the file was read.
    std::uint32_t GetLineHash(int n) const { return m_index[static_cast<std::size_t>(n)].m_nHash; }
    // Lines from..to - 1 as they lie in the store, each followed by its LF (the file's
    // last line, when the file has no final LF, by a NUL), up to the end of the block that
    // holds line from; *end (when given) is set to the line after the last one in the
    // view, where the caller asks again. Empty when from is not below to. (The text holds
    // no NUL of its own, so a NUL can only be the last byte of the file's last run.)
    std::string_view LinesInBlock(int from, int to, int* end = nullptr) const {
        if (end) {
            *end = to;
        }
        if (from >= to) {
            return {};
        }
        const std::size_t block = BlockOf(from);
        int last = to - 1;
        if (block + 1 < m_blockBase.size() && m_blockFirstLine[block + 1] <= last) {
            last = m_blockFirstLine[block + 1] - 1;
            if (end) {
                *end = last + 1;
            }
        }
        const char* begin = GetLine(from);
        return {begin, static_cast<std::size_t>(GetLine(last) + GetLineLength(last) + 1 - begin)};
    }

    // The comparison key of a line when white space is ignored: without its leading and
    // trailing blanks and tabs. The line ends at its LF or NUL, so a loaded line may be
    // given as it lies in the store. The copy is shared by all calls and overwritten by
    // the next.
    static const char* TrimWhiteSpace(const char* line);
    // The same key as a view into the line itself; nothing is copied.
    static std::string_view TrimView(std::string_view line);

    // After the byte that ends the last line in a block at least this many bytes can be
    // read, all zeros: a key from any place in a line may be read in whole words
    // (HashLine).
    static constexpr std::size_t kReadSlack = 64;

    int m_nLines = 0;
    int m_nCurLine = 0;
    const char* m_pCurLine = nullptr;

private:
    // The block that holds line n (the entry past the last line belongs to the last).
    std::size_t BlockOf(int n) const {
        if (m_blockBase.size() == 1) {
            return 0;
        }
        auto after = std::upper_bound(m_blockFirstLine.begin(), m_blockFirstLine.end(), n);
        return static_cast<std::size_t>(after - m_blockFirstLine.begin()) - 1;
    }
    void Reset();
    // Reads the text that read(buffer, n) hands out (a count, 0 at the end, -1 on an
    // error); sizeHint is the expected size, or 0.
    template <class Read>
    int LoadText(Read& read, std::size_t sizeHint, const std::string& name, CMessageSink* sink);
    template <class Read>
    int LoadLines(Read& read, std::size_t sizeHint, const std::string& name, CMessageSink* sink);

    struct SLineEntry;
    // Indexes and hashes the lines of block[kept, have) whose LF lies there: entry k of
    // starts is where line k starts (entry 0, at 0, is given), and its hash. Returns how
    // many; the entry after the last holds where a next line would start, and up to
    // kStartsSlack entries past it may be written.
    static std::size_t IndexLines(const char* block, std::size_t kept, std::size_t have,
                                  SLineEntry* starts);
    // Maps the file instead of reading it, when it is worth it and the text needs no
    // more than indexing: 1 or 0 as Load, -1 when the file is to be read after all.
    int LoadMapped(int fd, const struct stat& st, const std::string& name, CMessageSink* sink);

    std::unique_ptr<CTextStore> m_pStore;
    // The mapped file whose text the lines are, when the file was mapped.
    std::unique_ptr<CMappedFile> m_pMapped;
    // Where each line starts, as an offset into its block: half the size of a pointer,
    // which matters on files of millions of lines. A block never exceeds 4 GB.
    // Where each line starts, and its hash, side by side: one array to allocate, as the
    // text itself is another.
    struct SLineEntry {
        std::uint32_t m_nOffset;
        std::uint32_t m_nHash;
    };
    CLargeVector<SLineEntry> m_index;     // one entry past the last line too
    std::vector<const char*> m_blockBase; // the start of each block that holds lines
    std::vector<int> m_blockFirstLine;    // the first line of each of those blocks
    // Of each of those blocks, the offset past the byte that ends its last line.
    std::vector<std::uint32_t> m_blockNext;
};

// The message shown when a file holds a NUL byte, which the text store cannot keep.
std::string NulByteMessage(const std::string& name);
// The message shown for a single line of more than about 4 GB.
std::string LineTooLongMessage(const std::string& name);
// The message shown for a file of more lines than a line number can count.
std::string TooManyLinesMessage(const std::string& name);
// The message shown when a file changed while it was compared (it was mapped).
std::string ChangedWhileComparedMessage(const std::string& name);
// The message shown when a file does not fit in the memory there is.
std::string NoMemoryToLoadMessage(const std::string& name);
