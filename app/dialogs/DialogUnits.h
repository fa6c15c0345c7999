#pragma once

#include <QFontMetrics>
#include <QRect>

// Dialog units: a quarter of the average character width across, an eighth of the
// character height down, so that a dialog laid out in them fits its font.
class CDialogUnits {
public:
    // The horizontal base unit is the mean width of the letters, as dialog templates were
    // measured; a font's own average width runs narrower and clips the labels.
    explicit CDialogUnits(const QFontMetrics& metrics)
        : m_ux((metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
                    26.0 +
                1.0) /
               2.0 / 4.0),
          m_uy(metrics.height() / 8.0) {}

    int X(int units) const { return static_cast<int>(units * m_ux + 0.5); }
    int Y(int units) const { return static_cast<int>(units * m_uy + 0.5); }
    QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
    QSize Size(int w, int h) const { return QSize(X(w), Y(h)); }

private:
    double m_ux;
    double m_uy;
};
