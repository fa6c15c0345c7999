#pragma once

#include "MessageSink.h"

#include <string>

#include <sys/stat.h>

class CQuorlexDoc;

// What an update notice asks of the views.
enum EUpdateHint : int {
    HINT_NEWLISTING = -1, // a new listing: back to the top, selection cleared
    HINT_REMEASURE = 0,   // the listing or the settings changed: measure again and repaint
    HINT_SELECTION = 1,   // only the selection changed
};

// The fields of the Select Files for Diff dialog. The document keeps them, so that the
// dialog shows what was typed last time.
struct CDiffFilesFields {
    std::string m_strFirstFile;
    std::string m_strSecondFile;
    bool m_bIgnoreWhiteSpace = false;
};

// The fields of the Select Files for Merge dialog.
struct CMergeFilesFields {
    std::string m_strFirstFile;
    std::string m_strSecondFile;
    std::string m_strPredecessorFile;
    bool m_bIgnoreWhiteSpace = false;
};

// The few platform services the document needs. The windowed program implements them
// with Qt, the command-line front end with standard error, and tests with a fake that
// records every call.
class CQuorlexHost : public CMessageSink {
public:
    // A modal message box: warning icon, one OK button, caption
    // "Quorlex Windows Application". (Inherited: ShowMessage.)

    // The wait cursor, on and off in pairs.
    virtual void SetBusyCursor(bool on) = 0;

    // The five value fields of the file-information bar.
    virtual void UpdateFileInfoBar(const std::string& predecessor, const std::string& first,
                                   const std::string& second, const std::string& differences,
                                   const std::string& conflicts) = 0;

    // The update notice to all views.
    virtual void UpdateAllViews(EUpdateHint hint) = 0;

    // Makes the listing font from a face name and a cell height in pixels; false when
    // the platform cannot.
    virtual bool CreateDisplayFont(const std::string& /*name*/, int /*size*/) { return true; }

    // The Save As chooser, proposing a name; true with the full path chosen.
    virtual bool ChooseSaveFile(const std::string& /*proposed*/, std::string& /*chosen*/) {
        return false;
    }

    // Shows the edit text in place of the listing (the frame's edit mode).
    virtual void EnterEditMode(const std::string& /*text*/) {}

    // The existence test before a comparison: an entry of that name exists; nothing is
    // opened. (lstat rather than std::filesystem, whose path and locale code would add to
    // the start of the headless program.)
    virtual bool FileExists(const std::string& name) {
        struct stat st;
        return !name.empty() && ::lstat(name.c_str(), &st) == 0;
    }

    // The two file selection dialogs, shown modally on the document's fields; true when
    // they end with OK (the fields then hold the boxes' texts).
    virtual bool RunDiffFilesDialog(CDiffFilesFields& /*fields*/) { return false; }
    virtual bool RunMergeFilesDialog(CMergeFilesFields& /*fields*/) { return false; }

    // The Setup dialog on the document's settings, shown modally.
    virtual void RunSetupDialog(CQuorlexDoc& /*doc*/) {}
};
