#include "QuorlexApp.h"

#include "AboutDlg.h"
#include "CommandIds.h"
#include "CommandLine.h"
#include "MainFrame.h"
#include "Profile.h"
#include "QtHost.h"
#include "QuorlexDoc.h"
#include "QuorlexView.h"

#include <QFileDialog>
#include <QFileInfo>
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

bool CQuorlexApp::InitInstance(const std::string& commandLine) {
    m_pProfile = std::make_unique<CProfile>(ProfilePath());
    m_pHost = std::make_unique<CQtHost>();
    m_pDoc = std::make_unique<CQuorlexDoc>(*m_pHost, m_pProfile.get());
    m_pFrame = std::make_unique<CMainFrame>(*m_pDoc, [this](int id) { return OnCommand(id); });
    m_pHost->SetFrame(m_pFrame.get());
    m_pFrame->View()->OnInitialUpdate();
    m_pFrame->show();

    CQuorlexDoc& doc = *m_pDoc;
    if (doc.m_nWindowHeight <= 0) {
        doc.m_nWindowHeight = 600;
    }
    if (doc.m_nWindowWidth <= 0) {
        doc.m_nWindowWidth = 700;
    }
    // The stored size is the outer size, caption and borders included.
    QMargins frame;
    if (QWindow* window = m_pFrame->windowHandle()) {
        frame = window->frameMargins();
    }
    m_pFrame->resize(std::max(1, doc.m_nWindowWidth - frame.left() - frame.right()),
                     std::max(1, doc.m_nWindowHeight - frame.top() - frame.bottom()));

    if (!commandLine.empty()) {
        ParseCommandLine(doc, commandLine);
    }
    return true;
}

void CQuorlexApp::ParseCommandLine(CQuorlexDoc& doc, const std::string& commandLine) {
    SCommandLineOps ops;
    ops.Exists = FileNameExists;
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
            m_pFrame->SetDocumentTitle(QFileInfo(name).fileName());
            m_pFrame->View()->OnInitialUpdate();
        }
        return true;
    }
    default:
        return false;
    }
}
