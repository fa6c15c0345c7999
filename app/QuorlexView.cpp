#include "QuorlexView.h"

#include "CommandIds.h"
#include "LineCode.h"
#include "Presentation.h"
#include "QuorlexDoc.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

QColor FromColorRef(std::uint32_t cr) {
    return QColor(static_cast<int>(cr & 0xFF), static_cast<int>((cr >> 8) & 0xFF),
                  static_cast<int>((cr >> 16) & 0xFF));
}

const QPen& GreyPen() {
    static const QPen pen(QColor(130, 130, 130), 4, Qt::SolidLine, Qt::RoundCap);
    return pen;
}

const QPen& RedPen() {
    static const QPen pen(QColor(255, 0, 0), 4, Qt::SolidLine, Qt::RoundCap);
    return pen;
}

// Floor division, so that rows above the origin come out negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int ClampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

constexpr unsigned kFirstPrintable = 0x20;
constexpr unsigned kLastPrintable = 0x7E;

// The margin bar's pen reaches this far past the bar's ends and either side of it.
constexpr int kBarMargin = 4;

// A kind or source letter as a string, made once.
const QString& LetterText(char letter) {
    static const QString kLetters[] = {"=", ">", "<", "C", "c", "-", "+", "E"};
    static const QString kNone;
    for (const QString& text : kLetters) {
        if (text[0] == QLatin1Char(letter)) {
            return text;
        }
    }
    return kNone;
}

// The length of a display line's text: up to its LF, or the NUL that ends its block.
std::size_t TextLength(const char* text) {
    return std::strcspn(text, "\n");
}

} // namespace

void DecodeLineForDisplay(const char* bytes, std::size_t length, QString& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    // UTF-16 never needs more units than UTF-8 has bytes, nor Latin-1 more than one.
    out.resize(static_cast<qsizetype>(length));
    QChar* d = out.data();
    qsizetype n = 0;
    std::size_t i = 0;
    bool valid = true;
    while (i < length) {
        unsigned c = s[i];
        if (c < 0x80) {
            d[n++] = QChar(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        unsigned extra;
        char32_t cp;
        char32_t least;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, least = 0x10000;
        } else {
            valid = false;
            break;
        }
        if (i + extra >= length) {
            valid = false;
            break;
        }
        for (unsigned k = 1; k <= extra; ++k) {
            unsigned cc = s[i + k];
            if ((cc & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        if (!valid || cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            valid = false;
            break;
        }
        if (cp >= 0x10000) {
            d[n++] = QChar(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            d[n++] = QChar(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            d[n++] = QChar(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    if (!valid) {
        for (std::size_t k = 0; k < length; ++k) {
            d[k] = QChar(static_cast<char16_t>(s[k]));
        }
        n = static_cast<qsizetype>(length);
    }
    out.truncate(n);
}

CQuorlexView::CQuorlexView(CQuorlexDoc& doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc) {
    setFocusPolicy(Qt::StrongFocus);
    SelectDisplayFont();
    SetScrollSizes();
}

void CQuorlexView::OnInitialUpdate() {
    OnUpdate(0);
    // A true-colour display has no palette.
    m_doc.ReadColors(0);
}

void CQuorlexView::OnDocumentUpdate(int hint) {
    if (hint != 1) {
        // The display changed: a new listing, a toggle or an edit splice.
        m_bRowsDirty = true;
    }
    OnUpdate(hint);
}

void CQuorlexView::OnUpdate(int hint) {
    if (hint == 1) {
        InvalidateSelection();
        return;
    }
    if (hint == -1) {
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

void CQuorlexView::Measure() {
    SelectDisplayFont();
    QFontMetrics metrics(m_font, viewport());
    m_nLineHeight = std::max(1, metrics.lineSpacing());
    // The width of a typical character: some fixed-pitch faces report an average width
    // that is not their advance, and then the letters and tab stops would drift off the
    // character grid.
    m_nCharWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('x')));
    m_lTotalRows = static_cast<std::int64_t>(m_doc.Listing().LineCount()) + 1;
    SetScrollSizes();
}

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
    std::int64_t maxTop = m_lTotalRows - clientHeight / h;
    vbar->setRange(0, ClampToInt(std::max<std::int64_t>(0, maxTop)));
    vbar->setSingleStep(1);
    vbar->setPageStep(std::max(1, (clientHeight - 2 * h - 3) / h));
    hbar->setRange(0, std::max(0, kScrollWidth - clientWidth));
    hbar->setSingleStep(std::max(1, m_nCharWidth));
    hbar->setPageStep(std::max(1, clientWidth));
}

int CQuorlexView::TopRow() const {
    return verticalScrollBar()->value();
}

bool CQuorlexView::DisplayEmpty() const {
    return m_doc.Listing().IsEmpty();
}

std::uint32_t CQuorlexView::DocColor(int index) const {
    return m_doc.Settings().m_crColors[static_cast<std::size_t>(index)];
}

void CQuorlexView::EnsureRows() {
    const CListing& listing = m_doc.Listing();
    if (!m_bRowsDirty && m_bRowsShowExclusions == m_bShowExclusions &&
        m_nIndexedRevision == listing.Revision()) {
        return;
    }
    const auto rows = static_cast<std::size_t>(listing.RowCount(m_bShowExclusions));
    m_rows.clear();
    if (m_rows.capacity() > 2 * rows + 1024) {
        m_rows.shrink_to_fit();
    }
    m_rows.reserve(rows);
    for (int line = 0; line < listing.LineCount(); ++line) {
        if (m_bShowExclusions || !(listing.Code(line) & LC_EXCLUDED)) {
            m_rows.push_back(listing.CodedLine(line));
        }
    }
    m_bRowsDirty = false;
    m_bRowsShowExclusions = m_bShowExclusions;
    m_nIndexedRevision = listing.Revision();
}

int CQuorlexView::RowCount() {
    if (DisplayEmpty()) {
        return 0;
    }
    EnsureRows();
    return static_cast<int>(m_rows.size());
}

void CQuorlexView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int dx = horizontalScrollBar()->value();
    painter.translate(-dx, 0);
    Draw(painter, event->rect().translated(dx, 0), TopRow());
}

void CQuorlexView::Draw(QPainter& painter, const QRect& clip, std::int64_t originRow) {
    painter.setBackgroundMode(Qt::TransparentMode);
    if (DisplayEmpty() || clip.isEmpty()) {
        return;
    }
    EnsureRows();
    PrepareAsciiGlyphs();
    painter.setFont(m_font);
    painter.fillRect(clip, FromColorRef(DocColor(CI_BACKGROUND)));

    const QFontMetrics metrics = painter.fontMetrics();
    // The glyph table holds the screen's glyphs: a printer, a preview's recording or a
    // scaled device lays the text out through the shaper as before.
    const QPaintEngine* engine = painter.paintEngine();
    const bool glyphTable = m_ascii.m_bUsable && engine != nullptr &&
                            engine->type() == QPaintEngine::Raster &&
                            painter.deviceTransform().type() <= QTransform::TxTranslate;
    // An aliased bar drawn at whole pixels comes out the same wherever it stands, so it
    // is stroked once and copied after that.
    const bool barImages = engine != nullptr && engine->type() == QPaintEngine::Raster &&
                           painter.deviceTransform().type() <= QTransform::TxTranslate &&
                           !painter.testRenderHint(QPainter::Antialiasing) &&
                           painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                           painter.opacity() == 1.0;
    if (barImages) {
        PrepareBarImages();
    }
    const SRowContext context{&metrics, clip, metrics.ascent(), glyphTable, barImages};

    const std::int64_t h = std::max(1, m_nLineHeight);
    const std::int64_t count = static_cast<std::int64_t>(m_rows.size());
    const std::int64_t first = std::max<std::int64_t>(0, originRow + FloorDiv(clip.top(), h));
    const std::int64_t last = std::min(count - 1, originRow + FloorDiv(clip.bottom(), h));
    for (std::int64_t row = first; row <= last; ++row) {
        DrawRow(painter, context, m_rows[static_cast<std::size_t>(row)], static_cast<int>(row),
                static_cast<int>((row - originRow) * h));
    }
    const std::int64_t endY = (count - originRow) * h;
    if (endY <= clip.bottom() && endY + 8 >= clip.top()) {
        painter.setPen(GreyPen());
        const int y = static_cast<int>(endY) + 3;
        painter.drawLine(0, y, 9999, y);
    }
    m_bSelectionChanged = false;
    m_nDrawnSelFirst = m_nSelFirst;
    m_nDrawnSelLast = m_nSelLast;
}

int CQuorlexView::LayOutText(const QFontMetrics& metrics, const char* text, int clipRight) {
    std::size_t length = TextLength(text);
    DecodeLineForDisplay(text, length, m_text);
    m_runs.clear();
    const int tab = std::max(1, m_nCharWidth) * std::max(1, m_doc.Settings().m_nTabSpace);
    const QChar* chars = m_text.constData();
    const int size = static_cast<int>(m_text.size());
    int x = 0;
    int start = 0;
    while (start <= size && x <= clipRight) {
        int stop = start;
        while (stop < size && chars[stop] != u'\t') {
            ++stop;
        }
        int pieceLength = stop - start;
        // Nothing right of the clip shows; a character is at least a pixel wide.
        int visible = std::min(pieceLength, std::max(0, clipRight - x) + 2);
        if (visible > 0) {
            QString piece = QString::fromRawData(chars + start, visible);
            int width = metrics.horizontalAdvance(piece);
            m_runs.push_back({start, visible, x});
            x += width;
        }
        if (stop >= size) {
            break;
        }
        x = (x / tab + 1) * tab;
        start = stop + 1;
    }
    return x;
}

void CQuorlexView::PrepareAsciiGlyphs() {
    if (m_ascii.m_bBuilt && m_ascii.m_font == m_font) {
        return;
    }
    m_ascii = SAsciiGlyphs{};
    m_ascii.m_font = m_font;
    m_ascii.m_bBuilt = true;

    QString printable;
    for (unsigned c = kFirstPrintable; c <= kLastPrintable; ++c) {
        printable.append(QChar(static_cast<char16_t>(c)));
    }
    const QRawFont raw = QRawFont::fromFont(m_font);
    if (!raw.isValid()) {
        return;
    }
    const QList<quint32> glyphs = raw.glyphIndexesForString(printable);
    if (glyphs.size() != printable.size()) {
        return;
    }
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    if (advances.size() != glyphs.size()) {
        return;
    }
    const int advance64 = qRound(advances[0].x() * 64);
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        // Glyph 0 is the missing glyph: the shaper would take that letter from another face.
        if (glyphs[i] == 0 || qRound(advances[i].x() * 64) != advance64 || advances[i].y() != 0) {
            return;
        }
        m_ascii.m_glyphs[static_cast<std::size_t>(i)] = glyphs[i];
    }
    if (advance64 <= 0) {
        return;
    }

    // What the shaper makes of every pair of these letters, and of the longer runs that
    // programming faces join into ligatures, must be the letters' own glyphs one advance
    // apart; otherwise the face takes the shaper's path.
    QString probe = printable;
    probe.reserve(printable.size() * (2 * printable.size() + 1) + 64);
    for (QChar a : printable) {
        for (QChar b : printable) {
            probe.append(a);
            probe.append(b);
        }
    }
    probe.append(QStringLiteral(" ffi ffl www <!-- --> <=> === !== ... ::= /** **/ |||"));
    QTextLayout layout(probe, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    if (!textLine.isValid() || textLine.textLength() != probe.size()) {
        return;
    }
    std::vector<bool> seen(static_cast<std::size_t>(probe.size()), false);
    qsizetype placed = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (run.rawFont().familyName() != raw.familyName()) {
            return;
        }
        const QList<quint32> runGlyphs = run.glyphIndexes();
        const QList<QPointF> runPositions = run.positions();
        if (runGlyphs.size() != runPositions.size()) {
            return;
        }
        for (qsizetype i = 0; i < runGlyphs.size(); ++i) {
            const int x64 = qRound(runPositions[i].x() * 64);
            if (x64 % advance64 != 0) {
                return;
            }
            const qsizetype at = x64 / advance64;
            if (at < 0 || at >= probe.size() || seen[static_cast<std::size_t>(at)]) {
                return;
            }
            const std::size_t letter = probe[at].unicode() - kFirstPrintable;
            if (runGlyphs[i] != m_ascii.m_glyphs[letter]) {
                return;
            }
            seen[static_cast<std::size_t>(at)] = true;
            ++placed;
        }
    }
    // Blanks may be left out of the runs; every other letter must have its glyph.
    for (qsizetype at = 0; at < probe.size(); ++at) {
        if (!seen[static_cast<std::size_t>(at)] && probe[at] != u' ') {
            return;
        }
    }
    if (placed == 0 ||
        QFontMetrics(m_font).horizontalAdvance(probe) !=
            static_cast<int>((static_cast<std::int64_t>(probe.size()) * advance64 + 32) / 64)) {
        return;
    }
    m_ascii.m_rawFont = raw;
    m_ascii.m_nAdvance64 = advance64;
    m_ascii.m_bUsable = true;
    m_glyphRun.setRawFont(raw);
}

void CQuorlexView::PrepareBarImages() {
    const int w = std::max(1, m_nCharWidth);
    const int h = std::max(1, m_nLineHeight);
    if (m_nBarImageWidth == w && m_nBarImageHeight == h) {
        return;
    }
    const QPen* pens[2] = {&GreyPen(), &RedPen()};
    for (int i = 0; i < 2; ++i) {
        QImage image(2 * kBarMargin + 1, h + 2 * kBarMargin, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The bar of a row at y = 0, as DrawRow strokes it.
        painter.translate(kBarMargin - 3 * w, kBarMargin);
        painter.setPen(*pens[i]);
        painter.drawLine(3 * w, 2, 3 * w, h - 1);
        painter.end();
        m_barImages[i] = image;
    }
    m_nBarImageWidth = w;
    m_nBarImageHeight = h;
}

bool CQuorlexView::LayOutAsciiGlyphs(const char* text, int x0, int baseline, int clipRight,
                                     int& width) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const int tab = std::max(1, m_nCharWidth) * std::max(1, m_doc.Settings().m_nTabSpace);
    const std::int64_t advance64 = m_ascii.m_nAdvance64;
    const std::size_t keep = m_glyphs.size();
    const qreal y = baseline;
    // The pieces between tabs, cut where LayOutText cuts them, so that the band and the
    // tab stops come out as there; each piece is as wide as the shaper's rounded width.
    int x = 0;
    std::size_t start = 0;
    while (x <= clipRight) {
        const int limit = std::max(0, clipRight - x) + 2;
        std::size_t stop = start;
        int n = 0;
        for (; n < limit; ++n, ++stop) {
            const unsigned c = s[stop];
            if (c == '\t' || c == '\n' || c == '\0') {
                break;
            }
            if (c < kFirstPrintable || c > kLastPrintable) {
                m_glyphs.resize(keep);
                m_positions.resize(keep);
                return false;
            }
            // A blank draws nothing.
            if (c != ' ') {
                m_glyphs.push_back(m_ascii.m_glyphs[c - kFirstPrintable]);
                m_positions.emplace_back(x0 + x + static_cast<qreal>(n * advance64) / 64, y);
            }
        }
        if (n > 0) {
            x += static_cast<int>((n * advance64 + 32) / 64);
        }
        if (n == limit) {
            // Cut at the clip: whatever follows up to the next tab is not drawn.
            stop += std::strcspn(text + stop, "\t\n");
        }
        if (s[stop] != '\t') {
            break;
        }
        x = (x / tab + 1) * tab;
        start = stop + 1;
    }
    width = x;
    return true;
}

void CQuorlexView::DrawRow(QPainter& painter, const SRowContext& context, const char* line, int row,
                           int y) {
    const unsigned code = static_cast<unsigned char>(line[0]);
    const int w = std::max(1, m_nCharWidth);
    const int h = std::max(1, m_nLineHeight);

    const bool conflict = (code & LC_CONFLICT) != 0;
    if (context.m_bBarImages) {
        painter.drawImage(QPoint(3 * w - kBarMargin, y - kBarMargin),
                          m_barImages[conflict ? 1 : 0]);
    } else {
        painter.setPen(conflict ? RedPen() : GreyPen());
        painter.drawLine(3 * w, y + 2, 3 * w, y + h - 1);
    }

    const QColor textColour = FromColorRef(DocColor(TextColorIndex(code)));
    const std::uint32_t band = DocColor(BandIndex(code, m_bColorByType));
    const char source = SourceLetter(code);
    const char kind = KindLetter(code);

    const int baseline = y + context.m_nAscent;
    const int x0 = (7 * w) / 2 + 2;
    const bool selected = m_nSelFirst <= row && row <= m_nSelLast;
    auto fillBand = [&](int width) {
        if (selected) {
            painter.fillRect(QRect(x0, y, kScrollWidth - x0, h), FromColorRef(DocColor(CI_SELECTED)));
        } else if (width > 0) {
            const QRect rect(x0, y, width, h);
            // Inside the clip, a band of the background colour is there already.
            if (band != DocColor(CI_BACKGROUND) || !context.m_clip.contains(rect)) {
                painter.fillRect(rect, FromColorRef(band));
            }
        }
    };

    if (context.m_bGlyphTable) {
        // The letters stand left of the band, so they go into the same run as the text.
        m_glyphs.clear();
        m_positions.clear();
        if (kind != 0) {
            m_glyphs.push_back(m_ascii.m_glyphs[static_cast<unsigned>(kind) - kFirstPrintable]);
            m_positions.emplace_back(w + 2, baseline);
        }
        if (source != 0) {
            m_glyphs.push_back(m_ascii.m_glyphs[static_cast<unsigned>(source) - kFirstPrintable]);
            m_positions.emplace_back(2, baseline);
        }
        int width = 0;
        if (LayOutAsciiGlyphs(line + 1, x0, baseline, context.m_clip.right() - x0, width)) {
            fillBand(width);
            if (!m_glyphs.empty()) {
                painter.setPen(textColour);
                m_glyphRun.setRawData(m_glyphs.data(), m_positions.data(),
                                      static_cast<int>(m_glyphs.size()));
                painter.drawGlyphRun(QPointF(0, 0), m_glyphRun);
            }
            return;
        }
    }

    const QFontMetrics& metrics = *context.m_pMetrics;
    painter.setPen(textColour);
    if (kind != 0) {
        painter.drawText(QPoint(w + 2, baseline), LetterText(kind));
    }
    if (source != 0) {
        painter.drawText(QPoint(2, baseline), LetterText(source));
    }
    const int width = LayOutText(metrics, line + 1, context.m_clip.right() - x0);
    fillBand(width);
    for (const SRun& run : m_runs) {
        painter.drawText(QPoint(x0 + run.m_nX, baseline),
                         QString::fromRawData(m_text.constData() + run.m_nStart, run.m_nLength));
    }
}

void CQuorlexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SetScrollSizes();
}

void CQuorlexView::scrollContentsBy(int, int) {
    viewport()->update();
}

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

void CQuorlexView::ClearSelection() {
    m_nSelFirst = -1;
    m_nSelLast = -1;
}

void CQuorlexView::SetSelection(int row) {
    m_nAnchorRow = m_nSelFirst = m_nSelLast = row;
    OnUpdate(1);
}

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

void CQuorlexView::InvalidateSelection() {
    const int h = std::max(1, m_nLineHeight);
    const int top = TopRow();
    const int firstVisible = top;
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
    viewport()->update(QRect(-dx, (first - top) * h, kScrollWidth, (last - first + 1) * h));
}

void CQuorlexView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || DisplayEmpty()) {
        return;
    }
    const int row = RowFromPoint(event->position().toPoint());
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
    int first = m_nSelFirst;
    int last = m_nSelLast;
    m_doc.FindRun(RowFromPoint(event->position().toPoint()), m_bShowExclusions, first, last);
    m_nSelFirst = first;
    m_nSelLast = last;
    OnUpdate(0);
}

void CQuorlexView::focusOutEvent(QFocusEvent* event) {
    m_bDragging = false;
    QAbstractScrollArea::focusOutEvent(event);
}

void CQuorlexView::keyPressEvent(QKeyEvent* event) {
    const std::int64_t totalHeight = DisplayEmpty() ? 0 : m_lTotalRows * std::max(1, m_nLineHeight);
    const int totalWidth = DisplayEmpty() ? 0 : kScrollWidth;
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

template <class InBlock> void CQuorlexView::SearchForward(InBlock inBlock) {
    if (DisplayEmpty()) {
        ScrollToRow(false, 0);
        return;
    }
    EnsureRows();
    const std::size_t count = m_rows.size();
    std::size_t row = static_cast<std::size_t>(TopRow());
    auto code = [&](std::size_t r) { return static_cast<unsigned char>(*m_rows[r]); };
    // Leave the block the top row lies in, also when the top row is its first row, then
    // find the start of the next one.
    while (row < count && inBlock(code(row))) {
        ++row;
    }
    while (row < count && !inBlock(code(row))) {
        ++row;
    }
    ScrollToRow(row < count, static_cast<int>(std::min<std::size_t>(row, INT_MAX)));
}

void CQuorlexView::OnNextDiff() {
    SearchForward([](unsigned code) { return (code & LC_KINDMASK) != LC_COMMON; });
}

void CQuorlexView::OnNextConflict() {
    SearchForward([](unsigned code) { return (code & LC_CONFLICT) != 0; });
}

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

void CQuorlexView::OnIncludeExclude() {
    if (!HasSelection()) {
        return;
    }
    const int first = m_nSelFirst;
    const int last = m_nSelLast;
    if (!m_bShowExclusions) {
        // The toggled rows may leave the listing.
        ClearSelection();
    }
    m_doc.ToggleExclusion(first, last, m_bShowExclusions);
}

void CQuorlexView::OnEditSelection() {
    if (HasSelection()) {
        m_doc.EditSelection(m_nSelFirst, m_nSelLast, m_bShowExclusions);
    }
}

void CQuorlexView::ApplyEdits(const std::string& text) {
    if (!HasSelection()) {
        return;
    }
    const int first = m_nSelFirst;
    const int last = m_nSelLast;
    ClearSelection();
    m_doc.SaveEdits(first, last, text, m_bShowExclusions);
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
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    emit OptionsChanged();
    OnUpdate(0);
}

void CQuorlexView::PrintListing(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        return;
    }
    if (m_nLineHeight <= 0) {
        Measure();
    }
    const int rowsCount = RowCount();
    // Pages show the listing at the size it has on the screen.
    const double scale = static_cast<double>(printer.resolution()) / logicalDpiY();
    const int pageWidth = static_cast<int>(printer.width() / scale);
    const int pageHeight = static_cast<int>(printer.height() / scale);
    const int h = std::max(1, m_nLineHeight);
    const int rowsPerPage = std::max(1, pageHeight / h);
    const int pages = std::max(1, (rowsCount + rowsPerPage - 1) / rowsPerPage);
    int fromPage = 1;
    int toPage = pages;
    if (printer.fromPage() > 0) {
        fromPage = std::clamp(printer.fromPage(), 1, pages);
        toPage = std::clamp(printer.toPage() > 0 ? printer.toPage() : pages, fromPage, pages);
    }
    for (int page = fromPage; page <= toPage; ++page) {
        if (page != fromPage) {
            printer.newPage();
        }
        painter.save();
        painter.scale(scale, scale);
        const QRect clip(0, 0, pageWidth, rowsPerPage * h);
        painter.setClipRect(clip);
        Draw(painter, clip, static_cast<std::int64_t>(page - 1) * rowsPerPage);
        painter.restore();
    }
    painter.end();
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
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { PrintListing(*target); });
    dialog.exec();
}

bool CQuorlexView::OnCommand(int id) {
    switch (id) {
    case ID_NEXT_DIFF:
        OnNextDiff();
        return true;
    case ID_NEXT_CONFLICT:
        OnNextConflict();
        return true;
    case ID_INCLUDE_EXCLUDE:
        OnIncludeExclude();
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
