#include "PlainSearch.h"

#include "RangeTable.h"

#include <algorithm>

namespace {

// The lowest element above floor in the ascending [first, p], given *p > floor: a
// galloping search down from p, as the answer is usually close to it.
[[gnu::always_inline]] inline const int* LowestAbove(const int* first, const int* p, int floor) {
    // Most often p is the answer itself: the candidate below it lies at or below floor.
    if (p == first || p[-1] <= floor) {
        return p;
    }
    // Runs of equal lines give runs of consecutive candidates, where the answer is found
    // by its distance alone.
    const std::ptrdiff_t distance = static_cast<std::ptrdiff_t>(*p) - floor - 1;
    if (distance < p - first && p[-distance] == floor + 1) {
        return p - distance;
    }
    // The next few elements are counted without a branch each; beyond them the search
    // gallops, so that long stretches still cost a logarithm.
    const int* hi = p; // *hi > floor
    for (int block = 0; block < 2 && hi - first >= 8; ++block) {
        int above = 0;
        for (int n = 1; n <= 8; ++n) {
            above += hi[-n] > floor ? 1 : 0;
        }
        hi -= above;
        if (above < 8) {
            return hi;
        }
    }
    std::size_t step = 1;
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

// The lines that start a range, one bit a line, for skipping runs of them at once: on
// files of many equal lines most candidates are range starts, where nothing happens.
// Line 0 counts as a start only once it is matched, so that a skip never passes over its
// first match.
class CStartBits {
public:
    explicit CStartBits(int lines) : m_words((static_cast<std::size_t>(lines) + 63) / 64, 0) {}

    void Set(int line) { m_words[Word(line)] |= Bit(line); }
    void Clear(int line) { m_words[Word(line)] &= ~Bit(line); }

    // The highest line below `below` that is no start, or floor - 1 when every line from
    // floor (>= 0) up to below - 1 is one.
    int HighestGapBelow(int below, int floor) const {
        int at = below - 1;
        while (at >= floor) {
            std::uint64_t gaps = ~m_words[Word(at)] & (Bit(at) | (Bit(at) - 1));
            if (gaps != 0) {
                int line = (at & ~63) + 63 - __builtin_clzll(gaps);
                return line >= floor ? line : floor - 1;
            }
            at = (at & ~63) - 1;
        }
        return floor - 1;
    }

    // The highest start below line i when one lies within the few words of bits up to
    // i's own, -1 when no line below i is a start, else -2 (look in the table).
    int HighestStartBelow(int i) const {
        int w = static_cast<int>(Word(i));
        const int stop = w > kNearWords ? w - kNearWords : 0;
        std::uint64_t bits = m_words[static_cast<std::size_t>(w)] & (Bit(i) - 1);
        for (;;) {
            if (bits != 0) {
                return (w << 6) + 63 - __builtin_clzll(bits);
            }
            if (w == stop) {
                return w == 0 ? -1 : -2;
            }
            --w;
            bits = m_words[static_cast<std::size_t>(w)];
        }
    }

private:
    static constexpr int kNearWords = 3;
    static std::size_t Word(int line) { return static_cast<std::size_t>(line) >> 6; }
    static std::uint64_t Bit(int line) { return std::uint64_t{1} << (line & 63); }
    CLargeVector<std::uint64_t> m_words;
};

} // namespace

// What makes it fast without changing its result:
// - A line that starts a range can only repeat a match there, which changes nothing, and
//   a table from line to the range it starts tells that at once.
// - Only the chain ends at range starts are ever read, so of several candidates that
//   fall into one range for one second-file line only the lowest matters: the others
//   would be passed over by it at once. The search jumps to it.
// - Chain ends that stop being range starts are let go, which frees their nodes.
// - Where the candidates below a range start are the lines just below it, and those are
//   range starts too, the whole run is passed over at once.
CLargeVector<SMatch> PlainSearch(const SInternedLines& lines, int nA, int nB, std::int64_t bound) {
    CLargeVector<SMatch> matches;
    if (nA == 0 || nB == 0 || bound < 0) {
        return matches;
    }
    // When one file is the start of the other (identical files too), the common prefix
    // below covers all of the shorter one: after it every line of the first file starts
    // a range, so every later candidate only repeats a match and the result is the
    // diagonal. It is written at once, without the tables.
    if (std::min({lines.m_nPrefix, nA, nB}) == std::min(nA, nB)) {
        matches.resize(static_cast<std::size_t>(std::min(nA, nB)));
        for (std::size_t t = 0; t < matches.size(); ++t) {
            matches[t] = SMatch{static_cast<int>(t), static_cast<int>(t)};
        }
        return matches;
    }
    CLargeVector<SRange> R(static_cast<std::size_t>(nA) + 2, SRange{-1, -1});
    R[0] = SRange{0, nA - 1};
    // The chain ends, by line.
    CLargeVector<std::uint32_t> C(static_cast<std::size_t>(nA), kNoNode);
    // startOf[x] is the range that line x starts, or -1.
    CLargeVector<int> startOf(static_cast<std::size_t>(nA), -1);
    startOf[0] = 0;
    CStartBits starts(nA);
    CNodeArena nodes;
    int k = 0;
    int hint = 0;

    // A new chain ends at line i with its match on j, after pred.
    // Only range starts hold chain ends, and i is none yet (line 0 is none till it is
    // matched), so there is no old end to let go.
    auto setEnd = [&](int i, int j, std::uint32_t pred) __attribute__((always_inline)) {
        ENGINE_CHECK(C[static_cast<std::size_t>(i)] == kNoNode, "a new chain end replaces one");
        std::uint32_t node = nodes.Add(i, j, pred);
        C[static_cast<std::size_t>(i)] = node;
        nodes.AddRef(node);
    };
    // The chain ends let go wait a few steps in a ring while their nodes are fetched:
    // the count of a node far in memory then drops without a stall. Which node is free
    // when changes only the indexes of later nodes, never a chain.
    std::uint32_t pending[4] = {kNoNode, kNoNode, kNoNode, kNoNode};
    unsigned pendingAt = 0;
    auto releaseLater = [&](std::uint32_t node) __attribute__((always_inline)) {
        nodes.Prefetch(node);
        std::uint32_t& slot = pending[pendingAt++ & 3];
        nodes.Release(slot);
        slot = node;
    };
    // Range t now starts at line i.
    auto setStart = [&](int t, int i) {
        int old = R[static_cast<std::size_t>(t)].m_nLo;
        if (old >= 0 && old != i) {
            startOf[static_cast<std::size_t>(old)] = -1;
            starts.Clear(old);
            releaseLater(C[static_cast<std::size_t>(old)]);
            C[static_cast<std::size_t>(old)] = kNoNode;
        }
        R[static_cast<std::size_t>(t)].m_nLo = i;
        startOf[static_cast<std::size_t>(i)] = t;
        starts.Set(i);
    };

    // Lines equal from the start on pair up on the diagonal, and the search would
    // build exactly that: at second-file line j < prefix, the highest candidate lies in
    // range j, whose lowest candidate is line j, and every line below it starts a range
    // already; so range t + 1 starts at line t for good, and the prefix lines are never
    // matched again. The search takes up from there, with one node for the prefix's
    // last match: the chain ends of the lines before it are never read.
    const int prefix = std::min({lines.m_nPrefix, nA, nB});
    if (prefix > 0) {
        for (int t = 0; t < prefix; ++t) {
            startOf[static_cast<std::size_t>(t)] = t + 1;
            starts.Set(t);
            R[static_cast<std::size_t>(t) + 1] = SRange{t, t};
        }
        R[0] = SRange{-1, -1};
        R[static_cast<std::size_t>(prefix)].m_nHi = nA - 1;
        setEnd(prefix - 1, prefix - 1, kNoNode);
        k = prefix;
        hint = prefix;
    }
    CCandidates candidates(lines, bound);
    for (int j = prefix; j < nB; ++j) {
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
                } else if (p != first && p[-1] == i - 1) {
                    // The candidates from the next line down: those that start ranges as
                    // well are passed over together.
                    const int floor = static_cast<int>(std::max<std::int64_t>(bottom, 0));
                    const int gap = starts.HighestGapBelow(i, floor);
                    if (gap < i - 1) {
                        p = LowestAbove(first, p - 1, gap);
                    }
                }
                continue;
            }
            // The top range reaches the last line, and on files that differ little it
            // holds most candidates. Below it, ranges are contiguous, so the range of i
            // is the one that the nearest start below it starts: the bits tell that
            // without a walk through the table. Line 0 is no start until it is matched,
            // and till then every line below the lowest start is in range 0.
            int t;
            int lo;
            int below;
            if (i >= R[static_cast<std::size_t>(k)].m_nLo) {
                t = k;
                lo = R[static_cast<std::size_t>(k)].m_nLo;
            } else if ((below = starts.HighestStartBelow(i)) >= 0) {
                t = startOf[static_cast<std::size_t>(below)];
                lo = below;
            } else if (below == -1) {
                t = 0;
                lo = 0;
            } else {
                t = FindRange(R, k, hint, i);
                lo = R[static_cast<std::size_t>(t)].m_nLo;
            }
            hint = t;
            ENGINE_CHECK(R[static_cast<std::size_t>(t)].m_nLo == lo && lo <= i &&
                             i <= R[static_cast<std::size_t>(t)].m_nHi,
                         "the nearest start below a line names another range than the table");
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

    for (std::uint32_t node : pending) {
        nodes.Release(node);
    }
    if (k > 0) {
        const std::uint32_t chainEnd =
            C[static_cast<std::size_t>(R[static_cast<std::size_t>(k)].m_nLo)];
        // The tables go before the matches are taken out, to keep the peak of memory down.
        CLargeVector<SRange>().swap(R);
        CLargeVector<std::uint32_t>().swap(C);
        CLargeVector<int>().swap(startOf);
        candidates.Release();
        matches = TakeChain(nodes, chainEnd, k, prefix > 0 ? prefix - 1 : 0);
    }
    return matches;
}
