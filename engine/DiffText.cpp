#include "DiffText.h"

#include "DiffReader.h"

#include <cstring>

namespace {

// The mark of one line's bytes, LF included, as the engine would have recorded it.
std::uint8_t MarkOfBytes(std::string_view line) {
    struct SMarker {
        const char* m_text;
        std::size_t m_n;
        EDiffLineMark m_mark;
    };
    static const SMarker markers[] = {
        {kMarkIfdef, sizeof kMarkIfdef - 1, DL_IFDEF},
        {kMarkIfndef, sizeof kMarkIfndef - 1, DL_IFNDEF},
        {kMarkElse, sizeof kMarkElse - 1, DL_ELSE},
        {kMarkEndif, sizeof kMarkEndif - 1, DL_ENDIF},
        {kMarkEndifNot, sizeof kMarkEndifNot - 1, DL_ENDIF},
    };
    std::uint8_t mark = DL_CONTENT;
    for (const SMarker& m : markers) {
        if (line.size() == m.m_n && std::memcmp(line.data(), m.m_text, m.m_n) == 0) {
            mark = m.m_mark;
        }
    }
    if (!line.empty() && static_cast<unsigned char>(line[0]) == 0x01) {
        mark |= DL_CONSUMED;
    }
    return mark;
}

} // namespace

void LoadDiffText(CDiffText& text, std::string_view bytes) {
    text.Clear();
    // The store ends a text at a NUL byte, so the bytes after one are no part of it.
    bytes = bytes.substr(0, bytes.find('\0'));
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t lf = bytes.find('\n', at);
        std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
        std::string_view line = bytes.substr(at, end - at);
        text.m_text.AppendString(line.data(), line.size());
        text.m_lineMarks.push_back(MarkOfBytes(line));
        at = end;
    }
}

std::string DiffTextBytes(const CDiffText& text) {
    std::string out;
    if (text.m_pieces.empty()) {
        for (int b = 0; b < text.m_text.BlockCount(); ++b) {
            out.append(text.m_text.BlockStart(b), text.m_text.BlockEnd(b));
        }
        return out;
    }
    for (const SDiffPiece& piece : text.m_pieces) {
        const std::size_t at = out.size();
        out.append(piece.m_pBegin, piece.m_pEnd);
        // A loaded file's last line without its LF ends in a NUL, where the store's
        // lines all end in LF.
        if (out.size() > at && out.back() == '\0') {
            out.back() = '\n';
        }
    }
    return out;
}
