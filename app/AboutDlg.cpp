#include "AboutDlg.h"

#include "DialogUnits.h"
#include "ToolbarIcons.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutDlg");
    setWindowTitle("About Quorlex");
    setModal(true);
    // Laid out in dialog units, as the box was designed, with the units the file selection
    // dialogs use: a font's own average width runs narrower than the letters and would
    // cut the end of the version line.
    const CDialogUnits du(fontMetrics());
    setFixedSize(du.Size(225, 113));

    auto* icon = new QLabel(this);
    icon->setPixmap(MakeToolbarIcon(EToolbarPicture::Program).pixmap(32, 30));
    icon->setGeometry(du.Rect(11, 17, 21, 20));
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    ok->setGeometry(du.Rect(176, 6, 32, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QLabel("Quorlex Application Version 1.0", this);
    text->setObjectName("VersionText");
    // At least as wide and high as its text needs, short of the OK button.
    QRect place = du.Rect(40, 10, 119, 8);
    const QFontMetrics metrics(text->font());
    place.setWidth(std::min(std::max(place.width(), metrics.horizontalAdvance(text->text()) + 2),
                            ok->geometry().left() - du.X(2) - place.left()));
    place.setHeight(std::max(place.height(), metrics.height() + 2));
    text->setGeometry(place);
}
