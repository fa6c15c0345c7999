#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CQuorlexDoc;
class QPainter;
class QPrinter;

// The comparison view: the document's display lines as a listing of rows, one row a
// line, with margin bar, kind and source letters, a coloured band behind the text and
// the selection. All geometry is in units of the character width W and the row height H.
//
// The view keeps its own index from row to display line, so that painting, hit tests and
// the searches cost what the screen shows or the distance walked, not the listing's
// length. It scrolls vertically in whole rows, so no listing is too long to reach.
class CQuorlexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kScrollWidth = 2000;

    explicit CQuorlexView(CQuorlexDoc& doc, QWidget* parent = nullptr);

    // The document's update notice (hints -1 new listing, 0 re-measure and repaint,
    // 1 selection only). The document changed its display when it sends -1 or 0.
    void OnDocumentUpdate(int hint);
    // Colours and metrics taken afresh, as when the view is first shown.
    void OnInitialUpdate();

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
    void OnIncludeExclude();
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
    int LineHeight() const { return m_nLineHeight; }
    int CharWidth() const { return m_nCharWidth; }
    int TopRow() const;
    // The number of rows the view shows now.
    int RowCount();
    const QFont& DisplayFont() const { return m_font; }

signals:
    // A search found nothing; the beep has sounded.
    void Beeped();
    // Color By Type or Show Exclusions changed, so menu texts and checks must follow.
    void OptionsChanged();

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
    void SelectDisplayFont();
    void InvalidateSelection();
    void ClearSelection();
    // Rebuilds the row index when the display or Show Exclusions changed since it was
    // built; cheap otherwise.
    void EnsureRows();
    // A colour of the document's set, by its index (EColorIndex).
    std::uint32_t DocColor(int index) const;
    bool DisplayEmpty() const;
    // Steps from the top row over the block the row lies in, then to the next block.
    template <class InBlock> void SearchForward(InBlock inBlock);
    // What every row of one Draw shares.
    struct SRowContext {
        const QFontMetrics* m_pMetrics;
        QRect m_clip;
        int m_nAscent;
        // The rows of plain ASCII may be drawn from the glyph table.
        bool m_bGlyphTable;
        // The margin bars may be copied from m_barImages.
        bool m_bBarImages;
    };
    void DrawRow(QPainter& painter, const SRowContext& context, const char* line, int row, int y);
    // Lays the line's text out into m_text and m_runs (tab-separated pieces and their
    // x positions from the text start); returns the tabbed width.
    int LayOutText(const QFontMetrics& metrics, const char* text, int clipRight);
    // Strokes the two margin bars (grey, red) for the present W and H into m_barImages.
    void PrepareBarImages();
    // Fills the glyph table for the display font, unless it is filled for it already.
    void PrepareAsciiGlyphs();
    // Lays the line out as LayOutText does, straight into glyphs and their positions
    // (appended to m_glyphs and m_positions; x from x0, y at baseline), as long as every
    // character it reaches is printable ASCII or a tab; false, with the glyphs of the row
    // dropped, when it meets another.
    bool LayOutAsciiGlyphs(const char* text, int x0, int baseline, int clipRight, int& width);

    CQuorlexDoc& m_doc;

    int m_nLineHeight = 0;
    int m_nCharWidth = 0;
    std::int64_t m_lTotalRows = 0; // scroll height in rows: display lines + 1
    bool m_bDragging = false;
    int m_nAnchorRow = 0;
    int m_nSelFirst = -1;
    int m_nSelLast = -1;
    bool m_bColorByType = true;
    bool m_bShowExclusions = true;
    bool m_bSelectionChanged = false;
    int m_nDrawnSelFirst = -1;
    int m_nDrawnSelLast = -1;

    QFont m_font;

    // Row index: where each shown display line begins (its code byte).
    std::vector<const char*> m_rows;
    bool m_bRowsDirty = true;
    bool m_bRowsShowExclusions = true;
    // The listing's revision when the index was built, so that a listing changed without
    // a notice is never read through stale pointers.
    std::uint64_t m_nIndexedRevision = 0;

    // Reused by every drawn row.
    QString m_text;
    struct SRun {
        int m_nStart;
        int m_nLength;
        int m_nX;
    };
    std::vector<SRun> m_runs;

    // The printable ASCII characters (0x20 to 0x7E) of the display font as its glyphs,
    // usable when the text shaper was seen to lay them out one fixed advance apart, with
    // no kerning, ligature or fallback face: a row of such text then needs no shaping,
    // which is most of the cost of drawing a row.
    struct SAsciiGlyphs {
        QFont m_font;
        bool m_bBuilt = false;
        bool m_bUsable = false;
        QRawFont m_rawFont;
        // The advance in 1/64 pixel, the unit the shaper's positions are exact in.
        int m_nAdvance64 = 0;
        std::array<quint32, 95> m_glyphs{};
    };
    SAsciiGlyphs m_ascii;
    // Reused by every row drawn from the glyph table.
    std::vector<quint32> m_glyphs;
    std::vector<QPointF> m_positions;
    QGlyphRun m_glyphRun;

    // The margin bar of a row, grey and red, with kBarMargin pixels round it; the pixels
    // its pen does not reach are transparent.
    QImage m_barImages[2];
    int m_nBarImageWidth = 0;
    int m_nBarImageHeight = 0;
};

// Decodes one line's bytes for drawing: valid UTF-8 as UTF-8, anything else as Latin-1,
// so that every byte shows as some character. out keeps its capacity between calls.
void DecodeLineForDisplay(const char* bytes, std::size_t length, QString& out);
