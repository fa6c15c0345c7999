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
};
