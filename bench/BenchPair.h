#pragma once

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
