#pragma once

#include <QDialog>
#include <QFont>
#include <QStringList>

class QLineEdit;
class QListWidget;

// Setup's "Choose...": a face, a style and a size for the listing. Only fixed-pitch
// families are offered, because the listing lays its text out on a character grid; the
// families are measured here rather than taken from the font database's flag, which the
// platform does not fill in reliably. There are no effects to choose: the listing has no
// use for struck-out or underlined text.
class CFontChooserDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFontChooserDlg(QWidget* parent = nullptr);

    // The families whose letters all have one advance, in the font database's order.
    static QStringList FixedPitchFamilies();
    // True when the family draws 'i', 'W', 'm', '0' and a blank with one advance.
    static bool IsFixedPitch(const QString& family);

    void setCurrentFont(const QFont& font);
    QFont selectedFont() const;

    QListWidget* FamilyList() const { return m_pFamilies; }
    QListWidget* StyleList() const { return m_pStyles; }
    QLineEdit* SizeBox() const { return m_pSize; }

private:
    void ShowStyles();
    void ShowSizes();
    void ShowSample();

    QListWidget* m_pFamilies = nullptr;
    QListWidget* m_pStyles = nullptr;
    QListWidget* m_pSizes = nullptr;
    QLineEdit* m_pSize = nullptr;
    QLineEdit* m_pSample = nullptr;
};
