#pragma once

#include "MatchChains.h"
#include "SourceFile.h"

#include <cstdint>
#include <cstdio>

// The two files a bench compares, loaded as the program loads them, with the pairing
// bound the program would use for them under a line window.
struct SBenchPair {
    CSourceFile m_a;
    CSourceFile m_b;

    // False, after saying so, when either file cannot be loaded.
    bool Load(const char* first, const char* second) {
        if (m_a.Load(first, nullptr) != 1 || m_b.Load(second, nullptr) != 1) {
            std::fprintf(stderr, "cannot load the files\n");
            return false;
        }
        return true;
    }
    std::int64_t Bound(long window) const {
        const int nA = m_a.m_nLines;
        const int nB = m_b.m_nLines;
        return (nA > nB ? nA - nB : nB - nA) + static_cast<std::int64_t>(window);
    }
};

// FNV-1a over the line numbers of a search's matches, so that two builds can be seen to
// find the same pairs.
inline std::uint64_t MatchesHash(const CLargeVector<SMatch>& found) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const SMatch& m : found) {
        for (int v : {m.m_nI, m.m_nJ}) {
            hash = (hash ^ static_cast<std::uint32_t>(v)) * 1099511628211ull;
        }
    }
    return hash;
}
