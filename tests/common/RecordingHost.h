#pragma once

// A fake host for the document: it records every call, in order and by kind, and
// answers as a test tells it.

#include "QuorlexHost.h"

#include <deque>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qtest {

// One call the document made on its host, in a form that prints well when a test fails.
struct SHostCall {
    std::string m_kind; // "message", "busy", "bar", "views", or one of the other services
    std::vector<std::string> m_args;

    bool operator==(const SHostCall& other) const = default;
};

void PrintTo(const SHostCall& call, std::ostream* os);

SHostCall Message(const std::string& text);
SHostCall Busy(bool on);
SHostCall Bar(const std::string& predecessor, const std::string& first, const std::string& second,
              const std::string& differences, const std::string& conflicts);
SHostCall Views(int hint);

// Every call goes to m_calls, so that a stray one shows in the record; the services a
// Diff or Merge never needs answer "no" unless told otherwise (the font answers as
// m_bFontWorks says, Save As takes the next of m_saveAnswers), and the existence test
// answers truly.
class CRecordingHost : public CQuorlexHost {
public:
    void ShowMessage(const std::string& text) override;
    void SetBusyCursor(bool on) override;
    void UpdateFileInfoBar(const std::string& predecessor, const std::string& first,
                           const std::string& second, const std::string& differences,
                           const std::string& conflicts) override;
    void UpdateAllViews(EUpdateHint hint) override;
    bool CreateDisplayFont(const std::string& name, int size) override;
    bool ChooseSaveFile(const std::string& proposed, std::string& chosen) override;
    void EnterEditMode(const std::string& text) override;
    bool FileExists(const std::string& name) override;
    bool RunDiffFilesDialog(CDiffFilesFields& fields) override;
    bool RunMergeFilesDialog(CMergeFilesFields& fields) override;
    void RunSetupDialog(CQuorlexDoc& doc) override;

    std::vector<SHostCall> m_calls;

    // The same calls by kind, for tests that look at one kind only.
    std::vector<std::string> m_messages;
    std::vector<int> m_hints;
    std::vector<std::pair<std::string, int>> m_fonts;
    std::vector<std::string> m_proposed;
    std::vector<std::string> m_editTexts;

    bool m_bFontWorks = true;
    // Each Save As takes the next answer; an empty answer (or none left) cancels.
    std::deque<std::string> m_saveAnswers;
};

} // namespace qtest
