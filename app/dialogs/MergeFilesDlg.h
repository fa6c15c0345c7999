#pragma once

#include "FileSelectDlg.h"
#include "QuorlexHost.h"

// "Select Files for Merge": the common predecessor and the two files derived from it.
class CMergeFilesDlg : public CFileSelectDlg {
    Q_OBJECT
public:
    enum : int { IDC_FIRST_FILE = 1003, IDC_SECOND_FILE = 1004, IDC_PREDECESSOR_FILE = 1005 };

    explicit CMergeFilesDlg(QWidget* parent = nullptr);

    bool Run(CMergeFilesFields& fields);

protected:
    void ShowFields() override;
    void TakeFields() override;
    std::string& FieldOfBox(int id) override;

private:
    CMergeFilesFields* m_pFields = nullptr;
    CMergeFilesFields m_unbound;
};
