#include "TextStore.h"

#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kFirstSlab = 64 * 1024;
// Slabs of 2 MB and more are backed by huge pages, which fill a whole huge page on first
// touch; so a store grows by such slabs only once it is large enough for the unused
// end of its last slab not to matter.
constexpr std::size_t kMiddleSlab = 1024 * 1024;
constexpr std::size_t kLargestSlab = 4 * 1024 * 1024;
constexpr std::size_t kLargeStore = 16 * 1024 * 1024;

} // namespace

CTextStore::CTextStore() {
    AddBlock(kBlockSize);
    m_pCursor = m_pBlockStart[0];
}

CTextStore::~CTextStore() {
    ReleaseBlocks();
}

void CTextStore::Swap(CTextStore& other) noexcept {
    m_slabs.swap(other.m_slabs);
    std::swap(m_nSlabUsed, other.m_nSlabUsed);
    m_pBlockStart.swap(other.m_pBlockStart);
    m_pBlockEnd.swap(other.m_pBlockEnd);
    m_nBlockSize.swap(other.m_nBlockSize);
    std::swap(m_pCursor, other.m_pCursor);
    std::swap(m_nCurBlock, other.m_nCurBlock);
}

void CTextStore::ReleaseBlocks() {
    for (std::size_t b = 0; b < m_pBlockStart.size(); ++b) {
        if (m_nBlockSize[b] != kBlockSize) {
            FreeLarge(m_pBlockStart[b], m_nBlockSize[b]);
        }
    }
    for (const SSlab& slab : m_slabs) {
        FreeLarge(slab.m_pStart, slab.m_nSize);
    }
    m_slabs.clear();
    m_nSlabUsed = 0;
    m_pBlockStart.clear();
    m_pBlockEnd.clear();
    m_nBlockSize.clear();
}

char* CTextStore::NewBlock(std::size_t capacity) {
    char* block;
    if (capacity != kBlockSize) {
        block = static_cast<char*>(AllocLarge(capacity));
    } else {
        if (m_slabs.empty() || m_nSlabUsed + kBlockSize > m_slabs.back().m_nSize) {
            std::size_t size = m_slabs.empty() ? kFirstSlab : m_slabs.back().m_nSize * 2;
            std::size_t largest =
                m_slabs.size() * kMiddleSlab < kLargeStore ? kMiddleSlab : kLargestSlab;
            if (size > largest) {
                size = largest;
            }
            m_slabs.push_back(SSlab{static_cast<char*>(AllocLarge(size)), size});
            m_nSlabUsed = 0;
        }
        block = m_slabs.back().m_pStart + m_nSlabUsed;
        m_nSlabUsed += kBlockSize;
    }
    block[0] = '\0';
    return block;
}

void CTextStore::AddBlock(std::size_t capacity) {
    char* block = NewBlock(capacity);
    m_pBlockStart.push_back(block);
    m_pBlockEnd.push_back(block);
    m_nBlockSize.push_back(capacity);
}

char* CTextStore::Clear() {
    // Everything is released and one fresh empty block begins the store again; nobody
    // may keep a pointer into a store across a Clear.
    ReleaseBlocks();
    AddBlock(kBlockSize);
    m_nCurBlock = 0;
    m_pCursor = m_pBlockStart[0];
    return m_pCursor;
}

void CTextStore::AppendString(const char* s) {
    AppendString(s, std::strlen(s));
}

char* CTextStore::Reserve(std::size_t n) {
    std::size_t last = m_pBlockStart.size() - 1;
    std::size_t used = static_cast<std::size_t>(m_pBlockEnd[last] - m_pBlockStart[last]);
    std::size_t free = m_nBlockSize[last] - used;
    if (free <= n) {
        std::size_t capacity = n + 1 > kBlockSize ? n + 1 : kBlockSize;
        if (used == 0) {
            // Only the first block of an empty store can be empty: give it the room
            // instead of leaving it empty in front of a non-empty block.
            bool cursorHere = m_pCursor == m_pBlockStart[last];
            if (m_nBlockSize[last] != kBlockSize) {
                FreeLarge(m_pBlockStart[last], m_nBlockSize[last]);
            }
            m_pBlockStart[last] = NewBlock(capacity);
            m_pBlockEnd[last] = m_pBlockStart[last];
            m_nBlockSize[last] = capacity;
            if (cursorHere) {
                m_pCursor = m_pBlockStart[last];
            }
        } else {
            AddBlock(capacity);
        }
    }
    return m_pBlockEnd.back();
}

void CTextStore::AppendString(const char* s, std::size_t n) {
    if (n == 0) {
        return;
    }
    char* at = Reserve(n);
    std::memcpy(at, s, n);
    at[n] = '\0';
    m_pBlockEnd.back() = at + n;
}

void CTextStore::AppendLine(const char* s, std::size_t n) {
    char* at = Reserve(n + 1);
    std::memcpy(at, s, n);
    at[n] = '\n';
    at[n + 1] = '\0';
    m_pBlockEnd.back() = at + n + 1;
}

void CTextStore::AppendStore(const CTextStore& src) {
    if (src.IsEmpty()) {
        return;
    }
    std::size_t last = m_pBlockStart.size() - 1;
    std::size_t used = static_cast<std::size_t>(m_pBlockEnd[last] - m_pBlockStart[last]);
    std::size_t free = m_nBlockSize[last] - used;
    std::size_t srcUsed = static_cast<std::size_t>(src.m_pBlockEnd[0] - src.m_pBlockStart[0]);
    if (src.m_pBlockStart.size() == 1 && srcUsed < free) {
        AppendString(src.m_pBlockStart[0], srcUsed);
        return;
    }
    if (IsEmpty()) {
        // The empty first block gives way to the copies; a standard block stays in its
        // slab until the store is cleared.
        if (m_nBlockSize[0] != kBlockSize) {
            FreeLarge(m_pBlockStart[0], m_nBlockSize[0]);
        }
        m_pBlockStart.clear();
        m_pBlockEnd.clear();
        m_nBlockSize.clear();
    }
    m_pBlockStart.reserve(m_pBlockStart.size() + src.m_pBlockStart.size());
    m_pBlockEnd.reserve(m_pBlockEnd.size() + src.m_pBlockStart.size());
    m_nBlockSize.reserve(m_nBlockSize.size() + src.m_pBlockStart.size());
    for (std::size_t b = 0; b < src.m_pBlockStart.size(); ++b) {
        std::size_t n = static_cast<std::size_t>(src.m_pBlockEnd[b] - src.m_pBlockStart[b]);
        std::size_t capacity = n + 1 > kBlockSize ? n + 1 : kBlockSize;
        char* block = NewBlock(capacity);
        std::memcpy(block, src.m_pBlockStart[b], n);
        block[n] = '\0';
        m_pBlockStart.push_back(block);
        m_pBlockEnd.push_back(block + n);
        m_nBlockSize.push_back(capacity);
    }
}

void CTextStore::AdoptBlock(char* block, std::size_t capacity, std::size_t used) {
    // kBlockSize marks a block cut from a slab, so an adopted block must not claim it;
    // claiming a byte less is always safe.
    if (capacity == kBlockSize) {
        --capacity;
    }
    block[used] = '\0';
    if (IsEmpty()) {
        if (m_nBlockSize[0] != kBlockSize) {
            FreeLarge(m_pBlockStart[0], m_nBlockSize[0]);
        }
        m_pBlockStart[0] = block;
        m_pBlockEnd[0] = block + used;
        m_nBlockSize[0] = capacity;
        m_nCurBlock = 0;
        m_pCursor = block;
        return;
    }
    // Room first, so that the block is either taken whole or not at all.
    auto makeRoom = [](auto& v) {
        if (v.size() == v.capacity()) {
            v.reserve(2 * v.size() + 1);
        }
    };
    makeRoom(m_pBlockStart);
    makeRoom(m_pBlockEnd);
    makeRoom(m_nBlockSize);
    m_pBlockStart.push_back(block);
    m_pBlockEnd.push_back(block + used);
    m_nBlockSize.push_back(capacity);
}

char* CTextStore::Rewind() {
    m_nCurBlock = 0;
    m_pCursor = m_pBlockStart[0];
    return m_pCursor;
}

char* CTextStore::ScanLine(bool skipFirst) const {
    char* p = m_pCursor;
    char* e = m_pBlockEnd[static_cast<std::size_t>(m_nCurBlock)];
    if (p == e) {
        return p;
    }
    if (skipFirst) {
        ++p;
    }
    // memchr for LF is the fast path; a NUL before it also ends the line.
    std::size_t left = static_cast<std::size_t>(e - p);
    auto* lf = static_cast<char*>(std::memchr(p, '\n', left));
    char* limit = lf ? lf : e;
    auto* nul = static_cast<char*>(std::memchr(p, '\0', static_cast<std::size_t>(limit - p)));
    return nul ? nul : limit;
}

char* CTextStore::NextLine(bool skipFirst) {
    StepPastLine(ScanLine(skipFirst));
    return m_pCursor;
}

char* CTextStore::CopyLine(char* buffer, bool copyFirst) {
    char* start = m_pCursor;
    char* end = ScanLine(copyFirst);
    std::size_t n = static_cast<std::size_t>(end - start);
    std::memcpy(buffer, start, n);
    buffer[n] = '\0';
    StepPastLine(end);
    return m_pCursor;
}

char* CTextStore::CopyLine(std::string& out, bool copyFirst) {
    char* start = m_pCursor;
    char* end = ScanLine(copyFirst);
    out.assign(start, end);
    StepPastLine(end);
    return m_pCursor;
}

void CTextStore::Seek(char* p) {
    m_pCursor = p;
    // Bookmarks are nearly always at or just behind the cursor, so look there first.
    auto inside = [&](std::size_t b) { return m_pBlockStart[b] <= p && p < m_pBlockEnd[b]; };
    for (std::size_t b = static_cast<std::size_t>(m_nCurBlock) + 1; b-- > 0;) {
        if (inside(b)) {
            m_nCurBlock = static_cast<int>(b);
            return;
        }
    }
    for (std::size_t b = static_cast<std::size_t>(m_nCurBlock) + 1; b < m_pBlockStart.size(); ++b) {
        if (inside(b)) {
            m_nCurBlock = static_cast<int>(b);
            return;
        }
    }
}

void CTextStore::TerminateLines() {
    for (std::size_t b = 0; b < m_pBlockStart.size(); ++b) {
        char* p = m_pBlockStart[b];
        char* e = m_pBlockEnd[b];
        while ((p = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p))))) {
            *p++ = '\0';
        }
    }
}

std::size_t CTextStore::TextSize() const {
    std::size_t n = 0;
    for (std::size_t b = 0; b < m_pBlockStart.size(); ++b) {
        n += static_cast<std::size_t>(m_pBlockEnd[b] - m_pBlockStart[b]);
    }
    return n;
}
