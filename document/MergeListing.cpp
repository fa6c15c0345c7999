#include "MergeListing.h"

#include "DiffReader.h"
#include "ListingWriter.h"
#include "SourceFile.h"
#include "TaskGroup.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The merge walks the two difference texts in step, a section of each at a time, and
// applies the rule that the pair of section kinds calls for (R1 to R9 below).

namespace {

class CMergeBuilder {
public:
    explicit CMergeBuilder(CListing& listing) : m_out(listing) {}
    void Run(CDiffText& first, CDiffText& second);
    void Run(CDiffReader& f, CDiffReader& s);
    SMergeCounts Counts() const { return {m_out.Differences(), m_out.Conflicts()}; }
    // Whether the walk ended with both readers reaching their ends together on common
    // lines, as the walk over longer texts would pass that point.
    bool EndedOnCommonLines() const { return m_bEndedInCommon && m_out.AsAtTheStart(); }

private:
    void EmitUntilEndif(unsigned code, CDiffReader& reader);
    void EmitUntilElse(unsigned code, CDiffReader& reader);
    void SkipUntilEndif(CDiffReader& reader);
    void EmitWhileSame(unsigned code, CDiffReader& x, CDiffReader& y);
    static bool BothSame(const CDiffReader& x, const CDiffReader& y);
    void ApplyMergeRule(CDiffReader& f, CDiffReader& s);
    void MergeOneChange(CDiffReader& x, CDiffReader& y, unsigned src);
    void MergeTwoChanges(CDiffReader& f, CDiffReader& s);

    CListingWriter m_out;
    bool m_bEndedInCommon = false;
};

void CMergeBuilder::EmitUntilEndif(unsigned code, CDiffReader& reader) {
    while (!reader.IsEndif() && !reader.AtEnd()) {
        m_out.Add(code, reader.m_pCurLine, reader.Length());
        reader.Advance();
    }
    reader.Advance();
}

void CMergeBuilder::EmitUntilElse(unsigned code, CDiffReader& reader) {
    while (!reader.IsElse() && !reader.AtEnd()) {
        m_out.Add(code, reader.m_pCurLine, reader.Length());
        reader.Advance();
    }
    reader.Advance();
}

void CMergeBuilder::SkipUntilEndif(CDiffReader& reader) {
    while (!reader.IsEndif() && !reader.AtEnd()) {
        reader.Advance();
    }
    reader.Advance();
}

bool CMergeBuilder::BothSame(const CDiffReader& x, const CDiffReader& y) {
    // Only content lines can be the same line: a source line may carry the bytes of a
    // marker, and must not be taken for one.
    return !x.AtEnd() && !y.AtEnd() && !x.IsMarker() && !y.IsMarker() &&
           x.Length() == y.Length() && std::memcmp(x.m_pCurLine, y.m_pCurLine, x.Length()) == 0;
}

void CMergeBuilder::EmitWhileSame(unsigned code, CDiffReader& x, CDiffReader& y) {
    while (!x.IsEndif() && !y.IsEndif() && BothSame(x, y)) {
        m_out.Add(code, x.m_pCurLine, x.Length());
        x.Advance();
        y.Advance();
    }
}

void CMergeBuilder::Run(CDiffText& firstText, CDiffText& secondText) {
    CDiffReader f(firstText);
    CDiffReader s(secondText);
    Run(f, s);
}

void CMergeBuilder::Run(CDiffReader& f, CDiffReader& s) {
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
}

void CMergeBuilder::ApplyMergeRule(CDiffReader& f, CDiffReader& s) {
    const int a = f.m_nKind;
    const int b = s.m_nKind;
    m_bEndedInCommon = false;
    if (a == SK_COMMON && b == SK_COMMON) { // R1: neither file changed the line
        // Only a run that both readers enter on a line and leave at their ends in the
        // same step ends the texts together.
        const bool bothOnLines = !f.AtEnd() && !s.AtEnd();
        m_out.EndConflict();
        // The lines that follow while both readers stand on plain lines are R1 again (a
        // section read there changes nothing), so the run goes in one loop.
        do {
            m_out.Add(LC_COMMON, f.m_pCurLine, f.Length());
            f.Advance();
            s.Advance();
        } while (!f.AtEnd() && !s.AtEnd() && !f.IsMarker() && !s.IsMarker());
        m_bEndedInCommon = bothOnLines && f.AtEnd() && s.AtEnd();
    } else if (a == SK_ADDED && b != SK_ADDED) { // R2: the first file inserted lines
        EmitUntilEndif(LC_FIRST | LC_ADDED, f);
        f.m_nKind = SK_COMMON;
    } else if (b == SK_ADDED && a != SK_ADDED) { // R3: the second file inserted lines
        EmitUntilEndif(LC_SECOND | LC_ADDED, s);
        s.m_nKind = SK_COMMON;
    } else if (a == SK_ADDED && b == SK_ADDED) { // R4: both inserted lines
        EmitWhileSame(LC_BOTH | LC_ADDED, f, s);
        m_out.BeginConflict();
        EmitUntilEndif(LC_FIRST | LC_ADDED, f);
        f.m_nKind = SK_COMMON;
        EmitUntilEndif(LC_SECOND | LC_ADDED, s);
        s.m_nKind = SK_COMMON;
        m_out.EndConflict();
    } else if (a == SK_DELETED && b == SK_COMMON) { // R5: the first file deleted the line
        m_out.Add(LC_EXCLUDED | LC_FIRST | LC_DELETED, f.m_pCurLine, f.Length());
        f.Advance();
        s.Advance();
    } else if (a == SK_COMMON && b == SK_DELETED) { // R6: the second file deleted the line
        m_out.Add(LC_EXCLUDED | LC_SECOND | LC_DELETED, s.m_pCurLine, s.Length());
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

void CMergeBuilder::MergeOneChange(CDiffReader& x, CDiffReader& y, unsigned src) {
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
    m_out.BeginConflict();
    while (!y.IsIfdef() && !y.IsIfndef() && !x.AtEnd() && !y.AtEnd()) {
        m_out.Add(src + (LC_EXCLUDED | LC_DELETED), x.m_pCurLine, x.Length());
        x.Advance();
        y.Advance();
    }
}

void CMergeBuilder::MergeTwoChanges(CDiffReader& f, CDiffReader& s) {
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
                m_out.BeginConflict();
            }
            EmitUntilEndif(LC_FIRST | LC_ADDED, f);
            EmitUntilEndif(LC_SECOND | LC_ADDED, s);
            f.m_nKind = SK_COMMON;
            s.m_nKind = SK_COMMON;
            m_out.EndConflict();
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
            m_out.Add(LC_BOTH | LC_CHANGETO, e.m_pCurLine, e.Length());
            l.MarkConsumed();
            e.Advance();
            l.Advance();
        }
        if (!e.IsEndif()) {
            m_out.BeginConflict();
        }
        EmitUntilEndif(srcE + LC_ADDED, e);
    } else {
        m_out.BeginConflict();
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
            m_out.BeginConflict();
            return;
        }
        m_out.Add(srcL + (LC_EXCLUDED | (shownWhole ? LC_DELETED : LC_CHANGEFROM)),
                       l.m_pCurLine, l.Length());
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
    m_out.EndConflict();
}

} // namespace

namespace {

// A stretch of predecessor lines [m_nFrom, m_nTo) that a text of pieces holds as common
// lines, in one piece: piece m_nPiece, whose first line is line m_nIndex of the text.
struct SCommonRun {
    int m_nFrom;
    int m_nTo;
    std::size_t m_nPiece;
    std::size_t m_nIndex;
};

// The common runs of a comparison's text in order: its lines outside every section. Such
// lines are the predecessor's, numbered as its file numbers them.
std::vector<SCommonRun> CommonRuns(const CDiffText& text) {
    std::vector<SCommonRun> runs;
    bool outside = true;
    std::size_t index = 0;
    for (std::size_t k = 0; k < text.m_pieces.size(); ++k) {
        const SDiffPiece& piece = text.m_pieces[k];
        if (piece.m_pFile == nullptr) {
            const std::uint8_t kind = text.m_lineMarks[index] & DL_KINDMASK;
            outside = kind == DL_ENDIF;
        } else if (outside) {
            runs.push_back({piece.m_nFirst, piece.m_nFirst + piece.m_nLines, k, index});
        }
        index += static_cast<std::size_t>(piece.m_nLines);
    }
    return runs;
}

// Where the parts meet: predecessor lines p that both texts hold as common lines with the
// line before them in the same run, near equal shares of the predecessor. In each text, the
// window of the line.
struct SCut {
    CDiffReader::SWindow m_first;
    CDiffReader::SWindow m_second;
};

CDiffReader::SWindow WindowAt(const CDiffText& text, const SCommonRun& run, int line) {
    const SDiffPiece& piece = text.m_pieces[run.m_nPiece];
    return {run.m_nPiece, piece.m_pFile->GetLine(line),
            run.m_nIndex + static_cast<std::size_t>(line - run.m_nFrom), run.m_nPiece,
            piece.m_pFile->GetLine(line)};
}

std::vector<SCut> FindCuts(const CDiffText& first, const CDiffText& second, int parts) {
    const std::vector<SCommonRun> f = CommonRuns(first);
    const std::vector<SCommonRun> s = CommonRuns(second);
    std::vector<SCut> cuts;
    if (f.empty() || s.empty()) {
        return cuts;
    }
    const long long lines = std::max(f.back().m_nTo, s.back().m_nTo);
    std::size_t i = 0;
    std::size_t j = 0;
    int next = 1; // the first line a cut may be at: past the last, and never line 0
    for (int k = 1; k < parts; ++k) {
        // The first line at or past the target, past the last cut, that both runs hold
        // with the line before it.
        int want = std::max(static_cast<int>(lines * k / parts), next);
        for (;;) {
            while (i < f.size() && f[i].m_nTo <= want) {
                ++i;
            }
            while (j < s.size() && s[j].m_nTo <= want) {
                ++j;
            }
            if (i == f.size() || j == s.size()) {
                return cuts;
            }
            const int from = std::max(f[i].m_nFrom, s[j].m_nFrom) + 1;
            const int to = std::min(f[i].m_nTo, s[j].m_nTo);
            if (std::max(want, from) < to) {
                want = std::max(want, from);
                break;
            }
            want = std::max(want, std::min(f[i].m_nTo, s[j].m_nTo));
        }
        cuts.push_back({WindowAt(first, f[i], want), WindowAt(second, s[j], want)});
        next = want + 1;
    }
    return cuts;
}

// Clears what a walk marked as shown, so that another walk reads the texts afresh.
void ClearConsumed(CDiffText& text) {
    for (std::uint8_t& mark : text.m_lineMarks) {
        mark &= static_cast<std::uint8_t>(~DL_CONSUMED);
    }
}

// From this many lines of the two texts together a merge is built in parts.
constexpr std::size_t kPartsFrom = 1 << 18;
// Lines a part should have at least, so that its thread is worth starting.
constexpr std::size_t kLinesAPart = 1 << 16;

} // namespace

SMergeCounts BuildMergeListingInParts(CDiffText& first, CDiffText& second, CListing& listing,
                                      int parts, int* builtIn) {
    if (builtIn) {
        *builtIn = 1;
    }
    std::vector<SCut> cuts;
    if (parts > 1 && !first.m_pieces.empty() && !second.m_pieces.empty()) {
        cuts = FindCuts(first, second, parts);
    }
    if (!cuts.empty()) {
        const std::size_t n = cuts.size() + 1;
        std::vector<CListing> built(n);
        std::vector<SMergeCounts> counts(n);
        std::vector<char> exact(n, 0);
        CTaskGroup group(static_cast<int>(n));
        group.Run(static_cast<int>(n), [&](int k) {
            const auto part = static_cast<std::size_t>(k);
            const CDiffReader::SWindow whole[2] = {
                {0, first.m_pieces.front().m_pBegin, 0, first.m_pieces.size(), nullptr},
                {0, second.m_pieces.front().m_pBegin, 0, second.m_pieces.size(), nullptr}};
            CDiffReader::SWindow f = part == 0 ? whole[0] : cuts[part - 1].m_first;
            CDiffReader::SWindow s = part == 0 ? whole[1] : cuts[part - 1].m_second;
            // The part ends where the next begins, or at the end of the texts.
            const CDiffReader::SWindow& fEnd = part + 1 < n ? cuts[part].m_first : whole[0];
            const CDiffReader::SWindow& sEnd = part + 1 < n ? cuts[part].m_second : whole[1];
            f.m_nLastPiece = fEnd.m_nLastPiece;
            f.m_pEnd = fEnd.m_pEnd;
            s.m_nLastPiece = sEnd.m_nLastPiece;
            s.m_pEnd = sEnd.m_pEnd;
            CDiffReader fr(first, f);
            CDiffReader sr(second, s);
            CMergeBuilder merge(built[part]);
            merge.Run(fr, sr);
            counts[part] = merge.Counts();
            exact[part] = part + 1 == n || merge.EndedOnCommonLines();
        });
        if (std::all_of(exact.begin(), exact.end(), [](char e) { return e != 0; })) {
            CListingWriter clear(listing);
            SMergeCounts total;
            for (std::size_t k = 0; k < n; ++k) {
                listing.AppendListing(built[k]);
                total.m_nDifferences += counts[k].m_nDifferences;
                total.m_nConflicts += counts[k].m_nConflicts;
            }
            if (builtIn) {
                *builtIn = static_cast<int>(n);
            }
            return total;
        }
        // Not where the walk over the whole texts would be: that walk it is, on texts
        // without the marks the parts left.
        ClearConsumed(first);
        ClearConsumed(second);
    }
    CMergeBuilder merge(listing);
    merge.Run(first, second);
    return merge.Counts();
}

SMergeCounts BuildMergeListing(CDiffText& first, CDiffText& second, CListing& listing) {
    const std::size_t lines = first.m_lineMarks.size() + second.m_lineMarks.size();
    const int parts =
        lines >= kPartsFrom ? static_cast<int>(std::min<std::size_t>(
                                  static_cast<std::size_t>(std::min(UsableCpus(), 4)),
                                  lines / kLinesAPart))
                            : 1;
    return BuildMergeListingInParts(first, second, listing, parts);
}
