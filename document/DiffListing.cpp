/*
 * Turns difference text, in which preprocessor-style markers enclose the differing lines, into
 * coded listing lines. Two routes run the same four-state machine: BuildDiffListing reads a
 * finished text line by line, while CDiffListingOutput is driven by calls, with Begin first and
 * then Marker and Lines in text order. Common, added and new lines are written at once. Old lines
 * are counted on arrival but written only when a later marker settles their code, so a change to
 * one route's states or codes has to be made in the other too.
 */
#include "DiffListing.h"

#include "DiffReader.h"
#include "ListingWriter.h"
#include "SourceFile.h"

#include <vector>

namespace {

// kOutside must stay 0, because the header starts m_nState at that literal.
enum { kOutside, kInIfndef, kInIfdef, kInNewPart };
// Lines of an #ifndef section are counted as they come, as deleted lines.
constexpr unsigned kHeldCode = LC_EXCLUDED | LC_DELETED;

} // namespace

int BuildDiffListing(CDiffText& text, CListing& listing) {
    CListingWriter out(listing);

    // Lines of an #ifndef section wait until its #else or #endif tells whether they were
    // replaced or deleted; the texts stay in the difference text, which outlives the
    // build.
    std::vector<const char*> held;
    const auto release = [&](unsigned code) {
        for (const char* line : held) {
            out.Append(static_cast<unsigned char>(code), line);
        }
        held.clear();
    };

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
                // Released before any new line is read, so old lines precede their replacements:
                // #ifndef, A, #else, B, #endif gives A as LC_EXCLUDED | LC_CHANGEFROM, then B as
                // LC_CHANGETO.
                release(LC_EXCLUDED | LC_CHANGEFROM);
            }
        } else if (reader.IsEndif()) {
            // After an #else the state is kInNewPart and nothing is held any more; only a section
            // without #else still has lines to release, as deleted.
            if (state == kInIfndef) {
                release(kHeldCode);
            }
            state = kOutside;
        } else {
            switch (state) {
            case kOutside:
                out.Add(LC_COMMON, reader.m_pCurLine, reader.Length());
                break;
            case kInIfndef:
                // Counted here, once per line; release then uses Append rather than Add.
                out.Count(kHeldCode);
                held.push_back(reader.m_pCurLine);
                break;
            case kInIfdef:
                out.Add(LC_ADDED, reader.m_pCurLine, reader.Length());
                break;
            default:
                out.Add(LC_CHANGETO, reader.m_pCurLine, reader.Length());
                break;
            }
        }
        reader.Advance();
    }
    // A section the text never closed still shows its lines.
    release(kHeldCode);
    return out.Differences();
}

void CDiffListingOutput::Begin(std::size_t) {
    m_out.Restart();
    m_nState = kOutside;
    m_held.clear();
}

void CDiffListingOutput::Release(unsigned code) {
    for (const SHeld& held : m_held) {
        // m_nTo is exclusive, and ranges go out in the order they arrived.
        for (int n = held.m_nFrom; n < held.m_nTo; ++n) {
            m_out.Append(static_cast<unsigned char>(code), held.m_pFile->GetLine(n));
        }
    }
    m_held.clear();
}

void CDiffListingOutput::Marker(EDiffLineMark mark, const char*, std::size_t) {
    // The walk of BuildDiffListing, a marker at a time.
    switch (mark & DL_KINDMASK) {
    case DL_IFDEF:
        if (m_nState == kOutside) {
            m_nState = kInIfdef;
        }
        break;
    case DL_IFNDEF:
        if (m_nState == kOutside) {
            m_nState = kInIfndef;
        }
        break;
    case DL_ELSE:
        if (m_nState == kInIfndef) {
            m_nState = kInNewPart;
            Release(LC_EXCLUDED | LC_CHANGEFROM);
        }
        break;
    case DL_ENDIF:
        if (m_nState == kInIfndef) {
            Release(kHeldCode);
        }
        m_nState = kOutside;
        break;
    default:
        break;
    }
}

void CDiffListingOutput::Lines(const CSourceFile& file, int from, int to) {
    if (m_nState == kInIfndef) {
        // One Count per line, though the whole range is held as one entry: from 3 to 6 counts
        // three times and pushes once.
        for (int n = from; n < to; ++n) {
            m_out.Count(kHeldCode);
        }
        m_held.push_back({&file, from, to});
        return;
    }
    // kInIfndef has returned above, so the last branch means kInNewPart.
    const unsigned code = m_nState == kOutside  ? LC_COMMON
                          : m_nState == kInIfdef ? LC_ADDED
                                                 : LC_CHANGETO;
    for (int n = from; n < to; ++n) {
        m_out.Add(code, file.GetLine(n), file.GetLineLength(n));
    }
}
