#pragma once

#include "LineCode.h"
#include "TextStore.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Where the view stood when a change was made; undoing the change brings it back.
struct SListingPlace {
    int m_nSelFirst = -1; // the selected rows, -1 for none
    int m_nSelLast = -1;
    int m_nTopRow = 0;
    int m_nLeft = 0; // the horizontal scroll position
    bool m_bShowExclusions = true;
};

// The bytes of a line before its LF or NUL (strchrnul finds the end faster than the
// strcspn that says the same).
inline std::size_t LineLength(const char* text) {
    return static_cast<std::size_t>(strchrnul(text, '\n') - text);
}

// A display line as read: its code and its text, without the line end.
struct SListingLine {
    unsigned char m_nCode = 0;
    std::string_view m_text;
};

// The listing of a Diff or a Merge: display lines, each a one-byte code (see LineCode.h)
// and a text, in the order the view shows them.
//
// Lines are numbered from 0 in the listing's order. Rows are the lines the view shows:
// with "show exclusions" on, every line is a row and row n is line n; with it off, only
// the lines without LC_EXCLUDED are rows, numbered from 0 among themselves. Both
// numberings come from here, so the view, printing, the command line and the row
// operations always agree on which line a row is.
//
// Reading a line or a row costs O(1) or O(log n); no reader walks from line 0. (The
// index of the lines is made by one pass when a line is first read by its number, so a
// reader that only streams the lines in order, through ForEachLine, needs no index.)
// The text of a line stays valid (and unchanged) until the listing is cleared or
// destroyed; a row operation that replaces lines leaves the old texts where they were.
//
// The only ways a listing changes are Clear and Append (for the builders of a new
// listing, see DiffListing.h and MergeListing.h) and the row operations below. Each
// change gives the listing a new Revision(), never used before by any listing of the
// process, so a reader can tell that what it remembered is stale.
class CListing {
public:
    CListing();
    CListing(const CListing&) = delete;
    CListing& operator=(const CListing&) = delete;

    bool IsEmpty() const { return m_nLines == 0; }
    int LineCount() const { return m_nLines; }
    unsigned char Code(int line) const { return static_cast<unsigned char>(*CodedLine(line)); }
    std::string_view Text(int line) const;
    SListingLine Line(int line) const { return {Code(line), Text(line)}; }
    // The line as stored: its code byte, its text and an LF.
    const char* CodedLine(int line) const {
        if (!m_bIndexed && Index(line) >= m_lines.size()) {
            IndexThrough(line);
        }
        return m_lines[Index(line)];
    }
    // Calls visit(code, text) for every line in order.
    template <class F> void ForEachLine(F&& visit) const;

    int RowCount(bool showExclusions) const;
    // The line of a row, or -1 when there is no such row.
    int LineOfRow(int row, bool showExclusions) const;
    // The rows before the line: its own row when it is one, otherwise the row that
    // follows it (RowCount when none does).
    int RowOfLine(int line, bool showExclusions) const;
    // The line of the row; the row must exist.
    SListingLine Row(int row, bool showExclusions) const { return Line(LineOfRow(row, showExclusions)); }

    std::uint64_t Revision() const {
        Refresh();
        return m_nRevision;
    }
    // Names the content: a change gives a new number, and undoing it gives back the
    // number from before, so equal numbers mean equal lines.
    std::uint64_t State() const {
        Refresh();
        return m_nState;
    }
    // The length in bytes of the longest text among the lines.
    std::size_t LongestLine() const;

    // Empties the listing for a new build.
    void Clear();
    // Takes the lines of a listing built elsewhere (on another thread, say) as a Clear
    // and Append of the same lines would, history and all, and leaves the other with
    // what this one held. Both get new revisions.
    void TakeOver(CListing& built);
    // Adds a line at the end; the text must hold no LF and no NUL.
    void Append(unsigned char code, const char* text, std::size_t length);
    // Adds the lines of a listing built by Append alone after these, as appending each
    // would, without copying their texts: the other listing's store becomes one of this
    // one's. Leaves the other empty. For builders that make the parts of a listing on
    // several threads.
    void AppendListing(CListing& other);

    // The row operations (RowOperations.cpp). Rows are counted as showExclusions says.

    // The run of rows around row whose codes agree in kind, source and conflict; false
    // with first = last = -1 when there is no such row.
    bool FindRun(int row, bool showExclusions, int& first, int& last) const;
    // The texts of the rows first..last that exist, each ending in CR LF.
    std::string RowsText(int first, int last, bool showExclusions) const;
    // Turns LC_EXCLUDED over on the rows first..last that exist. place is kept for Undo.
    void ToggleExclusion(int first, int last, bool showExclusions,
                         const SListingPlace& place = {});
    // Replaces the rows first..last, with the hidden lines among them and just before
    // them, by the lines of text as edited lines. A line of text ends at CR LF, a lone CR
    // or a lone LF; a break at the very end starts no further line; a NUL is dropped.
    // When first is past the last row, the lines go at the end. place is kept for Undo.
    void ReplaceRows(int first, int last, std::string_view text, bool showExclusions,
                     const SListingPlace& place = {});

    // Undo and Redo of the row operations since the listing was built, to any depth;
    // each costs in proportion to the lines the operation changed. Undo gives the place
    // kept with the change; Redo gives it too, and whether the change leaves the rows
    // that were selected selected (a toggle with exclusions shown does).
    bool CanUndo() const { return m_nDone > 0; }
    bool CanRedo() const { return m_nDone < m_history.size(); }
    bool Undo(SListingPlace& place);
    bool Redo(SListingPlace& place, bool& keepsSelection);

private:
    std::size_t Index(int line) const { return static_cast<std::size_t>(line); }
    void BuildIndex() const;
    // Extends the index over the line at least, walking on from where it stopped: the
    // first screen of a new listing reads its first lines only.
    void IndexThrough(int line) const;
    char* LinePointer(int line) {
        if (!m_bIndexed && Index(line) >= m_lines.size()) {
            IndexThrough(line);
        }
        return m_lines[Index(line)];
    }
    void Changed();
    // Lines appended since the numbers were last read get new numbers now: a build of a
    // million lines takes one number, not a million.
    void Refresh() const {
        if (m_bAppended) {
            m_bAppended = false;
            m_nRevision = NewRevisionNumber();
            m_nState = m_nRevision;
        }
    }
    static std::uint64_t NewRevisionNumber();
    bool Shown(int line) const { return !(Code(line) & LC_EXCLUDED); }
    // With "show exclusions" off and some line excluded, the rows need the index.
    bool RowsAreLines(bool showExclusions) const {
        return showExclusions || m_nShown == LineCount();
    }
    void BuildShownIndex() const;
    void MarkShown(int line, int delta);
    int ShownBefore(int line) const;
    int LineOfShown(int row) const;
    // The first line at or after the rows before it reach row (LineCount when none).
    int LineStartingRow(int row, bool showExclusions) const;
    char* AppendText(unsigned char code, const char* text, std::size_t length);

    // One row operation as Undo and Redo need it: the lines toggled, or the lines a
    // splice took out and put in at m_nAt (their texts stay in the store).
    struct SUndoStep {
        bool m_bReplace = false;
        bool m_bKeepsSelection = false; // a toggle with exclusions shown
        std::vector<int> m_toggled;
        int m_nAt = 0;
        std::vector<char*> m_removed;
        std::vector<char*> m_inserted;
        SListingPlace m_place;
        std::uint64_t m_nStateBefore = 0;
        std::uint64_t m_nStateAfter = 0;
    };
    // Replaces count lines at at by incoming; returns the lines taken out.
    std::vector<char*> Splice(int at, int count, const std::vector<char*>& incoming);
    void Record(SUndoStep step, const SListingPlace& place);
    void Apply(SUndoStep& step, bool undo);
    static std::uint64_t NextState();

    // The line texts live in the store, code byte first and LF last, in listing order
    // until rows are first replaced; m_lines points at each line's code byte, in listing
    // order: at the first lines as far as they have been read by number, and at all of
    // them once m_bIndexed is set. The index goes on from m_pIndexNext in block
    // m_nIndexBlock (the block's start when null).
    CTextStore m_store;
    // The stores of listings appended whole; their blocks follow m_store's, in order, and
    // lines appended after them go into the last.
    std::vector<std::unique_ptr<CTextStore>> m_moreStores;
    CTextStore& LastStore() { return m_moreStores.empty() ? m_store : *m_moreStores.back(); }
    // The blocks of all stores, numbered one after another.
    int BlockTotal() const;
    // The store that holds block b, and b made its number there.
    const CTextStore& StoreOfBlock(int& b) const;
    char* BlockStartAt(int b) const;
    char* BlockEndAt(int b) const;
    mutable std::vector<char*> m_lines;
    mutable bool m_bIndexed = true;
    mutable int m_nIndexBlock = 0;
    mutable char* m_pIndexNext = nullptr;
    int m_nLines = 0;
    int m_nShown = 0; // lines without LC_EXCLUDED
    mutable std::uint64_t m_nRevision;
    mutable std::uint64_t m_nState;
    mutable bool m_bAppended = false;
    std::vector<SUndoStep> m_history;
    std::size_t m_nDone = 0; // steps of the history in effect; the rest can be redone
    // A Fenwick tree over "line n is shown", built when a row numbering without the
    // excluded lines is first asked for after a change of the line order, and kept up
    // to date by toggles.
    mutable std::vector<int> m_shownTree;
    mutable bool m_bShownTreeValid = false;
    mutable std::size_t m_nLongest = 0;
    mutable bool m_bLongestValid = true;
};

// Inline: the builders append a million lines in a row.
inline char* CListing::AppendText(unsigned char code, const char* text, std::size_t length) {
    CTextStore& store = LastStore();
    store.AppendCodedLine(static_cast<char>(code), text, length);
    // The code, the text and the LF went as one string into the last block.
    return store.BlockEnd(store.BlockCount() - 1) - (length + 2);
}

inline void CListing::Append(unsigned char code, const char* text, std::size_t length) {
    char* coded = AppendText(code, text, length);
    if (m_bIndexed) {
        m_lines.push_back(coded);
    }
    ++m_nLines;
    if (!(code & LC_EXCLUDED)) {
        ++m_nShown;
    }
    if (m_bLongestValid && length > m_nLongest) {
        m_nLongest = length;
    }
    m_bShownTreeValid = false;
    m_bAppended = true;
}

template <class F> void CListing::ForEachLine(F&& visit) const {
    const auto line = [&](const char* coded) {
        const char* text = coded + 1; // past the code, which may be LF
        const std::size_t length = LineLength(text);
        visit(static_cast<unsigned char>(*coded), std::string_view(text, length));
        return text + length + 1;
    };
    if (m_bIndexed) {
        for (const char* coded : m_lines) {
            line(coded);
        }
        return;
    }
    // Without an index the stores hold the lines in order, block after block.
    const auto walk = [&](const CTextStore& store) {
        for (int b = 0; b < store.BlockCount(); ++b) {
            const char* end = store.BlockEnd(b);
            for (const char* p = store.BlockStart(b); p < end;) {
                p = line(p);
            }
        }
    };
    walk(m_store);
    for (const std::unique_ptr<CTextStore>& store : m_moreStores) {
        walk(*store);
    }
}
