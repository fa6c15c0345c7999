/*
 * Runs two-way and three-way comparisons into one listing, passes row edits on to it and writes
 * the result to disk. RunDiff and RunMerge first ask UsePrepared for a finished outcome, run the
 * engine themselves when there is none, and go through NewListingBuilt before they record
 * m_lastComparison. Row edits are carried out by the listing and followed by a view update. Saving
 * resolves the format from the settings and source files, then streams the listing into a
 * CSafeFile. The listing's state number links these paths: the modified and written checks compare
 * a remembered number with the current one.
 */
#include "QuorlexDoc.h"

#include "DiffFiles.h"
#include "DiffListing.h"
#include "LargeAlloc.h"
#include "MergeDiffs.h"
#include "MergeListing.h"
#include "PreparedComparison.h"
#include "SafeFile.h"

#include <string>

namespace {

// The texts of the file-information bar: numbers as "%d" formats them.
std::string Number(int n) {
    return std::to_string(n);
}

} // namespace

// m_nSavedState can be taken from m_listing here because the header declares m_listing first, and
// members are initialised in declaration order.
CQuorlexDoc::CQuorlexDoc(CQuorlexHost& host, const CProfile* profile)
    : m_host(host), m_pProfile(profile), m_nSavedState(m_listing.State()) {
    if (!profile) {
        return;
    }
    const CProfileSettings read = ReadProfileSettings(*profile, m_nPaletteSize);
    m_settings = read;
    // The colours wait for the display's palette size (ReadColors); the font counts as
    // set only once the host has made it.
    m_settings.m_crColors = DefaultColors(m_nPaletteSize);
    m_settings.m_bFontSet = false;
    m_settings.m_nFontSize = kDefaultFontSize;
    // Goes through SetDisplayFont, so the host makes the font and reports a failure just as for a
    // later change; m_bFontSet stays false if it cannot.
    if (read.m_bFontSet) {
        SetDisplayFont(read.m_strFontName, read.m_nFontSize);
    }
    m_settings.m_strFontName = read.m_strFontName;
}

// Defaulted here and not in the header, where CPreparedComparison is only forward declared: the
// unique_ptr needs the complete type to delete it.
CQuorlexDoc::~CQuorlexDoc() = default;

void CQuorlexDoc::ReadColors(int paletteSize) {
    m_nPaletteSize = paletteSize;
    m_settings.m_crColors =
        m_pProfile ? ReadProfileColors(*m_pProfile, paletteSize) : DefaultColors(paletteSize);
}

std::uint32_t CQuorlexDoc::ReadProfileColor(std::string_view key, std::uint32_t def) const {
    // The leading :: picks the free function; without it the name would find this member, which
    // hides the free one.
    return m_pProfile ? ::ReadProfileColor(*m_pProfile, key, def) : def;
}

void CQuorlexDoc::SetDisplayFont(const std::string& name, int size) {
    if (name == "(default)") {
        m_settings.m_bFontSet = false;
        return;
    }
    m_settings.m_strFontName = name;
    m_settings.m_nFontSize = size;
    if (m_host.CreateDisplayFont(name, size)) {
        m_settings.m_bFontSet = true;
    } else {
        m_host.ShowMessage("Unable to set selected font");
    }
}

// On false, name and size are left untouched, so a caller must test the result before using them.
bool CQuorlexDoc::GetDisplayFont(std::string& name, int& size) const {
    if (!m_settings.m_bFontSet) {
        return false;
    }
    name = m_settings.m_strFontName;
    size = m_settings.m_nFontSize;
    return true;
}

void CQuorlexDoc::NewListingBuilt(const std::vector<std::string>& files) {
    // Zero in place of the current state makes IsModified() true for any listing whose state is
    // not 0.
    m_nSavedState = m_bFreshListingUnsaved ? 0 : m_listing.State();
    // The names given for these files stay when the same comparison is run again.
    const bool same = !m_displayNames.empty() && files.size() == m_displayNames.size() &&
                      m_lastComparison.m_bValid && files == SourceFiles();
    // Names waiting in m_nextDisplayNames win even when the same files are compared again; only
    // without them does a rerun keep the present names.
    if (m_nextDisplayNames.empty() && same) {
        return;
    }
    // File names are the fallback, entry by entry: files {a, b} with given names {"", "mine"} show
    // as {a, mine}. Surplus given names are ignored.
    m_displayNames = files;
    for (std::size_t n = 0; n < files.size() && n < m_nextDisplayNames.size(); ++n) {
        if (!m_nextDisplayNames[n].empty()) {
            m_displayNames[n] = m_nextDisplayNames[n];
        }
    }
    // The names were the command line's, for its listing only.
    m_nextDisplayNames.clear();
}

// The order and number of entries must match the lists RunDiff and RunMerge pass to
// NewListingBuilt, which compares the two. A Merge gives three names and a Diff two, so one is not
// mistaken for the other.
std::vector<std::string> CQuorlexDoc::SourceFiles() const {
    const SComparison& c = m_lastComparison;
    if (!c.m_bValid) {
        return {};
    }
    if (c.m_bMerge) {
        return {c.m_strPredecessor, c.m_strFirst, c.m_strSecond};
    }
    return {c.m_strFirst, c.m_strSecond};
}

SDiffOptions CQuorlexDoc::ComparisonOptions(const CProfileSettings& settings,
                                            bool ignoreWhiteSpace) {
    // Filled by position, so the order here must follow the members of SDiffOptions. UsePrepared
    // matches against these options, so a run prepared with different ones is turned down.
    return {ignoreWhiteSpace, settings.m_bWorkHarder, settings.m_nLineWindow, settings.m_bRefine};
}

void CQuorlexDoc::SetPrepared(std::unique_ptr<CPreparedComparison> prepared) {
    m_pPrepared = std::move(prepared);
}

CQuorlexDoc::EPrepared CQuorlexDoc::UsePrepared(const std::vector<std::string>& names,
                                                const SDiffOptions& options) {
    if (!m_pPrepared) {
        return EPrepared::None;
    }
    // Only the comparison it was started for takes it; any other runs as usual, and the
    // prepared one is not kept for later.
    std::unique_ptr<CPreparedComparison> prepared = std::move(m_pPrepared);
    if (!prepared->Matches(names, options)) {
        return EPrepared::None;
    }
    // The error, messages and results are read only after the run has ended.
    prepared->Wait();
    // An exception from the prepared run leaves through RunDiff or RunMerge, before any message is
    // shown or the listing is replaced.
    if (prepared->Error()) {
        std::rethrow_exception(prepared->Error());
    }
    // Told before success is checked, so a failed run's messages still appear, ahead of the
    // caller's "Diff failed".
    for (const std::string& text : prepared->Messages()) {
        m_host.ShowMessage(text);
    }
    if (!prepared->Succeeded()) {
        return EPrepared::Failed;
    }
    m_listing.TakeOver(prepared->Listing());
    m_nDifferences = prepared->Differences();
    // Three names mean a Merge; for two the conflict count is left alone.
    if (names.size() == 3) {
        m_nConflicts = prepared->Conflicts();
    }
    return EPrepared::Built;
}

void CQuorlexDoc::RunDiff(bool ignoreWhiteSpace, const std::string& firstName,
                          const std::string& secondName) {
    m_host.SetBusyCursor(true);
    CLargePoolTrimmer trim; // the comparison's scratch memory is not kept resident
    const SDiffOptions options = ComparisonOptions(m_settings, ignoreWhiteSpace);
    const EPrepared prepared = UsePrepared({firstName, secondName}, options);
    // EPrepared::Built matches neither branch: UsePrepared has already set the listing and the
    // count, and only the shared steps below remain.
    if (prepared == EPrepared::None) {
        CListing built; // the listing stays as it was when the comparison fails
        CDiffListingOutput out(built);
        if (!DiffFiles(firstName, secondName, out, options, &m_host)) {
            m_host.ShowMessage("Diff failed");
            m_host.SetBusyCursor(false);
            return;
        }
        m_nDifferences = out.Differences();
        m_listing.TakeOver(built);
    } else if (prepared == EPrepared::Failed) {
        m_host.ShowMessage("Diff failed");
        m_host.SetBusyCursor(false);
        return;
    }
    // Must come before m_lastComparison is overwritten, since it compares these files with the
    // previous run's. It also leaves one display name per file, which the indexing below relies
    // on.
    NewListingBuilt({firstName, secondName});
    m_lastComparison = {true, false, ignoreWhiteSpace, {}, firstName, secondName};
    m_host.UpdateFileInfoBar("N/A", m_displayNames[0], m_displayNames[1], Number(m_nDifferences),
                             "N/A");
    m_host.UpdateAllViews(HINT_NEWLISTING);
    m_host.SetBusyCursor(false);
}

void CQuorlexDoc::RunMerge(bool ignoreWhiteSpace, const std::string& predecessorName,
                           const std::string& firstName, const std::string& secondName) {
    m_host.SetBusyCursor(true);
    CLargePoolTrimmer trim; // the comparison's scratch memory is not kept resident
    const SDiffOptions options = ComparisonOptions(m_settings, ignoreWhiteSpace);
    const EPrepared prepared = UsePrepared({predecessorName, firstName, secondName}, options);
    if (prepared == EPrepared::None) {
        CDiffText first;
        CDiffText second;
        // Both differences are gathered in local texts, so a failure here returns with m_listing
        // and the counts unchanged.
        if (!DiffForMerge(predecessorName, firstName, secondName, first, second, options,
                          &m_host)) {
            m_host.ShowMessage("Diff failed");
            m_host.SetBusyCursor(false);
            return;
        }
        // Unlike RunDiff, this builds straight into the document's listing; from here on there is
        // no failure return.
        const SMergeCounts counts = BuildMergeListing(first, second, m_listing);
        m_nDifferences = counts.m_nDifferences;
        m_nConflicts = counts.m_nConflicts;
    } else if (prepared == EPrepared::Failed) {
        m_host.ShowMessage("Diff failed");
        m_host.SetBusyCursor(false);
        return;
    }
    // As in RunDiff, this goes before the assignment to m_lastComparison and guarantees the three
    // names used for the bar.
    NewListingBuilt({predecessorName, firstName, secondName});
    m_lastComparison = {true, true, ignoreWhiteSpace, predecessorName, firstName, secondName};
    m_host.UpdateFileInfoBar(m_displayNames[0], m_displayNames[1], m_displayNames[2],
                             Number(m_nDifferences), Number(m_nConflicts));
    m_host.UpdateAllViews(HINT_NEWLISTING);
    m_host.SetBusyCursor(false);
}

void CQuorlexDoc::FindRun(int row, bool showExclusions, int& first, int& last) const {
    // The listing's bool result is dropped; a row outside the listing shows as first and last both
    // -1.
    m_listing.FindRun(row, showExclusions, first, last);
}

void CQuorlexDoc::ToggleExclusion(int first, int last, bool showExclusions,
                                  const SListingPlace& place) {
    // Each row in the range flips on its own, so a mixed selection swaps its included and excluded
    // rows. The range is clamped to the existing rows.
    m_listing.ToggleExclusion(first, last, showExclusions, place);
    m_host.UpdateAllViews(HINT_REMEASURE);
}

bool CQuorlexDoc::Undo(SListingPlace& place) {
    // Undo also brings back the state number from before the step: if the result was saved at
    // state 7 and a toggle made it 8, undoing returns to 7 and IsModified() is false again.
    if (!m_listing.Undo(place)) {
        return false;
    }
    m_host.UpdateAllViews(HINT_REMEASURE);
    return true;
}

bool CQuorlexDoc::Redo(SListingPlace& place, bool& keepsSelection) {
    // For a toggle, keepsSelection is the showExclusions it was made with: with exclusions hidden,
    // toggled rows leave the row numbering.
    if (!m_listing.Redo(place, keepsSelection)) {
        return false;
    }
    m_host.UpdateAllViews(HINT_REMEASURE);
    return true;
}

void CQuorlexDoc::EditSelection(int first, int last, bool showExclusions) {
    // Only hands out a copy of the rows, each ended by CR LF; the listing changes when SaveEdits
    // is called.
    m_host.EnterEditMode(m_listing.RowsText(first, last, showExclusions));
}

void CQuorlexDoc::SaveEdits(int first, int last, const std::string& text, bool showExclusions,
                            const SListingPlace& place) {
    // The text is split at CR LF, a lone CR or a lone LF, and its lines are stored with the code
    // LC_EDITED. Empty text removes the rows; a last of INT_MAX reaches to the end of the listing.
    m_listing.ReplaceRows(first, last, text, showExclusions, place);
    m_host.UpdateAllViews(HINT_REMEASURE);
}

bool CQuorlexDoc::OnFileSave() {
    return m_strOutputFile.empty() ? OnFileSaveAs() : WriteMergeResult();
}

bool CQuorlexDoc::OnFileSaveAs() {
    std::string chosen;
    if (!m_host.ChooseSaveFile(m_strOutputFile.empty() ? "merge.out" : m_strOutputFile, chosen)) {
        return false;
    }
    // The chosen name stays even if the write then fails, so the next OnFileSave goes to it
    // without asking. A cancelled chooser leaves the old name.
    m_strOutputFile = chosen;
    return WriteMergeResult();
}

SResultFormat CQuorlexDoc::ResultFormat() const {
    SResultFormat format;
    format.m_lineEnds = ResolveLineEnds(LineEnds(), SourceFiles());
    format.m_bConflictMarkers = m_bConflictMarkers;
    // A Merge's markers name its two derived files; a Diff has its first and second.
    const std::size_t derived = m_displayNames.size() == 3 ? 1 : 0;
    // Before the first comparison there are no display names, and both marker names stay empty.
    // With three names derived is 1, so entries 1 and 2 are used.
    if (m_displayNames.size() >= derived + 2) {
        format.m_strFirstName = m_displayNames[derived];
        format.m_strSecondName = m_displayNames[derived + 1];
    }
    return format;
}

bool CQuorlexDoc::WriteMergeResult() {
    // The files' line ends are counted before the output is opened: it may be one of them.
    const SResultFormat format = ResultFormat();
    CSafeFile file;
    if (!file.Open(m_strOutputFile)) {
        m_host.ShowMessage("Unable to open output file " + m_strOutputFile +
                           ReasonLine(file.Error()));
        return false;
    }
    const bool ok = FormatMergeResult(m_listing, format,
                                      [&file](std::string_view bytes) { return file.Write(bytes); });
    // Until the new text is whole on the disk, the old file stays as it was.
    if (!ok || !file.Commit()) {
        file.Abort();
        m_host.ShowMessage("Unable to write output file " + m_strOutputFile +
                           ReasonLine(file.Error()));
        return false;
    }
    // Reached only after a successful commit. The written state is kept apart from m_nSavedState
    // because NewListingBuilt sets that one too, without writing a file.
    m_nSavedState = m_listing.State();
    m_bWritten = true;
    m_nWrittenState = m_listing.State();
    m_strWrittenFile = m_strOutputFile;
    return true;
}
