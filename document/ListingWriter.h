#pragma once

#include "Listing.h"

#include <cstring>

// Appends the lines of a new listing as a builder finds them, counting the differences
// the file-information bar shows and flagging the lines of a conflict.
class CListingWriter {
public:
    // Empties the listing: what is written forms a new one.
    explicit CListingWriter(CListing& listing) : m_listing(listing) { m_listing.Clear(); }
    // Empties the listing again and starts the counts afresh.
    void Restart() {
        m_listing.Clear();
        m_nPrevCode = LC_COMMON;
        m_nDifferences = 0;
        m_nConflicts = 0;
        m_bInConflict = false;
    }

    // Counts the line as the difference count says: a line of another code than the
    // line before starts a difference, unless it is common or the new part of a change
    // (which belongs to the old part before it). Returns the code as the line keeps it.
    unsigned char Count(unsigned code) {
        if (code != m_nPrevCode && code != LC_COMMON && (code & LC_KINDMASK) != LC_CHANGETO) {
            ++m_nDifferences;
        }
        m_nPrevCode = code;
        return static_cast<unsigned char>((code & 0xFF) | (m_bInConflict ? LC_CONFLICT : 0));
    }
    // Adds a line whose text ends at its LF or NUL, counted and appended at once.
    void Add(unsigned code, const char* text) { Append(Count(code), text); }
    // The same for a line whose length (to its LF or NUL) the caller knows already.
    void Add(unsigned code, const char* text, std::size_t length) {
        m_listing.Append(Count(code), text, length);
    }
    // Appends a line that was counted before.
    void Append(unsigned char code, const char* text) {
        m_listing.Append(code, text, LineLength(text));
    }

    void BeginConflict() {
        if (!m_bInConflict) {
            ++m_nConflicts;
        }
        m_bInConflict = true;
    }
    void EndConflict() { m_bInConflict = false; }

    int Differences() const { return m_nDifferences; }
    // Whether the next line would be counted as the first of a listing would: the line
    // before was common, and no conflict is open.
    bool AsAtTheStart() const { return m_nPrevCode == LC_COMMON && !m_bInConflict; }
    int Conflicts() const { return m_nConflicts; }

private:
    CListing& m_listing;
    unsigned m_nPrevCode = LC_COMMON;
    int m_nDifferences = 0;
    int m_nConflicts = 0;
    bool m_bInConflict = false;
};
