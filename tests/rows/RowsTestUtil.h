#pragma once

// Helpers of the row tests beyond the shared ones: a private profile home, the display
// of a document, and a Diff or Merge of texts written to files.

#include "QuorlexDoc.h"
#include "RecordingHost.h"
#include "TestDisplay.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestListing.h"

#include <string>
#include <vector>

using qtest::CRecordingHost;
using qtest::CTempDir;
using qtest::Describe;
using qtest::FileExists;
using qtest::ListingBytes;
using qtest::ReadListing;
using qtest::ListDirectory;
using qtest::ReadFileBytes;
using qtest::SDisplayLine;
using qtest::WriteFileBytes;

// Points XDG_CONFIG_HOME (and HOME) at a scratch directory for the life of the object, so
// that no test reads or writes the real profile.
class CProfileHome {
public:
    CProfileHome();
    CProfileHome(const CProfileHome&) = delete;
    CProfileHome& operator=(const CProfileHome&) = delete;

    std::string Dir() const { return m_dir.Path().string(); }
    std::string IniPath() const { return m_dir / "QUORLEX.INI"; }
    void Write(const std::string& text) const;

private:
    CTempDir m_dir;
    // Declared after the directory, so that the variables are put back before it goes.
    qtest::CEnvironmentGuard m_xdg{"XDG_CONFIG_HOME"};
    qtest::CEnvironmentGuard m_home{"HOME"};
};

// The display store as raw bytes, block after block.
std::string DisplayBytes(const CQuorlexDoc& doc);
// The display lines parsed from the raw bytes, without moving the store's cursor.
std::vector<SDisplayLine> DisplayLines(const CQuorlexDoc& doc);

// Runs a Diff of two texts written to files in dir; fails the test if the Diff fails.
void DiffTexts(CQuorlexDoc& doc, const CTempDir& dir, const std::string& first,
               const std::string& second);
void MergeTexts(CQuorlexDoc& doc, const CTempDir& dir, const std::string& predecessor,
                const std::string& first, const std::string& second);
