/*
 * Stands in for the host in tests, keeping calls in public members, in call order or as counts,
 * for a test to read afterwards; busy-cursor calls leave no trace.
 */
#pragma once

#include "DocumentDialogs.h"
#include "QuorlexHost.h"

#include <array>
#include <string>
#include <vector>

// A host that runs the real dialogs and records everything else.
class CTestHost : public CQuorlexHost {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    void SetBusyCursor(bool) override {}
    void UpdateFileInfoBar(const std::string& predecessor, const std::string& first,
                           const std::string& second, const std::string& differences,
                           const std::string& conflicts) override {
        // Indexes 0 to 4 follow the parameter order, so m_bars.back()[3] is the differences text.
        m_bars.push_back({predecessor, first, second, differences, conflicts});
    }
    void UpdateAllViews(EUpdateHint hint) override { m_hints.push_back(hint); }
    bool CreateDisplayFont(const std::string& name, int size) override {
        // Size 10 of "Courier" is kept as "Courier/10", even when the call then reports failure.
        m_fonts.push_back(name + "/" + std::to_string(size));
        return m_bFontsWork;
    }
    bool RunDiffFilesDialog(CDiffFilesFields& fields) override {
        // Counted before the dialog runs, so a run that returns false counts too.
        ++m_nDiffDialogRuns;
        return m_dialogs.RunDiffFilesDialog(fields);
    }
    bool RunMergeFilesDialog(CMergeFilesFields& fields) override {
        ++m_nMergeDialogRuns;
        return m_dialogs.RunMergeFilesDialog(fields);
    }

    CDocumentDialogs m_dialogs;
    std::vector<std::string> m_messages;
    std::vector<std::array<std::string, 5>> m_bars;
    // EUpdateHint values, converted implicitly, which a scoped enum would not allow.
    std::vector<int> m_hints;
    std::vector<std::string> m_fonts;
    // Set to false to make CreateDisplayFont fail.
    bool m_bFontsWork = true;
    int m_nDiffDialogRuns = 0;
    int m_nMergeDialogRuns = 0;
};
