#pragma once

#include "LargeAlloc.h"
#include "TextStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CSourceFile;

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

// A run of a difference text's lines that lie one after another in memory, each ended
// by an LF (the last one may instead end in a NUL, a loaded file's last line without its
// LF, or at m_pEnd, where a NUL follows).
struct SDiffPiece {
    const char* m_pBegin;
    const char* m_pEnd;
    // For a run of a loaded file's lines: the file, the number of the run's first line in
    // it, and how many lines the run holds; null, 0 and 1 for a marker line.
    const CSourceFile* m_pFile = nullptr;
    int m_nFirst = 0;
    int m_nLines = 1;
};

// The difference text, exactly as its readers expect it, and the side record of its
// lines, which is what the reader goes by.
//
// The lines are either the text of m_text, block after block, or, when m_pieces is not
// empty, those pieces in order: a comparison's text can point into the loaded files
// instead of copying them (on a merge of large files the copies were a third of the
// memory written), and m_keep then holds whatever the pieces point into.
class CDiffText {
public:
    void Clear() {
        m_text.Clear();
        m_lineMarks.clear();
        m_pieces.clear();
        m_keep.clear();
    }

    CTextStore m_text;
    CLargeVector<std::uint8_t> m_lineMarks; // one per line, in text order
    std::vector<SDiffPiece> m_pieces;
    std::vector<std::shared_ptr<const void>> m_keep;
};

// The bytes of the text, each line ending in LF as a store holds it (a last line read
// from bytes without its LF stays so).
std::string DiffTextBytes(const CDiffText& text);

// Makes text the difference text of the given bytes, with a side record read from the
// bytes alone: a line that is exactly a marker line (its LF included) is that marker,
// and a line whose first byte is 1 is consumed. This is how a text that no engine wrote
// (typed into a test, or fed from outside) is read. A last line without its LF is kept so
// and is no marker; the text ends at a NUL byte.
void LoadDiffText(CDiffText& text, std::string_view bytes);
