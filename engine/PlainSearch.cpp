#include "PlainSearch.h"

#include "RangeTable.h"

#include <algorithm>

namespace {

// The lowest element above floor in the ascending [first, p], given *p > floor: a
// galloping search down from p, as the answer is usually close to it.
const int* LowestAbove(const int* first, const int* p, int floor) {
    std::size_t step = 1;
    const int* hi = p; // *hi > floor
    for (;;) {
        std::size_t room = static_cast<std::size_t>(hi - first);
        if (room == 0) {
            return hi;
        }
        const int* probe = hi - std::min(step, room);
        if (*probe <= floor) {
            return std::upper_bound(probe + 1, hi, floor);
        }
        hi = probe;
        step <<= 1;
    }
}

} // namespace

// What makes it fast without changing its result:
// - A line that starts a range can only repeat a match there, which changes nothing, and
//   a table from line to the range it starts tells that at once.
// - Only the chain ends at range starts are ever read, so of several candidates that
//   fall into one range for one second-file line only the lowest matters: the others
//   would be passed over by it at once. The search jumps to it.
// - Chain ends that stop being range starts are let go, which frees their nodes.
CLargeVector<SMatch> PlainSearch(const SInternedLines& lines, int nA, int nB, std::int64_t bound) {
    CLargeVector<SMatch> matches;
    if (nA == 0 || nB == 0 || bound < 0) {
        return matches;
    }
    CLargeVector<SRange> R(static_cast<std::size_t>(nA) + 2, SRange{-1, -1});
    R[0] = SRange{0, nA - 1};
    // The chain ends, by line.
    CLargeVector<std::uint32_t> C(static_cast<std::size_t>(nA), kNoNode);
    // startOf[x] is the range that line x starts, or -1.
    CLargeVector<int> startOf(static_cast<std::size_t>(nA), -1);
    startOf[0] = 0;
    CNodeArena nodes;
    int k = 0;
    int hint = 0;

    // A new chain ends at line i with its match on j, after pred.
    auto setEnd = [&](int i, int j, std::uint32_t pred) {
        std::uint32_t node = nodes.Add(i, j, pred);
        std::uint32_t old = C[static_cast<std::size_t>(i)];
        C[static_cast<std::size_t>(i)] = node;
        nodes.AddRef(node);
        nodes.Release(old);
    };
    // Range t now starts at line i.
    auto setStart = [&](int t, int i) {
        int old = R[static_cast<std::size_t>(t)].m_nLo;
        if (old >= 0 && old != i) {
            startOf[static_cast<std::size_t>(old)] = -1;
            nodes.Release(C[static_cast<std::size_t>(old)]);
            C[static_cast<std::size_t>(old)] = kNoNode;
        }
        R[static_cast<std::size_t>(t)].m_nLo = i;
        startOf[static_cast<std::size_t>(i)] = t;
    };

    CCandidates candidates(lines, bound);
    for (int j = 0; j < nB; ++j) {
        const int* first;
        const int* p;
        if (!candidates.Of(j, first, p)) {
            continue;
        }
        // Walk down from the highest candidate to the lowest inside the pairing bound.
        const std::int64_t bottom = static_cast<std::int64_t>(j) - bound;
        while (p != first) {
            int i = *--p;
            if (i < bottom) {
                break;
            }
            int startsRange = startOf[static_cast<std::size_t>(i)];
            if (startsRange >= 0) {
                if (i == 0 && startsRange == 0) { // line 0 is matched at most once
                    setEnd(0, j, kNoNode);
                    if (R[0].m_nHi > R[1].m_nHi) {
                        R[1].m_nHi = R[0].m_nHi;
                    }
                    R[0] = SRange{-1, -1};
                    setStart(1, 0);
                    if (1 > k) {
                        k = 1;
                    }
                }
                continue;
            }
            const int t = FindRange(R, k, hint, i);
            hint = t;
            const int lo = R[static_cast<std::size_t>(t)].m_nLo;
            // Every candidate above lo, down to the lowest one inside the pairing bound,
            // is in this range.
            int floor = static_cast<int>(std::max<std::int64_t>(lo, bottom - 1));
            p = LowestAbove(first, p, floor);
            i = *p;
            setEnd(i, j, C[static_cast<std::size_t>(lo)]);
            SRange& r = R[static_cast<std::size_t>(t)];
            SRange& next = R[static_cast<std::size_t>(t) + 1];
            if (r.m_nHi > next.m_nHi) {
                next.m_nHi = r.m_nHi;
            }
            setStart(t + 1, i);
            if (t + 1 > k) {
                k = t + 1;
            }
            r.m_nHi = i - 1;
        }
    }

    if (k > 0) {
        const std::uint32_t chainEnd =
            C[static_cast<std::size_t>(R[static_cast<std::size_t>(k)].m_nLo)];
        // The tables go before the matches are taken out, to keep the peak of memory down.
        CLargeVector<SRange>().swap(R);
        CLargeVector<std::uint32_t>().swap(C);
        CLargeVector<int>().swap(startOf);
        candidates.Release();
        matches = TakeChain(nodes, chainEnd, k);
    }
    return matches;
}
