#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;

// The common part of the two file selection dialogs: file boxes, the white-space check
// box, OK, Cancel and Browse.... Browse... fills the box that last had the focus from a
// chooser of existing files, which is made once and kept, so that it opens where the
// last choice was made.
//
// The fields live with the document; a dialog works on them only while it runs.
class CFileSelectDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the parts both dialogs share.
    enum : int { IDC_BROWSE = 1001, IDC_IGNORE_WHITESPACE = 1052 };

    ~CFileSelectDlg() override;

    QLineEdit* Box(int id) const;
    QCheckBox* IgnoreWhiteSpaceBox() const { return m_pIgnore; }
    QPushButton* BrowseButton() const { return m_pBrowse; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }
    // The chooser, once the first Browse... has made it.
    QFileDialog* FileDialog() const { return m_pFileDlg.get(); }
    // The id of the file box that last received the focus; 0 before any has.
    int LastEditId() const { return m_nLastEditId; }

    void accept() override;
    void OnBrowse();

protected:
    struct SBoxLayout {
        int id;
        const char* label;
        const char* objectName;
        int y; // dialog units; label and box share the row
    };

    CFileSelectDlg(const QString& title, int heightUnits, const std::vector<SBoxLayout>& boxes,
                   int checkY, QWidget* parent);

    // Runs the dialog modally on fields that the subclass has bound; true on OK.
    bool RunBound();

    // The value transfer: the bound fields into the controls and back, in the order of
    // the subclass.
    virtual void ShowFields() = 0;
    virtual void TakeFields() = 0;
    // The field that belongs to a file box.
    virtual std::string& FieldOfBox(int id) = 0;

    static QString FromFileName(const std::string& name);
    static std::string ToFileName(const QString& text);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::pair<int, QLineEdit*>> m_boxes; // in Tab order
    QCheckBox* m_pIgnore = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pBrowse = nullptr;
    int m_nLastEditId = 0;
    std::unique_ptr<QFileDialog> m_pFileDlg;
    QString m_strTitle;
};

// The chooser's filter text, fields ended by '|', pairs of description and pattern, as
// Qt name filters: "Any (*)", "C Source (*.c)", ... The blanks around a field are
// dropped, and "*.*" becomes "*", since a file name here needs no dot to be "any".
QStringList NameFiltersFromFilterText(const QString& filterText);

// The filter text both choosers use.
extern const char* const kSourceFileFilter;
