/*
 * Turns display lines into painted rows, for a screen or a printer. Print scales its painter and
 * calls Draw once a page; Draw readies the glyph table, colours and bar images, picks the rows
 * under the clip and hands each to DrawRow. DrawRow tries the glyph table first and falls back to
 * LayOutText, which leaves the decoded text in m_text and its pieces in m_runs for FillMarks and
 * the drawing loop, until the next such row overwrites them. Geometry is counted in the sizes
 * SetFont stores, so that call comes first.
 */
#include "ListingPainter.h"

#include "LineCode.h"
#include "Presentation.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

namespace {

QColor FromColorRef(std::uint32_t cr) {
    // Red is in the low byte, so 0x0000FF is pure red and 0xFF0000 pure blue.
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
    // C++ division rounds towards zero: -1 / 16 gives 0 with remainder -1. The signs differ, so 1
    // is taken off and the pixel just above the origin falls in row -1, not in row 0.
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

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
    // A letter missing from the table gives an empty string, which draws nothing. Both results are
    // statics, so the returned reference stays good.
    return kNone;
}

// The length of a display line's text: up to its LF, or the NUL that ends its block.
std::size_t TextLength(const char* text) {
    return std::strcspn(text, "\n");
}

// The channels are made linear before they are weighted. The weights add up to 1, so black gives 0
// and white gives 1.
double Luminance(std::uint32_t cr) {
    auto channel = [](unsigned v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(cr & 0xFF) + 0.7152 * channel((cr >> 8) & 0xFF) +
           0.0722 * channel((cr >> 16) & 0xFF);
}

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

} // namespace

double ContrastRatio(std::uint32_t a, std::uint32_t b) {
    // The larger luminance goes on top, so the order of the arguments does not matter. The 0.05
    // keeps the divisor above zero: black and white give 1.05 / 0.05 = 21.
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t ReadableTextColor(std::uint32_t text, std::uint32_t band) {
    if (ContrastRatio(text, band) >= kMinTextContrast) {
        return text;
    }
    // On a tie black wins. The original hue is given up entirely here, not merely darkened or
    // lightened.
    return ContrastRatio(kBlack, band) >= ContrastRatio(kWhite, band) ? kBlack : kWhite;
}

std::uint32_t MarkColor(std::uint32_t band) {
    const bool light = Luminance(band) > 0.35;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned v = (band >> shift) & 0xFF;
        // Integer steps that stay within a byte: a white band's 255 becomes 255 * 85 / 100 = 216,
        // a black band's 0 becomes 255 / 4 = 63. Each channel is treated alone, so the hue is
        // roughly kept.
        const unsigned m = light ? v * 85 / 100 : v + (255 - v) / 4;
        out |= static_cast<std::uint32_t>(m) << shift;
    }
    return out;
}

void DecodeLineForDisplay(const char* bytes, std::size_t length, QString& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    // UTF-16 never needs more units than UTF-8 has bytes, nor Latin-1 more than one.
    out.resize(static_cast<qsizetype>(length));
    // The buffer has its full size already, so the writes through d need no bounds check. n counts
    // the units written and i the bytes read; n never passes i.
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
        // extra is the number of continuation bytes, cp collects the code point's bits and least
        // is the smallest value that needs a sequence this long.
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
            // A continuation byte without a lead, or a byte from 0xF8 up, cannot start a sequence.
            valid = false;
            break;
        }
        // i + extra is the sequence's last byte and must lie inside the line. With length 3, i = 1
        // and extra = 2 that is index 3, so the sequence is cut off and the bytes past the line
        // are not read.
        if (i + extra >= length) {
            valid = false;
            break;
        }
        for (unsigned k = 1; k <= extra; ++k) {
            unsigned cc = s[i + k];
            if ((cc & 0xC0) != 0x80) {
                valid = false;
                // This leaves the inner loop only; the test after it sees valid and ends the outer
                // one.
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
            // A code point past 0xFFFF takes a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
            // whose upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
            d[n++] = QChar(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            d[n++] = QChar(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            d[n++] = QChar(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    // One bad byte turns the whole line into Latin-1, overwriting what was decoded before it, so a
    // valid two-byte character earlier in the line then shows as two. The result has exactly one
    // unit a byte, which FillMarks relies on to map indexes.
    if (!valid) {
        for (std::size_t k = 0; k < length; ++k) {
            d[k] = QChar(static_cast<char16_t>(s[k]));
        }
        n = static_cast<qsizetype>(length);
    }
    out.truncate(n);
}

void CListingPainter::SetFont(const QFont& font, int charWidth, int lineHeight) {
    m_font = font;
    // Both sizes are kept at 1 or more, because Draw divides by the line height and the tab width
    // is a multiple of the character width.
    m_nCharWidth = std::max(1, charWidth);
    m_nLineHeight = std::max(1, lineHeight);
}

void CListingPainter::Draw(QPainter& painter, const QRect& clip, std::int64_t originRow,
                           CListingRows& rows, const SListingLook& look) {
    painter.setBackgroundMode(Qt::TransparentMode);
    // Reset before the early return, so that an empty listing or clip reports 0 and not the width
    // of an earlier paint.
    m_dWidestText = 0.0;
    const std::int64_t count = rows.RowCount();
    if (count == 0 || clip.isEmpty()) {
        return;
    }
    // Prepare comes before Usable is asked below, and the row colours must be ready before the
    // first DrawRow reads them.
    m_ascii.Prepare(m_font);
    PrepareRowColors(look.m_colors);
    painter.setFont(m_font);
    // The whole clip gets the background first; DrawRow counts on this when it leaves out a band
    // of the same colour.
    painter.fillRect(clip, FromColorRef(look.m_colors[CI_BACKGROUND]));

    // Taken after setFont, since the painter answers for the font it holds at that moment, on its
    // own device.
    const QFontMetrics metrics = painter.fontMetrics();
    // The glyph table holds the screen's glyphs: a printer, a preview's recording or a
    // scaled device lays the text out through the shaper.
    const QPaintEngine* engine = painter.paintEngine();
    // Only an identity or a plain translation passes. The scaling that Print sets up, or a
    // rotation, would need glyphs and bars of another shape than the stored ones.
    const bool raster = engine != nullptr && engine->type() == QPaintEngine::Raster &&
                        painter.deviceTransform().type() <= QTransform::TxTranslate;
    const bool glyphTable = m_bGlyphTableEnabled && m_ascii.Usable() && raster;
    // An aliased bar drawn at whole pixels comes out the same wherever it stands, so it
    // is stroked once and copied after that.
    const bool barImages = raster && !painter.testRenderHint(QPainter::Antialiasing) &&
                           painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                           painter.opacity() == 1.0;
    if (barImages) {
        PrepareBarImages();
    }
    const SRowContext context{&metrics, &look, clip, metrics.ascent(), glyphTable, barImages};

    const std::int64_t h = m_nLineHeight;
    // With originRow 100, h 16 and a clip from y = 40 to 95, the rows are 100 + 2 to 100 + 5.
    // QRect's bottom is its last pixel inside, so a row that starts right below the clip is left
    // out. A clip wholly outside the listing makes last smaller than first and the loop does not
    // run.
    const std::int64_t first = std::max<std::int64_t>(0, originRow + FloorDiv(clip.top(), h));
    const std::int64_t last = std::min(count - 1, originRow + FloorDiv(clip.bottom(), h));
    const int tabWidth = m_nCharWidth * std::max(1, look.m_nTabSpace);
    for (std::int64_t row = first; row <= last; ++row) {
        const char* line = rows.RowLine(row);
        if (look.m_dMeasureAdvance > 0.0) {
            // The code byte is skipped, and the full line is measured even where it runs past the
            // clip.
            m_dWidestText =
                std::max(m_dWidestText, TextRight(line + 1, look.m_dMeasureAdvance, tabWidth));
        }
        const bool selected = look.m_nSelFirst <= row && row <= look.m_nSelLast;
        // Stays null for a selected row, whose selection band replaces the band that marks would
        // shade, and for rows that are not change lines, which saves the search for a partner.
        const std::vector<SCharRange>* marks = nullptr;
        if (look.m_bMarkChanges && !selected &&
            IsChangeLine(static_cast<unsigned char>(line[0]))) {
            marks = FindMarks(rows, row);
        }
        DrawRow(painter, context, line, static_cast<int>(row),
                static_cast<int>((row - originRow) * h), marks);
    }
    const std::int64_t endY = (count - originRow) * h;
    // The closing line is centred 3 pixels below the last row with a pen 4 wide; the 8 is room
    // enough for it, so a clip that touches only its lower part still repaints it.
    if (endY <= clip.bottom() && endY + 8 >= clip.top()) {
        painter.setPen(GreyPen());
        const int y = static_cast<int>(endY) + 3;
        painter.drawLine(0, y, std::max(9999, look.m_nScrollWidth), y);
    }
}

double CListingPainter::TextRight(const char* text, double advance, int tabWidth) {
    const double tab = std::max(1, tabWidth);
    double x = 0.0;
    for (;;) {
        const std::size_t piece = std::strcspn(text, "\t\n");
        x += static_cast<double>(piece) * advance;
        if (text[piece] != '\t') {
            return x;
        }
        // A tab always moves on, even from a tab stop. With advance 8 and tabWidth 32, "ab", a tab
        // and "c" go 16, 32, 40; a tab met at exactly 32 would go to 64.
        x = (std::floor(x / tab) + 1.0) * tab;
        text += piece + 1;
    }
}

int CListingPainter::LayOutText(const QFontMetrics& metrics, const char* text, int clipRight,
                                int tabWidth) {
    std::size_t length = TextLength(text);
    DecodeLineForDisplay(text, length, m_text);
    m_runs.clear();
    const int tab = std::max(1, tabWidth);
    const QChar* chars = m_text.constData();
    const int size = static_cast<int>(m_text.size());
    int x = 0;
    int start = 0;
    // start may equal size, so a line ending in a tab still ends with an empty piece and its tab
    // counts in the width. Once x passes the clip the layout stops, so the returned width is then
    // only enough to cover the clip, not the line's true width.
    while (start <= size && x <= clipRight) {
        int stop = start;
        while (stop < size && chars[stop] != u'\t') {
            ++stop;
        }
        int pieceLength = stop - start;
        // Nothing right of the clip shows; a character is at least a pixel wide.
        int visible = std::min(pieceLength, std::max(0, clipRight - x) + 2);
        if (visible > 0) {
            // fromRawData does not copy: the piece points into m_text, which must not change while
            // the piece is in use.
            QString piece = QString::fromRawData(chars + start, visible);
            int width = metrics.horizontalAdvance(piece);
            // Runs hold indexes into m_text, not pointers. Tabs belong to no run and show as the
            // gap between two.
            m_runs.push_back({start, visible, x});
            x += width;
        }
        if (stop >= size) {
            break;
        }
        // Whole-number division finds the next stop: x = 40 with tab 32 gives 64.
        x = (x / tab + 1) * tab;
        start = stop + 1;
    }
    return x;
}

void CListingPainter::PrepareBarImages() {
    const int w = m_nCharWidth;
    const int h = m_nLineHeight;
    // The images depend only on these two sizes, the pens being fixed, so an unchanged font size
    // keeps them.
    if (m_nBarImageWidth == w && m_nBarImageHeight == h) {
        return;
    }
    const QPen* pens[2] = {&GreyPen(), &RedPen()};
    for (int i = 0; i < 2; ++i) {
        // The bar's centre falls in column kBarMargin and the row's top at line kBarMargin. The
        // translation below brings x = 3 * w there, and DrawRow takes the same margin off when it
        // places the image.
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

void CListingPainter::PrepareRowColors(const CColorSet& colors) {
    // The flag is needed besides the comparison: before the first call the table's colour set
    // could equal the given one while no colour has been worked out.
    if (m_rowColors.m_bValid && m_rowColors.m_colors == colors &&
        m_rowColors.m_bReadable == m_bReadableText) {
        return;
    }
    m_rowColors.m_colors = colors;
    m_rowColors.m_bReadable = m_bReadableText;
    m_rowColors.m_bValid = true;
    // The order is the index DrawRow uses for its text colour: 0 for CI_TEXT, 1 for CI_EXCLUDED.
    const EColorIndex texts[2] = {CI_TEXT, CI_EXCLUDED};
    for (int t = 0; t < 2; ++t) {
        const std::uint32_t text = colors[texts[t]];
        auto readable = [&](std::uint32_t on) {
            return m_bReadableText ? ReadableTextColor(text, on) : text;
        };
        m_rowColors.m_letters[t] = FromColorRef(readable(colors[CI_BACKGROUND]));
        // Every colour index gets an entry, CI_SELECTED too, so DrawRow looks up a selected row
        // the same way as any other.
        for (int b = 0; b < CI_COUNT; ++b) {
            const std::uint32_t under = colors[static_cast<std::size_t>(b)];
            const std::uint32_t mark = MarkColor(under);
            SRowColors& row = m_rowColors.m_rows[t][b];
            const std::uint32_t onBand = readable(under);
            // One colour for the whole row's text, so that it stays one run: the band's,
            // unless it is hard to read on the marks and the marks' is not hard to read on
            // the band.
            std::uint32_t marked = onBand;
            // If the text is too faint on the mark and no replacement suits both grounds, the
            // band's colour stays, because most of a row may well stand on the band.
            if (m_bReadableText && ContrastRatio(onBand, mark) < kMinTextContrast) {
                const std::uint32_t onMark = ReadableTextColor(onBand, mark);
                if (ContrastRatio(onMark, under) >= kMinTextContrast) {
                    marked = onMark;
                }
            }
            row.m_text = FromColorRef(onBand);
            row.m_markedText = FromColorRef(marked);
            row.m_mark = FromColorRef(mark);
        }
    }
}

const std::vector<SCharRange>* CListingPainter::FindMarks(CListingRows& rows, std::int64_t row) {
    const std::uint64_t revision = rows.Revision();
    // The separate flag covers the first call, when the rows' revision may happen to equal the
    // initial 0. Marks found under another revision are dropped before the search, as rows may
    // have moved or changed.
    if (!m_bMarksValid || m_nMarksRevision != revision) {
        m_changeMarks.Reset();
        m_nMarksRevision = revision;
        m_bMarksValid = true;
    }
    return m_changeMarks.Find(
        row, rows.RowCount(),
        [&rows](std::int64_t r) {
            return static_cast<unsigned>(static_cast<unsigned char>(*rows.RowLine(r)));
        },
        [&rows](std::int64_t r) {
            // The code byte is left out, so the ranges found count bytes from the start of the
            // text, which is how FillMarks reads them.
            const char* text = rows.RowLine(r) + 1;
            return std::string_view(text, TextLength(text));
        });
}

void CListingPainter::FillMarks(QPainter& painter, const std::vector<SCharRange>& marks,
                                const char* text, bool ascii, const QFontMetrics& metrics, int x0,
                                int y, int clipRight, int tabWidth, const QColor& colour) {
    // Bytes to the decoded text's indexes: the same when the line was shown as Latin-1 or
    // is plain ASCII, else counted through the UTF-8 lead bytes.
    const std::size_t length = TextLength(text);
    // Valid UTF-8 with any character outside ASCII has fewer units than bytes, so equal lengths
    // mean one unit a byte.
    const bool sameIndexes = ascii || static_cast<std::size_t>(m_text.size()) == length;
    auto indexOf = [&](std::uint32_t byte) -> int {
        if (sameIndexes) {
            return static_cast<int>(byte);
        }
        int index = 0;
        for (std::uint32_t b = 0; b < byte && b < length; ++b) {
            const unsigned c = static_cast<unsigned char>(text[b]);
            if ((c & 0xC0) != 0x80) {
                // Continuation bytes add nothing and a four-byte lead adds 2, for its surrogate
                // pair. For "a", a two-byte character and a four-byte one, byte 3 gives index 2
                // and byte 7 gives index 4.
                index += c >= 0xF0 ? 2 : 1;
            }
        }
        return index;
    };
    const int tab = std::max(1, tabWidth);
    const std::int64_t advance64 = m_ascii.Advance64();
    const int size = ascii ? static_cast<int>(length) : static_cast<int>(m_text.size());
    auto pieceWidth = [&](int start, int n) {
        if (n <= 0) {
            return 0;
        }
        if (ascii) {
            // The advance is in 64ths of a pixel, and adding 32 rounds to the nearest: three
            // characters at 490 make 1470, and 1502 / 64 is 23, where cutting off would give 22.
            return static_cast<int>((n * advance64 + 32) / 64);
        }
        return metrics.horizontalAdvance(QString::fromRawData(m_text.constData() + start, n));
    };
    auto isTab = [&](int i) {
        return ascii ? text[i] == '\t' : m_text.at(i) == u'\t';
    };
    // The x of index i, as the layout puts it: pieces between tabs, tab stops from x0.
    auto xAt = [&](int index) {
        int x = 0;
        int start = 0;
        while (x <= clipRight + tab) {
            int stop = start;
            while (stop < size && !isTab(stop)) {
                ++stop;
            }
            // An index at the tab itself is the piece's right end; the one after it is the next
            // stop. With tab 32 and characters 8 wide, in "ab", tab, "c" index 2 is at 16 and
            // index 3 at 32, so a marked tab is filled over its whole gap.
            if (index <= stop) {
                return x + pieceWidth(start, index - start);
            }
            x += pieceWidth(start, stop - start);
            x = (x / tab + 1) * tab;
            start = stop + 1;
        }
        return x;
    };
    const int h = m_nLineHeight;
    for (const SCharRange& mark : marks) {
        const int left = xAt(indexOf(mark.m_nBegin));
        // Stopping here, rather than skipping one mark, depends on the marks being in order from
        // left to right.
        if (left > clipRight) {
            break;
        }
        const int right = xAt(indexOf(mark.m_nEnd));
        if (right > left) {
            painter.fillRect(QRect(x0 + left, y, right - left, h), colour);
        }
    }
}

void CListingPainter::DrawRow(QPainter& painter, const SRowContext& context, const char* line,
                              int row, int y, const std::vector<SCharRange>* marks) {
    const SListingLook& look = *context.m_pLook;
    const CColorSet& colors = look.m_colors;
    // Read as unsigned, so that a code with its high bit set does not become a negative number
    // before it is tested.
    const unsigned code = static_cast<unsigned char>(line[0]);
    const int w = m_nCharWidth;
    const int h = m_nLineHeight;

    const bool conflict = (code & LC_CONFLICT) != 0;
    if (context.m_bBarImages) {
        painter.drawImage(QPoint(3 * w - kBarMargin, y - kBarMargin),
                          m_barImages[conflict ? 1 : 0]);
    } else {
        painter.setPen(conflict ? RedPen() : GreyPen());
        painter.drawLine(3 * w, y + 2, 3 * w, y + h - 1);
    }

    // Anything but CI_TEXT uses the second row of the colour table.
    const int textIndex = TextColorIndex(code) == CI_TEXT ? 0 : 1;
    const EColorIndex bandIndex = BandIndex(code, look.m_bColorByType);
    const std::uint32_t band = colors[bandIndex];
    const char source = SourceLetter(code);
    const char kind = KindLetter(code);
    bool kindDrawn = false;

    const bool selected = look.m_nSelFirst <= row && row <= look.m_nSelLast;
    const bool marked = marks != nullptr && !marks->empty();
    // The band the text stands on decides its colour; the letters stand on the background.
    // A marked row is never selected.
    const SRowColors& rowColors = m_rowColors.m_rows[textIndex][selected ? CI_SELECTED : bandIndex];
    const QColor& textColour = marked ? rowColors.m_markedText : rowColors.m_text;
    const QColor& letterColour = m_rowColors.m_letters[textIndex];
    const bool oneColour = letterColour == textColour;

    const int baseline = y + context.m_nAscent;
    const int x0 = TextStart(w);
    const int tabWidth = w * std::max(1, look.m_nTabSpace);
    // Measured from the text start, as both layouts count. It is negative when the clip ends left
    // of the text; LayOutText then makes no runs and returns 0.
    const int clipRight = context.m_clip.right() - x0;
    // The selection reaches to the scroll width whatever the text, so an empty selected line still
    // shows. Any other band is as wide as its text, and an empty line has none.
    auto fillBand = [&](int width) {
        if (selected) {
            painter.fillRect(QRect(x0, y, look.m_nScrollWidth - x0, h),
                             FromColorRef(colors[CI_SELECTED]));
        } else if (width > 0) {
            const QRect rect(x0, y, width, h);
            // Inside the clip, a band of the background colour is there already.
            if (band != colors[CI_BACKGROUND] || !context.m_clip.contains(rect)) {
                painter.fillRect(rect, FromColorRef(band));
            }
        }
    };

    const QFontMetrics& metrics = *context.m_pMetrics;
    if (context.m_bGlyphTable) {
        // The letters stand left of the band, so they go into the same run as the text
        // when they have its colour.
        m_ascii.BeginRow();
        // A run is drawn with one pen, so letters of another colour are drawn now and a fresh run
        // is begun for the text. Otherwise they wait in the run and the pen is set once, before it
        // is drawn.
        if (!oneColour) {
            painter.setPen(letterColour);
        }
        if (kind != 0) {
            m_ascii.AddLetter(kind, w + 2, baseline);
        }
        if (source != 0) {
            m_ascii.AddLetter(source, 2, baseline);
        }
        if (!oneColour) {
            m_ascii.DrawRow(painter);
            m_ascii.BeginRow();
        }
        int width = 0;
        // On failure nothing of the text has been drawn, and the row goes on to the shaper below.
        // Letters of the text's own colour were only collected, so kindDrawn stays false and they
        // are drawn there.
        if (m_ascii.LayOutText(line + 1, x0, baseline, clipRight, tabWidth, width)) {
            // Band, marks, then text: each covers what came before, so another order would hide
            // the marks or the glyphs.
            fillBand(width);
            if (marked) {
                FillMarks(painter, *marks, line + 1, true, metrics, x0, y, clipRight, tabWidth,
                          rowColors.m_mark);
            }
            painter.setPen(textColour);
            m_ascii.DrawRow(painter);
            return;
        }
        if (!oneColour) {
            // The letters are drawn already.
            kindDrawn = true;
        }
    }

    painter.setPen(letterColour);
    if (!kindDrawn) {
        if (kind != 0) {
            painter.drawText(QPoint(w + 2, baseline), LetterText(kind));
        }
        if (source != 0) {
            painter.drawText(QPoint(2, baseline), LetterText(source));
        }
    }
    // Must precede FillMarks, which reads the m_text decoded here.
    const int width = LayOutText(metrics, line + 1, clipRight, tabWidth);
    fillBand(width);
    if (marked) {
        FillMarks(painter, *marks, line + 1, false, metrics, x0, y, clipRight, tabWidth,
                  rowColors.m_mark);
    }
    painter.setPen(textColour);
    for (const SRun& run : m_runs) {
        painter.drawText(QPoint(x0 + run.m_nX, baseline),
                         QString::fromRawData(m_text.constData() + run.m_nStart, run.m_nLength));
    }
}

void CListingPainter::Print(QPrinter& printer, int screenDpiY, CListingRows& rows,
                            const SListingLook& look) {
    QPainter painter;
    // When the printer cannot be started nothing is printed and the caller is not told.
    if (!painter.begin(&printer)) {
        return;
    }
    const std::int64_t rowsCount = rows.RowCount();
    // Pages show the listing at the size it has on the screen.
    const double scale = static_cast<double>(printer.resolution()) / std::max(1, screenDpiY);
    const int pageWidth = static_cast<int>(printer.width() / scale);
    const int pageHeight = static_cast<int>(printer.height() / scale);
    const int h = m_nLineHeight;
    const int rowsPerPage = std::max(1, pageHeight / h);
    // Rounds up: 101 rows at 50 a page make (101 + 49) / 50 = 3 pages. An empty listing still
    // gives one page, and the limit is applied before the cast to int.
    const int pages = static_cast<int>(
        std::min<std::int64_t>(INT_MAX, std::max<std::int64_t>(1, (rowsCount + rowsPerPage - 1) /
                                                                      rowsPerPage)));
    int fromPage = 1;
    int toPage = pages;
    // Qt reports 0 when no range was chosen, which prints everything. A range past the end is
    // pulled back to the last page, and toPage never falls below fromPage.
    if (printer.fromPage() > 0) {
        fromPage = std::clamp(printer.fromPage(), 1, pages);
        toPage = std::clamp(printer.toPage() > 0 ? printer.toPage() : pages, fromPage, pages);
    }
    for (int page = fromPage; page <= toPage; ++page) {
        // Starting the painter already opened the first page, so a break there would leave a blank
        // sheet.
        if (page != fromPage) {
            printer.newPage();
        }
        // Saved and restored around each page, or the scale would multiply from one page to the
        // next.
        painter.save();
        painter.scale(scale, scale);
        // The clip ends on a whole row, so no row is cut at the foot and repeated overleaf. A page
        // 1000 high with rows of 16 takes 62 rows, 992 high, and page 3 starts at row 124.
        const QRect clip(0, 0, pageWidth, rowsPerPage * h);
        painter.setClipRect(clip);
        Draw(painter, clip, static_cast<std::int64_t>(page - 1) * rowsPerPage, rows, look);
        painter.restore();
    }
    painter.end();
}
