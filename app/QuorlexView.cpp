/*
 * Shows a listing as rows of equal height in a scrolling widget, and turns mouse, keyboard and
 * menu input into selection changes and calls on the document. The listing stays with the
 * document; the view holds row numbers, scroll positions and font measurements, and gives rows to
 * m_painter through m_shownRows. Changes to the listing arrive at OnUpdate, which measures, sets
 * the scroll ranges and asks for a repaint; paintEvent then draws the listing as it stands. Row
 * numbers depend on m_bShowExclusions, so a selection holds only under the setting it was made
 * with.
 */
#include "QuorlexView.h"

#include "CommandIds.h"
#include "LineCode.h"
#include "QuorlexDoc.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <climits>

namespace {

// Scroll bars and row numbers are int while the sums behind them are 64-bit; a value out of range
// stops at the nearest int instead of wrapping round.
int ClampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

CQuorlexView::CQuorlexView(CQuorlexDoc& doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc) {
    // Both a click and the Tab key give the view the focus, which keyPressEvent needs.
    setFocusPolicy(Qt::StrongFocus);
    SelectDisplayFont();
    SetScrollSizes();
}

void CQuorlexView::OnInitialUpdate() {
    OnUpdate(0);
    // A true-colour display has no palette.
    m_doc.ReadColors(0);
}

namespace {

// A few rows of every kind, with every printable ASCII letter, standing in for a listing.
class CSampleRows final : public CListingRows {
public:
    // Appends one row for each of five line codes, all with the same text of the 95 characters
    // from space to tilde.
    CSampleRows() {
        std::string text;
        for (char c = 0x20; c <= 0x7E; ++c) {
            text += c;
        }
        for (unsigned code : {unsigned{LC_COMMON}, unsigned{LC_CHANGEFROM | LC_FIRST},
                              unsigned{LC_CHANGETO | LC_FIRST},
                              unsigned{LC_DELETED | LC_SECOND | LC_CONFLICT},
                              unsigned{LC_ADDED | LC_BOTH}}) {
            m_listing.Append(static_cast<unsigned char>(code), text.data(), text.size());
        }
    }
    std::int64_t RowCount() override { return m_listing.LineCount(); }
    const char* RowLine(std::int64_t row) override {
        return m_listing.CodedLine(static_cast<int>(row));
    }
    std::uint64_t Revision() override { return m_listing.Revision() * 2; }

private:
    CListing m_listing;
};

} // namespace

// Draws the sample rows into a pixmap nobody sees, through the same m_painter that later draws the
// screen, so that the one-time cost of the font's glyphs is paid early. It works out the cell size
// in locals and leaves m_nLineHeight and m_nCharWidth for Measure to set.
void CQuorlexView::PrepareFirstPaint() {
    SelectDisplayFont();
    const QFontMetrics metrics(m_font, viewport());
    const int lineHeight = std::max(1, metrics.lineSpacing());
    const int charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('x')));
    CSampleRows rows;
    // Painted as the backing store paints: on the raster engine, in the screen's format.
    QPixmap sample(std::max(1, viewport()->width()), lineHeight * static_cast<int>(rows.RowCount()));
    QPainter painter(&sample);
    m_painter.SetFont(m_font, charWidth, lineHeight);
    m_painter.Draw(painter, sample.rect(), 0, rows, Look());
}

void CQuorlexView::OnDocumentUpdate(int hint) {
    // The rows are read from the listing itself, so a changed listing needs nothing more
    // than the update.
    OnUpdate(hint);
}

// Hint 1 means that only the selection moved, and repaints just the rows concerned. Hint -1 also
// returns to the top left corner and forgets the selection and the widest painted text. Any other
// hint, such as 0, keeps position and selection but measures again and repaints everything.
void CQuorlexView::OnUpdate(int hint) {
    if (hint == 1) {
        InvalidateSelection();
        return;
    }
    if (hint == -1) {
        m_dWidestDrawn = 0.0;
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        ClearSelection();
    }
    if (m_doc.Listing().LineCount() != 0) {
        Measure();
    } else {
        m_lTotalRows = 0;
        SetScrollSizes();
    }
    viewport()->update();
}

void CQuorlexView::SelectDisplayFont() {
    // Every Next Diff and scroll to a row measures the view again; the font is only made
    // anew when the settings name another one.
    const CProfileSettings& settings = m_doc.Settings();
    // Name and size count only while a font is set: with the system font in use, a change to
    // either one alone does not make the font anew.
    if (m_bFontSelected && m_bSelectedFontSet == settings.m_bFontSet &&
        (!settings.m_bFontSet || (m_strSelectedFontName == settings.m_strFontName &&
                                  m_nSelectedFontSize == settings.m_nFontSize))) {
        return;
    }
    m_bFontSelected = true;
    m_bSelectedFontSet = settings.m_bFontSet;
    m_strSelectedFontName = settings.m_strFontName;
    m_nSelectedFontSize = settings.m_nFontSize;
    QFont font;
    if (m_doc.Settings().m_bFontSet) {
        font = QFont(QString::fromLocal8Bit(m_doc.Settings().m_strFontName.c_str()));
        // A face that is not installed gives way to a fixed-pitch one.
        font.setStyleHint(QFont::TypeWriter);
        // The stored size is the height of the character cell in pixels.
        if (m_doc.Settings().m_nFontSize > 0) {
            font.setPixelSize(m_doc.Settings().m_nFontSize);
        }
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    // Held as a pixel size, so that the printer draws it at the size of the screen.
    font.setPixelSize(std::max(1, QFontInfo(font).pixelSize()));
    m_font = font;
}

// Takes the row height and character width from the current font, then sets the scroll ranges.
// SelectDisplayFont must run first, or the numbers would belong to the previous font.
void CQuorlexView::Measure() {
    SelectDisplayFont();
    QFontMetrics metrics(m_font, viewport());
    m_nLineHeight = std::max(1, metrics.lineSpacing());
    // The width of a typical character: some fixed-pitch faces report an average width
    // that is not their advance, and then the letters and tab stops would drift off the
    // character grid.
    m_nCharWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('x')));
    // Measured again only for another font: a Next Diff measures the view too.
    if (!m_bAdvanceMeasured || !(m_advanceFont == m_font)) {
        // The fractional advance is kept beside the whole-pixel width: at 8.4 pixels, 80
        // characters take 672 pixels, where a width of 8 would give 640.
        m_dCharAdvance = std::max(1.0, QFontMetricsF(m_font).horizontalAdvance(QLatin1Char('x')));
        m_advanceFont = m_font;
        m_bAdvanceMeasured = true;
    }
    // Widths painted at another character width or tab space say nothing of this one.
    const int tabSpace = std::max(1, m_doc.Settings().m_nTabSpace);
    if (m_nWidestCharWidth != m_nCharWidth || m_dWidestAdvance != m_dCharAdvance ||
        m_nWidestTabSpace != tabSpace) {
        m_nWidestCharWidth = m_nCharWidth;
        m_dWidestAdvance = m_dCharAdvance;
        m_nWidestTabSpace = tabSpace;
        m_dWidestDrawn = 0.0;
    }
    // One row more than the listing has lines, so that scrolling to the end leaves an empty row
    // below the last line.
    m_lTotalRows = static_cast<std::int64_t>(m_doc.Listing().LineCount()) + 1;
    SetScrollSizes();
}

// The vertical bar counts rows and the horizontal one pixels. Without lines, or before the row
// height is known, both ranges are zero, which also avoids a division by zero below.
void CQuorlexView::SetScrollSizes() {
    QScrollBar* vbar = verticalScrollBar();
    QScrollBar* hbar = horizontalScrollBar();
    if (m_doc.Listing().LineCount() == 0 || m_nLineHeight <= 0) {
        vbar->setRange(0, 0);
        hbar->setRange(0, 0);
        return;
    }
    const int h = m_nLineHeight;
    const int clientHeight = viewport()->height();
    const int clientWidth = viewport()->width();
    // With 100 lines m_lTotalRows is 101; a viewport 400 pixels high with rows of 16 holds 25, so
    // the last top row is 76 and the view then covers rows 76 to 100.
    std::int64_t maxTop = m_lTotalRows - clientHeight / h;
    vbar->setRange(0, ClampToInt(std::max<std::int64_t>(0, maxTop)));
    vbar->setSingleStep(1);
    // A page is a little less than the view, so that some rows stay in sight: for 400 pixels and
    // rows of 16, (400 - 32 - 3) / 16 gives 22 of the 25 rows.
    vbar->setPageStep(std::max(1, (clientHeight - 2 * h - 3) / h));
    hbar->setRange(0, std::max(0, ScrollWidth() - clientWidth));
    hbar->setSingleStep(std::max(1, m_nCharWidth));
    hbar->setPageStep(std::max(1, clientWidth));
}

int CQuorlexView::TopRow() const {
    return verticalScrollBar()->value();
}

bool CQuorlexView::DisplayEmpty() const {
    return m_doc.Listing().IsEmpty();
}

int CQuorlexView::ScrollWidth() const {
    // Wide enough for the longest line at one character a byte: a line of multi-byte
    // characters is narrower, one with tabs may be wider, and is covered once painted.
    // The advance is the face's own, which need not be a whole number of pixels.
    const double longest = static_cast<double>(m_doc.Listing().LongestLine());
    const int w = std::max(1, m_nCharWidth);
    const double text = std::max(longest * m_dCharAdvance, m_dWidestDrawn);
    const double width = CListingPainter::TextStart(w) + text + w;
    // Rounded up so that the last fraction of a pixel can still be reached, and never below
    // kScrollWidth.
    return ClampToInt(std::max<std::int64_t>(kScrollWidth, static_cast<std::int64_t>(std::ceil(width))));
}

bool CQuorlexView::IsRowLine(int line) const {
    return m_bShowExclusions || !(m_doc.Listing().Code(line) & LC_EXCLUDED);
}

// The same rule as IsRowLine, for a caller that already has the line's code. The two must agree,
// or rows would be counted differently from place to place.
bool CQuorlexView::IsRowCode(unsigned code) const {
    return m_bShowExclusions || !(code & LC_EXCLUDED);
}

// Counts the rows under the current exclusion setting, unlike m_lTotalRows, which is taken from
// the line count.
int CQuorlexView::RowCount() {
    return DisplayEmpty() ? 0 : m_doc.Listing().RowCount(m_bShowExclusions);
}

void CQuorlexView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int dx = horizontalScrollBar()->value();
    painter.translate(-dx, 0);
    // Only the screen's rows widen the scroll range.
    m_bMeasureRows = true;
    // The painter is shifted left by dx, so the clip moves right by dx to name the same pixels in
    // listing coordinates. Vertical scrolling is not part of the shift; it goes in as the top row.
    Draw(painter, event->rect().translated(dx, 0), TopRow());
    m_bMeasureRows = false;
}

// Widens the horizontal range when a painted row proved wider than the estimate in ScrollWidth, as
// one with tabs can. The widest text only grows here; Measure and hint -1 set it back to zero.
void CQuorlexView::GrowToPaintedRows() {
    const double widest = m_painter.WidestText();
    if (widest <= m_dWidestDrawn) {
        return;
    }
    m_dWidestDrawn = widest;
    // One queued call is enough: it reads m_dWidestDrawn when it runs, so wider rows painted in
    // the meantime are covered too.
    if (m_bScrollWidthPending ||
        ScrollWidth() - viewport()->width() <= horizontalScrollBar()->maximum()) {
        return;
    }
    // Not from inside the paint: a scroll bar that appears resizes the viewport.
    m_bScrollWidthPending = true;
    // With this as the context object, Qt drops the queued call if the view is destroyed before it
    // runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bScrollWidthPending = false;
            SetScrollSizes();
            // A selected row's band reaches to the new end.
            viewport()->update();
        },
        Qt::QueuedConnection);
}

std::int64_t CQuorlexView::CShownRows::RowCount() {
    return m_view.RowCount();
}

const char* CQuorlexView::CShownRows::RowLine(std::int64_t row) {
    const CListing& listing = m_view.m_doc.Listing();
    // With excluded lines hidden, row and line numbers part company after the first excluded line,
    // so the listing must translate the row under the current setting.
    return listing.CodedLine(listing.LineOfRow(static_cast<int>(row), m_view.m_bShowExclusions));
}

std::uint64_t CQuorlexView::CShownRows::Revision() {
    // Folds the exclusion setting into the lowest bit, so that switching it counts as a change of
    // rows: listing revision 5 gives 10 with exclusions hidden and 11 with them shown.
    return m_view.m_doc.Listing().Revision() * 2 + (m_view.m_bShowExclusions ? 1 : 0);
}

SListingLook CQuorlexView::Look() const {
    SListingLook look;
    look.m_colors = m_doc.GetColors();
    look.m_nTabSpace = m_doc.Settings().m_nTabSpace;
    look.m_bColorByType = m_bColorByType;
    look.m_nSelFirst = m_nSelFirst;
    look.m_nSelLast = m_nSelLast;
    look.m_nScrollWidth = ScrollWidth();
    look.m_bMarkChanges = m_bMarkChanges;
    return look;
}

void CQuorlexView::Draw(QPainter& painter, const QRect& clip, std::int64_t originRow) {
    if (DisplayEmpty() || clip.isEmpty()) {
        painter.setBackgroundMode(Qt::TransparentMode);
        return;
    }
    m_painter.SetFont(m_font, m_nCharWidth, m_nLineHeight);
    SListingLook look = Look();
    // An advance of 0.0 goes with drawing that is not for the screen; only paintEvent sets
    // m_bMeasureRows, and it clears the flag again after the call.
    look.m_dMeasureAdvance = m_bMeasureRows ? m_dCharAdvance : 0.0;
    m_painter.Draw(painter, clip, originRow, m_shownRows, look);
    if (m_bMeasureRows) {
        GrowToPaintedRows();
    }
    m_bSelectionChanged = false;
    // Remembers which selection is on the screen, so that InvalidateSelection can also repaint
    // rows that have since left it.
    m_nDrawnSelFirst = m_nSelFirst;
    m_nDrawnSelLast = m_nSelLast;
}

void CQuorlexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SetScrollSizes();
}

// The whole viewport is repainted. The vertical distance comes in rows, not pixels, so it could
// not be used as it is to shift the picture.
void CQuorlexView::scrollContentsBy(int, int) {
    viewport()->update();
}

// Turns a viewport point into a row. With top row 10 and rows of 16 pixels, y = 40 gives (160 +
// 40) / 16 = row 12. The product is 64-bit because the top row times the height can exceed an int
// in a very long listing.
int CQuorlexView::RowFromPoint(const QPoint& point) const {
    const std::int64_t h = std::max(1, m_nLineHeight);
    const std::int64_t y = static_cast<std::int64_t>(TopRow()) * h + point.y();
    // The mouse is held during a drag, so points above the window arrive too; they
    // select from the first row rather than a row that does not exist.
    if (y < 0) {
        return 0;
    }
    return ClampToInt(y / h);
}

// Marks the selection as absent with -1 in both ends. It asks for no repaint, so a caller has to
// see to that itself.
void CQuorlexView::ClearSelection() {
    m_nSelFirst = -1;
    m_nSelLast = -1;
}

void CQuorlexView::SetSelection(int row) {
    m_nAnchorRow = m_nSelFirst = m_nSelLast = row;
    OnUpdate(1);
}

// Stretches the selection between the anchor and the given row, on either side. With the anchor at
// 10, row 14 selects 10 to 14 and then row 7 selects 7 to 10. The comparisons spare a repaint
// while the mouse moves within one row.
void CQuorlexView::ExtendSelection(int row) {
    if (row < m_nAnchorRow) {
        if (m_nSelFirst != row) {
            m_nSelFirst = row;
            m_nSelLast = m_nAnchorRow;
            OnUpdate(1);
        }
    } else if (row > m_nAnchorRow) {
        if (m_nSelLast != row) {
            m_nSelFirst = m_nAnchorRow;
            m_nSelLast = row;
            OnUpdate(1);
        }
    }
}

// Repaints the rows of the old and the new selection together, cut to those in view. If rows 5 to
// 9 were drawn selected and now 5 to 6 are, rows 5 to 9 are repainted; with top row 3 and rows of
// 16 pixels that is a band at y = 32, 80 pixels high.
void CQuorlexView::InvalidateSelection() {
    const int h = std::max(1, m_nLineHeight);
    const int top = TopRow();
    const int firstVisible = top;
    // Not reduced by one, so that a row only partly visible at the lower edge is included.
    const int lastVisible = top + viewport()->height() / h;
    int first = m_nSelFirst;
    if (m_nDrawnSelFirst >= 0 && m_nDrawnSelFirst < first) {
        first = m_nDrawnSelFirst;
    }
    first = std::max(first, firstVisible);
    int last = m_nSelLast;
    if (m_nDrawnSelLast >= 0 && m_nDrawnSelLast > last) {
        last = m_nDrawnSelLast;
    }
    last = std::min(last, lastVisible);
    if (first > last) {
        return;
    }
    const int dx = horizontalScrollBar()->value();
    m_bSelectionChanged = true;
    viewport()->update(QRect(-dx, (first - top) * h, ScrollWidth(), (last - first + 1) * h));
}

void CQuorlexView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || DisplayEmpty()) {
        return;
    }
    const int row = RowFromPoint(event->position().toPoint());
    // Shift extends from the existing anchor; without a selection there is nothing to extend, and
    // the click starts a new one.
    if ((event->modifiers() & Qt::ShiftModifier) && m_nSelFirst >= 0) {
        ExtendSelection(row);
    } else {
        SetSelection(row);
    }
    m_bDragging = true;
}

void CQuorlexView::mouseMoveEvent(QMouseEvent* event) {
    if (DisplayEmpty() || !m_bDragging) {
        return;
    }
    const QPoint point = event->position().toPoint();
    // Dragging past the window's edge brings the rows there into view.
    if (point.y() < 0) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (point.y() >= viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // Comes after the scrolling, because RowFromPoint uses the new top row; the selection then
    // reaches the row just brought into view.
    ExtendSelection(RowFromPoint(point));
}

void CQuorlexView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (!DisplayEmpty() && m_bDragging) {
        ExtendSelection(RowFromPoint(event->position().toPoint()));
    }
    m_bDragging = false;
}

void CQuorlexView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || DisplayEmpty()) {
        return;
    }
    // FindRun receives these by reference. They start as the current selection, so whatever it
    // leaves unchanged stays selected. m_bDragging is not set here, so moving the mouse before the
    // second release does not alter the run.
    int first = m_nSelFirst;
    int last = m_nSelLast;
    m_doc.FindRun(RowFromPoint(event->position().toPoint()), m_bShowExclusions, first, last);
    m_nSelFirst = first;
    m_nSelLast = last;
    OnUpdate(0);
}

void CQuorlexView::focusOutEvent(QFocusEvent* event) {
    // The release may go to another window once the focus is lost; without this, later mouse moves
    // would go on extending the selection.
    m_bDragging = false;
    QAbstractScrollArea::focusOutEvent(event);
}

// Scrolls with the keys, in a direction only where the content is larger than the viewport. Home
// and End move sideways, with Ctrl to the first or last row. A handled key is accepted even if
// nothing could scroll; any other is ignored, so Qt offers it to the parent widget.
void CQuorlexView::keyPressEvent(QKeyEvent* event) {
    const std::int64_t totalHeight = DisplayEmpty() ? 0 : m_lTotalRows * std::max(1, m_nLineHeight);
    const int totalWidth = DisplayEmpty() ? 0 : ScrollWidth();
    const bool vertical = viewport()->height() < totalHeight;
    const bool horizontal = viewport()->width() < totalWidth;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    QScrollBar* vbar = verticalScrollBar();
    QScrollBar* hbar = horizontalScrollBar();
    auto scroll = [](bool allowed, QScrollBar* bar, QAbstractSlider::SliderAction action) {
        if (allowed) {
            bar->triggerAction(action);
        }
    };
    switch (event->key()) {
    case Qt::Key_Up:
        scroll(vertical, vbar, QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        scroll(vertical, vbar, QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        scroll(vertical, vbar, QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        scroll(vertical, vbar, QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        if (ctrl) {
            scroll(vertical, vbar, QAbstractSlider::SliderToMinimum);
        } else {
            scroll(horizontal, hbar, QAbstractSlider::SliderToMinimum);
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            scroll(vertical, vbar, QAbstractSlider::SliderToMaximum);
        } else {
            scroll(horizontal, hbar, QAbstractSlider::SliderToMaximum);
        }
        break;
    case Qt::Key_Left:
        scroll(horizontal, hbar, QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        scroll(horizontal, hbar, QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void CQuorlexView::OnIncludeExclude() {
    if (!HasSelection()) {
        return;
    }
    const int first = m_nSelFirst;
    const int last = m_nSelLast;
    // Taken before the selection is cleared, since the place handed to the document includes the
    // selected rows.
    const SListingPlace place = Place();
    if (!m_bShowExclusions) {
        // The toggled rows may leave the listing.
        ClearSelection();
    }
    m_doc.ToggleExclusion(first, last, m_bShowExclusions, place);
}

SListingPlace CQuorlexView::Place() const {
    SListingPlace place;
    place.m_nSelFirst = m_nSelFirst;
    place.m_nSelLast = m_nSelLast;
    place.m_nTopRow = TopRow();
    place.m_nLeft = horizontalScrollBar()->value();
    place.m_bShowExclusions = m_bShowExclusions;
    return place;
}

// Brings back a position the document kept. The exclusion setting comes first: it decides what the
// row numbers mean, and OnUpdate then sets the scroll ranges, to which the bars clamp the values
// set below.
void CQuorlexView::RestorePlace(const SListingPlace& place, bool selection) {
    if (m_bShowExclusions != place.m_bShowExclusions) {
        // The kept rows are counted as they were shown then.
        m_bShowExclusions = place.m_bShowExclusions;
        OnUpdate(0);
        emit OptionsChanged();
    }
    verticalScrollBar()->setValue(place.m_nTopRow);
    horizontalScrollBar()->setValue(place.m_nLeft);
    const int rows = RowCount();
    if (selection && place.m_nSelFirst >= 0 && place.m_nSelFirst < rows) {
        m_nAnchorRow = m_nSelFirst = place.m_nSelFirst;
        // The listing may now have fewer rows than the kept selection: with 50 rows, a kept 45 to
        // 60 becomes 45 to 49, and one starting at 50 or later is dropped.
        m_nSelLast = std::min(place.m_nSelLast, rows - 1);
    } else {
        ClearSelection();
    }
    viewport()->update();
}

void CQuorlexView::OnUndo() {
    SListingPlace place;
    if (m_doc.Undo(place)) {
        RestorePlace(place, true);
    }
}

void CQuorlexView::OnRedo() {
    SListingPlace place;
    // Filled in by the document, which decides whether the kept rows are to be selected again
    // after this step.
    bool keepsSelection = false;
    if (m_doc.Redo(place, keepsSelection)) {
        RestorePlace(place, keepsSelection);
    }
}

void CQuorlexView::OnEditSelection() {
    if (HasSelection()) {
        // The rows are numbered as shown, so the exclusion setting has to go along for the
        // document to find their lines.
        m_doc.EditSelection(m_nSelFirst, m_nSelLast, m_bShowExclusions);
    }
}

void CQuorlexView::ApplyEdits(const std::string& text) {
    if (!HasSelection()) {
        return;
    }
    const int first = m_nSelFirst;
    const int last = m_nSelLast;
    // As in OnIncludeExclude, the rows and the place are copied first, because ClearSelection
    // overwrites the members they come from.
    const SListingPlace place = Place();
    ClearSelection();
    m_doc.SaveEdits(first, last, text, m_bShowExclusions, place);
}

void CQuorlexView::OnColorByType() {
    m_bColorByType = !m_bColorByType;
    emit OptionsChanged();
    OnUpdate(0);
}

void CQuorlexView::OnShowExclusions() {
    m_bShowExclusions = !m_bShowExclusions;
    // Row numbers change meaning.
    ClearSelection();
    // OnUpdate(0) keeps the scroll position, so the return to the top left is made here.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    emit OptionsChanged();
    OnUpdate(0);
}

void CQuorlexView::PrintListing(QPrinter& printer) {
    // Measure runs from OnUpdate only when the listing has lines, so the cell size can still be
    // unset here.
    if (m_nLineHeight <= 0) {
        Measure();
    }
    m_painter.SetFont(m_font, m_nCharWidth, m_nLineHeight);
    // The cell size is in screen pixels; the screen's resolution goes along so that it can be
    // related to the printer's.
    m_painter.Print(printer, logicalDpiY(), m_shownRows, Look());
}

void CQuorlexView::OnFilePrint() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) {
        PrintListing(printer);
    }
}

void CQuorlexView::OnFilePrintPreview() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    // The preview emits this each time it needs its pages, for instance after a change of paper or
    // orientation, so the listing is printed afresh into the printer it passes.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { PrintListing(*target); });
    dialog.exec();
}

// True means that the id belongs to the view, even when the command found nothing to do, such as
// an edit without a selection. False leaves the id to the caller.
bool CQuorlexView::OnCommand(int id) {
    switch (id) {
    case ID_NEXT_DIFF:
        OnNextDiff();
        return true;
    case ID_NEXT_CONFLICT:
        OnNextConflict();
        return true;
    case ID_PREV_DIFF:
        OnPrevDiff();
        return true;
    case ID_PREV_CONFLICT:
        OnPrevConflict();
        return true;
    case ID_LISTING_COPY:
        OnCopy();
        return true;
    case ID_LISTING_FIND:
        OnFind();
        return true;
    case ID_FIND_NEXT:
        OnFindNext();
        return true;
    case ID_FIND_PREVIOUS:
        OnFindPrevious();
        return true;
    case ID_MARK_CHANGES:
        OnMarkChanges();
        return true;
    case ID_INCLUDE_EXCLUDE:
        OnIncludeExclude();
        return true;
    case ID_EDIT_UNDO:
        OnUndo();
        return true;
    case ID_EDIT_REDO:
        OnRedo();
        return true;
    case ID_EDIT_SELECTION:
        OnEditSelection();
        return true;
    case ID_SHOW_EXCLUSIONS:
        OnShowExclusions();
        return true;
    case ID_COLOR_BY_TYPE:
        OnColorByType();
        return true;
    case ID_FILE_PRINT:
        OnFilePrint();
        return true;
    case ID_FILE_PRINT_PREVIEW:
        OnFilePrintPreview();
        return true;
    default:
        return false;
    }
}
