#pragma once

#include "CommandLine.h"

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class CPreparedComparison;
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

    // Builds the document and the window, shows it, and hands non-empty arguments (as
    // the system gave them, after the program's name) to ParseCommandLine. Always true: a
    // rejected command line only shows its message.
    bool InitInstance(const std::vector<std::string>& args);
    // The same with the arguments as one text, split at spaces.
    bool InitInstance(const std::string& commandLine);

    // The exit status once the window is closed. With an output file named on the command
    // line: 0 when the merge result was written there after the listing's last change and
    // no conflict is left untouched, 1 otherwise, 2 when the command line was refused or a
    // file named on it could not be read. Without one: 0.
    int ExitStatus();

    // The untouched conflicts of the listing as it stands.
    int UntouchedConflicts();

    // Writes the recent-file list and the print-preview page count back to the profile,
    // as the program does when it ends.
    void ExitInstance();

    // The files opened with File Open, most recent first (at most four).
    const std::vector<std::string>& RecentFiles() const { return m_recentFiles; }
    void AddToRecentFileList(const std::string& path);

    // A comparison of the command line's files started before the application was made.
    // When the command line runs that comparison, the document takes its outcome in
    // place of running it; otherwise it is dropped.
    void SetPrepared(std::unique_ptr<CPreparedComparison> prepared);

    // Runs the comparison or merge the command line names, or shows why not.
    void ParseCommandLine(CQuorlexDoc& doc, const std::vector<std::string>& args);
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
    std::unique_ptr<CPreparedComparison> m_pPrepared;
    std::vector<std::string> m_recentFiles;
    int m_nPreviewPages = 0;

    // What the command line asked for that outlives start-up.
    bool m_bOutputNamed = false;     // an output file was named, accepted or not
    bool m_bCommandLineFailed = false; // refused, or its listing could not be made
    std::string m_strOutput;
    bool Start(const std::vector<std::string>& args, bool parse);
    // Hands the prepared comparison to the document when it is the one about to run.
    void HandOverPrepared(CQuorlexDoc& doc, const std::vector<std::string>& names,
                          bool ignoreWhiteSpace);
    bool OutputUpToDate() const;
};

// Runs --auto without a window: the merge, and when no line of it is in a conflict, the
// result written to the output file. True when that was done; false when the window must
// open (a conflict, a file that cannot be read, a result that cannot be written), with
// nothing written.
bool RunAutoMerge(const SCommandLine& commandLine);
