#pragma once

#include "QuorlexHost.h"

#include <QPointer>

class CDiffFilesDlg;
class CMergeFilesDlg;
class QWidget;

// The dialogs that the document asks its host for, made on first use and kept as long
// as this object, so that each keeps its chooser and remembered box between showings.
// The program's host holds one and forwards its dialog methods to it.
class CDocumentDialogs {
public:
    explicit CDocumentDialogs(QWidget* mainWindow = nullptr);
    ~CDocumentDialogs();
    CDocumentDialogs(const CDocumentDialogs&) = delete;
    CDocumentDialogs& operator=(const CDocumentDialogs&) = delete;

    // The window the dialogs open over (and whose size the Setup dialog changes).
    void SetMainWindow(QWidget* mainWindow) { m_pMainWindow = mainWindow; }

    bool RunDiffFilesDialog(CDiffFilesFields& fields);
    bool RunMergeFilesDialog(CMergeFilesFields& fields);
    // A new Setup dialog over the main window for each call, on the document's settings
    // and its profile (the program's profile when the document has none).
    void RunSetupDialog(CQuorlexDoc& doc);

    CDiffFilesDlg* DiffFilesDlg() const;
    CMergeFilesDlg* MergeFilesDlg() const;

private:
    QWidget* m_pMainWindow;
    // Children of the main window: whichever of the two goes first takes them along.
    QPointer<CDiffFilesDlg> m_pDiffDlg;
    QPointer<CMergeFilesDlg> m_pMergeDlg;
};
