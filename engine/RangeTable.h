#pragma once

#include "LargeAlloc.h"

#include <cstdio>
#include <cstdlib>

// A broken invariant of the engine. The sanitizer build stops at once with where it
// broke; the release build does not pay for the test and goes on with a result that
// is wrong but in bounds.
[[noreturn]] inline void EngineInvariantBroken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: engine invariant broken: %s\n", file, line, what);
    std::abort();
}

#if defined(__SANITIZE_ADDRESS__) || defined(QUORLEX_CHECK_INVARIANTS)
#define ENGINE_CHECK(cond, what)                                                                   \
    ((cond) ? static_cast<void>(0) : EngineInvariantBroken(what, __FILE__, __LINE__))
#else
#define ENGINE_CHECK(cond, what) static_cast<void>(0)
#endif

// The first-file lines at which the longest chain found so far has length t form range
// t of the table, [m_nLo, m_nHi].
struct SRange {
    int m_nLo;
    int m_nHi;
};

// Finds the range t of R[0..k] that holds line i (i >= 1), starting from hint, the last
// answer, which keeps the search short.
//
// The invariant: the ranges 0 to k are disjoint and ascending and together cover lines
// 0 to nA - 1, except that range 0 is (-1, -1) once line 0 is matched; ranges above k
// are (-1, -1). So every line from 1 up lies in exactly one range in use, and every
// search finds the same one.
inline int FindRange(const CLargeVector<SRange>& R, int k, int hint, int i) {
    auto below = [&](int t) { return R[static_cast<std::size_t>(t)].m_nHi < i; };
    auto above = [&](int t) { return i < R[static_cast<std::size_t>(t)].m_nLo; };
    int t = hint < k ? hint : k;
    if (!below(t) && !above(t)) {
        return t;
    }
    int lo, hi; // the answer lies in [lo, hi]
    if (above(t)) {
        hi = t - 1;
        int step = 1;
        lo = hi;
        while (lo > 0 && above(lo)) {
            hi = lo - 1;
            step <<= 1;
            lo = hi - step + 1 > 0 ? hi - step + 1 : 0;
        }
        lo = lo > 0 ? lo : 0;
    } else {
        lo = t + 1;
        int step = 1;
        hi = lo;
        while (hi < k && below(hi)) {
            lo = hi + 1;
            step <<= 1;
            hi = lo + step - 1 < k ? lo + step - 1 : k;
        }
        hi = hi < k ? hi : k;
    }
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (above(mid)) {
            hi = mid - 1;
        } else if (below(mid)) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    ENGINE_CHECK(false, "a line lies in no range of the table");
    return lo < 0 ? 0 : (lo > k ? k : lo);
}
