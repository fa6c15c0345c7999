#include "QuorlexApp.h"

#include "AboutDlg.h"
#include "CommandIds.h"
#include "CommandLine.h"
#include "MainFrame.h"
#include "PreparedComparison.h"
#include "Profile.h"
#include "QtHost.h"
#include "QuorlexDoc.h"
#include "QuorlexView.h"
#include "UntouchedConflicts.h"
#include "LineCode.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <iostream>

CQuorlexApp::CQuorlexApp() = default;

CQuorlexApp::~CQuorlexApp() {
    m_pPrepared.reset();
    // The frame refers to the document, the document to the host.
    if (m_pHost) {
        m_pHost->ReleaseDialogs();
    }
    m_pFrame.reset();
    m_pDoc.reset();
    if (m_pProfile) {
        m_pProfile->SetMessageSink(nullptr);
    }
    m_pHost.reset();
    m_pProfile.reset();
}

namespace {

constexpr int kRecentFiles = 4;
const char* const kRecentSection = "Recent File List";

std::string RecentKey(int n) {
    return "File" + std::to_string(n);
}

bool HasConflictLine(const CListing& listing) {
    for (int line = 0; line < listing.LineCount(); ++line) {
        if (listing.Code(line) & LC_CONFLICT) {
            return true;
        }
    }
    return false;
}

} // namespace

bool CQuorlexApp::InitInstance(const std::string& commandLine) {
    // A text of spaces only is a command line, though it holds no argument.
    return Start(SplitCommandLine(commandLine), !commandLine.empty());
}

bool CQuorlexApp::InitInstance(const std::vector<std::string>& args) {
    return Start(args, !args.empty());
}

bool CQuorlexApp::Start(const std::vector<std::string>& args, bool parse) {
    // Every dialog of the program, message boxes included: light grey with black text.
    QPalette dialogs = QApplication::palette();
    dialogs.setColor(QPalette::Window, QColor(192, 192, 192));
    dialogs.setColor(QPalette::WindowText, QColor(0, 0, 0));
    QApplication::setPalette(dialogs, "QDialog");

    m_pProfile = std::make_unique<CProfile>(ProfilePath());
    // The standard entries: four recent files and the preview's page count. The program
    // shows neither, but keeps them and writes them back at the end.
    const CProfileText entries = m_pProfile->Read();
    for (int n = 1; n <= kRecentFiles; ++n) {
        std::string file = entries.GetString(kRecentSection, RecentKey(n), "");
        if (!file.empty()) {
            m_recentFiles.push_back(std::move(file));
        }
    }
    m_nPreviewPages = entries.GetInt("Settings", "PreviewPages", 0);

    m_pHost = std::make_unique<CQtHost>();
    // A refused profile is told about once, in a message box, when the settings are read.
    m_pProfile->SetMessageSink(m_pHost.get());
    m_pDoc = std::make_unique<CQuorlexDoc>(*m_pHost, m_pProfile.get());
    m_pFrame = std::make_unique<CMainFrame>(*m_pDoc, [this](int id) { return OnCommand(id); });
    m_pHost->SetFrame(m_pFrame.get());
    m_pFrame->View()->OnInitialUpdate();
    m_pFrame->show();

    CQuorlexDoc& doc = *m_pDoc;
    const CProfileSettings& settings = doc.Settings();
    doc.SetWindowSize(settings.m_nWindowHeight <= 0 ? 600 : settings.m_nWindowHeight,
                      settings.m_nWindowWidth <= 0 ? 700 : settings.m_nWindowWidth);
    FitStartWindow(settings.m_nWindowWidth, settings.m_nWindowHeight);

    if (parse) {
        ParseCommandLine(doc, args);
    }
    return true;
}

void CQuorlexApp::FitStartWindow(int width, int height) {
    // The stored size is the outer size, caption and borders included. It is taken as it
    // is, except that the first window must fit on its screen: at 2x scaling the default
    // 700 x 600 is taller than a 1000-pixel screen and would hide the status bar. The
    // document keeps the stored values. A size below what the bars need is raised by Qt
    // to the window's minimum.
    QMargins frame;
    if (QWindow* window = m_pFrame->windowHandle()) {
        frame = window->frameMargins();
    }
    QSize outer(width, height);
    QRect available;
    if (QScreen* screen = m_pFrame->screen()) {
        available = screen->availableGeometry();
        if (available.isValid()) {
            outer = outer.boundedTo(available.size());
        }
    }
    m_pFrame->resize(std::max(1, outer.width() - frame.left() - frame.right()),
                     std::max(1, outer.height() - frame.top() - frame.bottom()));
    if (!available.isValid()) {
        return;
    }
    // Where the window system placed it, it may stick out past the right or lower edge.
    QRect placed(m_pFrame->pos(), outer);
    placed.moveRight(std::min(placed.right(), available.right()));
    placed.moveBottom(std::min(placed.bottom(), available.bottom()));
    placed.moveLeft(std::max(placed.left(), available.left()));
    placed.moveTop(std::max(placed.top(), available.top()));
    if (placed.topLeft() != m_pFrame->pos()) {
        m_pFrame->move(placed.topLeft());
    }
}

void CQuorlexApp::AddToRecentFileList(const std::string& path) {
    std::erase(m_recentFiles, path);
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > static_cast<std::size_t>(kRecentFiles)) {
        m_recentFiles.resize(kRecentFiles);
    }
}

void CQuorlexApp::ExitInstance() {
    if (!m_pProfile) {
        return;
    }
    std::vector<std::string> keys;
    for (int n = 1; n <= static_cast<int>(m_recentFiles.size()); ++n) {
        keys.push_back(RecentKey(n));
    }
    const std::string pages = std::to_string(m_nPreviewPages);
    std::vector<CProfileEntry> entries;
    for (std::size_t i = 0; i < m_recentFiles.size(); ++i) {
        entries.push_back({kRecentSection, keys[i], m_recentFiles[i]});
    }
    if (m_nPreviewPages != 0) {
        entries.push_back({"Settings", "PreviewPages", pages});
    }
    // Nothing to keep: the profile is not created for it.
    if (!entries.empty()) {
        m_pProfile->WriteStrings(entries);
    }
}

void CQuorlexApp::SetPrepared(std::unique_ptr<CPreparedComparison> prepared) {
    m_pPrepared = std::move(prepared);
}

void CQuorlexApp::HandOverPrepared(CQuorlexDoc& doc, const std::vector<std::string>& names,
                                   bool ignoreWhiteSpace) {
    std::unique_ptr<CPreparedComparison> prepared = std::move(m_pPrepared);
    if (!prepared ||
        !prepared->Matches(names, CQuorlexDoc::ComparisonOptions(doc.Settings(), ignoreWhiteSpace))) {
        return;
    }
    // The comparison is still running: what the first screen costs once goes in meanwhile.
    m_pFrame->View()->PrepareFirstPaint();
    doc.SetPrepared(std::move(prepared));
}

void CQuorlexApp::ParseCommandLine(CQuorlexDoc& doc, const std::string& commandLine) {
    ParseCommandLine(doc, SplitCommandLine(commandLine));
}

void CQuorlexApp::ParseCommandLine(CQuorlexDoc& doc, const std::vector<std::string>& args) {
    m_bOutputNamed = NamesOutputFile(args);
    m_bCommandLineFailed = false;
    m_strOutput.clear();
    SCommandLineOps ops;
    ops.Exists = [this](const std::string& name) { return m_pHost->FileExists(name); };
    ops.ShowMessage = [this](const std::string& text) {
        m_bCommandLineFailed = true;
        m_pHost->ShowMessage(text);
    };
    ops.Run = [this, &doc](const SCommandLine& cl) {
        // Read as accepted: "--L1 -o" names no output file.
        m_bOutputNamed = cl.m_output.has_value();
        if (cl.m_lineEnds) {
            doc.SetLineEndsForRun(*cl.m_lineEnds);
        }
        if (cl.m_bRefine) {
            doc.SetRefine(true);
        }
        std::vector<std::string> labels;
        for (const auto& label : cl.m_labels) {
            labels.push_back(label.value_or(std::string()));
        }
        doc.SetDisplayNames(std::move(labels));
        if (cl.m_output) {
            m_strOutput = *cl.m_output;
            doc.SetOutputFile(*cl.m_output);
            doc.SetFreshListingUnsaved(true);
        }
        HandOverPrepared(doc, cl.m_names, cl.m_bIgnoreWhiteSpace);
        const std::uint64_t before = doc.Listing().Revision();
        if (cl.m_names.size() == 2) {
            doc.RunDiff(cl.m_bIgnoreWhiteSpace, cl.m_names[0], cl.m_names[1]);
        } else {
            doc.RunMerge(cl.m_bIgnoreWhiteSpace, cl.m_names[0], cl.m_names[1], cl.m_names[2]);
        }
        // The document leaves its revision alone when a file could not be read.
        if (doc.Listing().Revision() == before) {
            m_bCommandLineFailed = true;
        } else if (cl.m_bAuto && cl.m_output && cl.m_names.size() == 3 &&
                   !HasConflictLine(doc.Listing())) {
            // A clean merge reaches the window under --auto only when its result could
            // not be written; writing it here shows why, where the user can then choose
            // another file.
            doc.WriteMergeResult();
        }
    };
    ::ParseCommandLine(args, ops);
}

int CQuorlexApp::UntouchedConflicts() {
    return CountUntouchedConflicts(m_pDoc->Listing());
}

bool CQuorlexApp::OutputUpToDate() const {
    return !m_strOutput.empty() && m_pDoc->ResultWrittenTo(m_strOutput);
}

int CQuorlexApp::ExitStatus() {
    if (!m_bOutputNamed) {
        return 0;
    }
    if (m_bCommandLineFailed || !m_pDoc) {
        return 2;
    }
    return OutputUpToDate() && UntouchedConflicts() == 0 ? 0 : 1;
}

bool CQuorlexApp::OnCommand(int id) {
    switch (id) {
    case ID_APP_ABOUT: {
        CAboutDlg about(m_pFrame.get());
        about.exec();
        return true;
    }
    case ID_FILE_NEW:
        // The document keeps no file: New only renames it and starts the view afresh.
        if (m_pFrame->SaveModified()) {
            m_pFrame->SetDocumentTitle("Untitled");
            m_pFrame->View()->OnInitialUpdate();
        }
        return true;
    case ID_FILE_OPEN: {
        if (!m_pFrame->SaveModified()) {
            return true;
        }
        const QString name = QFileDialog::getOpenFileName(m_pFrame.get(), "File Open");
        if (!name.isEmpty()) {
            AddToRecentFileList(QFileInfo(name).absoluteFilePath().toLocal8Bit().toStdString());
            m_pFrame->SetDocumentTitle(QFileInfo(name).fileName());
            m_pFrame->View()->OnInitialUpdate();
        }
        return true;
    }
    default:
        return false;
    }
}

namespace {

// The document's host while no window exists: a message means the window must open,
// where the run is made again and the message shown as usual.
class CSilentHost : public CQuorlexHost {
public:
    void ShowMessage(const std::string&) override { m_bFailed = true; }
    void SetBusyCursor(bool) override {}
    void UpdateFileInfoBar(const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&) override {}
    void UpdateAllViews(EUpdateHint) override {}

    bool m_bFailed = false;
};

// A profile that is not read leaves the defaults in force: no reason to open the window,
// but worth a line on standard error, as quorlex-cli says it.
class CProfileNotice : public CMessageSink {
public:
    void ShowMessage(const std::string& text) override { std::cerr << text << '\n'; }
};

} // namespace

bool RunAutoMerge(const SCommandLine& cl) {
    if (!cl.m_bAuto || cl.m_names.size() != 3 || !cl.m_output) {
        return false;
    }
    CSilentHost host;
    for (const std::string& name : cl.m_names) {
        if (!host.FileExists(name)) {
            return false;
        }
    }
    CProfileNotice notice;
    CProfile profile(ProfilePath());
    profile.SetMessageSink(&notice);
    CQuorlexDoc doc(host, &profile);
    if (cl.m_lineEnds) {
        doc.SetLineEndsForRun(*cl.m_lineEnds);
    }
    if (cl.m_bRefine) {
        doc.SetRefine(true);
    }
    doc.RunMerge(cl.m_bIgnoreWhiteSpace, cl.m_names[0], cl.m_names[1], cl.m_names[2]);
    if (host.m_bFailed) {
        return false;
    }
    if (HasConflictLine(doc.Listing())) {
        return false;
    }
    doc.SetOutputFile(*cl.m_output);
    return doc.WriteMergeResult() && !host.m_bFailed;
}
