#pragma once

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CProfile;
class CQtHost;
class CQuorlexDoc;

// The application: one document, its main window with the comparison view, and the
// start-up that sizes the window and runs a comparison named on the command line.
class CQuorlexApp {
public:
    CQuorlexApp();
    ~CQuorlexApp();
    CQuorlexApp(const CQuorlexApp&) = delete;
    CQuorlexApp& operator=(const CQuorlexApp&) = delete;

    // Builds the document and the window, shows it, and hands a non-empty command line
    // to ParseCommandLine. Always true: a rejected command line only shows its message.
    bool InitInstance(const std::string& commandLine);

    // Writes the recent-file list and the print-preview page count back to the profile,
    // as the program does when it ends.
    void ExitInstance();

    // The files opened with File Open, most recent first (at most four).
    const std::vector<std::string>& RecentFiles() const { return m_recentFiles; }
    void AddToRecentFileList(const std::string& path);

    // Runs the comparison or merge the command line names, or shows why not.
    void ParseCommandLine(CQuorlexDoc& doc, const std::string& commandLine);

    // The commands the application serves: About, New, Open.
    bool OnCommand(int id);

    CQuorlexDoc& Document() { return *m_pDoc; }
    CMainFrame& MainFrame() { return *m_pFrame; }
    CQtHost& Host() { return *m_pHost; }

private:
    // Gives the main window its outer size at start-up, within the screen.
    void FitStartWindow(int width, int height);

    std::unique_ptr<CProfile> m_pProfile;
    std::unique_ptr<CQtHost> m_pHost;
    std::unique_ptr<CQuorlexDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::vector<std::string> m_recentFiles;
    int m_nPreviewPages = 0;
};
