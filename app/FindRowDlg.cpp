/*
 * Builds a small dialog that starts with the given text and case setting and lets the caller read
 * both back through Text and MatchCase. OK is enabled only while the text field is not empty.
 */
#include "FindRowDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFindRowDlg::CFindRowDlg(const QString& text, bool matchCase, QWidget* parent) : QDialog(parent) {
    setObjectName("FindRowDlg");
    setWindowTitle("Find");
    m_pText = new QLineEdit(text);
    m_pText->setObjectName("FindText");
    // With the old text selected, typing replaces it at once.
    m_pText->selectAll();
    m_pMatchCase = new QCheckBox("Match &case");
    m_pMatchCase->setObjectName("MatchCase");
    m_pMatchCase->setChecked(matchCase);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow("Fi&nd what:", m_pText);
    form->addRow(QString(), m_pMatchCase);
    // The widgets made above have no parent yet; placing them in this layout makes the dialog
    // their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Nothing to find, nothing to confirm.
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // The text was set before the connection below exists, so the first state has to be set by
    // hand. Blanks count as text.
    ok->setEnabled(!text.isEmpty());
    connect(m_pText, &QLineEdit::textChanged, ok,
            [ok](const QString& now) { ok->setEnabled(!now.isEmpty()); });
}

QString CFindRowDlg::Text() const {
    return m_pText->text();
}

bool CFindRowDlg::MatchCase() const {
    return m_pMatchCase->isChecked();
}
