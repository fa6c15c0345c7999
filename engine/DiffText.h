#pragma once

#include "LargeAlloc.h"
#include "TextStore.h"

#include <cstdint>
#include <string_view>
#include <vector>

// What each line of a difference text is, recorded by the writer beside the text. A
// source line can carry the very bytes of a marker line, or begin with byte 1, so the
// text alone cannot tell such a line from a marker or from a consumed line.
enum EDiffLineMark : std::uint8_t {
    DL_CONTENT = 0,
    DL_IFDEF = 1,
    DL_IFNDEF = 2,
    DL_ELSE = 3,
    DL_ENDIF = 4,
    DL_KINDMASK = 0x07,
    DL_CONSUMED = 0x80,
};

// The difference text, exactly as its readers expect it, and the side record of its
// lines, which is what the reader goes by.
class CDiffText {
public:
    void Clear() {
        m_text.Clear();
        m_lineMarks.clear();
    }

    CTextStore m_text;
    CLargeVector<std::uint8_t> m_lineMarks; // one per line, in text order
};

// Makes text the difference text of the given bytes, with a side record read from the
// bytes alone: a line that is exactly a marker line (its LF included) is that marker,
// and a line whose first byte is 1 is consumed. This is how a text that no engine wrote
// (typed into a test, or fed from outside) is read. A last line without its LF is kept so
// and is no marker; the text ends at a NUL byte.
void LoadDiffText(CDiffText& text, std::string_view bytes);
