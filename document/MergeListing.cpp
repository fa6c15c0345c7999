#include "MergeListing.h"

#include "DiffReader.h"
#include "ListingWriter.h"

#include <cstring>

// The merge walks the two difference texts in step, a section of each at a time, and
// applies the rule that the pair of section kinds calls for (R1 to R9 below).

namespace {

class CMergeBuilder {
public:
    explicit CMergeBuilder(CListing& listing) : m_out(listing) {}
    void Run(CDiffText& first, CDiffText& second);
    SMergeCounts Counts() const { return {m_out.Differences(), m_out.Conflicts()}; }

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
    if (a == SK_COMMON && b == SK_COMMON) { // R1: neither file changed the line
        m_out.EndConflict();
        // The lines that follow while both readers stand on plain lines are R1 again (a
        // section read there changes nothing), so the run goes in one loop.
        do {
            m_out.Add(LC_COMMON, f.m_pCurLine, f.Length());
            f.Advance();
            s.Advance();
        } while (!f.AtEnd() && !s.AtEnd() && !f.IsMarker() && !s.IsMarker());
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

SMergeCounts BuildMergeListing(CDiffText& first, CDiffText& second, CListing& listing) {
    CMergeBuilder merge(listing);
    merge.Run(first, second);
    return merge.Counts();
}
