#include "DiffListing.h"

#include "DiffReader.h"
#include "ListingWriter.h"

#include <vector>

int BuildDiffListing(CDiffText& text, CListing& listing) {
    enum { kOutside, kInIfndef, kInIfdef, kInNewPart };
    CListingWriter out(listing);

    // Lines of an #ifndef section wait until its #else or #endif tells whether they were
    // replaced or deleted. They are counted as they come, as deleted lines; the texts stay
    // in the difference text, which outlives the build.
    constexpr unsigned kHeldCode = LC_EXCLUDED | LC_DELETED;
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
                release(LC_EXCLUDED | LC_CHANGEFROM);
            }
        } else if (reader.IsEndif()) {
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
