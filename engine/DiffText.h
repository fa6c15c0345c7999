#pragma once

#include "LargeAlloc.h"
#include "TextStore.h"

#include <cstdint>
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

// The difference text, exactly as specified for its readers, and the side record of
// its lines. A text built by hand may leave m_bHasMarks false; it is then read by its
// bytes alone, markers and consumed lines recognised as text.
class CDiffText {
public:
    void Clear() {
        m_text.Clear();
        m_lineMarks.clear();
        m_bHasMarks = true;
    }

    CTextStore m_text;
    CLargeVector<std::uint8_t> m_lineMarks; // one per line, in text order
    bool m_bHasMarks = true;
};
