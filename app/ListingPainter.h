#pragma once

#include "AsciiGlyphs.h"
#include "ChangedChars.h"
#include "ProfileRules.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

class QFontMetrics;
class QPainter;
class QPrinter;

// The rows a painter draws: each a display line, its code byte first, then its text up to
// its LF (or the NUL that ends its block).
class CListingRows {
public:
    virtual std::int64_t RowCount() = 0;
    virtual const char* RowLine(std::int64_t row) = 0;
    // Changes whenever a row's code or text may have changed.
    virtual std::uint64_t Revision() = 0;

protected:
    ~CListingRows() = default;
};

// What one paint reads besides the rows: the colours, the options and the selection.
struct SListingLook {
    CColorSet m_colors{};
    int m_nTabSpace = 8;
    bool m_bColorByType = true;
    int m_nSelFirst = -1;
    int m_nSelLast = -1;
    // The right end of the selection band, in listing coordinates.
    int m_nScrollWidth = 2000;
    // The characters in which the old and the new line of a change differ get a stronger
    // shade of their band.
    bool m_bMarkChanges = true;
    // The advance a byte of text is counted at when the rows drawn are measured for
    // WidestText; 0 measures none.
    double m_dMeasureAdvance = 0.0;
};

// The contrast ratio of two colours (0x00BBGGRR), from 1 (the same) to 21 (black on white),
// by the relative luminance of sRGB.
double ContrastRatio(std::uint32_t a, std::uint32_t b);
// The colour text of colour `text` is drawn in on `band`: itself while the two contrast
// enough (kMinTextContrast), else black or white, whichever stands out more.
std::uint32_t ReadableTextColor(std::uint32_t text, std::uint32_t band);
// The stronger shade of a band that marks changed characters: darker on a light band,
// lighter on a dark one.
std::uint32_t MarkColor(std::uint32_t band);
inline constexpr double kMinTextContrast = 2.0;

// Draws the listing: one row a display line, with margin bar, kind and source letters, a
// coloured band behind the text and the selection. All geometry is in units of the
// character width W and the row height H. Screen, printer and preview all draw through
// Draw; what only the screen's raster painter can use (the glyph table, the bar images)
// is chosen there, per painter.
class CListingPainter {
public:
    // The font and its metrics, as the view measured them.
    void SetFont(const QFont& font, int charWidth, int lineHeight);
    const QFont& Font() const { return m_font; }
    int CharWidth() const { return m_nCharWidth; }
    int LineHeight() const { return m_nLineHeight; }

    // Paints rows into painter coordinates in which originRow stands at y = 0 and the
    // listing's left edge at x = 0; clip is the part to paint, in the same coordinates.
    void Draw(QPainter& painter, const QRect& clip, std::int64_t originRow, CListingRows& rows,
              const SListingLook& look);

    // Prints the rows, page after page, honouring the printer's page range, at the size
    // they have on a screen of screenDpiY.
    void Print(QPrinter& printer, int screenDpiY, CListingRows& rows, const SListingLook& look);

    // The glyph table may be turned off, so that every row takes the shaper's path, the
    // one that printing takes; the two are meant to draw the same pixels.
    void SetGlyphTableEnabled(bool enabled) { m_bGlyphTableEnabled = enabled; }
    // Text on a band it would hardly show on is drawn in black or white instead; off, every
    // text has its colour from the colour set, whatever it stands on.
    void SetReadableText(bool enabled) { m_bReadableText = enabled; }
    // Whether the face of the last Draw passed the glyph table's probe.
    bool GlyphTableUsable() const { return m_ascii.Usable(); }

    // The text start x0 for character width w.
    static int TextStart(int w) { return (7 * w) / 2 + 2; }

    // Where a line's text ends, right of the text start, when every byte but a tab
    // advances by `advance` and a tab goes on to the next multiple of tabWidth, as the
    // layout places its pieces. It costs one pass over the bytes and no shaping.
    static double TextRight(const char* text, double advance, int tabWidth);
    // The widest TextRight of the rows the last Draw painted, measured at the look's
    // m_dMeasureAdvance; the layout itself stops at the clip, so it cannot tell.
    double WidestText() const { return m_dWidestText; }

private:
    // What every row of one Draw shares.
    struct SRowContext {
        const QFontMetrics* m_pMetrics;
        const SListingLook* m_pLook;
        QRect m_clip;
        int m_nAscent;
        // The rows of plain ASCII may be drawn from the glyph table.
        bool m_bGlyphTable;
        // The margin bars may be copied from m_barImages.
        bool m_bBarImages;
    };
    void DrawRow(QPainter& painter, const SRowContext& context, const char* line, int row, int y,
                 const std::vector<SCharRange>* marks);
    // The changed characters of the row's line against its partner's, or nullptr when the
    // row is not paired.
    const std::vector<SCharRange>* FindMarks(CListingRows& rows, std::int64_t row);
    // Fills the marks behind the text: x of a character index by the glyph table's
    // advance (ascii) or by the shaper's widths of m_text.
    void FillMarks(QPainter& painter, const std::vector<SCharRange>& marks, const char* text,
                   bool ascii, const QFontMetrics& metrics, int x0, int y, int clipRight,
                   int tabWidth, const QColor& colour);
    // Lays the line's text out into m_text and m_runs (tab-separated pieces and their
    // x positions from the text start); returns the tabbed width.
    int LayOutText(const QFontMetrics& metrics, const char* text, int clipRight, int tabWidth);
    // The colours of text, marks and letters for every text colour and band of the
    // colour set, worked out when the set changes rather than for every row.
    void PrepareRowColors(const CColorSet& colors);
    // Strokes the two margin bars (grey, red) for the present W and H into m_barImages.
    void PrepareBarImages();

    QFont m_font;
    double m_dWidestText = 0.0;
    int m_nCharWidth = 1;
    int m_nLineHeight = 1;

    CAsciiGlyphs m_ascii;
    bool m_bGlyphTableEnabled = true;

    struct SRowColors {
        QColor m_text;       // the text on the band
        QColor m_markedText; // the text of a row with marks
        QColor m_mark;       // the marks behind changed characters
    };
    struct SRowColorTable {
        CColorSet m_colors{};
        bool m_bReadable = true;
        bool m_bValid = false;
        // By text colour (text, excluded) and by the colour the text stands on.
        SRowColors m_rows[2][CI_COUNT];
        QColor m_letters[2];
    };
    SRowColorTable m_rowColors;
    bool m_bReadableText = true;

    // The marks of the change rows looked at, with the pairing of the last one, kept while
    // the rows are unchanged.
    CChangeMarks m_changeMarks;
    std::uint64_t m_nMarksRevision = 0;
    bool m_bMarksValid = false;

    // Reused by every drawn row.
    QString m_text;
    struct SRun {
        int m_nStart;
        int m_nLength;
        int m_nX;
    };
    std::vector<SRun> m_runs;

    // The margin bar of a row, grey and red, with a margin round it; the pixels its pen
    // does not reach are transparent.
    QImage m_barImages[2];
    int m_nBarImageWidth = 0;
    int m_nBarImageHeight = 0;
};

// Decodes one line's bytes for drawing: valid UTF-8 as UTF-8, anything else as Latin-1,
// so that every byte shows as some character. out keeps its capacity between calls.
void DecodeLineForDisplay(const char* bytes, std::size_t length, QString& out);
