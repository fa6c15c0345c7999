#pragma once

#include "DiffText.h"
#include "DiffTextWriter.h"
#include "Listing.h"
#include "ListingWriter.h"

#include <vector>

// Builds the listing of a two-way comparison from its difference text: common lines,
// added lines, deleted lines (excluded), and each change as its old lines (excluded)
// followed by its new lines. Returns the number of differences.
int BuildDiffListing(CDiffText& text, CListing& listing);

// The same listing built as the engine writes the difference text, with no text in
// between: the lines come straight from the loaded files (on two files of 40 MB the text
// was as much fresh memory again as one of them). Begin empties the listing; after the
// last line, Differences() is what BuildDiffListing returns on that text.
class CDiffListingOutput : public CDiffTextOutput {
public:
    explicit CDiffListingOutput(CListing& listing) : m_out(listing) {}
    void Begin(std::size_t lines) override;
    void Marker(EDiffLineMark mark, const char* text, std::size_t length) override;
    void Lines(const CSourceFile& file, int from, int to) override;
    int Differences() const { return m_out.Differences(); }

private:
    // Lines of an #ifndef section wait until its #else or #endif tells whether they were
    // replaced or deleted; they stay in their file, which outlives the writing.
    struct SHeld {
        const CSourceFile* m_pFile;
        int m_nFrom;
        int m_nTo;
    };
    void Release(unsigned code);

    CListingWriter m_out;
    int m_nState = 0;
    std::vector<SHeld> m_held;
};
