#include "DiffReader.h"

CDiffReader::CDiffReader(CDiffText& text)
    : m_pStore(&text.m_text), m_pCurLine(text.m_text.Rewind()), m_pSavedLine(m_pCurLine),
      m_text(text) {}

std::uint8_t CDiffReader::Mark() const {
    return m_nCurIndex < m_text.m_lineMarks.size() ? m_text.m_lineMarks[m_nCurIndex]
                                                   : std::uint8_t{DL_CONTENT};
}

bool CDiffReader::IsIfdef() const {
    return !AtEnd() && (Mark() & DL_KINDMASK) == DL_IFDEF;
}

bool CDiffReader::IsIfndef() const {
    return !AtEnd() && (Mark() & DL_KINDMASK) == DL_IFNDEF;
}

bool CDiffReader::IsElse() const {
    return !AtEnd() && (Mark() & DL_KINDMASK) == DL_ELSE;
}

bool CDiffReader::IsEndif() const {
    return !AtEnd() && (Mark() & DL_KINDMASK) == DL_ENDIF;
}

bool CDiffReader::IsConsumed() const {
    return (Mark() & DL_CONSUMED) != 0;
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
    if (AtEnd() || m_nCurIndex >= m_text.m_lineMarks.size()) {
        return;
    }
    m_text.m_lineMarks[m_nCurIndex] |= DL_CONSUMED;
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
