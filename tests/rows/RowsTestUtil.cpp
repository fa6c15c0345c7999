/*
 * Writes literal texts into scratch files and runs a document's Diff or Merge over them, or hands
 * back its listing as bytes or parsed lines. The file names are fixed, so a second run in one
 * directory uses the same input paths again.
 */
#include "RowsTestUtil.h"

#include <gtest/gtest.h>

CProfileHome::CProfileHome() {
    m_xdg.Set(m_dir.Path().c_str());
    m_home.Set(m_dir.Path().c_str());
}

void CProfileHome::Write(const std::string& text) const {
    WriteFileBytes(IniPath(), text);
}

std::string DisplayBytes(const CQuorlexDoc& doc) {
    return qtest::ListingBytes(doc.Listing());
}

std::vector<SDisplayLine> DisplayLines(const CQuorlexDoc& doc) {
    return qtest::ParseDisplay(DisplayBytes(doc));
}

void DiffTexts(CQuorlexDoc& doc, const CTempDir& dir, const std::string& first,
               const std::string& second) {
    WriteFileBytes(dir / "first", first);
    WriteFileBytes(dir / "second", second);
    doc.RunDiff(false, dir / "first", dir / "second");
    // A fatal assertion returns from this helper only; the calling test goes on.
    ASSERT_GT(doc.Listing().LineCount(), 0);
}

void MergeTexts(CQuorlexDoc& doc, const CTempDir& dir, const std::string& predecessor,
                const std::string& first, const std::string& second) {
    WriteFileBytes(dir / "pred", predecessor);
    WriteFileBytes(dir / "first", first);
    WriteFileBytes(dir / "second", second);
    doc.RunMerge(false, dir / "pred", dir / "first", dir / "second");
    ASSERT_GT(doc.Listing().LineCount(), 0);
}
