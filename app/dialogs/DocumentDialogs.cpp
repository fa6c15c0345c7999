/*
 * Runs the document's dialogs: the file selection dialogs are held through QPointers, which turn
 * null when the main window deletes its children, so that the next call makes a new one, while
 * Setup is built on the stack for one call.
 */
#include "DocumentDialogs.h"

#include "DiffFilesDlg.h"
#include "MergeFilesDlg.h"
#include "QuorlexDoc.h"
#include "SetupDlg.h"

CDocumentDialogs::CDocumentDialogs(QWidget* mainWindow) : m_pMainWindow(mainWindow) {}

CDocumentDialogs::~CDocumentDialogs() {
    // Null when the main window went first, and then delete does nothing.
    delete m_pDiffDlg.data();
    delete m_pMergeDlg.data();
}

CDiffFilesDlg* CDocumentDialogs::DiffFilesDlg() const {
    return m_pDiffDlg.data();
}

CMergeFilesDlg* CDocumentDialogs::MergeFilesDlg() const {
    return m_pMergeDlg.data();
}

bool CDocumentDialogs::RunDiffFilesDialog(CDiffFilesFields& fields) {
    if (!m_pDiffDlg) {
        m_pDiffDlg = new CDiffFilesDlg(m_pMainWindow);
    }
    return m_pDiffDlg->Run(fields);
}

bool CDocumentDialogs::RunMergeFilesDialog(CMergeFilesFields& fields) {
    if (!m_pMergeDlg) {
        m_pMergeDlg = new CMergeFilesDlg(m_pMainWindow);
    }
    return m_pMergeDlg->Run(fields);
}

void CDocumentDialogs::RunSetupDialog(CQuorlexDoc& doc) {
    CProfile profile(doc.Profile() ? doc.Profile()->Path() : ProfilePath());
    CSetupDlg dlg(doc, std::move(profile), m_pMainWindow);
    dlg.RunSetupDialog();
}
