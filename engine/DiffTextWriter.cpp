#include "DiffTextWriter.h"

#include "DiffReader.h"
#include "SourceFile.h"

#include <string_view>

void CDiffTextStoreOutput::Begin(std::size_t lines) {
    m_text.Clear();
    m_text.m_lineMarks.reserve(lines);
}

void CDiffTextStoreOutput::Marker(EDiffLineMark mark, const char* text, std::size_t length) {
    m_text.m_text.AppendString(text, length);
    m_text.m_lineMarks.push_back(mark);
}

void CDiffTextStoreOutput::Lines(const CSourceFile& file, int from, int to) {
    // The lines lie one after another in the loaded file, each with its LF, so as many as
    // fit in the store's last block go over as one string: one call a piece instead of
    // one a line. A piece ends where a line would not fit, so the blocks come out as from
    // one line at a time. Only the file's last line can end in a NUL instead (it had no
    // LF), and it is the last of its piece.
    CTextStore& store = m_text.m_text;
    for (int n = from; n < to;) {
        int runEnd = to;
        const std::string_view run = file.LinesInBlock(n, to, &runEnd);
        const char* p = run.data();
        while (n < runEnd) {
            const int last = store.BlockCount() - 1;
            const std::size_t free = store.BlockCapacity(last) -
                                     static_cast<std::size_t>(store.BlockEnd(last) -
                                                              store.BlockStart(last));
            const std::size_t room = free < CTextStore::kBlockSize ? free : CTextStore::kBlockSize;
            std::size_t size = 0;
            int taken = 0;
            while (n + taken < runEnd) {
                const std::size_t line = file.GetLineLength(n + taken) + 1;
                if (size + line >= room) {
                    break;
                }
                size += line;
                ++taken;
            }
            if (taken == 0) {
                store.AppendLine(p, file.GetLineLength(n));
                p += file.GetLineLength(n) + 1;
                ++n;
                continue;
            }
            if (p[size - 1] == '\0') {
                store.AppendLine(p, size - 1);
            } else {
                store.AppendString(p, size);
            }
            p += size;
            n += taken;
        }
    }
    m_text.m_lineMarks.insert(m_text.m_lineMarks.end(), static_cast<std::size_t>(to - from),
                              DL_CONTENT);
}

void CDiffTextPieceOutput::Begin(std::size_t lines) {
    m_text.Clear();
    m_text.m_lineMarks.reserve(lines);
}

void CDiffTextPieceOutput::Marker(EDiffLineMark mark, const char* text, std::size_t length) {
    CTextStore& store = m_text.m_text;
    store.AppendString(text, length);
    // The marker and its LF went as one string into the last block, where blocks stay.
    const char* end = store.BlockEnd(store.BlockCount() - 1);
    m_text.m_pieces.push_back({end - length, end});
    m_text.m_lineMarks.push_back(mark);
}

void CDiffTextPieceOutput::Lines(const CSourceFile& file, int from, int to) {
    for (int n = from; n < to;) {
        int runEnd = to;
        const std::string_view run = file.LinesInBlock(n, to, &runEnd);
        m_text.m_pieces.push_back({run.data(), run.data() + run.size(), &file, n, runEnd - n});
        n = runEnd;
    }
    m_text.m_lineMarks.insert(m_text.m_lineMarks.end(), static_cast<std::size_t>(to - from),
                              DL_CONTENT);
}

namespace {

// The marker lines of one stretch between two common lines.
std::size_t MarkersOfStretch(int a0, int a1, int b0, int b1) {
    if (a0 < a1) {
        return b0 < b1 ? 3 : 2;
    }
    return b0 < b1 ? 2 : 0;
}

void PutMarker(CDiffTextOutput& out, EDiffLineMark mark, const char* text, std::size_t size) {
    out.Marker(mark, text, size - 1);
}

// One stretch between two common lines: A's lines first, B's second.
void WriteStretch(CDiffTextOutput& out, const CSourceFile& a, int a0, int a1, const CSourceFile& b,
                  int b0, int b1) {
    if (a0 < a1) {
        PutMarker(out, DL_IFNDEF, kMarkIfndef, sizeof kMarkIfndef);
        out.Lines(a, a0, a1);
        if (b0 < b1) {
            PutMarker(out, DL_ELSE, kMarkElse, sizeof kMarkElse);
            out.Lines(b, b0, b1);
        }
        PutMarker(out, DL_ENDIF, kMarkEndifNot, sizeof kMarkEndifNot);
    } else if (b0 < b1) {
        PutMarker(out, DL_IFDEF, kMarkIfdef, sizeof kMarkIfdef);
        out.Lines(b, b0, b1);
        PutMarker(out, DL_ENDIF, kMarkEndifNot, sizeof kMarkEndifNot);
    }
}

} // namespace

void WriteDiffText(CDiffTextOutput& output, const CSourceFile& a, const CSourceFile& b,
                   const CLargeVector<SMatch>& matches) {
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    // The number of lines is told first, so that a store can size its side record
    // exactly: every line of both files but the common ones once, and the markers of
    // each stretch.
    std::size_t lines =
        static_cast<std::size_t>(nA) + static_cast<std::size_t>(nB) - matches.size();
    int ai = 0;
    int bj = 0;
    for (const SMatch& m : matches) {
        lines += MarkersOfStretch(ai, m.m_nI, bj, m.m_nJ);
        ai = m.m_nI + 1;
        bj = m.m_nJ + 1;
    }
    lines += MarkersOfStretch(ai, nA, bj, nB);
    output.Begin(lines);
    ai = 0;
    bj = 0;
    for (std::size_t m = 0; m < matches.size();) {
        WriteStretch(output, a, ai, matches[m].m_nI, b, bj, matches[m].m_nJ);
        // A run of common lines goes out in one piece.
        std::size_t end = m + 1;
        while (end < matches.size() && matches[end].m_nI == matches[end - 1].m_nI + 1 &&
               matches[end].m_nJ == matches[end - 1].m_nJ + 1) {
            ++end;
        }
        ai = matches[end - 1].m_nI + 1;
        bj = matches[end - 1].m_nJ + 1;
        output.Lines(a, matches[m].m_nI, ai);
        m = end;
    }
    WriteStretch(output, a, ai, nA, b, bj, nB);
}
