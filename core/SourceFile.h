#pragma once

#include "LargeAlloc.h"
#include "TextStore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CMessageSink;

// One text file loaded into a store, with an index of its lines. Each indexed line is a
// NUL-terminated string of the line's text without its line end.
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

    void RewindLines();
    int MoveNext();
    bool AtEnd() const { return m_nCurLine == m_nLines; }
    const char* GetLine(int n) const {
        return m_blockBase[BlockOf(n)] + m_nLineOffset[static_cast<std::size_t>(n)];
    }
    std::size_t GetLineLength(int n) const {
        // Lines follow one another in a block, each ended by its NUL, so a line's length
        // is the distance to the next; only a line that ends a block needs counting.
        auto i = static_cast<std::size_t>(n);
        if (m_blockBase.size() == 1 || BlockOf(n + 1) == BlockOf(n)) {
            return m_nLineOffset[i + 1] - m_nLineOffset[i] - 1;
        }
        return std::strlen(GetLine(n));
    }
    std::string_view GetLineView(int n) const { return {GetLine(n), GetLineLength(n)}; }
    // Lines from..to - 1 as they lie in the store, each followed by its NUL, up to the
    // end of the block that holds line from; *end (when given) is set to the line after
    // the last one in the view, where the caller asks again. Empty when from is not below
    // to. (The text has no NUL of its own, so each NUL ends one line.)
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
    // trailing blanks and tabs. The copy is shared by all calls and overwritten by the next.
    static const char* TrimWhiteSpace(const char* line);
    // The same key as a view into the line itself; nothing is copied.
    static std::string_view TrimView(std::string_view line);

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

    std::unique_ptr<CTextStore> m_pStore;
    // Where each line starts, as an offset into its block: half the size of a pointer,
    // which matters on files of millions of lines. A block never exceeds 4 GB.
    CLargeVector<std::uint32_t> m_nLineOffset; // one entry past the last line too
    std::vector<const char*> m_blockBase;      // the start of each block that holds lines
    std::vector<int> m_blockFirstLine;         // the first line of each of those blocks
};

// The message shown when a file holds a NUL byte, which the text store cannot keep.
std::string NulByteMessage(const std::string& name);
// The message shown for a single line of more than about 4 GB.
std::string LineTooLongMessage(const std::string& name);
// The message shown for a file of more lines than a line number can count.
std::string TooManyLinesMessage(const std::string& name);
// The message shown when a file does not fit in the memory there is.
std::string NoMemoryToLoadMessage(const std::string& name);
