#pragma once

#include <QFontMetrics>
#include <QRect>

// Dialog units: a quarter of the average character width across, an eighth of the
// character height down, so that a dialog laid out in them fits its font.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFontMetrics& metrics)
        : m_ux(metrics.averageCharWidth() / 4.0), m_uy(metrics.height() / 8.0) {}

    int X(int units) const { return static_cast<int>(units * m_ux + 0.5); }
    int Y(int units) const { return static_cast<int>(units * m_uy + 0.5); }
    QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
    QSize Size(int w, int h) const { return QSize(X(w), Y(h)); }

private:
    double m_ux;
    double m_uy;
};
