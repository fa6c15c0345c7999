#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "LargeAlloc.h"

// Append-only text in blocks. A line ends at LF, at NUL or at the end of its block's
// text, and never spans two blocks, so a pointer to a line start stays valid (and the
// line stays whole) until the store is cleared or destroyed.
//
// Blocks are kBlockSize bytes; a string too long for one goes whole into a block of
// its own size, so no line is ever split.
class CTextStore {
public:
    static constexpr std::size_t kBlockSize = 8192;

    CTextStore();
    ~CTextStore();
    CTextStore(const CTextStore&) = delete;
    CTextStore& operator=(const CTextStore&) = delete;

    char* Clear();
    // Exchanges the whole text, blocks and cursor, with another store.
    void Swap(CTextStore& other) noexcept;
    void AppendString(const char* s);
    // Appends n bytes; the bytes must not contain NUL.
    void AppendString(const char* s, std::size_t n);
    // Appends n bytes and an LF as one string, so the line and its LF share a block.
    void AppendLine(const char* s, std::size_t n);
    // Appends a code byte, n bytes of text and an LF as one string.
    void AppendCodedLine(char code, const char* s, std::size_t n);
    void AppendStore(const CTextStore& src);
    // Takes over a buffer from AllocLarge of the given capacity as the next block, its
    // first used bytes being text that ends with a whole line (the loader reads files
    // straight into such buffers). A NUL is written after the text.
    void AdoptBlock(char* block, std::size_t capacity, std::size_t used);

    char* Rewind();
    char* NextLine(bool skipFirst);
    // Copies the current line, without its terminator, into buffer and NUL-terminates
    // it. The caller guarantees room for the longest line plus one byte.
    char* CopyLine(char* buffer, bool copyFirst);
    // The same into a string that grows to fit; use it where line length is unbounded.
    char* CopyLine(std::string& out, bool copyFirst);
    void Seek(char* p);
    // Moves the cursor past the line at the cursor that ends at lineEnd, as NextLine
    // does: for a reader that found the line end itself and need not scan the line again.
    void StepPastLine(char* lineEnd);
    void TerminateLines();

    bool IsEmpty() const { return m_pBlockEnd[0] == m_pBlockStart[0]; }
    int BlockCount() const { return static_cast<int>(m_pBlockStart.size()); }
    char* BlockStart(int b) const { return m_pBlockStart[static_cast<std::size_t>(b)]; }
    char* BlockEnd(int b) const { return m_pBlockEnd[static_cast<std::size_t>(b)]; }
    std::size_t BlockCapacity(int b) const { return m_nBlockSize[static_cast<std::size_t>(b)]; }
    char* Cursor() const { return m_pCursor; }
    int CurrentBlock() const { return m_nCurBlock; }
    // Bytes of text held, over all blocks.
    std::size_t TextSize() const;

private:
    // Finds the line end from the cursor in the current block and returns it.
    char* ScanLine(bool skipFirst) const;
    // Makes room for n more bytes and a NUL in the last block; returns where they go.
    char* Reserve(std::size_t n);
    char* NewBlock(std::size_t capacity);
    void AddBlock(std::size_t capacity);
    void ReleaseBlocks();

    // Standard blocks are cut from slabs that grow with the store, so that a store of
    // many megabytes costs few allocations; a block for one long string is allocated
    // on its own.
    struct SSlab {
        char* m_pStart;
        std::size_t m_nSize;
    };
    std::vector<SSlab> m_slabs;
    std::size_t m_nSlabUsed = 0;

    std::vector<char*> m_pBlockStart;
    std::vector<char*> m_pBlockEnd;
    std::vector<std::size_t> m_nBlockSize;
    char* m_pCursor = nullptr;
    int m_nCurBlock = 0;
};

// Inline: a reader calls it for every line it walks.
inline void CTextStore::StepPastLine(char* lineEnd) {
    char* e = m_pBlockEnd[static_cast<std::size_t>(m_nCurBlock)];
    m_pCursor = lineEnd;
    if (m_pCursor != e) {
        ++m_pCursor;
    }
    if (m_pCursor == e && static_cast<std::size_t>(m_nCurBlock) + 1 < m_pBlockStart.size()) {
        ++m_nCurBlock;
        m_pCursor = m_pBlockStart[static_cast<std::size_t>(m_nCurBlock)];
    }
}

inline void CTextStore::AppendCodedLine(char code, const char* s, std::size_t n) {
    // Only a line that does not fit the last block takes the call that adds one.
    const std::size_t last = m_pBlockStart.size() - 1;
    char* at = m_pBlockEnd[last];
    if (m_nBlockSize[last] - static_cast<std::size_t>(at - m_pBlockStart[last]) <= n + 2) {
        at = Reserve(n + 2);
    }
    at[0] = code;
    std::memcpy(at + 1, s, n);
    at[n + 1] = '\n';
    at[n + 2] = '\0';
    m_pBlockEnd.back() = at + n + 2;
}
