/*
 * Asks for the predecessor, the two files and the white-space choice of a merge. Values pass
 * between the boxes and the caller's record through m_pFields, which Run points at that record
 * while the dialog is open.
 */
#include "MergeFilesDlg.h"

#include <QCheckBox>
#include <QLineEdit>

CMergeFilesDlg::CMergeFilesDlg(QWidget* parent)
    : CFileSelectDlg("Select Files for Merge", 86,
                     {{IDC_PREDECESSOR_FILE, "Predecessor:", "predecessorFile", 10},
                      {IDC_FIRST_FILE, "First File:", "firstFile", 30},
                      {IDC_SECOND_FILE, "Second File:", "secondFile", 50}},
                     68, parent),
      m_pFields(&m_unbound) {}

bool CMergeFilesDlg::Run(CMergeFilesFields& fields) {
    m_pFields = &fields;
    const bool ok = RunBound();
    // Back to the dialog's own record, so that no pointer to the caller's, which may be gone
    // later, outlives the run.
    m_pFields = &m_unbound;
    return ok;
}

void CMergeFilesDlg::ShowFields() {
    Box(IDC_FIRST_FILE)->setText(FromFileName(m_pFields->m_strFirstFile));
    Box(IDC_SECOND_FILE)->setText(FromFileName(m_pFields->m_strSecondFile));
    Box(IDC_PREDECESSOR_FILE)->setText(FromFileName(m_pFields->m_strPredecessorFile));
    IgnoreWhiteSpaceBox()->setChecked(m_pFields->m_bIgnoreWhiteSpace);
}

void CMergeFilesDlg::TakeFields() {
    m_pFields->m_strFirstFile = ToFileName(Box(IDC_FIRST_FILE)->text());
    m_pFields->m_strSecondFile = ToFileName(Box(IDC_SECOND_FILE)->text());
    m_pFields->m_strPredecessorFile = ToFileName(Box(IDC_PREDECESSOR_FILE)->text());
    m_pFields->m_bIgnoreWhiteSpace = IgnoreWhiteSpaceBox()->isChecked();
}

std::string& CMergeFilesDlg::FieldOfBox(int id) {
    switch (id) {
    case IDC_FIRST_FILE:
        return m_pFields->m_strFirstFile;
    case IDC_SECOND_FILE:
        return m_pFields->m_strSecondFile;
    // Any id but the two above gives the predecessor's name, as a reference into the record bound
    // at the moment.
    default:
        return m_pFields->m_strPredecessorFile;
    }
}
