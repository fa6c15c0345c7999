#pragma once

#include "QuorlexHost.h"

#include <string>

class CMainFrame;
class QWidget;

// The document's platform services in the windowed program.
class CQtHost : public CQuorlexHost {
public:
    void SetFrame(CMainFrame* frame) { m_pFrame = frame; }

    void ShowMessage(const std::string& text) override;
    void SetBusyCursor(bool on) override;
    void UpdateFileInfoBar(const std::string& predecessor, const std::string& first,
                           const std::string& second, const std::string& differences,
                           const std::string& conflicts) override;
    void UpdateAllViews(int hint) override;
    bool CreateDisplayFont(const std::string& name, int size) override;
    bool ChooseSaveFile(const std::string& proposed, std::string& chosen) override;
    void EnterEditMode(const std::string& text) override;

private:
    CMainFrame* m_pFrame = nullptr;
    int m_nBusy = 0;
};

// A modal box with the warning icon, one OK button and the program's caption.
void ShowProgramMessage(const std::string& text, QWidget* parent = nullptr);
