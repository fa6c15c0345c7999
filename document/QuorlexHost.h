#pragma once

#include "MessageSink.h"

#include <string>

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

    // The update notice to all views: -1 new listing, 0 re-measure and repaint,
    // 1 selection only.
    virtual void UpdateAllViews(int hint) = 0;

    // Makes the listing font from a face name and a cell height in pixels; false when
    // the platform cannot.
    virtual bool CreateDisplayFont(const std::string& /*name*/, int /*size*/) { return true; }

    // The Save As chooser, proposing a name; true with the full path chosen.
    virtual bool ChooseSaveFile(const std::string& /*proposed*/, std::string& /*chosen*/) {
        return false;
    }

    // Shows the edit text in place of the listing (the frame's edit mode).
    virtual void EnterEditMode(const std::string& /*text*/) {}
};
