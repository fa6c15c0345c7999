#pragma once

#include "DiffReader.h"
#include "DiffText.h"
#include "LineCode.h"
#include "Profile.h"
#include "ProfileRules.h"
#include "QuorlexHost.h"
#include "ResultFormat.h"
#include "TextStore.h"

#include <cstdint>
#include <string>
#include <vector>

// The comparison document: the listing of the last Diff or Merge as coded display lines,
// the counts shown in the file-information bar, and the settings the comparison uses.
// It reaches the platform only through its host.
class CQuorlexDoc {
public:
    // Reads the settings from the profile when one is given; the defaults stand otherwise.
    explicit CQuorlexDoc(CQuorlexHost& host, const CProfile* profile = nullptr);
    CQuorlexDoc(const CQuorlexDoc&) = delete;
    CQuorlexDoc& operator=(const CQuorlexDoc&) = delete;

    // Two-way comparison and three-way merge; each replaces the listing when the engine
    // succeeds and leaves everything as it was otherwise.
    void RunDiff(bool ignoreWhiteSpace, const std::string& firstName,
                 const std::string& secondName);
    void RunMerge(bool ignoreWhiteSpace, const std::string& predecessorName,
                  const std::string& firstName, const std::string& secondName);

    int ParseDifferenceText(CDiffText& text);
    int MergeDifferenceTexts(CDiffText& first, CDiffText& second);
    // Appends one display line (code, then the text up to its NUL or LF, then LF).
    void AddDisplayLine(unsigned code, const char* text, CTextStore& target);

    // Settings.
    void ReadColors(int paletteSize);
    std::uint32_t ReadProfileColor(std::string_view key, std::uint32_t def) const;
    void SetDisplayFont(const std::string& name, int size);
    bool GetDisplayFont(std::string& name, int& size) const;

    // Row operations. A row is a display line as the view shows it: every line when
    // showExclusions is set, else only the lines without LC_EXCLUDED.
    void FindRun(int row, bool showExclusions, int& first, int& last);
    void ToggleExclusion(int first, int last, bool showExclusions);
    void EditSelection(int first, int last, bool showExclusions);
    void SaveEdits(int first, int last, const std::string& text, bool showExclusions);

    // Operations > Diff..., Operations > Merge... and Special > Setup...: the file
    // selection dialogs with the existence checks, and the Setup dialog.
    void OnDiff();
    void OnMerge();
    void OnSetup();

    // What the Setup dialog changes.
    CColorSet GetColors() const;
    void SetColors(const CColorSet& colors);
    void SetTabSpace(int tabSpace) { m_nTabSpace = tabSpace; }
    void SetTempDir(const std::string& dir) { m_strTempDir = dir; }
    void UpdateAllViews(int hint) { m_host.UpdateAllViews(hint); }
    CQuorlexHost& Host() const { return m_host; }
    const CProfile* Profile() const { return m_pProfile; }

    // The merge result: every line without LC_EXCLUDED, each ending in CR LF.
    void OnFileSave();
    void OnFileSaveAs();
    void WriteMergeResult();

    // Every change of the listing (a new listing, an exclusion toggled, edits saved) gets
    // the next number; a successful write of the merge result records the number it wrote
    // and where, so that a caller can tell whether a file holds the listing as it stands.
    std::uint64_t Revision() const { return m_nRevision; }
    std::uint64_t SavedRevision() const { return m_nSavedRevision; }
    const std::string& SavedFile() const { return m_strSavedFile; }

    // The line ends of the saved result (the profile's Main/LineEnds until set); Source is
    // decided from the files of the listing at each write.
    void SetLineEnds(ELineEnds lineEnds) { m_lineEnds = lineEnds; }
    ELineEnds LineEnds() const { return m_lineEnds; }
    // Conflicts written between marker lines, named by the second and third display name.
    void SetConflictMarkers(bool on) { m_bConflictMarkers = on; }
    // The names shown for the files of the next Diff or Merge, in the order they are
    // named (a Merge's predecessor first); an empty name, or none, shows the file's own.
    void SetDisplayNames(std::vector<std::string> names) { m_nextDisplayNames = std::move(names); }
    // How the next write of the result goes: the line ends decided, the markers and names.
    SResultFormat ResultFormat() const;
    // The names the last listing shows, in the same order.
    const std::vector<std::string>& DisplayNames() const { return m_displayNames; }

    // Settings fields. Colours are 0x00BBGGRR.
    std::string m_strFontName;
    int m_nFontSize = 10;
    bool m_bFontSet = false;
    std::uint32_t m_crBackground = 15132390;
    std::uint32_t m_crText = 0;
    std::uint32_t m_crExcluded = 9830655;
    std::uint32_t m_crDeleted = 11206570;
    std::uint32_t m_crAdded = 16770680;
    std::uint32_t m_crChangeFrom = 9895935;
    std::uint32_t m_crChangeTo = 13158655;
    std::uint32_t m_crEdited = 13158600;
    std::uint32_t m_crSelected = 16777215;
    int m_nTabSpace = 8;
    std::string m_strTempDir = "c:\\tmp";
    int m_nWindowHeight = 0;
    int m_nWindowWidth = 0;
    bool m_bWorkHarder = false;
    int m_nLineWindow = 250;

    // The fields of the two file selection dialogs, kept for the document's lifetime.
    CDiffFilesFields m_dlgDiff;
    CMergeFilesFields m_dlgMerge;

    // The listing.
    std::string m_strOutputFile;
    CTextStore m_display;
    int m_nDisplayLines = 0;
    int m_nDifferences = 0;
    int m_nConflicts = 0;
    bool m_bInConflict = false;

private:
    void SetBusyCursor(bool on) { m_host.SetBusyCursor(on); }
    void BeginConflict();
    void EndConflict();
    void EmitUntilEndif(unsigned code, CDiffReader& reader);
    void EmitUntilElse(unsigned code, CDiffReader& reader);
    void SkipUntilEndif(CDiffReader& reader);
    void EmitWhileSame(unsigned code, CDiffReader& x, CDiffReader& y);
    static bool BothSame(const CDiffReader& x, const CDiffReader& y);
    void ApplyMergeRule(CDiffReader& f, CDiffReader& s);
    void MergeOneChange(CDiffReader& x, CDiffReader& y, unsigned src);
    void MergeTwoChanges(CDiffReader& f, CDiffReader& s);

    CQuorlexHost& m_host;
    const CProfile* m_pProfile;
    unsigned m_nPrevCode = LC_COMMON; // the previous code of the difference count
    std::string m_lineBuffer;         // one display line being built
    std::uint64_t m_nRevision = 0;
    std::uint64_t m_nSavedRevision = 0;
    std::string m_strSavedFile;
    ELineEnds m_lineEnds = ELineEnds::CrLf;
    bool m_bConflictMarkers = false;
    std::vector<std::string> m_sourceFiles; // the files of the listing, as named
    std::vector<std::string> m_nextDisplayNames;
    std::vector<std::string> m_displayNames;
    // Takes the display names for a listing of these files.
    void TakeDisplayNames(const std::vector<std::string>& files);
};

// The palette size the display reported when the colours were last read.
extern int g_nPaletteSize;

// Compares two lines in place: equal when both end (at LF or NUL alike) at the same offset.
int SameLine(const char* a, const char* b);
