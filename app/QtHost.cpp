/*
 * Carries out the document's requests with Qt: message boxes, the wait cursor, the info bar, view
 * updates and dialogs. Until SetFrame supplies a main window, info bar, view and edit requests are
 * dropped, while messages still appear, without a parent. Text for the message box and info bar
 * goes through FromBytes; file names in the save dialog use the local 8-bit encoding instead.
 * SetBusyCursor counts its requests, and ShowMessage relies on that count.
 */
#include "QtHost.h"

#include "CommandIds.h"
#include "FileInfoBar.h"
#include "MainFrame.h"
#include "QuorlexView.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QString FromBytes(const std::string& bytes) {
    QString text;
    DecodeLineForDisplay(bytes.data(), bytes.size(), text);
    return text;
}

} // namespace

void ShowProgramMessage(const std::string& text, QWidget* parent) {
    QMessageBox box(QMessageBox::Warning, "Quorlex Windows Application", FromBytes(text),
                    QMessageBox::Ok, parent);
    box.setObjectName("ProgramMessage");
    box.exec();
}

void CQtHost::SetFrame(CMainFrame* frame) {
    m_pFrame = frame;
    if (m_pDialogs) {
        m_pDialogs->SetMainWindow(frame);
    }
}

void CQtHost::ShowMessage(const std::string& text) {
    // A message can come while the wait cursor is up; the box wants the arrow.
    if (m_nBusy > 0) {
        // Qt keeps override cursors on a stack: the arrow lies over the wait cursor while the box
        // is open, and the restore below uncovers it again.
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ShowProgramMessage(text, m_pFrame);
    if (m_nBusy > 0) {
        QGuiApplication::restoreOverrideCursor();
    }
}

// Requests nest. After on, on, off the count is 1 and the wait cursor stays up. An off at count 0
// is ignored, so it cannot pop an override cursor that was set elsewhere.
void CQtHost::SetBusyCursor(bool on) {
    if (on) {
        ++m_nBusy;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_nBusy > 0) {
        --m_nBusy;
        QGuiApplication::restoreOverrideCursor();
    }
}

void CQtHost::UpdateFileInfoBar(const std::string& predecessor, const std::string& first,
                                const std::string& second, const std::string& differences,
                                const std::string& conflicts) {
    if (!m_pFrame) {
        return;
    }
    CFileInfoBar* bar = m_pFrame->InfoBar();
    bar->SetField(IDC_PREDECESSOR, FromBytes(predecessor));
    bar->SetField(IDC_FIRST_FILE, FromBytes(first));
    bar->SetField(IDC_SECOND_FILE, FromBytes(second));
    bar->SetField(IDC_DIFFERENCES, FromBytes(differences));
    bar->SetField(IDC_CONFLICTS, FromBytes(conflicts));
}

void CQtHost::UpdateAllViews(EUpdateHint hint) {
    if (m_pFrame) {
        m_pFrame->View()->OnDocumentUpdate(hint);
        if (hint == HINT_NEWLISTING) {
            m_pFrame->OnNewListing();
        }
    }
}

void CQtHost::EnterEditMode(const std::string& text) {
    if (m_pFrame) {
        m_pFrame->EnterEditMode(text);
    }
}

bool CQtHost::CreateDisplayFont(const std::string& name, int size) {
    // Qt finds a face for any name, falling back to a fixed-pitch one (the view asks for
    // that); only a request without a name or with no height cannot be met.
    return !name.empty() && size > 0;
}

bool CQtHost::ChooseSaveFile(const std::string& proposed, std::string& chosen) {
    QFileDialog dialog(m_pFrame, "Save As");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(
        {"Any (*)", "C Source (*.c)", "C++ Source (*.cpp)", "C/C++ header (*.h)"});
    dialog.selectFile(QString::fromLocal8Bit(proposed.c_str()));
    // Cancelling, or a dialog that ends without a file, leaves chosen untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    chosen = dialog.selectedFiles().first().toLocal8Bit().toStdString();
    return true;
}

// Once ReleaseDialogs has run, m_pDialogs is null and the request is answered with false.
bool CQtHost::RunDiffFilesDialog(CDiffFilesFields& fields) {
    return m_pDialogs && m_pDialogs->RunDiffFilesDialog(fields);
}

bool CQtHost::RunMergeFilesDialog(CMergeFilesFields& fields) {
    return m_pDialogs && m_pDialogs->RunMergeFilesDialog(fields);
}

void CQtHost::RunSetupDialog(CQuorlexDoc& doc) {
    if (m_pDialogs) {
        m_pDialogs->RunSetupDialog(doc);
    }
}
