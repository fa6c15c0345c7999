/*
 * Paints the toolbar's pictures from rectangles, triangles and a few lines, and hands them to Qt
 * as icons. MakeToolbarIcon puts an engine that holds only the enum value into a QIcon; when Qt
 * asks for a drawing or a pixmap, the engine maps the target rectangle onto the grid and calls
 * PaintToolbarPicture, which picks the routine for that picture. The routines paint back to front,
 * so the order of their calls decides what stays visible. Some leave their pen and brush set in
 * the painter, whose state the engine saves and restores.
 */
#include "ToolbarIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGrey(128, 128, 128);
const QColor kLightGrey(192, 192, 192);
const QColor kRed(224, 0, 0);
const QColor kGreen(0, 160, 0);
const QColor kBlue(0, 0, 224);
const QColor kCyan(0, 224, 224);
const QColor kNavy(0, 0, 128);

// Everything is drawn in whole cells of the 16 x 15 grid, so that at the toolbar's own
// size every edge falls on a pixel and at larger sizes the shapes just grow.
void Cell(QPainter& p, qreal x, qreal y, qreal w, qreal h, const QColor& colour) {
    // fillRect takes the colour directly, so the pen and brush left by a Triangle don't matter
    // here.
    p.fillRect(QRectF(x, y, w, h), colour);
}

// A filled box with a one-cell black border.
void Box(QPainter& p, int x, int y, int w, int h, const QColor& fill) {
    Cell(p, x, y, w, h, kBlack);
    // The fill covers the black except for its outer ring: a 5 x 7 box keeps a 3 x 5 inside.
    Cell(p, x + 1, y + 1, w - 2, h - 2, fill);
}

// A page with lines of text every other row.
void Page(QPainter& p, int x, int y, int w, int h, const QColor& fill, bool text = true) {
    Box(p, x, y, w, h, fill);
    if (!text) {
        return;
    }
    for (int row = y + 2; row < y + h - 2; row += 2) {
        Cell(p, x + 2, row, w - 4, 1, kGrey);
    }
}

void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({a, b, c}));
}

// Arrow heads: the tip and the middle of the base, the base being width cells long.
void HeadRight(QPainter& p, qreal tipX, qreal midY, qreal len, qreal width, const QColor& c) {
    // With the tip at x 11, middle 7.5, length 2.5 and width 5, the base stands at x 8.5 from y 5
    // to y 10.
    Triangle(p, {tipX, midY}, {tipX - len, midY - width / 2}, {tipX - len, midY + width / 2}, c);
}
void HeadLeft(QPainter& p, qreal tipX, qreal midY, qreal len, qreal width, const QColor& c) {
    Triangle(p, {tipX, midY}, {tipX + len, midY - width / 2}, {tipX + len, midY + width / 2}, c);
}
void HeadDown(QPainter& p, qreal midX, qreal tipY, qreal len, qreal width, const QColor& c) {
    Triangle(p, {midX, tipY}, {midX - width / 2, tipY - len}, {midX + width / 2, tipY - len}, c);
}
void HeadUp(QPainter& p, qreal midX, qreal tipY, qreal len, qreal width, const QColor& c) {
    Triangle(p, {midX, tipY}, {midX - width / 2, tipY + len}, {midX + width / 2, tipY + len}, c);
}

// Capital letters three cells wide and five high.
void Letter(QPainter& p, char letter, int x, int y, const QColor& colour) {
    static const char* const kA[5] = {".#.", "#.#", "###", "#.#", "#.#"};
    static const char* const kB[5] = {"##.", "#.#", "##.", "#.#", "##."};
    static const char* const kC[5] = {".##", "#..", "#..", "#..", ".##"};
    static const char* const kD[5] = {"##.", "#.#", "#.#", "#.#", "##."};
    static const char* const kE[5] = {"###", "#..", "##.", "#..", "###"};
    static const char* const kF[5] = {"###", "#..", "##.", "#..", "#.."};
    // 'A' has no case of its own: it and every character outside B to F keep this pattern.
    const char* const* rows = kA;
    switch (letter) {
    case 'B':
        rows = kB;
        break;
    case 'C':
        rows = kC;
        break;
    case 'D':
        rows = kD;
        break;
    case 'E':
        rows = kE;
        break;
    case 'F':
        rows = kF;
        break;
    default:
        break;
    }
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (rows[r][c] == '#') {
                Cell(p, x + c, y + r, 1, 1, colour);
            }
        }
    }
}

void Word(QPainter& p, const char* word, int x, int y, const QColor& colour) {
    // Three cells of letter and one of space: "ABC" from x 2 covers columns 2 to 4, 6 to 8 and 10
    // to 12.
    for (; *word; ++word, x += 4) {
        Letter(p, *word, x, y, colour);
    }
}

void PaintDiff(QPainter& p) {
    Box(p, 0, 4, 5, 7, kGreen);
    Box(p, 11, 4, 5, 7, kBlue);
    // The bar from x 7 to 9 runs half a cell into both heads, whose bases stand at 7.5 and 8.5, so
    // no gap shows between them.
    Cell(p, 7, 7, 2, 1, kBlack);
    HeadLeft(p, 5, 7.5, 2.5, 5, kBlack);
    HeadRight(p, 11, 7.5, 2.5, 5, kBlack);
}

void PaintMerge(QPainter& p) {
    Box(p, 0, 0, 5, 5, kGreen);
    Box(p, 11, 0, 5, 5, kBlue);
    Box(p, 5, 9, 6, 6, kRed);
    // Each arrow runs down from its box and turns towards the red one.
    Cell(p, 2, 5, 1, 7, kBlack);
    Cell(p, 2, 11, 1, 1, kBlack);
    // The base at x 3 lies against the right side of the shaft, and the tip touches the red box's
    // edge at x 5; the right arrow mirrors this at 13 and 11.
    HeadRight(p, 5, 11.5, 2, 4, kBlack);
    Cell(p, 13, 5, 1, 7, kBlack);
    HeadLeft(p, 11, 11.5, 2, 4, kBlack);
}

void PaintSaveAs(QPainter& p) {
    Box(p, 1, 0, 14, 15, kNavy);
    Cell(p, 4, 1, 8, 5, kLightGrey);
    Cell(p, 9, 2, 2, 3, kNavy);
    Cell(p, 3, 8, 10, 6, kWhite);
    Cell(p, 4, 10, 8, 1, kGrey);
    Cell(p, 4, 12, 8, 1, kGrey);
}

void PaintSetup(QPainter& p) {
    Word(p, "ABC", 2, 0, kBlack);
    Cell(p, 1, 7, 14, 2, kRed);
    Cell(p, 1, 10, 11, 2, kGreen);
    Cell(p, 1, 13, 8, 2, kBlue);
}

void PaintNext(QPainter& p, const QColor& arrow, bool mark) {
    Page(p, 7, 0, 9, 15, kWhite);
    if (mark) {
        // Painted after the page, since it covers the text lines in rows 6 and 8.
        Cell(p, 9, 6, 5, 3, kRed);
    }
    Cell(p, 2, 0, 2, 9, arrow);
    HeadDown(p, 3, 15, 6, 7, arrow);
}

void PaintIncludeExclude(QPainter& p) {
    Page(p, 5, 0, 6, 15, kWhite);
    // In at the upper left, out at the lower right.
    Cell(p, 0, 3, 3, 2, kBlack);
    HeadRight(p, 6, 4, 3, 5, kBlack);
    Cell(p, 10, 10, 3, 2, kBlack);
    HeadRight(p, 16, 11, 3, 5, kBlack);
}

void PaintEditSelection(QPainter& p) {
    Word(p, "ABC", 2, 0, kBlack);
    Word(p, "DEF", 2, 10, kBlue);
    Cell(p, 7, 5, 2, 2, kRed);
    HeadDown(p, 8, 10, 3, 6, kRed);
}

void PaintColorByType(QPainter& p) {
    Cell(p, 0, 0, 4, 3, kRed);
    Cell(p, 6, 0, 4, 3, kGreen);
    Cell(p, 12, 0, 4, 3, kBlue);
    Cell(p, 7, 6, 2, 3, kBlack);
    HeadUp(p, 8, 3.5, 2.5, 6, kBlack);
    HeadDown(p, 8, 11.5, 2.5, 6, kBlack);
    Cell(p, 0, 12, 7, 3, kGrey);
    Cell(p, 9, 12, 7, 3, kGrey);
}

void PaintShowExclusions(QPainter& p) {
    static const char* const kMark[9] = {".###.", "#...#", "....#", "...#.", "..#..",
                                         "..#..", ".....", "..#..", "..#.."};
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 5; ++c) {
            if (kMark[r][c] == '#') {
                Cell(p, c, 3 + r, 1, 1, kBlue);
            }
        }
    }
    Page(p, 7, 0, 9, 15, kWhite, false);
}

void PaintSaveEdits(QPainter& p) {
    Page(p, 2, 0, 12, 15, kCyan);
}

void PaintDiscardEdits(QPainter& p) {
    PaintSaveEdits(p);
    // The pen's width is in grid cells, as the painter's scale applies to it: at 32 x 30 pixels
    // the lines are four pixels wide.
    QPen pen(kRed, 2.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(2, 1), QPointF(14, 14));
    p.drawLine(QPointF(14, 1), QPointF(2, 14));
}

class CPictureIconEngine : public QIconEngine {
public:
    explicit CPictureIconEngine(EToolbarPicture picture) : m_picture(picture) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Moving before scaling keeps the offset in the target's own units. The two scales are
        // independent: a 24 x 24 target gives 1.5 across and 1.6 down.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 15.0);
        // The other modes, and both on/off states, look alike.
        if (mode == QIcon::Disabled) {
            painter->setOpacity(0.35);
        }
        PaintToolbarPicture(*painter, m_picture);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        QPixmap pixmap(size * scale);
        // A new pixmap's contents are undefined, and the pictures leave parts of the grid bare.
        pixmap.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is changed and returned.
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), pixmap.size()), mode, state);
        }
        // Set only after painting: a painter opened on a pixmap with ratio 2 would double the
        // coordinates, and the rectangle is already in pixels. A size of 16 x 15 at scale 2 thus
        // gives 32 x 30 pixels that still count as 16 x 15.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine* clone() const override { return new CPictureIconEngine(m_picture); }

private:
    EToolbarPicture m_picture;
};

} // namespace

// A value outside the enumeration paints nothing.
void PaintToolbarPicture(QPainter& painter, EToolbarPicture picture) {
    switch (picture) {
    case EToolbarPicture::Diff:
    case EToolbarPicture::Program:
        PaintDiff(painter);
        break;
    case EToolbarPicture::Merge:
        PaintMerge(painter);
        break;
    case EToolbarPicture::SaveAs:
        PaintSaveAs(painter);
        break;
    case EToolbarPicture::Setup:
        PaintSetup(painter);
        break;
    case EToolbarPicture::NextDiff:
        PaintNext(painter, kBlack, false);
        break;
    case EToolbarPicture::NextConflict:
        PaintNext(painter, kRed, true);
        break;
    case EToolbarPicture::IncludeExclude:
        PaintIncludeExclude(painter);
        break;
    case EToolbarPicture::EditSelection:
        PaintEditSelection(painter);
        break;
    case EToolbarPicture::ColorByType:
        PaintColorByType(painter);
        break;
    case EToolbarPicture::ShowExclusions:
        PaintShowExclusions(painter);
        break;
    case EToolbarPicture::SaveEdits:
        PaintSaveEdits(painter);
        break;
    case EToolbarPicture::DiscardEdits:
        PaintDiscardEdits(painter);
        break;
    }
}

QIcon MakeToolbarIcon(EToolbarPicture picture) {
    // The QIcon takes over the engine and deletes it.
    return QIcon(new CPictureIconEngine(picture));
}
