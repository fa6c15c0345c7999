#include "RowMatcher.h"

#include <cstring>

CRowMatcher::CRowMatcher(std::string needle, bool matchCase)
    : m_needle(std::move(needle)), m_bMatchCase(matchCase) {
    // With the case to match the table folds nothing, so that both searches are the one
    // pass below (a library search per line pays its set-up for every line).
    for (unsigned c = 0; c < 256; ++c) {
        const bool upper = c >= 'A' && c <= 'Z';
        m_fold[c] = static_cast<unsigned char>(upper && !m_bMatchCase ? c + ('a' - 'A') : c);
    }
    if (!m_bMatchCase) {
        for (char& c : m_needle) {
            c = static_cast<char>(m_fold[static_cast<unsigned char>(c)]);
        }
    }
}

bool CRowMatcher::Matches(const char* text) const {
    if (m_needle.empty()) {
        return false;
    }
    const std::size_t length = std::strcspn(text, "\n");
    const std::size_t n = m_needle.size();
    if (length < n) {
        return false;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const auto* p = reinterpret_cast<const unsigned char*>(m_needle.data());
    const unsigned char first = p[0];
    for (std::size_t i = 0; i + n <= length; ++i) {
        if (m_fold[s[i]] != first) {
            continue;
        }
        std::size_t k = 1;
        while (k < n && m_fold[s[i + k]] == p[k]) {
            ++k;
        }
        if (k == n) {
            return true;
        }
    }
    return false;
}
