#include "DiffReader.h"

#include <cstring>

CDiffReader::CDiffReader(CDiffText& text)
    : m_pStore(&text.m_text), m_pCurLine(text.m_text.Rewind()), m_pSavedLine(m_pCurLine),
      m_text(text) {
    Measure();
    m_nSavedLength = m_nCurLength;
}

void CDiffReader::Measure() {
    // The store puts a NUL after the text of every block, so the first LF or NUL from
    // the line start is where the store itself would end the line.
    m_nCurLength = static_cast<std::size_t>(strchrnul(m_pCurLine, '\n') - m_pCurLine);
}

int CDiffReader::Advance() {
    do {
        if (AtEnd()) {
            return 0;
        }
        m_pStore->StepPastLine(m_pCurLine + m_nCurLength);
        m_pCurLine = m_pStore->Cursor();
        ++m_nCurIndex;
        Measure();
    } while (!AtEnd() && IsConsumed());
    return AtEnd() ? 0 : 1;
}

void CDiffReader::SaveLine() {
    m_pSavedLine = m_pCurLine;
    m_nSavedIndex = m_nCurIndex;
    m_nSavedLength = m_nCurLength;
}

void CDiffReader::ReturnToSaved() {
    MoveTo(m_pSavedLine, m_nSavedIndex, m_nSavedLength);
}

void CDiffReader::MoveTo(char* line, std::size_t index, std::size_t length) {
    m_pCurLine = line;
    m_nCurIndex = index;
    m_nCurLength = length;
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
            std::size_t length = m_nCurLength;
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
            MoveTo(line, index, length);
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
