#pragma once

#include "DocumentDialogs.h"
#include "QuorlexHost.h"

#include <memory>
#include <string>

class CMainFrame;
class QWidget;

// The document's platform services in the windowed program.
class CQtHost : public CQuorlexHost {
public:
    void SetFrame(CMainFrame* frame);

    void ShowMessage(const std::string& text) override;
    void SetBusyCursor(bool on) override;
    void UpdateFileInfoBar(const std::string& predecessor, const std::string& first,
                           const std::string& second, const std::string& differences,
                           const std::string& conflicts) override;
    void UpdateAllViews(EUpdateHint hint) override;
    bool CreateDisplayFont(const std::string& name, int size) override;
    bool ChooseSaveFile(const std::string& proposed, std::string& chosen) override;
    void EnterEditMode(const std::string& text) override;
    bool RunDiffFilesDialog(CDiffFilesFields& fields) override;
    bool RunMergeFilesDialog(CMergeFilesFields& fields) override;
    void RunSetupDialog(CQuorlexDoc& doc) override;

    // The dialogs are children of the main window; they go before it does.
    void ReleaseDialogs() { m_pDialogs.reset(); }

private:
    CMainFrame* m_pFrame = nullptr;
    std::unique_ptr<CDocumentDialogs> m_pDialogs = std::make_unique<CDocumentDialogs>();
    int m_nBusy = 0;
};

// A modal box with the warning icon, one OK button and the program's caption.
void ShowProgramMessage(const std::string& text, QWidget* parent = nullptr);
