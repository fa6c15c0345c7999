#include "DiffReader.h"

#include <cstring>

CDiffReader::CDiffReader(CDiffText& text)
    : m_pStore(&text.m_text), m_pCurLine(text.m_text.Rewind()), m_pSavedLine(m_pCurLine),
      m_text(text) {}

std::uint8_t CDiffReader::Mark() const {
    return m_nCurIndex < m_text.m_lineMarks.size() ? m_text.m_lineMarks[m_nCurIndex]
                                                   : std::uint8_t{DL_CONTENT};
}

bool CDiffReader::Matches(const char* marker, std::size_t length) const {
    // strncmp stops at a NUL in the line, as a line that ends there is no marker.
    return std::strncmp(m_pCurLine, marker, length) == 0;
}

bool CDiffReader::IsIfdef() const {
    if (m_text.m_bHasMarks) {
        return !AtEnd() && (Mark() & DL_KINDMASK) == DL_IFDEF;
    }
    return Matches(kMarkIfdef, sizeof kMarkIfdef - 1);
}

bool CDiffReader::IsIfndef() const {
    if (m_text.m_bHasMarks) {
        return !AtEnd() && (Mark() & DL_KINDMASK) == DL_IFNDEF;
    }
    return Matches(kMarkIfndef, sizeof kMarkIfndef - 1);
}

bool CDiffReader::IsElse() const {
    if (m_text.m_bHasMarks) {
        return !AtEnd() && (Mark() & DL_KINDMASK) == DL_ELSE;
    }
    return Matches(kMarkElse, sizeof kMarkElse - 1);
}

bool CDiffReader::IsEndif() const {
    if (m_text.m_bHasMarks) {
        return !AtEnd() && (Mark() & DL_KINDMASK) == DL_ENDIF;
    }
    return Matches(kMarkEndifNot, sizeof kMarkEndifNot - 1) ||
           Matches(kMarkEndif, sizeof kMarkEndif - 1);
}

bool CDiffReader::IsConsumed() const {
    if (m_text.m_bHasMarks) {
        return (Mark() & DL_CONSUMED) != 0;
    }
    return static_cast<unsigned char>(*m_pCurLine) == 0x01;
}

int CDiffReader::Advance() {
    do {
        if (AtEnd()) {
            return 0;
        }
        m_pCurLine = m_pStore->NextLine(false);
        ++m_nCurIndex;
    } while (!AtEnd() && IsConsumed());
    return AtEnd() ? 0 : 1;
}

void CDiffReader::SaveLine() {
    m_pSavedLine = m_pCurLine;
    m_nSavedIndex = m_nCurIndex;
}

void CDiffReader::ReturnToSaved() {
    MoveTo(m_pSavedLine, m_nSavedIndex);
}

void CDiffReader::MoveTo(char* line, std::size_t index) {
    m_pCurLine = line;
    m_nCurIndex = index;
    m_pStore->Seek(line);
}

void CDiffReader::MarkConsumed() {
    if (AtEnd()) {
        return;
    }
    if (m_text.m_bHasMarks) {
        m_text.m_lineMarks[m_nCurIndex] |= DL_CONSUMED;
    } else {
        *m_pCurLine = 0x01;
    }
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
            char* line = m_pCurLine;
            std::size_t index = m_nCurIndex;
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
            MoveTo(line, index);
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
