#pragma once

#include "Listing.h"
#include "ListingPainter.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

class CQuorlexDoc;
class QPainter;
class QPrinter;

// The comparison view: the document's display lines as a listing of rows, one row a
// line. This class takes the mouse and the keys, scrolls and keeps the selection; the
// drawing is CListingPainter's, for the screen as for the printer.
//
// Rows are read from the listing's own row numbering, so that painting, hit tests and the
// searches cost what the screen shows or the distance walked, not the listing's length,
// and nothing is rebuilt when the listing or Show Exclusions changes. It scrolls
// vertically in whole rows, so no listing is too long to reach.
class CQuorlexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The least width the listing scrolls across, in pixels.
    static constexpr int kScrollWidth = 2000;

    explicit CQuorlexView(CQuorlexDoc& doc, QWidget* parent = nullptr);

    // The document's update notice (hints -1 new listing, 0 re-measure and repaint,
    // 1 selection only). The document changed its display when it sends -1 or 0.
    void OnDocumentUpdate(int hint);
    // Colours and metrics taken afresh, as when the view is first shown.
    void OnInitialUpdate();
    // Does ahead what the first paint of rows in the display font does once: probing
    // the face, rasterising its letters, stroking the margin bars. For the time while a
    // first listing is still being made; nothing shown changes.
    void PrepareFirstPaint();

    // Runs a command the view serves; false when it serves none of that number.
    bool OnCommand(int id);

    // Paints rows into painter coordinates in which originRow stands at y = 0 and the
    // listing's left edge at x = 0; clip is the part to paint, in the same coordinates.
    // Screen, printer and preview all paint through here.
    void Draw(QPainter& painter, const QRect& clip, std::int64_t originRow);

    // Prints the listing, page after page, honouring the printer's page range.
    void PrintListing(QPrinter& printer);

    // Hands the edited text to the document in place of the selected rows.
    void ApplyEdits(const std::string& text);

    int RowFromPoint(const QPoint& viewportPoint) const;
    void SetSelection(int row);
    void ExtendSelection(int row);
    void ScrollToRow(bool found, int row);

    void OnNextDiff();
    void OnNextConflict();
    void OnPrevDiff();
    void OnPrevConflict();
    // The selected rows' text on the clipboard, one line each, separated by LF.
    void OnCopy();
    // Asks for a text, then finds the next row holding it.
    void OnFind();
    // Finds the next (previous) row holding the text last asked for, from the selection
    // or else the top row, going on from the other end when the listing ends.
    void OnFindNext();
    void OnFindPrevious();
    // Sets the text and case the searches look for, as the Find dialog does.
    void SetFindText(const QString& text, bool matchCase);
    // The marks of changed characters inside the bands, on or off.
    void OnMarkChanges();
    void OnIncludeExclude();
    // Edit > Undo and Redo of the listing: the change goes, or comes again, and the
    // selection and scroll position kept with it come back.
    void OnUndo();
    void OnRedo();
    // Where the view stands: selection, scroll position, Show Exclusions.
    SListingPlace Place() const;
    void RestorePlace(const SListingPlace& place, bool selection);
    void OnEditSelection();
    void OnColorByType();
    void OnShowExclusions();
    void OnFilePrint();
    void OnFilePrintPreview();

    int SelFirst() const { return m_nSelFirst; }
    int SelLast() const { return m_nSelLast; }
    bool HasSelection() const { return m_nSelFirst >= 0 && m_nSelFirst <= m_nSelLast; }
    bool ColorByType() const { return m_bColorByType; }
    bool ShowExclusions() const { return m_bShowExclusions; }
    bool MarkChanges() const { return m_bMarkChanges; }
    int LineHeight() const { return m_nLineHeight; }
    int CharWidth() const { return m_nCharWidth; }
    int TopRow() const;
    // The width the listing scrolls across: kScrollWidth, or more for a long line, or for
    // a line that tabs made wider once it has been painted.
    int ScrollWidth() const;
    // The number of rows the view shows now.
    int RowCount();
    const QFont& DisplayFont() const { return m_font; }
    CListingPainter& Painter() { return m_painter; }

signals:
    // A search found nothing; the beep has sounded.
    void Beeped();
    // Color By Type or Show Exclusions changed, so menu texts and checks must follow.
    void OptionsChanged();
    // A message for the status bar: where a search went on, or that it found nothing.
    void StatusText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void OnUpdate(int hint);
    void Measure();
    void SetScrollSizes();
    // Widens the scroll range to the widest row the screen's paint drew, when it is wider.
    void GrowToPaintedRows();
    void SelectDisplayFont();
    void InvalidateSelection();
    void ClearSelection();
    // Whether a listing line is a row while Show Exclusions is as it is.
    bool IsRowLine(int line) const;
    bool IsRowCode(unsigned code) const;
    bool DisplayEmpty() const;
    // Steps from the top row over the block the row lies in, then to the next block.
    template <class InBlock> void SearchForward(InBlock inBlock);
    // Steps back from the row above the top row to the start of the block it reaches.
    template <class InBlock> void SearchBackward(InBlock inBlock);
    void FindRow(bool forward);
    // The colours, options and selection a paint reads.
    SListingLook Look() const;

    // The rows as the view shows them, for the painter.
    class CShownRows final : public CListingRows {
    public:
        explicit CShownRows(CQuorlexView& view) : m_view(view) {}
        std::int64_t RowCount() override;
        const char* RowLine(std::int64_t row) override;
        std::uint64_t Revision() override;

    private:
        CQuorlexView& m_view;
    };

    CQuorlexDoc& m_doc;

    int m_nLineHeight = 0;
    int m_nCharWidth = 0;
    double m_dCharAdvance = 1.0; // the face's advance, fractions of a pixel kept
    QFont m_advanceFont;         // the font m_dCharAdvance was measured for
    // The settings m_font was made from.
    bool m_bFontSelected = false;
    bool m_bSelectedFontSet = false;
    std::string m_strSelectedFontName;
    int m_nSelectedFontSize = 0;
    bool m_bAdvanceMeasured = false;
    // The widest text of the rows painted since the listing, the font or the tab space
    // last changed, right of the text start: the longest line by bytes misses the width
    // of tabs, and measuring every line for it would cost the whole listing.
    double m_dWidestDrawn = 0.0;
    int m_nWidestCharWidth = 0;
    double m_dWidestAdvance = 0.0;
    int m_nWidestTabSpace = 0;
    bool m_bScrollWidthPending = false;
    bool m_bMeasureRows = false; // set while the screen is painted
    std::int64_t m_lTotalRows = 0; // scroll height in rows: display lines + 1
    bool m_bDragging = false;
    int m_nAnchorRow = 0;
    int m_nSelFirst = -1;
    int m_nSelLast = -1;
    bool m_bColorByType = true;
    bool m_bShowExclusions = true;
    bool m_bMarkChanges = true;
    QString m_strFind;
    bool m_bFindMatchCase = false;
    bool m_bSelectionChanged = false;
    int m_nDrawnSelFirst = -1;
    int m_nDrawnSelLast = -1;

    QFont m_font;

    CShownRows m_shownRows{*this};
    CListingPainter m_painter;
};
