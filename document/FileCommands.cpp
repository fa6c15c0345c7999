#include "QuorlexDoc.h"

// The commands that ask the user for file names or settings. The dialogs themselves are
// the host's; the document keeps their fields, so that a dialog shown again after a
// refused name holds exactly what the user left in it.

void CQuorlexDoc::OnDiff() {
    for (;;) {
        if (!m_host.RunDiffFilesDialog(m_dlgDiff)) {
            return;
        }
        const CDiffFilesFields& f = m_dlgDiff;
        // Only the first missing name is reported; the dialog comes back for a correction.
        if (!m_host.FileExists(f.m_strFirstFile)) {
            m_host.ShowMessage("First file name (" + f.m_strFirstFile + ") does not exist");
            continue;
        }
        if (!m_host.FileExists(f.m_strSecondFile)) {
            m_host.ShowMessage("Second file name (" + f.m_strSecondFile + ") does not exist");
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
        if (!m_host.FileExists(f.m_strFirstFile)) {
            m_host.ShowMessage("First file name (" + f.m_strFirstFile + ") does not exist");
            continue;
        }
        if (!m_host.FileExists(f.m_strSecondFile)) {
            m_host.ShowMessage("Second file name (" + f.m_strSecondFile + ") does not exist");
            continue;
        }
        if (!m_host.FileExists(f.m_strPredecessorFile)) {
            m_host.ShowMessage("Predecessor file name (" + f.m_strPredecessorFile +
                               ") does not exist");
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

CColorSet CQuorlexDoc::GetColors() const {
    return {m_crBackground, m_crText,     m_crExcluded, m_crDeleted, m_crAdded,
            m_crChangeFrom, m_crChangeTo, m_crEdited,   m_crSelected};
}

void CQuorlexDoc::SetColors(const CColorSet& colors) {
    m_crBackground = colors[CI_BACKGROUND];
    m_crText = colors[CI_TEXT];
    m_crExcluded = colors[CI_EXCLUDED];
    m_crDeleted = colors[CI_DELETED];
    m_crAdded = colors[CI_ADDED];
    m_crChangeFrom = colors[CI_CHANGEFROM];
    m_crChangeTo = colors[CI_CHANGETO];
    m_crEdited = colors[CI_EDITED];
    m_crSelected = colors[CI_SELECTED];
}
