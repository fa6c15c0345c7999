#include "DocumentDialogs.h"

#include "DiffFilesDlg.h"
#include "MergeFilesDlg.h"
#include "QuorlexDoc.h"
#include "SetupDlg.h"

CDocumentDialogs::CDocumentDialogs(QWidget* mainWindow) : m_pMainWindow(mainWindow) {}

CDocumentDialogs::~CDocumentDialogs() = default;

bool CDocumentDialogs::RunDiffFilesDialog(CDiffFilesFields& fields) {
    if (!m_pDiffDlg) {
        m_pDiffDlg = std::make_unique<CDiffFilesDlg>(m_pMainWindow);
    }
    return m_pDiffDlg->Run(fields);
}

bool CDocumentDialogs::RunMergeFilesDialog(CMergeFilesFields& fields) {
    if (!m_pMergeDlg) {
        m_pMergeDlg = std::make_unique<CMergeFilesDlg>(m_pMainWindow);
    }
    return m_pMergeDlg->Run(fields);
}

void CDocumentDialogs::RunSetupDialog(CQuorlexDoc& doc) {
    CProfile profile(doc.Profile() ? doc.Profile()->Path() : ProfilePath());
    CSetupDlg dlg(doc, std::move(profile), m_pMainWindow);
    dlg.RunSetupDialog();
}
