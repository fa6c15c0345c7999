/*
 * Makes expected and recorded calls with the same small functions, so a test can compare m_calls
 * with a list of Message, Busy, Bar and Views by plain equality. An override records the call
 * before it works out an answer, so refused and cancelled requests are in the record too.
 */
#include "RecordingHost.h"

namespace qtest {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in SHostCall's namespace.
// Arguments are printed unescaped, as in font("Mono", "12").
void PrintTo(const SHostCall& call, std::ostream* os) {
    *os << call.m_kind << '(';
    for (std::size_t i = 0; i < call.m_args.size(); ++i) {
        *os << (i ? ", " : "") << '"' << call.m_args[i] << '"';
    }
    *os << ')';
}

SHostCall Message(const std::string& text) {
    return {"message", {text}};
}

SHostCall Busy(bool on) {
    return {"busy", {on ? "on" : "off"}};
}

SHostCall Bar(const std::string& predecessor, const std::string& first, const std::string& second,
              const std::string& differences, const std::string& conflicts) {
    return {"bar", {predecessor, first, second, differences, conflicts}};
}

SHostCall Views(int hint) {
    return {"views", {std::to_string(hint)}};
}

void CRecordingHost::ShowMessage(const std::string& text) {
    m_calls.push_back(Message(text));
    m_messages.push_back(text);
}

void CRecordingHost::SetBusyCursor(bool on) {
    m_calls.push_back(Busy(on));
}

void CRecordingHost::UpdateFileInfoBar(const std::string& predecessor, const std::string& first,
                                       const std::string& second, const std::string& differences,
                                       const std::string& conflicts) {
    m_calls.push_back(Bar(predecessor, first, second, differences, conflicts));
}

void CRecordingHost::UpdateAllViews(EUpdateHint hint) {
    // The hint converts implicitly to int, so a test may compare against the plain number.
    m_calls.push_back(Views(hint));
    m_hints.push_back(hint);
}

bool CRecordingHost::CreateDisplayFont(const std::string& name, int size) {
    m_calls.push_back({"font", {name, std::to_string(size)}});
    m_fonts.emplace_back(name, size);
    return m_bFontWorks;
}

bool CRecordingHost::ChooseSaveFile(const std::string& proposed, std::string& chosen) {
    m_calls.push_back({"save-as", {proposed}});
    m_proposed.push_back(proposed);
    // A cancel leaves chosen untouched. An empty answer is still taken off the queue: with "" and
    // "b" queued, the first call cancels and the second gives "b".
    if (m_saveAnswers.empty()) {
        return false;
    }
    std::string answer = m_saveAnswers.front();
    m_saveAnswers.pop_front();
    if (answer.empty()) {
        return false;
    }
    chosen = answer;
    return true;
}

void CRecordingHost::EnterEditMode(const std::string& text) {
    m_calls.push_back({"edit", {text}});
    m_editTexts.push_back(text);
}

bool CRecordingHost::FileExists(const std::string& name) {
    m_calls.push_back({"exists", {name}});
    // The qualified name runs the base class's test; unqualified, this would call itself without
    // end.
    return CQuorlexHost::FileExists(name);
}

bool CRecordingHost::RunDiffFilesDialog(CDiffFilesFields&) {
    // The fields are neither recorded nor changed; the record shows only that the dialog was asked
    // for.
    m_calls.push_back({"diff-dialog", {}});
    return false;
}

bool CRecordingHost::RunMergeFilesDialog(CMergeFilesFields&) {
    m_calls.push_back({"merge-dialog", {}});
    return false;
}

void CRecordingHost::RunSetupDialog(CQuorlexDoc&) {
    m_calls.push_back({"setup-dialog", {}});
}

} // namespace qtest
