#pragma once

#include "FileSelectDlg.h"
#include "QuorlexHost.h"

// "Select Files for Diff": a first and a second file.
class CDiffFilesDlg : public CFileSelectDlg {
    Q_OBJECT
public:
    enum : int { IDC_FIRST_FILE = 1007, IDC_SECOND_FILE = 1008 };

    explicit CDiffFilesDlg(QWidget* parent = nullptr);

    // Shows the dialog on the fields; on OK they take the boxes' texts and true is
    // returned, on Cancel they stay as they were.
    bool Run(CDiffFilesFields& fields);

protected:
    void ShowFields() override;
    void TakeFields() override;
    std::string& FieldOfBox(int id) override;

private:
    CDiffFilesFields* m_pFields = nullptr;
    CDiffFilesFields m_unbound; // what the controls transfer to outside Run
};
