#include "AboutDlg.h"

#include "ToolbarIcons.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutDlg");
    setWindowTitle("About Quorlex");
    setModal(true);
    // Laid out in dialog units, as the box was designed.
    QFontMetrics metrics(font());
    const double ux = metrics.averageCharWidth() / 4.0;
    const double uy = metrics.height() / 8.0;
    auto rect = [ux, uy](int x, int y, int w, int h) {
        return QRect(static_cast<int>(x * ux), static_cast<int>(y * uy), static_cast<int>(w * ux),
                     static_cast<int>(h * uy));
    };
    setFixedSize(rect(0, 0, 225, 113).size());

    auto* icon = new QLabel(this);
    icon->setPixmap(MakeToolbarIcon(EToolbarPicture::Program).pixmap(32, 30));
    icon->setGeometry(rect(11, 17, 21, 20));
    auto* text = new QLabel("Quorlex Application Version 1.0", this);
    text->setObjectName("VersionText");
    text->setGeometry(rect(40, 10, 119, 8).adjusted(0, 0, 0, metrics.height() / 2));
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    ok->setGeometry(rect(176, 6, 32, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
