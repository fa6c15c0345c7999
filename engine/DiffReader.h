#pragma once

#include "DiffText.h"

#include <cstddef>

// Marker lines of a difference text, each with its LF.
inline constexpr char kMarkIfdef[] = "#ifdef __QUORLEX__\n";
inline constexpr char kMarkIfndef[] = "#ifndef __QUORLEX__\n";
inline constexpr char kMarkElse[] = "#else /* __QUORLEX__ */\n";
inline constexpr char kMarkEndif[] = "#endif /* __QUORLEX__ */\n";
inline constexpr char kMarkEndifNot[] = "#endif /* not __QUORLEX__ */\n";

// Section kinds reported by ReadSection.
enum ESectionKind {
    SK_COMMON = 0,  // common lines, or the end of the text
    SK_DELETED = 1, // deleted-only section (A lines)
    SK_ADDED = 2,   // added-only section (B lines)
    SK_OLDPART = 3, // old part of a change (A lines)
    SK_NEWPART = 4, // new part of a change (B lines)
};

// Walks a difference text line by line and section by section. The reader moves the
// store's cursor; one text has at most one reader at a time.
class CDiffReader {
public:
    explicit CDiffReader(CDiffText& text);

    // Inline, as the merge asks these of every line it walks.
    bool IsIfdef() const { return IsKind(DL_IFDEF); }
    bool IsIfndef() const { return IsKind(DL_IFNDEF); }
    bool IsElse() const { return IsKind(DL_ELSE); }
    bool IsEndif() const { return IsKind(DL_ENDIF); }
    bool IsMarker() const { return IsIfdef() || IsIfndef() || IsElse() || IsEndif(); }
    bool AtEnd() const { return *m_pCurLine == '\0'; }
    // The bytes of the current line before its LF (0 at the end of the text).
    std::size_t Length() const { return m_nCurLength; }
    // Moves to the next line that is not consumed; 0 at the end of the text.
    int Advance();
    void ReadSection();

    // The merge's bookmark: remember the current line, and return to it later.
    void SaveLine();
    void ReturnToSaved();
    // Marks the current line as shown, so that Advance steps over it from now on.
    void MarkConsumed();

    CTextStore* m_pStore;
    char* m_pCurLine;
    char* m_pSavedLine;
    int m_nKind = SK_COMMON;

private:
    std::uint8_t Mark() const {
        return m_nCurIndex < m_text.m_lineMarks.size() ? m_text.m_lineMarks[m_nCurIndex]
                                                       : std::uint8_t{DL_CONTENT};
    }
    bool IsKind(std::uint8_t kind) const { return !AtEnd() && (Mark() & DL_KINDMASK) == kind; }
    bool IsConsumed() const { return (Mark() & DL_CONSUMED) != 0; }
    void MoveTo(char* line, std::size_t index, std::size_t length);
    // Finds the end of the line just arrived at, once: stepping past it and everything
    // that copies it go by this length.
    void Measure();

    CDiffText& m_text;
    std::size_t m_nCurIndex = 0; // line number of m_pCurLine, for the side record
    std::size_t m_nSavedIndex = 0;
    std::size_t m_nCurLength = 0;
    std::size_t m_nSavedLength = 0;
};
