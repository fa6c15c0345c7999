#include "QuorlexDoc.h"

#include <initializer_list>
#include <string>
#include <utility>

// The commands that ask the user for file names or settings. The dialogs themselves are
// the host's; the document keeps their fields, so that a dialog shown again after a
// refused name holds exactly what the user left in it.

namespace {

// Tells the user about the first name that does not exist; true when all exist.
bool AllExist(CQuorlexHost& host,
              std::initializer_list<std::pair<const char*, const std::string*>> names) {
    for (const auto& [label, name] : names) {
        if (!host.FileExists(*name)) {
            host.ShowMessage(std::string(label) + " file name (" + *name + ") does not exist");
            return false;
        }
    }
    return true;
}

} // namespace

void CQuorlexDoc::OnDiff() {
    for (;;) {
        if (!m_host.RunDiffFilesDialog(m_dlgDiff)) {
            return;
        }
        const CDiffFilesFields& f = m_dlgDiff;
        // Only the first missing name is reported; the dialog comes back for a correction.
        if (!AllExist(m_host, {{"First", &f.m_strFirstFile}, {"Second", &f.m_strSecondFile}})) {
            continue;
        }
        RunDiff(f.m_bIgnoreWhiteSpace, f.m_strFirstFile, f.m_strSecondFile);
        return;
    }
}

void CQuorlexDoc::OnMerge() {
    for (;;) {
        if (!m_host.RunMergeFilesDialog(m_dlgMerge)) {
            return;
        }
        const CMergeFilesFields& f = m_dlgMerge;
        // The derived files first, the predecessor last, although the dialog shows the
        // predecessor at the top.
        if (!AllExist(m_host, {{"First", &f.m_strFirstFile},
                               {"Second", &f.m_strSecondFile},
                               {"Predecessor", &f.m_strPredecessorFile}})) {
            continue;
        }
        RunMerge(f.m_bIgnoreWhiteSpace, f.m_strPredecessorFile, f.m_strFirstFile,
                 f.m_strSecondFile);
        return;
    }
}

void CQuorlexDoc::OnSetup() {
    m_host.RunSetupDialog(*this);
}
