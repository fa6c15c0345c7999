// The view's commands that move through the listing or read it: Next and Previous Diff
// and Conflict, Find, Copy.
#include "QuorlexView.h"

#include "FindRowDlg.h"
#include "LineCode.h"
#include "QuorlexDoc.h"
#include "RowMatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>

#include <algorithm>

// A block is an unbroken run of shown rows that inBlock accepts, so neighbouring rows of different
// kinds can form one block. With rows 1, 2 and 4 accepted and row 1 on top, the first loop stops
// at row 3 and the second at row 4. Neither loop goes on from the other end; running out of lines
// ends in the beep.
template <class InBlock> void CQuorlexView::SearchForward(InBlock inBlock) {
    const int rows = RowCount();
    if (rows == 0) {
        ScrollToRow(false, 0);
        return;
    }
    const CListing& listing = m_doc.Listing();
    const int lines = listing.LineCount();
    // The walk goes over lines and passes the hidden ones by, so that it costs the
    // distance walked whichever rows are shown.
    int line = TopRow() < rows ? listing.LineOfRow(TopRow(), m_bShowExclusions) : lines;
    // Leave the block the top row lies in, also when the top row is its first row, then
    // find the start of the next one.
    for (; line < lines; ++line) {
        const unsigned code = listing.Code(line);
        if (IsRowCode(code) && !inBlock(code)) {
            break;
        }
    }
    for (; line < lines; ++line) {
        const unsigned code = listing.Code(line);
        if (IsRowCode(code) && inBlock(code)) {
            break;
        }
    }
    // Here line equals lines when no further block exists, so RowOfLine is asked only about a real
    // line.
    ScrollToRow(line < lines, line < lines ? listing.RowOfLine(line, m_bShowExclusions) : 0);
}

// With blocks at rows 2 to 4 and 8 to 9, a top row of 9 leads to 8, the start of its own block,
// and a top row of 8 leads to 2.
template <class InBlock> void CQuorlexView::SearchBackward(InBlock inBlock) {
    const int rows = RowCount();
    if (rows == 0) {
        ScrollToRow(false, 0);
        return;
    }
    const CListing& listing = m_doc.Listing();
    int line = TopRow() < rows ? listing.LineOfRow(TopRow(), m_bShowExclusions)
                               : listing.LineCount();
    auto inside = [&](int l) { return inBlock(listing.Code(l)); };
    --line;
    while (line >= 0 && (!IsRowLine(line) || !inside(line))) {
        --line;
    }
    if (line < 0) {
        ScrollToRow(false, 0);
        return;
    }
    // Back to the block's first row: over the rows of the block and the hidden lines
    // between them.
    int start = line;
    for (int l = line - 1; l >= 0; --l) {
        // A hidden line does not end the block: rows that touch on the screen count as neighbours
        // whatever lies hidden between them.
        if (!IsRowLine(l)) {
            continue;
        }
        if (!inside(l)) {
            break;
        }
        start = l;
    }
    ScrollToRow(true, listing.RowOfLine(start, m_bShowExclusions));
}

// Every kind but LC_COMMON counts as a difference, so a run of mixed kinds is one stop.
void CQuorlexView::OnPrevDiff() {
    SearchBackward([](unsigned code) { return (code & LC_KINDMASK) != LC_COMMON; });
}

void CQuorlexView::OnPrevConflict() {
    SearchBackward([](unsigned code) { return (code & LC_CONFLICT) != 0; });
}

void CQuorlexView::OnCopy() {
    if (!HasSelection() || DisplayEmpty()) {
        return;
    }
    const CListing& listing = m_doc.Listing();
    // A selection reaching past the last row is cut back to it. If it also starts past the end,
    // the loop does not run and the clipboard keeps what it held.
    const int last = std::min(m_nSelLast, RowCount() - 1);
    QString text;
    QString line;
    for (int row = m_nSelFirst; row <= last; ++row) {
        const std::string_view bytes = listing.Row(row, m_bShowExclusions).m_text;
        DecodeLineForDisplay(bytes.data(), bytes.size(), line);
        // The separator goes before each row but the first, so three rows give two LFs and none at
        // the end.
        if (row != m_nSelFirst) {
            text += u'\n';
        }
        text += line;
    }
    if (m_nSelFirst <= last) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void CQuorlexView::SetFindText(const QString& text, bool matchCase) {
    m_strFind = text;
    m_bFindMatchCase = matchCase;
}

// Cancelling, or accepting an empty text, leaves the earlier text and case in place for the next
// search.
void CQuorlexView::OnFind() {
    CFindRowDlg dialog(m_strFind, m_bFindMatchCase, this);
    if (dialog.exec() != QDialog::Accepted || dialog.Text().isEmpty()) {
        return;
    }
    SetFindText(dialog.Text(), dialog.MatchCase());
    FindRow(true);
}

void CQuorlexView::OnFindNext() {
    if (m_strFind.isEmpty()) {
        OnFind();
        return;
    }
    FindRow(true);
}

void CQuorlexView::OnFindPrevious() {
    if (m_strFind.isEmpty()) {
        OnFind();
        return;
    }
    FindRow(false);
}

// The selected row itself is left out at the start, so repeated searches move on from hit to hit.
// It is reached again last, after the wrap, so a sole match is found anew and reported as wrapped.
void CQuorlexView::FindRow(bool forward) {
    const CRowMatcher matcher(m_strFind.toStdString(), m_bFindMatchCase);
    const int count = RowCount();
    auto notFound = [&] {
        QApplication::beep();
        emit Beeped();
        emit StatusText(QString("Cannot find \"%1\"").arg(m_strFind));
    };
    if (count == 0) {
        notFound();
        return;
    }
    const CListing& listing = m_doc.Listing();
    const int lines = listing.LineCount();
    // From the row after (before) the selection, or from the top row itself; the search
    // walks lines, passing hidden ones by.
    int startRow;
    if (HasSelection()) {
        startRow = forward ? m_nSelFirst + 1 : m_nSelFirst - 1;
    } else {
        startRow = forward ? TopRow() : TopRow() - 1;
    }
    // The values -1 and count stand for before the first row and after the last. With the last of
    // 10 rows selected, a forward search gets 10, start becomes lines, and only the wrapped loop
    // runs.
    startRow = std::clamp(startRow, -1, count);
    const int start = startRow < 0        ? -1
                      : startRow >= count ? lines
                                          : listing.LineOfRow(startRow, m_bShowExclusions);
    // The byte skipped at the front of a coded line is not part of the searched text. Hidden lines
    // are refused before their bytes are looked at.
    auto holds = [&](int line) {
        return IsRowLine(line) && matcher.Matches(listing.CodedLine(line) + 1);
    };
    int found = -1;
    bool wrapped = false;
    if (forward) {
        for (int line = std::max(start, 0); line < lines && found < 0; ++line) {
            found = holds(line) ? line : -1;
        }
        // On from the other end, up to where the search began.
        for (int line = 0; line < start && found < 0; ++line) {
            found = holds(line) ? line : -1;
            wrapped = found >= 0;
        }
    } else {
        for (int line = std::min(start, lines - 1); line >= 0 && found < 0; --line) {
            found = holds(line) ? line : -1;
        }
        for (int line = lines - 1; line > start && found < 0; --line) {
            found = holds(line) ? line : -1;
            wrapped = found >= 0;
        }
    }
    if (found < 0) {
        notFound();
        return;
    }
    // The walk counted lines, while the selection and the scroll bar count rows, so the hit is
    // converted first.
    const int row = listing.RowOfLine(found, m_bShowExclusions);
    SetSelection(row);
    // The line height is 0 until it is measured; the lower bound keeps the division valid.
    const int h = std::max(1, m_nLineHeight);
    // Only whole rows count: a height of 205 with rows of 20 gives 10, so with top row 30 a hit in
    // row 39 stays put and one in row 40 scrolls.
    const int visible = std::max(1, viewport()->height() / h);
    if (row < TopRow() || row >= TopRow() + visible) {
        verticalScrollBar()->setValue(row);
        OnUpdate(0);
    }
    emit StatusText(!wrapped ? QString()
                    : forward ? QString("Passed the end of the listing; continued from the top")
                              : QString("Passed the start of the listing; continued from the end"));
}

// No row comes or goes with this option, so a repaint is enough and the scroll sizes stand.
void CQuorlexView::OnMarkChanges() {
    m_bMarkChanges = !m_bMarkChanges;
    emit OptionsChanged();
    viewport()->update();
}

void CQuorlexView::OnNextDiff() {
    SearchForward([](unsigned code) { return (code & LC_KINDMASK) != LC_COMMON; });
}

void CQuorlexView::OnNextConflict() {
    SearchForward([](unsigned code) { return (code & LC_CONFLICT) != 0; });
}

// When found is false, row is ignored and the view stays where it is. The selection is untouched
// either way, unlike in FindRow.
void CQuorlexView::ScrollToRow(bool found, int row) {
    if (!found) {
        QApplication::beep();
        emit Beeped();
        return;
    }
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(row);
    OnUpdate(0);
}
