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

// Walks a difference text line by line and section by section. One text has at most
// one reader at a time, and the text does not change under it but by MarkConsumed.
class CDiffReader {
public:
    explicit CDiffReader(CDiffText& text);
    // Reads the lines of a text of pieces from the line at begin, the first line of piece
    // first and line number index of the text, to the line at end in piece last (not
    // read; at the end of the text when last is the count of pieces): as if the text held
    // those lines only, for builders that share a text among threads.
    struct SWindow {
        std::size_t m_nFirstPiece;
        const char* m_pBegin;
        std::size_t m_nIndex;
        std::size_t m_nLastPiece;
        const char* m_pEnd;
    };
    CDiffReader(CDiffText& text, const SWindow& window);
    CDiffReader(const CDiffReader&) = delete;
    CDiffReader& operator=(const CDiffReader&) = delete;

    // Inline, as the merge asks these of every line it walks.
    bool IsIfdef() const { return IsKind(DL_IFDEF); }
    bool IsIfndef() const { return IsKind(DL_IFNDEF); }
    bool IsElse() const { return IsKind(DL_ELSE); }
    bool IsEndif() const { return IsKind(DL_ENDIF); }
    bool IsMarker() const { return IsIfdef() || IsIfndef() || IsElse() || IsEndif(); }
    bool AtEnd() const { return m_place.m_pLine == m_pEnd; }
    // The bytes of the current line before its LF or NUL (0 at the end of the text).
    std::size_t Length() const { return m_place.m_nLength; }
    // Moves to the next line that is not consumed; 0 at the end of the text.
    int Advance();
    void ReadSection();

    // The merge's bookmark: remember the current line, and return to it later.
    void SaveLine();
    void ReturnToSaved();
    // Marks the current line as shown, so that Advance steps over it from now on.
    void MarkConsumed();
    // The piece of the text (the store's block, for a text in its own store) that holds
    // the current line; the count of pieces at the end.
    std::size_t CurrentPiece() const { return m_place.m_nPiece; }

    // The current line's first byte; at the end of the text, the end of its last piece.
    const char* m_pCurLine;
    int m_nKind = SK_COMMON;

private:
    // Where the reader stands: everything a bookmark must bring back.
    struct SPlace {
        const char* m_pLine;
        std::size_t m_nIndex; // line number, for the side record
        std::size_t m_nLength;
        std::size_t m_nPiece;
    };
    std::uint8_t Mark() const {
        return m_place.m_nIndex < m_text.m_lineMarks.size() ? m_text.m_lineMarks[m_place.m_nIndex]
                                                            : std::uint8_t{DL_CONTENT};
    }
    bool IsKind(std::uint8_t kind) const { return !AtEnd() && (Mark() & DL_KINDMASK) == kind; }
    bool IsConsumed() const { return (Mark() & DL_CONSUMED) != 0; }
    void MoveTo(const SPlace& place);
    // Goes to the first line of the first piece from piece on that holds one.
    void EnterPiece(std::size_t piece);
    // Finds the end of the line just arrived at, once: stepping past it and everything
    // that copies it go by this length.
    void Measure();

    CDiffText& m_text;
    // The text's pieces, or the blocks of its store taken as pieces.
    std::vector<SDiffPiece> m_storePieces;
    const SDiffPiece* m_pPieces;
    std::size_t m_nPieces;
    const char* m_pEnd;      // m_pCurLine at the end of the text
    const char* m_pPieceEnd; // the end of the current piece
    SPlace m_place{};
    SPlace m_saved{};
};
