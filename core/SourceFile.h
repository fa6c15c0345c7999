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

    void RewindLines();
    int MoveNext();
    bool AtEnd() const { return m_nCurLine == m_nLines; }
    const char* GetLine(int n) const { return m_pLineIndex[static_cast<std::size_t>(n)]; }
    std::size_t GetLineLength(int n) const {
        // Lines follow one another in a block, each ended by its NUL, so a line's length
        // is the distance to the next; only a line that ends a block needs counting.
        auto next = static_cast<std::size_t>(n) + 1;
        if (m_blockStartLines.empty() || !IsBlockStart(static_cast<int>(next))) {
            return static_cast<std::size_t>(m_pLineIndex[next] - m_pLineIndex[next - 1]) - 1;
        }
        return std::strlen(m_pLineIndex[next - 1]);
    }
    std::string_view GetLineView(int n) const { return {GetLine(n), GetLineLength(n)}; }

    // The comparison key of a line when white space is ignored: without its leading and
    // trailing blanks and tabs. The copy is shared by all calls and overwritten by the next.
    static const char* TrimWhiteSpace(const char* line);
    // The same key as a view into the line itself; nothing is copied.
    static std::string_view TrimView(std::string_view line);

    int m_nLines = 0;
    int m_nCurLine = 0;
    const char* m_pCurLine = nullptr;

private:
    bool IsBlockStart(int line) const {
        return std::binary_search(m_blockStartLines.begin(), m_blockStartLines.end(), line);
    }

    std::unique_ptr<CTextStore> m_pStore;
    CLargeVector<const char*> m_pLineIndex;
    std::vector<int> m_blockStartLines; // lines that begin a block after the first
};

// The message shown when a file holds a NUL byte, which the text store cannot keep.
std::string NulByteMessage(const std::string& name);
