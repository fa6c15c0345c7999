#include "QuorlexDoc.h"

#include "DiffFiles.h"
#include "DisplayWalker.h"
#include "LargeAlloc.h"
#include "ProfileRules.h"
#include "SafeFile.h"

#include <cstring>
#include <string>

namespace {

// The texts of the file-information bar: numbers as "%d" formats them.
std::string Number(int n) {
    return std::to_string(n);
}

} // namespace

int g_nPaletteSize = 0;

CQuorlexDoc::CQuorlexDoc(CQuorlexHost& host, const CProfile* profile)
    : m_host(host), m_pProfile(profile) {
    if (!profile) {
        return;
    }
    std::string fontName = profile->GetString(kSectionFont, kKeyFontName, "");
    if (!fontName.empty()) {
        SetDisplayFont(fontName, profile->GetInt(kSectionFont, kKeyFontSize, kDefaultFontSize));
    }
    m_strFontName = fontName;
    m_nTabSpace = profile->GetInt(kSectionMain, kKeyTabSpace, kDefaultTabSpace);
    m_strTempDir = profile->GetString(kSectionMain, kKeyTempDir, kDefaultTempDir);
    m_nWindowHeight = profile->GetInt(kSectionWindow, kKeyHeight, 0);
    m_nWindowWidth = profile->GetInt(kSectionWindow, kKeyWidth, 0);
    m_bWorkHarder = ReadWorkHarder(*profile);
    m_nLineWindow = ReadLineWindow(*profile);
    m_lineEnds = ReadLineEnds(*profile);
}

void CQuorlexDoc::TakeDisplayNames(const std::vector<std::string>& files) {
    m_sourceFiles = files;
    m_displayNames = files;
    for (std::size_t n = 0; n < files.size() && n < m_nextDisplayNames.size(); ++n) {
        if (!m_nextDisplayNames[n].empty()) {
            m_displayNames[n] = m_nextDisplayNames[n];
        }
    }
    m_nextDisplayNames.clear();
}

void CQuorlexDoc::ReadColors(int paletteSize) {
    g_nPaletteSize = paletteSize;
    CColorSet colors = DefaultColors(paletteSize);
    if (m_pProfile) {
        colors = ReadProfileColors(*m_pProfile, paletteSize);
    }
    SetColors(colors);
}

std::uint32_t CQuorlexDoc::ReadProfileColor(std::string_view key, std::uint32_t def) const {
    return m_pProfile ? ::ReadProfileColor(*m_pProfile, key, def) : def;
}

void CQuorlexDoc::SetDisplayFont(const std::string& name, int size) {
    if (name == "(default)") {
        m_bFontSet = false;
        return;
    }
    m_strFontName = name;
    m_nFontSize = size;
    if (m_host.CreateDisplayFont(name, size)) {
        m_bFontSet = true;
    } else {
        m_host.ShowMessage("Unable to set selected font");
    }
}

bool CQuorlexDoc::GetDisplayFont(std::string& name, int& size) const {
    if (!m_bFontSet) {
        return false;
    }
    name = m_strFontName;
    size = m_nFontSize;
    return true;
}

int SameLine(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a != *b) {
            return 0;
        }
        if (*a == '\n' || *a == '\0') {
            return 1;
        }
    }
}

void CQuorlexDoc::AddDisplayLine(unsigned code, const char* text, CTextStore& target) {
    if (code != m_nPrevCode && code != LC_COMMON && (code & LC_KINDMASK) != LC_CHANGETO) {
        ++m_nDifferences;
    }
    m_nPrevCode = code;
    // A display line always ends with its LF, so that no line ever runs into the next.
    target.AppendCodedLine(static_cast<char>((code & 0xFF) | (m_bInConflict ? LC_CONFLICT : 0)),
                           text, std::strcspn(text, "\n"));
    ++m_nDisplayLines;
}

void CQuorlexDoc::RunDiff(bool ignoreWhiteSpace, const std::string& firstName,
                          const std::string& secondName) {
    SetBusyCursor(true);
    CLargePoolTrimmer trim; // the comparison's scratch memory is not kept resident
    CDiffText text;
    if (!DiffFiles(firstName, secondName, text, ignoreWhiteSpace, m_bWorkHarder, m_nLineWindow,
                   &m_host)) {
        m_host.ShowMessage("Diff failed");
        SetBusyCursor(false);
        return;
    }
    ParseDifferenceText(text);
    TakeDisplayNames({firstName, secondName});
    m_host.UpdateFileInfoBar("N/A", m_displayNames[0], m_displayNames[1], Number(m_nDifferences),
                             "N/A");
    ++m_nRevision;
    m_host.UpdateAllViews(-1);
    SetBusyCursor(false);
}

int CQuorlexDoc::ParseDifferenceText(CDiffText& text) {
    enum { kOutside = 0, kInIfndef = 1, kInIfdef = 2, kInNewPart = 4 };
    m_nPrevCode = LC_COMMON;
    m_bInConflict = false;
    m_display.Clear();
    m_nDisplayLines = 0;
    m_nDifferences = 0;

    // Lines of an #ifndef section wait here until its #else or #endif tells whether
    // they were deleted or replaced.
    CTextStore hold;
    int held = 0;
    CDiffReader reader(text);
    int state = kOutside;
    while (!reader.AtEnd()) {
        if (reader.IsIfdef()) {
            if (state == kOutside) {
                state = kInIfdef;
            }
        } else if (reader.IsIfndef()) {
            if (state == kOutside) {
                state = kInIfndef;
            }
        } else if (reader.IsElse()) {
            if (state == kInIfndef) {
                state = kInNewPart;
                char* line = hold.Rewind();
                for (int n = 0; n < held; ++n) {
                    *line = static_cast<char>(LC_EXCLUDED | LC_CHANGEFROM);
                    line = hold.NextLine(true);
                }
                m_display.AppendStore(hold);
                hold.Clear();
                held = 0;
            }
        } else if (reader.IsEndif()) {
            if (state == kInIfndef) {
                m_display.AppendStore(hold);
                hold.Clear();
                held = 0;
            }
            state = kOutside;
        } else {
            switch (state) {
            case kOutside:
                AddDisplayLine(LC_COMMON, reader.m_pCurLine, m_display);
                break;
            case kInIfndef:
                AddDisplayLine(LC_EXCLUDED | LC_DELETED, reader.m_pCurLine, hold);
                ++held;
                break;
            case kInIfdef:
                AddDisplayLine(LC_ADDED, reader.m_pCurLine, m_display);
                break;
            default:
                AddDisplayLine(LC_CHANGETO, reader.m_pCurLine, m_display);
                break;
            }
        }
        reader.Advance();
    }
    // A section the text never closed still shows its lines.
    if (held > 0) {
        m_display.AppendStore(hold);
    }
    return 1;
}

void CQuorlexDoc::RunMerge(bool ignoreWhiteSpace, const std::string& predecessorName,
                           const std::string& firstName, const std::string& secondName) {
    SetBusyCursor(true);
    CLargePoolTrimmer trim; // the comparison's scratch memory is not kept resident
    CDiffText first;
    if (!DiffFiles(predecessorName, firstName, first, ignoreWhiteSpace, m_bWorkHarder,
                   m_nLineWindow, &m_host)) {
        m_host.ShowMessage("Diff failed");
        SetBusyCursor(false);
        return;
    }
    CDiffText second;
    if (!DiffFiles(predecessorName, secondName, second, ignoreWhiteSpace, m_bWorkHarder,
                   m_nLineWindow, &m_host)) {
        m_host.ShowMessage("Diff failed");
        SetBusyCursor(false);
        return;
    }
    MergeDifferenceTexts(first, second);
    TakeDisplayNames({predecessorName, firstName, secondName});
    m_host.UpdateFileInfoBar(m_displayNames[0], m_displayNames[1], m_displayNames[2],
                             Number(m_nDifferences), Number(m_nConflicts));
    ++m_nRevision;
    m_host.UpdateAllViews(-1);
    SetBusyCursor(false);
}

void CQuorlexDoc::BeginConflict() {
    if (!m_bInConflict) {
        ++m_nConflicts;
    }
    m_bInConflict = true;
}

void CQuorlexDoc::EndConflict() {
    m_bInConflict = false;
}

void CQuorlexDoc::EmitUntilEndif(unsigned code, CDiffReader& reader) {
    while (!reader.IsEndif() && !reader.AtEnd()) {
        AddDisplayLine(code, reader.m_pCurLine, m_display);
        reader.Advance();
    }
    reader.Advance();
}

void CQuorlexDoc::EmitUntilElse(unsigned code, CDiffReader& reader) {
    while (!reader.IsElse() && !reader.AtEnd()) {
        AddDisplayLine(code, reader.m_pCurLine, m_display);
        reader.Advance();
    }
    reader.Advance();
}

void CQuorlexDoc::SkipUntilEndif(CDiffReader& reader) {
    while (!reader.IsEndif() && !reader.AtEnd()) {
        reader.Advance();
    }
    reader.Advance();
}

bool CQuorlexDoc::BothSame(const CDiffReader& x, const CDiffReader& y) {
    // Only content lines can be the same line: a source line may carry the bytes of a
    // marker, and must not be taken for one.
    return !x.AtEnd() && !y.AtEnd() && !x.IsMarker() && !y.IsMarker() &&
           SameLine(x.m_pCurLine, y.m_pCurLine);
}

void CQuorlexDoc::EmitWhileSame(unsigned code, CDiffReader& x, CDiffReader& y) {
    while (!x.IsEndif() && !y.IsEndif() && BothSame(x, y)) {
        AddDisplayLine(code, x.m_pCurLine, m_display);
        x.Advance();
        y.Advance();
    }
}

int CQuorlexDoc::MergeDifferenceTexts(CDiffText& firstText, CDiffText& secondText) {
    CDiffReader f(firstText);
    CDiffReader s(secondText);
    m_nPrevCode = LC_COMMON;
    m_display.Clear();
    m_nDisplayLines = 0;
    m_nDifferences = 0;
    m_nConflicts = 0;
    m_bInConflict = false;

    for (;;) {
        if (f.AtEnd() && s.AtEnd()) {
            break;
        }
        f.ReadSection();
        s.ReadSection();
        if (f.AtEnd() && s.AtEnd()) {
            break;
        }
        // A reader left in the new part of a change holds new lines of its file only,
        // which is an insertion; texts from the engine never get here.
        if (f.m_nKind == SK_NEWPART) {
            f.m_nKind = SK_ADDED;
        }
        if (s.m_nKind == SK_NEWPART) {
            s.m_nKind = SK_ADDED;
        }
        const char* fBefore = f.m_pCurLine;
        const char* sBefore = s.m_pCurLine;
        int a = f.m_nKind;
        int b = s.m_nKind;
        ApplyMergeRule(f, s);
        // A pass that moved nothing would repeat for ever: step over the lines instead.
        if (f.m_pCurLine == fBefore && s.m_pCurLine == sBefore && f.m_nKind == a &&
            s.m_nKind == b) {
            f.Advance();
            s.Advance();
        }
    }
    return 1;
}

void CQuorlexDoc::ApplyMergeRule(CDiffReader& f, CDiffReader& s) {
    const int a = f.m_nKind;
    const int b = s.m_nKind;
    if (a == SK_COMMON && b == SK_COMMON) { // R1: neither file changed the line
        EndConflict();
        AddDisplayLine(LC_COMMON, f.m_pCurLine, m_display);
        f.Advance();
        s.Advance();
    } else if (a == SK_ADDED && b != SK_ADDED) { // R2: the first file inserted lines
        EmitUntilEndif(LC_FIRST | LC_ADDED, f);
        f.m_nKind = SK_COMMON;
    } else if (b == SK_ADDED && a != SK_ADDED) { // R3: the second file inserted lines
        EmitUntilEndif(LC_SECOND | LC_ADDED, s);
        s.m_nKind = SK_COMMON;
    } else if (a == SK_ADDED && b == SK_ADDED) { // R4: both inserted lines
        EmitWhileSame(LC_BOTH | LC_ADDED, f, s);
        BeginConflict();
        EmitUntilEndif(LC_FIRST | LC_ADDED, f);
        f.m_nKind = SK_COMMON;
        EmitUntilEndif(LC_SECOND | LC_ADDED, s);
        s.m_nKind = SK_COMMON;
        EndConflict();
    } else if (a == SK_DELETED && b == SK_COMMON) { // R5: the first file deleted the line
        AddDisplayLine(LC_EXCLUDED | LC_FIRST | LC_DELETED, f.m_pCurLine, m_display);
        f.Advance();
        s.Advance();
    } else if (a == SK_COMMON && b == SK_DELETED) { // R6: the second file deleted the line
        AddDisplayLine(LC_EXCLUDED | LC_SECOND | LC_DELETED, s.m_pCurLine, m_display);
        f.Advance();
        s.Advance();
    } else if ((a == SK_DELETED && (b == SK_DELETED || b == SK_OLDPART)) ||
               (a == SK_OLDPART && b == SK_DELETED)) { // R7: both removed the lines
        EmitWhileSame(LC_EXCLUDED | LC_BOTH | LC_DELETED, f, s);
        for (CDiffReader* r : {&f, &s}) {
            if (r->IsEndif()) {
                r->Advance();
                r->m_nKind = SK_COMMON;
            }
        }
        for (CDiffReader* r : {&f, &s}) {
            if (r->IsElse()) {
                r->Advance();
                r->m_nKind = SK_ADDED;
            }
        }
    } else if ((a == SK_OLDPART && b == SK_COMMON) || (a == SK_COMMON && b == SK_OLDPART)) {
        MergeOneChange(a == SK_OLDPART ? f : s, a == SK_OLDPART ? s : f,
                       a == SK_OLDPART ? LC_FIRST : LC_SECOND); // R8
    } else if (a == SK_OLDPART && b == SK_OLDPART) {
        MergeTwoChanges(f, s); // R9
    }
}

void CQuorlexDoc::MergeOneChange(CDiffReader& x, CDiffReader& y, unsigned src) {
    x.SaveLine();
    y.SaveLine();
    bool clean;
    for (;;) {
        if (x.IsElse() || x.AtEnd() || y.AtEnd()) {
            clean = true;
            break;
        }
        if (y.IsIfdef() || y.IsIfndef()) {
            clean = false;
            break;
        }
        x.Advance();
        y.Advance();
    }
    if (clean) {
        // y stays where the walk left it, past the predecessor lines x replaced.
        x.ReturnToSaved();
        EmitUntilElse(src + (LC_EXCLUDED | LC_CHANGEFROM), x);
        EmitUntilEndif(src + LC_CHANGETO, x);
        x.m_nKind = SK_COMMON;
        return;
    }
    // The change overlaps a change of the other file: show the old lines up to there as
    // removed, inside a conflict, and let the next passes pair the rest.
    x.ReturnToSaved();
    y.ReturnToSaved();
    BeginConflict();
    while (!y.IsIfdef() && !y.IsIfndef() && !x.AtEnd() && !y.AtEnd()) {
        AddDisplayLine(src + (LC_EXCLUDED | LC_DELETED), x.m_pCurLine, m_display);
        x.Advance();
        y.Advance();
    }
}

void CQuorlexDoc::MergeTwoChanges(CDiffReader& f, CDiffReader& s) {
    f.SaveLine();
    s.SaveLine();
    while (!f.IsElse() && !s.IsElse() && !(f.AtEnd() && s.AtEnd())) {
        f.Advance();
        s.Advance();
    }
    if (f.IsElse() && s.IsElse()) {
        // The two old parts cover the same predecessor lines.
        f.Advance();
        s.Advance();
        if (BothSame(f, s)) {
            f.ReturnToSaved();
            EmitUntilElse(LC_EXCLUDED | LC_BOTH | LC_CHANGEFROM, f);
            EmitWhileSame(LC_BOTH | LC_CHANGETO, f, s);
            if (!f.IsEndif() && !s.IsEndif()) {
                BeginConflict();
            }
            EmitUntilEndif(LC_FIRST | LC_ADDED, f);
            EmitUntilEndif(LC_SECOND | LC_ADDED, s);
            f.m_nKind = SK_COMMON;
            s.m_nKind = SK_COMMON;
            EndConflict();
        } else {
            f.ReturnToSaved();
            EmitUntilElse(LC_EXCLUDED | LC_BOTH | LC_DELETED, f);
            f.m_nKind = SK_ADDED;
            s.m_nKind = SK_ADDED;
        }
        return;
    }
    if (!f.IsElse() && !s.IsElse()) {
        // Only a text that is not the engine's ends inside an old part: show what is left
        // of both as removed, so that the walk goes on.
        f.ReturnToSaved();
        s.ReturnToSaved();
        EmitUntilEndif(LC_EXCLUDED | LC_FIRST | LC_DELETED, f);
        EmitUntilEndif(LC_EXCLUDED | LC_SECOND | LC_DELETED, s);
        f.m_nKind = SK_COMMON;
        s.m_nKind = SK_COMMON;
        return;
    }
    // Only one old part ended: E's is the shorter, L's runs on.
    CDiffReader& e = f.IsElse() ? f : s;
    CDiffReader& l = f.IsElse() ? s : f;
    const unsigned srcE = &e == &f ? LC_FIRST : LC_SECOND;
    const unsigned srcL = &l == &f ? LC_FIRST : LC_SECOND;
    l.SaveLine();
    while (!l.IsElse() && !l.AtEnd()) {
        l.Advance();
    }
    l.Advance();
    e.Advance();
    if (BothSame(e, l)) {
        e.ReturnToSaved();
        EmitUntilElse(LC_EXCLUDED | LC_BOTH | LC_CHANGEFROM, e);
        while (!e.IsEndif() && !l.IsEndif() && BothSame(e, l)) {
            AddDisplayLine(LC_BOTH | LC_CHANGETO, e.m_pCurLine, m_display);
            l.MarkConsumed();
            e.Advance();
            l.Advance();
        }
        if (!e.IsEndif()) {
            BeginConflict();
        }
        EmitUntilEndif(srcE + LC_ADDED, e);
    } else {
        BeginConflict();
        e.ReturnToSaved();
        EmitUntilElse(LC_EXCLUDED | LC_BOTH | LC_DELETED, e);
        EmitUntilEndif(srcE + LC_ADDED, e);
    }
    e.m_nKind = SK_COMMON;
    // e stands on the predecessor line after its section; l's old lines beyond e's part
    // follow, then its new lines.
    const bool shownWhole = l.IsEndif();
    l.ReturnToSaved();
    while (!l.IsElse() && !l.AtEnd()) {
        if (e.IsIfdef() || e.IsIfndef()) {
            // l's old part runs on into a further change of e's file. Pairing on would
            // take e's markers for predecessor lines; as for an overlapping change, l
            // keeps the rest of its old part for the next passes, inside the conflict.
            BeginConflict();
            return;
        }
        AddDisplayLine(srcL + (LC_EXCLUDED | (shownWhole ? LC_DELETED : LC_CHANGEFROM)),
                       l.m_pCurLine, m_display);
        l.Advance();
        e.Advance();
    }
    l.Advance();
    if (shownWhole) {
        SkipUntilEndif(l);
    } else {
        EmitUntilEndif(srcL + LC_CHANGETO, l);
    }
    l.m_nKind = SK_COMMON;
    EndConflict();
}

namespace {

constexpr unsigned kRunBits = LC_KINDMASK | LC_SOURCEMASK | LC_CONFLICT;

} // namespace

void CQuorlexDoc::FindRun(int row, bool showExclusions, int& first, int& last) {
    first = -1;
    last = -1;
    CRowWalker walk(m_display, m_nDisplayLines, showExclusions);
    unsigned previous = 0;
    int runStart = 0;
    while (walk.Next()) {
        if (!walk.IsRow()) {
            continue;
        }
        unsigned bits = walk.Code() & kRunBits;
        if (first < 0) {
            if (bits != previous) {
                runStart = walk.Row();
            }
            previous = bits;
            if (walk.Row() == row) {
                first = runStart;
                last = row;
            }
        } else if (bits == previous) {
            last = walk.Row();
        } else {
            break;
        }
    }
}

void CQuorlexDoc::ToggleExclusion(int first, int last, bool showExclusions) {
    CRowWalker walk(m_display, m_nDisplayLines, showExclusions);
    while (walk.Next() && walk.Row() <= last) {
        if (walk.IsRow() && walk.Row() >= first) {
            *walk.Line() = static_cast<char>(walk.Code() ^ LC_EXCLUDED);
        }
    }
    ++m_nRevision;
    m_host.UpdateAllViews(0);
}

void CQuorlexDoc::EditSelection(int first, int last, bool showExclusions) {
    std::string text;
    CRowWalker walk(m_display, m_nDisplayLines, showExclusions);
    while (walk.Next() && walk.Row() <= last) {
        if (walk.IsRow() && walk.Row() >= first) {
            text.append(walk.Text(), walk.TextLength());
            text += "\r\n";
        }
    }
    m_host.EnterEditMode(text);
}

void CQuorlexDoc::SaveEdits(int first, int last, const std::string& text, bool showExclusions) {
    CTextStore edited;
    int lines = 0;
    bool inserted = false;
    auto insertEdits = [&] {
        // A line ends at CR LF, a lone CR or a lone LF; a break at the very end starts
        // no further line.
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos) {
                end = text.size();
            }
            m_lineBuffer.assign(1, static_cast<char>(LC_EDITED));
            for (std::size_t n = at; n < end; ++n) {
                if (text[n] != '\0') { // the store cannot keep a NUL inside a line
                    m_lineBuffer += text[n];
                }
            }
            m_lineBuffer += '\n';
            edited.AppendString(m_lineBuffer.data(), m_lineBuffer.size());
            ++lines;
            at = end;
            if (at < text.size() && text[at] == '\r') {
                ++at;
            }
            if (at < text.size() && text[at] == '\n') {
                ++at;
            }
        }
        inserted = true;
    };
    CRowWalker walk(m_display, m_nDisplayLines, showExclusions);
    while (walk.Next()) {
        const int row = walk.Row();
        if (row >= first && !inserted) {
            insertEdits();
        }
        if (row >= first && row <= last) {
            continue; // replaced, with the hidden lines among and just before the rows
        }
        edited.AppendString(walk.Line(), walk.TextLength() + 2);
        ++lines;
    }
    if (!inserted) {
        insertEdits();
    }
    m_display.Clear();
    m_display.AppendStore(edited);
    m_nDisplayLines = lines;
    ++m_nRevision;
    m_host.UpdateAllViews(0);
}

void CQuorlexDoc::OnFileSave() {
    if (m_strOutputFile.empty()) {
        OnFileSaveAs();
    } else {
        WriteMergeResult();
    }
}

void CQuorlexDoc::OnFileSaveAs() {
    std::string chosen;
    if (!m_host.ChooseSaveFile(m_strOutputFile.empty() ? "merge.out" : m_strOutputFile, chosen)) {
        return;
    }
    m_strOutputFile = chosen;
    WriteMergeResult();
}

SResultFormat CQuorlexDoc::ResultFormat() const {
    SResultFormat format;
    format.m_lineEnds = ResolveLineEnds(m_lineEnds, m_sourceFiles);
    format.m_bConflictMarkers = m_bConflictMarkers;
    // A Merge's markers name its two derived files; a Diff has its first and second.
    const std::size_t derived = m_displayNames.size() == 3 ? 1 : 0;
    if (m_displayNames.size() >= derived + 2) {
        format.m_strFirstName = m_displayNames[derived];
        format.m_strSecondName = m_displayNames[derived + 1];
    }
    return format;
}

void CQuorlexDoc::WriteMergeResult() {
    // The files' line ends are counted before the output is opened: it may be one of them.
    const SResultFormat format = ResultFormat();
    CAtomicFile file;
    if (!file.Open(m_strOutputFile)) {
        m_host.ShowMessage("Unable to open output file " + m_strOutputFile);
        return;
    }
    const bool ok = FormatMergeResult(m_display, m_nDisplayLines, format,
                                      [&file](std::string_view bytes) { return file.Write(bytes); });
    // Until the new text is whole on the disk, the old file stays as it was.
    if (!ok || !file.Commit()) {
        file.Abort();
        m_host.ShowMessage("Unable to write output file " + m_strOutputFile);
        return;
    }
    m_nSavedRevision = m_nRevision;
    m_strSavedFile = m_strOutputFile;
    m_host.ResultWritten(m_strOutputFile);
}
