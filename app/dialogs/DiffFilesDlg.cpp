/*
 * Binds the common file selection dialog to the two file names and the white-space flag of a diff:
 * Run points m_pFields at the caller's fields while the dialog is open, and the base class calls
 * the overrides to move values between them and the controls.
 */
#include "DiffFilesDlg.h"

#include <QCheckBox>
#include <QLineEdit>

CDiffFilesDlg::CDiffFilesDlg(QWidget* parent)
    : CFileSelectDlg("Select Files for Diff", 74,
                     {{IDC_FIRST_FILE, "First File:", "firstFile", 10},
                      {IDC_SECOND_FILE, "Second File:", "secondFile", 30}},
                     52, parent),
      m_pFields(&m_unbound) {}

bool CDiffFilesDlg::Run(CDiffFilesFields& fields) {
    m_pFields = &fields;
    const bool ok = RunBound();
    // The caller's fields may not outlive this call, so later transfers must land in m_unbound.
    m_pFields = &m_unbound;
    return ok;
}

void CDiffFilesDlg::ShowFields() {
    Box(IDC_FIRST_FILE)->setText(FromFileName(m_pFields->m_strFirstFile));
    Box(IDC_SECOND_FILE)->setText(FromFileName(m_pFields->m_strSecondFile));
    IgnoreWhiteSpaceBox()->setChecked(m_pFields->m_bIgnoreWhiteSpace);
}

void CDiffFilesDlg::TakeFields() {
    m_pFields->m_strFirstFile = ToFileName(Box(IDC_FIRST_FILE)->text());
    m_pFields->m_strSecondFile = ToFileName(Box(IDC_SECOND_FILE)->text());
    m_pFields->m_bIgnoreWhiteSpace = IgnoreWhiteSpaceBox()->isChecked();
}

std::string& CDiffFilesDlg::FieldOfBox(int id) {
    return id == IDC_FIRST_FILE ? m_pFields->m_strFirstFile : m_pFields->m_strSecondFile;
}
