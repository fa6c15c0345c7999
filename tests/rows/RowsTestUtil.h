#pragma once

#include "QuorlexDoc.h"
#include "QuorlexHost.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

// A directory of its own for one test, removed with everything in it afterwards.
class CScratchDir {
public:
    CScratchDir();
    ~CScratchDir();
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    std::string operator/(const std::string& name) const { return m_strPath + "/" + name; }

private:
    std::string m_strPath;
};

// Points XDG_CONFIG_HOME (and HOME) at a scratch directory for the life of the object, so
// that no test reads or writes the real profile.
class CProfileHome {
public:
    CProfileHome();
    ~CProfileHome();
    CProfileHome(const CProfileHome&) = delete;
    CProfileHome& operator=(const CProfileHome&) = delete;

    const std::string& Dir() const { return m_dir.Path(); }
    std::string IniPath() const { return m_dir / "QUORLEX.INI"; }
    void Write(const std::string& text) const;

private:
    CScratchDir m_dir;
    std::string m_strOldXdg;
    std::string m_strOldHome;
    bool m_bHadXdg = false;
    bool m_bHadHome = false;
};

void WriteBytes(const std::string& path, const std::string& bytes);
// The bytes of the file; "<missing>" when it cannot be read.
std::string ReadBytes(const std::string& path);
bool PathExists(const std::string& path);
// The names in the directory, sorted, without "." and "..".
std::vector<std::string> ListNames(const std::string& dir);

// A host that records every call and answers the font and Save As questions as told.
class CRecordingHost : public CQuorlexHost {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    void SetBusyCursor(bool) override {}
    void UpdateFileInfoBar(const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&) override {}
    void UpdateAllViews(int hint) override { m_hints.push_back(hint); }
    bool CreateDisplayFont(const std::string& name, int size) override {
        m_fonts.emplace_back(name, size);
        return m_bFontWorks;
    }
    bool ChooseSaveFile(const std::string& proposed, std::string& chosen) override;
    void EnterEditMode(const std::string& text) override { m_editTexts.push_back(text); }

    std::vector<std::string> m_messages;
    std::vector<int> m_hints;
    std::vector<std::pair<std::string, int>> m_fonts;
    bool m_bFontWorks = true;
    std::vector<std::string> m_proposed;
    // Each Save As takes the next answer; an empty answer (or none left) cancels.
    std::deque<std::string> m_saveAnswers;
    std::vector<std::string> m_editTexts;
};

struct SDisplayLine {
    unsigned code;
    std::string text;
    bool operator==(const SDisplayLine&) const = default;
};

// The display store as raw bytes, block after block.
std::string DisplayBytes(const CQuorlexDoc& doc);
// The display lines parsed from the raw bytes: the code byte first, then the text up to LF.
std::vector<SDisplayLine> ParseDisplay(const std::string& bytes);
std::vector<SDisplayLine> DisplayLines(const CQuorlexDoc& doc);
// "01 red|43 green|..." for readable failures.
std::string Describe(const std::vector<SDisplayLine>& lines);

// Runs a Diff of two texts written to files in dir; fails the test if the Diff fails.
void DiffTexts(CQuorlexDoc& doc, const CScratchDir& dir, const std::string& first,
               const std::string& second);
void MergeTexts(CQuorlexDoc& doc, const CScratchDir& dir, const std::string& predecessor,
                const std::string& first, const std::string& second);
