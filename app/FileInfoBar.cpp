#include "FileInfoBar.h"

#include "CommandIds.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// The legend stands centred while it fits. In a narrower window it keeps to the left, so
// that what is cut off is its end, and what shows can be read from its start.
class CLegendLabel : public QLabel {
public:
    CLegendLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { Align(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Align();
    }

private:
    void Align() {
        const bool fits = contentsRect().width() >= fontMetrics().horizontalAdvance(text());
        setAlignment((fits ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
};

} // namespace

const char* const CFileInfoBar::kLegend =
    "Legend:  <: first file   >: second file   =: both files   -: deletion   +: addition   "
    "c: change-from   C: change-to    ";

CFileInfoBar::CFileInfoBar(QWidget* parent) : QWidget(parent) {
    setObjectName("FileInfoBar");
    // Two rows of labelled fields and the legend under them. A grid rather than fixed
    // places, so that no label is cut off whatever font the desktop uses; the columns
    // keep the fields' proportions (names wide, counts narrow).
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 3, 4, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    auto label = [this, grid](const char* text, int row, int column) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, column);
    };
    auto field = [this, grid](int id, int row, int column, int span) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QString("field%1").arg(id));
        f->setReadOnly(true);
        f->setEnabled(false);
        f->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(f, row, column, 1, span);
        m_fields[id] = f;
    };
    label("First File: ", 0, 0);
    field(IDC_FIRST_FILE, 0, 1, 1);
    label("Predecessor:", 0, 2);
    field(IDC_PREDECESSOR, 0, 3, 3);
    label("Second File: ", 1, 0);
    field(IDC_SECOND_FILE, 1, 1, 1);
    label("Differences:", 1, 2);
    field(IDC_DIFFERENCES, 1, 3, 1);
    label("Conflicts:", 1, 4);
    field(IDC_CONFLICTS, 1, 5, 1);
    grid->setColumnStretch(1, 140);
    grid->setColumnStretch(3, 30);
    grid->setColumnStretch(5, 30);
    // The counts are short; the names get the room.
    const int countWidth = fontMetrics().horizontalAdvance("0000000") + 12;
    m_fields[IDC_DIFFERENCES]->setMinimumWidth(countWidth);
    m_fields[IDC_CONFLICTS]->setMinimumWidth(countWidth);

    auto* legend = new CLegendLabel(QString::fromLatin1(kLegend), this);
    legend->setObjectName("legend");
    legend->setToolTip(legend->text());
    // The legend may be cut in a narrow window rather than hold the window wide.
    legend->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(legend, 2, 0, 1, 6);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CFileInfoBar::SetField(int id, const QString& text) {
    if (QLineEdit* field = FieldEdit(id)) {
        field->setText(text);
        field->setCursorPosition(0);
    }
}

QString CFileInfoBar::Field(int id) const {
    QLineEdit* field = FieldEdit(id);
    return field ? field->text() : QString();
}

QLineEdit* CFileInfoBar::FieldEdit(int id) const {
    auto it = m_fields.find(id);
    return it == m_fields.end() ? nullptr : it->second;
}
