#include "AsciiGlyphs.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cstring>

void CAsciiGlyphs::Prepare(const QFont& font) {
    if (m_bBuilt && m_font == font) {
        return;
    }
    m_font = font;
    m_bBuilt = true;
    m_bUsable = false;
    m_rawFont = QRawFont();
    m_nAdvance64 = 0;
    m_table.fill(0);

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
        m_table[static_cast<std::size_t>(i)] = glyphs[i];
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
            if (runGlyphs[i] != m_table[letter]) {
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
    m_rawFont = raw;
    m_nAdvance64 = advance64;
    m_bUsable = true;
    m_glyphRun.setRawFont(raw);
}

void CAsciiGlyphs::AddLetter(char letter, qreal x, qreal baseline) {
    m_glyphs.push_back(m_table[static_cast<unsigned char>(letter) - kFirstPrintable]);
    m_positions.emplace_back(x, baseline);
}

bool CAsciiGlyphs::LayOutText(const char* text, int x0, int baseline, int clipRight, int tabWidth,
                              int& width) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const int tab = std::max(1, tabWidth);
    const std::int64_t advance64 = m_nAdvance64;
    const std::size_t keep = m_glyphs.size();
    const qreal y = baseline;
    // The pieces between tabs, cut where the shaper's path cuts them, so that the band and
    // the tab stops come out as there; each piece is as wide as the shaper's rounded width.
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
                m_glyphs.push_back(m_table[c - kFirstPrintable]);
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

void CAsciiGlyphs::DrawRow(QPainter& painter) {
    if (m_glyphs.empty()) {
        return;
    }
    m_glyphRun.setRawData(m_glyphs.data(), m_positions.data(), static_cast<int>(m_glyphs.size()));
    painter.drawGlyphRun(QPointF(0, 0), m_glyphRun);
}
