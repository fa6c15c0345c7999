#pragma once

#include "LineCode.h"
#include "TextStore.h"

#include <cstddef>
#include <cstring>

// Steps over the display lines in order and numbers the rows among them.
class CRowWalker {
public:
    CRowWalker(CTextStore& store, int lines, bool showExclusions)
        : m_store(store), m_nLeft(lines), m_bShowExclusions(showExclusions) {
        m_pNext = store.Rewind();
    }

    // Moves to the next display line; false after the last.
    bool Next() {
        if (m_nLeft == 0) {
            return false;
        }
        --m_nLeft;
        if (m_bRow) {
            ++m_nRowsBefore;
        }
        m_pLine = m_pNext;
        m_bRow = m_bShowExclusions || !(Code() & LC_EXCLUDED);
        m_pNext = m_store.NextLine(true);
        return true;
    }

    unsigned char Code() const { return static_cast<unsigned char>(*m_pLine); }
    char* Line() const { return m_pLine; }
    const char* Text() const { return m_pLine + 1; }
    std::size_t TextLength() const { return std::strcspn(m_pLine + 1, "\n"); }
    bool IsRow() const { return m_bRow; }
    // The row of this line when it is one; for a hidden line, the row that follows it.
    int Row() const { return m_nRowsBefore; }

private:
    CTextStore& m_store;
    int m_nLeft;
    bool m_bShowExclusions;
    char* m_pNext = nullptr;
    char* m_pLine = nullptr;
    bool m_bRow = false;
    int m_nRowsBefore = 0;
};
