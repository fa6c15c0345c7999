#include "QuorlexApp.h"

#include "AboutDlg.h"
#include "CommandIds.h"
#include "CommandLine.h"
#include "MainFrame.h"
#include "Profile.h"
#include "QtHost.h"
#include "QuorlexDoc.h"
#include "QuorlexView.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPalette>
#include <QScreen>
#include <QWindow>

CQuorlexApp::CQuorlexApp() = default;

CQuorlexApp::~CQuorlexApp() {
    // The frame refers to the document, the document to the host.
    if (m_pHost) {
        m_pHost->ReleaseDialogs();
    }
    m_pFrame.reset();
    m_pDoc.reset();
    m_pHost.reset();
    m_pProfile.reset();
}

namespace {

constexpr int kRecentFiles = 4;
const char* const kRecentSection = "Recent File List";

std::string RecentKey(int n) {
    return "File" + std::to_string(n);
}

} // namespace

bool CQuorlexApp::InitInstance(const std::string& commandLine) {
    // Every dialog of the program, message boxes included: light grey with black text.
    QPalette dialogs = QApplication::palette();
    dialogs.setColor(QPalette::Window, QColor(192, 192, 192));
    dialogs.setColor(QPalette::WindowText, QColor(0, 0, 0));
    QApplication::setPalette(dialogs, "QDialog");

    m_pProfile = std::make_unique<CProfile>(ProfilePath());
    // The standard entries: four recent files and the preview's page count. The program
    // shows neither, but keeps them and writes them back at the end.
    for (int n = 1; n <= kRecentFiles; ++n) {
        std::string file = m_pProfile->GetString(kRecentSection, RecentKey(n), "");
        if (!file.empty()) {
            m_recentFiles.push_back(std::move(file));
        }
    }
    m_nPreviewPages = m_pProfile->GetInt("Settings", "PreviewPages", 0);

    m_pHost = std::make_unique<CQtHost>();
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

    if (!commandLine.empty()) {
        ParseCommandLine(doc, commandLine);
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

void CQuorlexApp::ParseCommandLine(CQuorlexDoc& doc, const std::string& commandLine) {
    SCommandLineOps ops;
    ops.Exists = [this](const std::string& name) { return m_pHost->FileExists(name); };
    ops.ShowMessage = [this](const std::string& text) { m_pHost->ShowMessage(text); };
    ops.RunDiff = [&doc](bool ignore, const std::string& first, const std::string& second) {
        doc.RunDiff(ignore, first, second);
    };
    ops.RunMerge = [&doc](bool ignore, const std::string& predecessor, const std::string& first,
                          const std::string& second) {
        doc.RunMerge(ignore, predecessor, first, second);
    };
    ::ParseCommandLine(commandLine, ops);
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
