#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// Asks for the text to find in the listing, and whether its case must match.
class CFindRowDlg : public QDialog {
    Q_OBJECT
public:
    CFindRowDlg(const QString& text, bool matchCase, QWidget* parent = nullptr);
    QString Text() const;
    bool MatchCase() const;

private:
    QLineEdit* m_pText;
    QCheckBox* m_pMatchCase;
};
