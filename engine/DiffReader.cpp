#include "DiffReader.h"

#include <cstring>

CDiffReader::CDiffReader(CDiffText& text) : m_text(text) {
    if (text.m_pieces.empty()) {
        const CTextStore& store = text.m_text;
        m_storePieces.reserve(static_cast<std::size_t>(store.BlockCount()));
        for (int b = 0; b < store.BlockCount(); ++b) {
            m_storePieces.push_back({store.BlockStart(b), store.BlockEnd(b)});
        }
        m_pPieces = m_storePieces.data();
        m_nPieces = m_storePieces.size();
    } else {
        m_pPieces = text.m_pieces.data();
        m_nPieces = text.m_pieces.size();
    }
    // The store ends its last block with a NUL, which is where a reader of it has always
    // stood at the end; a text of pieces gets an empty line of its own.
    static const char kEndOfPieces[] = "";
    m_pEnd = m_nPieces > 0 ? m_pPieces[m_nPieces - 1].m_pEnd : kEndOfPieces;
    EnterPiece(0);
    m_saved = m_place;
}

CDiffReader::CDiffReader(CDiffText& text, const SWindow& window) : m_text(text) {
    const std::vector<SDiffPiece>& pieces = text.m_pieces;
    const std::size_t last = window.m_nLastPiece < pieces.size() ? window.m_nLastPiece + 1
                                                                 : pieces.size();
    m_storePieces.assign(pieces.begin() + static_cast<std::ptrdiff_t>(window.m_nFirstPiece),
                         pieces.begin() + static_cast<std::ptrdiff_t>(last));
    if (!m_storePieces.empty()) {
        m_storePieces.front().m_pBegin = window.m_pBegin;
        if (window.m_nLastPiece < pieces.size()) {
            m_storePieces.back().m_pEnd = window.m_pEnd;
        }
    }
    m_pPieces = m_storePieces.data();
    m_nPieces = m_storePieces.size();
    static const char kEndOfPieces[] = "";
    m_pEnd = m_nPieces > 0 ? m_pPieces[m_nPieces - 1].m_pEnd : kEndOfPieces;
    EnterPiece(0);
    m_place.m_nIndex = window.m_nIndex;
    m_saved = m_place;
}

void CDiffReader::Measure() {
    // A line ends at its LF, or at the NUL of a loaded file's line or of a block's end.
    m_place.m_nLength =
        static_cast<std::size_t>(strchrnul(m_place.m_pLine, '\n') - m_place.m_pLine);
}

void CDiffReader::EnterPiece(std::size_t piece) {
    while (piece < m_nPieces && m_pPieces[piece].m_pBegin == m_pPieces[piece].m_pEnd) {
        ++piece;
    }
    m_place.m_nPiece = piece;
    if (piece == m_nPieces) {
        m_place.m_pLine = m_pEnd;
        m_place.m_nLength = 0;
        m_pPieceEnd = m_pEnd;
    } else {
        m_place.m_pLine = m_pPieces[piece].m_pBegin;
        m_pPieceEnd = m_pPieces[piece].m_pEnd;
        Measure();
    }
    m_pCurLine = m_place.m_pLine;
}

int CDiffReader::Advance() {
    do {
        if (AtEnd()) {
            return 0;
        }
        const char* next = m_place.m_pLine + m_place.m_nLength + 1;
        ++m_place.m_nIndex;
        if (next >= m_pPieceEnd) {
            EnterPiece(m_place.m_nPiece + 1);
        } else {
            m_place.m_pLine = next;
            m_pCurLine = next;
            Measure();
        }
    } while (!AtEnd() && IsConsumed());
    return AtEnd() ? 0 : 1;
}

void CDiffReader::SaveLine() {
    m_saved = m_place;
}

void CDiffReader::ReturnToSaved() {
    MoveTo(m_saved);
}

void CDiffReader::MoveTo(const SPlace& place) {
    m_place = place;
    m_pCurLine = place.m_pLine;
    m_pPieceEnd = place.m_nPiece < m_nPieces ? m_pPieces[place.m_nPiece].m_pEnd : m_pEnd;
}

void CDiffReader::MarkConsumed() {
    if (AtEnd() || m_place.m_nIndex >= m_text.m_lineMarks.size()) {
        return;
    }
    m_text.m_lineMarks[m_place.m_nIndex] |= DL_CONSUMED;
}

void CDiffReader::ReadSection() {
    for (;;) {
        if (AtEnd()) {
            m_nKind = SK_COMMON;
            return;
        }
        if (IsIfdef()) {
            m_nKind = SK_ADDED;
            Advance();
            return;
        }
        if (IsIfndef()) {
            const SPlace ifndef = m_place;
            // An #ifndef that is never closed can only come from a hand-made text;
            // the look-ahead stops at the end and calls it a deletion.
            m_nKind = SK_DELETED;
            while (Advance()) {
                if (IsElse()) {
                    m_nKind = SK_OLDPART;
                    break;
                }
                if (IsEndif()) {
                    break;
                }
            }
            MoveTo(ifndef);
            Advance();
            return;
        }
        if (IsElse()) {
            m_nKind = SK_NEWPART;
            Advance();
            return;
        }
        if (IsEndif()) {
            m_nKind = SK_COMMON;
            Advance();
            continue; // the line after a closing marker may itself be a marker
        }
        return; // an ordinary line: nothing changes
    }
}
