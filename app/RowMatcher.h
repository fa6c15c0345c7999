#pragma once

#include <array>
#include <cstddef>
#include <string>

// Tells whether a row's text holds a given text: bytes against the text's UTF-8 bytes,
// with ASCII letters of either case alike unless the case must match. Built once per
// search, so that a search through a million rows costs one pass over their bytes.
class CRowMatcher {
public:
    CRowMatcher(std::string needle, bool matchCase);

    // text runs to its LF or NUL.
    bool Matches(const char* text) const;
    bool Empty() const { return m_needle.empty(); }

private:
    std::string m_needle; // folded to lower case unless the case must match
    bool m_bMatchCase;
    std::array<unsigned char, 256> m_fold{};
};
