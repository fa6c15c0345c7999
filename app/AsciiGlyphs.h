#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QPointF>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

// The printable ASCII characters (0x20 to 0x7E) of one face as its glyphs, usable when the
// text shaper was seen to lay them out one fixed advance apart, with no kerning, ligature
// or fallback face: a row of such text then needs no shaping, which is most of the cost of
// drawing a row. Only the screen's raster painter may use it; a printer or a scaled device
// needs the shaper's own layout.
class CAsciiGlyphs {
public:
    static constexpr unsigned kFirstPrintable = 0x20;
    static constexpr unsigned kLastPrintable = 0x7E;

    // Probes the face, unless it was probed for this font already.
    void Prepare(const QFont& font);
    bool Usable() const { return m_bUsable; }

    // Starts a row: the glyphs gathered so far are dropped.
    void BeginRow() {
        m_glyphs.clear();
        m_positions.clear();
    }
    // Adds one printable ASCII letter with its baseline origin at (x, baseline).
    void AddLetter(char letter, qreal x, qreal baseline);
    // Lays text (up to its LF or NUL) out as the shaper's path does: pieces between tabs,
    // each as wide as the shaper's rounded width, tab stops every tabWidth pixels from x0,
    // nothing past clipRight (from x0). Appends its glyphs and returns true with the tabbed
    // width in width, as long as every character it reaches is printable ASCII or a tab;
    // returns false, with the glyphs of the text dropped, when it meets another.
    bool LayOutText(const char* text, int x0, int baseline, int clipRight, int tabWidth,
                    int& width);
    // Draws the row's glyphs in the painter's pen colour.
    void DrawRow(QPainter& painter);

    // The advance of every letter in 1/64 pixel.
    int Advance64() const { return m_nAdvance64; }

private:
    QFont m_font;
    bool m_bBuilt = false;
    bool m_bUsable = false;
    QRawFont m_rawFont;
    // The advance in 1/64 pixel, the unit the shaper's positions are exact in.
    int m_nAdvance64 = 0;
    std::array<quint32, 95> m_table{};

    // Reused by every row.
    std::vector<quint32> m_glyphs;
    std::vector<QPointF> m_positions;
    QGlyphRun m_glyphRun;
};
