#include "RowMatcher.h"

#include <cstring>

CRowMatcher::CRowMatcher(std::string needle, bool matchCase)
    : m_needle(std::move(needle)), m_bMatchCase(matchCase) {
    for (unsigned c = 0; c < 256; ++c) {
        m_fold[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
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
    if (m_bMatchCase) {
        return memmem(text, length, m_needle.data(), n) != nullptr;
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
