#pragma once

#include "DiffFiles.h"
#include "DiffText.h"
#include "Listing.h"
#include "Profile.h"
#include "ProfileRules.h"
#include "QuorlexHost.h"
#include "ResultFormat.h"

class CPreparedComparison;

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The comparison document: the listing of the last Diff or Merge, the counts shown in
// the file-information bar, the settings the comparison and the view use, the fields of
// the file selection dialogs and the name the merge result is saved under. It reaches
// the platform only through its host, and every change to the listing goes through it,
// so that the views hear of each one.
class CQuorlexDoc {
public:
    // Reads the settings from the profile when one is given; the defaults stand otherwise.
    explicit CQuorlexDoc(CQuorlexHost& host, const CProfile* profile = nullptr);
    CQuorlexDoc(const CQuorlexDoc&) = delete;
    CQuorlexDoc& operator=(const CQuorlexDoc&) = delete;

    ~CQuorlexDoc();

    // Two-way comparison and three-way merge; each replaces the listing when the engine
    // succeeds and leaves everything as it was otherwise.
    void RunDiff(bool ignoreWhiteSpace, const std::string& firstName,
                 const std::string& secondName);
    void RunMerge(bool ignoreWhiteSpace, const std::string& predecessorName,
                  const std::string& firstName, const std::string& secondName);
    // A comparison started ahead of time. The next RunDiff or RunMerge takes its outcome
    // when it is of the same files with the same options (ComparisonOptions), waiting
    // for it to end, and runs afresh otherwise; either way the prepared run is then done
    // with. Messages, cursor and notices are the same as without it.
    void SetPrepared(std::unique_ptr<CPreparedComparison> prepared);
    // The options a comparison runs with under these settings.
    static SDiffOptions ComparisonOptions(const CProfileSettings& settings, bool ignoreWhiteSpace);

    // The listing and the counts of the file-information bar. A Diff counts no
    // conflicts and leaves the count of the last Merge as it was.
    const CListing& Listing() const { return m_listing; }
    int Differences() const { return m_nDifferences; }
    int Conflicts() const { return m_nConflicts; }
    // True when the listing changed (a toggle, saved edits) since it was built or since
    // the merge result was last saved without error.
    bool IsModified() const { return m_listing.State() != m_nSavedState; }
    // With an output file named before the listing was made (a merge tool's command
    // line), a fresh listing counts as modified too: the file does not hold it yet.
    void SetFreshListingUnsaved(bool on) { m_bFreshListingUnsaved = on; }
    // True when the merge result of the listing as it stands was written to this file.
    bool ResultWrittenTo(const std::string& file) const {
        return m_bWritten && m_nWrittenState == m_listing.State() && m_strWrittenFile == file;
    }
    // The comparison the listing was last built by, so that it can be run again on the
    // files as they are now; m_bValid is false before the first.
    struct SComparison {
        bool m_bValid = false;
        bool m_bMerge = false;
        bool m_bIgnoreWhiteSpace = false;
        std::string m_strPredecessor; // a Merge's only
        std::string m_strFirst;
        std::string m_strSecond;
    };
    const SComparison& LastComparison() const { return m_lastComparison; }

    // Row operations. A row is a display line as the view shows it: every line when
    // showExclusions is set, else only the lines without LC_EXCLUDED.
    // place is where the view stands, kept for Undo.
    void FindRun(int row, bool showExclusions, int& first, int& last) const;
    void ToggleExclusion(int first, int last, bool showExclusions,
                         const SListingPlace& place = {});
    void EditSelection(int first, int last, bool showExclusions);
    void SaveEdits(int first, int last, const std::string& text, bool showExclusions,
                   const SListingPlace& place = {});
    // Edit > Undo and Redo of the toggles and saved edits since the listing was built;
    // false when there is nothing to undo or redo. See CListing::Undo and Redo.
    bool CanUndo() const { return m_listing.CanUndo(); }
    bool CanRedo() const { return m_listing.CanRedo(); }
    bool Undo(SListingPlace& place);
    bool Redo(SListingPlace& place, bool& keepsSelection);

    // Operations > Diff..., Operations > Merge... and Special > Setup...: the file
    // selection dialogs with the existence checks, and the Setup dialog.
    void OnDiff();
    void OnMerge();
    void OnSetup();
    // The fields of the two file selection dialogs, kept for the document's lifetime.
    CDiffFilesFields& DiffFields() { return m_dlgDiff; }
    CMergeFilesFields& MergeFields() { return m_dlgMerge; }
    const CDiffFilesFields& DiffFields() const { return m_dlgDiff; }
    const CMergeFilesFields& MergeFields() const { return m_dlgMerge; }

    // The settings in force. Colours are 0x00BBGGRR; m_bFontSet means that the custom
    // font m_strFontName of cell height m_nFontSize is in use.
    const CProfileSettings& Settings() const { return m_settings; }
    // Reads the nine colours from the profile afresh, with the defaults for a display
    // of that palette size (0 for one without a palette), which is kept for later readers.
    void ReadColors(int paletteSize);
    int PaletteSize() const { return m_nPaletteSize; }
    std::uint32_t ReadProfileColor(std::string_view key, std::uint32_t def) const;
    // "(default)" goes back to the system font; another name is made through the host,
    // and "Unable to set selected font" shown when it cannot be.
    void SetDisplayFont(const std::string& name, int size);
    bool GetDisplayFont(std::string& name, int& size) const;
    void SetColors(const CColorSet& colors) { m_settings.m_crColors = colors; }
    CColorSet GetColors() const { return m_settings.m_crColors; }
    void SetTabSpace(int tabSpace) { m_settings.m_nTabSpace = tabSpace; }
    void SetTempDir(const std::string& dir) { m_settings.m_strTempDir = dir; }
    void SetWindowSize(int height, int width) {
        m_settings.m_nWindowHeight = height;
        m_settings.m_nWindowWidth = width;
    }
    void SetWorkHarder(bool on) { m_settings.m_bWorkHarder = on; }
    void SetLineWindow(int lines) { m_settings.m_nLineWindow = lines; }
    void SetRefine(bool on) { m_settings.m_bRefine = on; }
    // The line ends of the saved result: the settings' (the profile's Main/LineEnds,
    // Setup) unless a command line set them for this run.
    void SetLineEnds(ELineEnds lineEnds) { m_settings.m_lineEnds = lineEnds; m_lineEndsGiven.reset(); }
    void SetLineEndsForRun(ELineEnds lineEnds) { m_lineEndsGiven = lineEnds; }
    ELineEnds LineEnds() const { return m_lineEndsGiven.value_or(m_settings.m_lineEnds); }
    // Conflicts written between marker lines, named by the second and third display name.
    void SetConflictMarkers(bool on) { m_bConflictMarkers = on; }
    // The names shown for the files of the next Diff or Merge, in the order they are
    // named (a Merge's predecessor first); an empty name, or none, shows the file's own.
    void SetDisplayNames(std::vector<std::string> names) { m_nextDisplayNames = std::move(names); }
    // The names the last listing shows, in the same order.
    const std::vector<std::string>& DisplayNames() const { return m_displayNames; }
    // How the next write of the result goes: the line ends decided, the markers and names.
    SResultFormat ResultFormat() const;

    void UpdateAllViews(EUpdateHint hint) { m_host.UpdateAllViews(hint); }
    CQuorlexHost& Host() const { return m_host; }
    const CProfile* Profile() const { return m_pProfile; }

    // The merge result: every line without LC_EXCLUDED, each with the line end of
    // ResultFormat(), written to the output file.
    const std::string& OutputFile() const { return m_strOutputFile; }
    void SetOutputFile(const std::string& name) { m_strOutputFile = name; }
    // True when the result was written; false when the chooser was cancelled or the
    // write failed (after its message).
    bool OnFileSave();
    bool OnFileSaveAs();
    // False, after its message, when the file could not be written.
    bool WriteMergeResult();

private:
    void NewListingBuilt(const std::vector<std::string>& files);
    // Takes the prepared run when it is of these files and options: its messages are
    // told and, when it built a listing, that listing is now the document's. None when
    // there is no such run; the prepared run is dropped either way.
    enum class EPrepared { None, Built, Failed };
    EPrepared UsePrepared(const std::vector<std::string>& names, const SDiffOptions& options);
    // The files of the last comparison, as named, in the order of the display names.
    std::vector<std::string> SourceFiles() const;

    CQuorlexHost& m_host;
    const CProfile* m_pProfile;
    CProfileSettings m_settings;
    int m_nPaletteSize = 0;

    CDiffFilesFields m_dlgDiff;
    CMergeFilesFields m_dlgMerge;

    CListing m_listing;
    int m_nDifferences = 0;
    int m_nConflicts = 0;
    std::uint64_t m_nSavedState;
    std::string m_strOutputFile;
    bool m_bFreshListingUnsaved = false;
    bool m_bWritten = false;
    std::uint64_t m_nWrittenState = 0;
    std::string m_strWrittenFile;

    std::optional<ELineEnds> m_lineEndsGiven;
    bool m_bConflictMarkers = false;
    std::vector<std::string> m_nextDisplayNames;
    std::vector<std::string> m_displayNames;
    SComparison m_lastComparison;
    std::unique_ptr<CPreparedComparison> m_pPrepared;
};
