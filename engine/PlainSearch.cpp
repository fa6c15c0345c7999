#include "PlainSearch.h"

#include "RangeTable.h"
#include "MatchChains.h"

#include <algorithm>
#include <type_traits>
#include <cstddef>
#include <iterator>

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

// The lines that start a range, one bit a line, for finding the nearest start below a
// line. Line 0 counts as a start only once it is matched.
class CStartBits {
public:
    explicit CStartBits(int lines) : m_words((static_cast<std::size_t>(lines) + 63) / 64, 0) {}

    bool Test(int line) const { return (m_words[Word(line)] & Bit(line)) != 0; }
    void Set(int line) { m_words[Word(line)] |= Bit(line); }
    void Clear(int line) { m_words[Word(line)] &= ~Bit(line); }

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

// A run of matches on one diagonal: (x, x + m_nJ) for lines x from m_nI up, after the
// chain that ends at line m_nPredLo in node m_nPred. A chain end is a node and a line,
// the node's matches from that line down, so the run has no top: a match just above an
// end on the run's diagonal is the end one line further, the same node. A chain that
// follows a diagonal so takes one node however long it is.
struct SPlainRun {
    int m_nI; // the run's first line
    int m_nJ; // the diagonal: second-file line minus first-file line
    std::uint32_t m_nPred;
    std::uint32_t m_nRefs;
    int m_nPredLo;
};
using CRunArena = CNodeArenaOf<SPlainRun>;

// The k matches of the chain that ends at line endI of node end, in ascending order; the
// first diagonalLead of them, from (0, 0) on, have no nodes.
CLargeVector<SMatch> TakeRuns(const CRunArena& nodes, std::uint32_t end, int endI, int k,
                              int diagonalLead) {
    CLargeVector<SMatch> matches(static_cast<std::size_t>(k));
    std::size_t n = matches.size();
    for (std::uint32_t node = end; node != kNoNode && n > 0;) {
        const SPlainRun& run = nodes[node];
        for (int x = endI; x >= run.m_nI && n > 0; --x) {
            matches[--n] = SMatch{x, x + run.m_nJ};
        }
        endI = run.m_nPredLo;
        node = run.m_nPred;
    }
    for (; n > 0 && diagonalLead > 0; --diagonalLead) {
        --n;
        matches[n] = SMatch{static_cast<int>(n), static_cast<int>(n)};
    }
    matches.erase(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(n));
    return matches;
}

// How many second-file lines LooksDiagonal samples; the most lines in the first file of
// a line it counts; the share of those (9 in 10) that must have a candidate inside the
// bound.
constexpr int kSample = 128;
constexpr int kRare = 4;
constexpr int kDiagonalOf[2] = {9, 10};

// A place in the lists that names none.
constexpr std::uint32_t kNoPos = 0xFFFFFFFFu;

// How many ranges down from the last new end of a line the next one is looked for.
constexpr int kNearRanges = 4;

// Range t of the table: the lines at which the longest chain found so far has length t
// start at m_nLo; m_nEnd is the chain end there and m_nPos the place of line m_nLo in
// the list of its id.
struct SRangeState {
    int m_nLo;
    std::uint32_t m_nEnd;
    std::uint32_t m_nPos;
};

// The range of line i when it is one of the few below range last (i lies below the
// start of range last), else -1.
inline int NearBelow(const CLargeVector<SRangeState>& R, int last, int i) {
    int t = last - 1;
    for (int step = 0; step < kNearRanges && t > 0 && R[static_cast<std::size_t>(t)].m_nLo > i;
         ++step) {
        --t;
    }
    return t >= 0 && R[static_cast<std::size_t>(t)].m_nLo <= i ? t : -1;
}

// What makes it fast without changing its result:
// - A line that starts a range can only repeat a match there, which changes nothing. On
//   files of many equal lines most candidates are such lines; a bit for each place in
//   the lists of lines by id tells them, so that a walk over a line's candidates passes
//   over them a word at a time and reads only those that start no range.
// - Only the chain ends at range starts are ever read, so of several candidates that
//   fall into one range for one second-file line only the lowest matters: the others
//   would be passed over by it at once. The search jumps to it.
// - Chain ends that stop being range starts are let go, which frees their nodes.
// - With kRuns, a node holds a run of matches on one diagonal (SPlainRun), so that the
//   chains of files that differ little take few nodes; else a node holds one match.
template <bool kRuns>
CLargeVector<SMatch> Search(const SInternedLines& lines, int nA, int nB, std::int64_t bound) {
    CLargeVector<SMatch> matches;
    // The ranges, each with the chain end at its start and that start's place in the
    // lists of lines by id, side by side as they are read together. A range ends where
    // the next one starts, and the top range at the last line; ranges above the top
    // start nowhere (-1), and so does range 0 once line 0 is matched. No chain is longer
    // than the shorter file.
    const std::size_t most = static_cast<std::size_t>(std::min(nA, nB));
    CLargeVector<SRangeState> R(most + 2, SRangeState{-1, kNoNode, kNoPos});
    R[0].m_nLo = 0;
    // startOf[x] is the range that line x starts; read only where the start bits tell
    // that x starts one.
    CLargeVector<int> startOf(static_cast<std::size_t>(nA), -1);
    CStartBits starts(nA);
    // Which candidates start a range, one bit for each place in the lists of lines by
    // id: the walk over a line's candidates passes over the starts a word at a time.
    const int* const occ = lines.m_occ.data();
    CLargeVector<std::uint64_t> posBits(lines.m_occ.size() / 64 + 1, 0);
    std::conditional_t<kRuns, CRunArena, CNodeArena> nodes;
    int k = 0;
    [[maybe_unused]] auto hiOf = [&](int t) {
        return t < k ? R[static_cast<std::size_t>(t) + 1].m_nLo - 1 : nA - 1;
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
    // Range t now starts at line i, at place pos of its id's list (kNoPos: in none), with
    // a new chain end there, its match on j after pred. The start it had is let go.
    auto setStart = [&](int t, int i, std::size_t pos, int j, std::uint32_t pred, int predLo)
        __attribute__((always_inline)) {
        SRangeState& r = R[static_cast<std::size_t>(t)];
        if (r.m_nLo >= 0) {
            starts.Clear(r.m_nLo);
            releaseLater(r.m_nEnd);
            if (r.m_nPos != kNoPos) {
                posBits[r.m_nPos >> 6] &= ~(std::uint64_t{1} << (r.m_nPos & 63));
            }
        }
        // A match just above its predecessor's end, on the diagonal of the run that ends
        // there, ends that run one line further.
        std::uint32_t node = pred;
        if constexpr (kRuns) {
            if (pred == kNoNode || predLo != i - 1 || nodes[pred].m_nJ != j - i) {
                node = nodes.Add(i, j - i, pred);
                nodes[node].m_nPredLo = predLo;
            }
        } else {
            node = nodes.Add(i, j, pred);
        }
        nodes.AddRef(node);
        r = SRangeState{i, node, static_cast<std::uint32_t>(pos)};
        startOf[static_cast<std::size_t>(i)] = t;
        starts.Set(i);
        if (pos != kNoPos) {
            posBits[pos >> 6] |= std::uint64_t{1} << (pos & 63);
        }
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
            R[static_cast<std::size_t>(t) + 1].m_nLo = t;
        }
        R[0].m_nLo = -1;
        k = prefix;
        // Lists that hold the lines of the common start as well: their places are
        // marked as the starts they are.
        if (lines.m_occ.size() != static_cast<std::size_t>(nA - prefix)) {
            for (std::size_t pos = 0; pos < lines.m_occ.size(); ++pos) {
                const int x = occ[pos];
                if (x < prefix) {
                    posBits[pos >> 6] |= std::uint64_t{1} << (pos & 63);
                    R[static_cast<std::size_t>(x) + 1].m_nPos = static_cast<std::uint32_t>(pos);
                }
            }
        }
        R[static_cast<std::size_t>(prefix)].m_nLo = -1;
        setStart(prefix, prefix - 1, kNoPos, prefix - 1, kNoNode, -1);
    }
    CCandidates candidates(lines, bound);
    for (int j = prefix; j < nB; ++j) {
        const int* first;
        const int* end;
        if (!candidates.Of(j, first, end) || end == first) {
            continue;
        }
        const std::int64_t bottom = static_cast<std::int64_t>(j) - bound;
        if (end[-1] < bottom) {
            continue; // all below the bound
        }
        // Walk down from the highest candidate to the lowest inside the pairing bound,
        // from one that starts no range to the next: the bits of those in between are
        // set. The candidates are places lowPos and up in the lists.
        const std::size_t lowPos = static_cast<std::size_t>(first - occ);
        const std::size_t lowWord = lowPos >> 6;
        const std::uint64_t lowMask = ~std::uint64_t{0} << (lowPos & 63);
        std::size_t cur = static_cast<std::size_t>(end - occ) - 1;
        // The range of the last new end of this line: the next candidate lies in a range
        // below it, often the next one down, whose entry is at hand.
        int tLast = -1;
        for (;;) {
            // The candidate at cur is read before its bit, so that the two loads overlap.
            std::size_t pos = cur;
            int i = occ[pos];
            if ((posBits[cur >> 6] >> (cur & 63)) & 1) {
                std::size_t w = cur >> 6;
                std::uint64_t m = ~posBits[w] & (~std::uint64_t{0} >> (63 - (cur & 63)));
                if (w == lowWord) {
                    m &= lowMask;
                }
                while (m == 0) {
                    // Every candidate of word w from cur down starts a range. Below the
                    // word's lowest place lie only lines below it.
                    if (w == lowWord || occ[w << 6] < bottom) {
                        break;
                    }
                    --w;
                    m = ~posBits[w];
                }
                if (w == lowWord) {
                    m &= lowMask; // the places below are another id's
                }
                if (m == 0) {
                    break;
                }
                pos = (w << 6) + 63 - static_cast<std::size_t>(__builtin_clzll(m));
                i = occ[pos];
            }
            if (i < bottom) {
                break;
            }
            ENGINE_CHECK(!starts.Test(i), "a range start without its bit");
            if (i == 0) { // line 0 is matched at most once
                R[0].m_nLo = -1;
                if (1 > k) {
                    k = 1;
                }
                setStart(1, 0, pos, j, kNoNode, -1);
                break;
            } else {
                // The top range reaches the last line, and on files that differ little
                // it holds most candidates. Below it, ranges are contiguous, so the range
                // of i is the one that the nearest start below it starts: the bits tell
                // that without a walk through the table. Line 0 is no start until it is
                // matched, and till then every line below the lowest start is in range 0.
                int t;
                int below;
                if (i >= R[static_cast<std::size_t>(k)].m_nLo) {
                    t = k;
                } else if ((t = NearBelow(R, tLast, i)) >= 0) {
                    // a few ranges below the last new end
                } else if ((below = starts.HighestStartBelow(i)) >= 0) {
                    t = startOf[static_cast<std::size_t>(below)];
                } else if (below == -1) {
                    t = 0;
                } else {
                    // The last range up to k that starts at or below i; range 0 starts
                    // at line 0 or nowhere, and ranges above it ascend.
                    int lo = 0;
                    int hi = k;
                    while (lo < hi) {
                        const int mid = lo + (hi - lo + 1) / 2;
                        if (R[static_cast<std::size_t>(mid)].m_nLo <= i) {
                            lo = mid;
                        } else {
                            hi = mid - 1;
                        }
                    }
                    t = lo;
                }
                const SRangeState& r = R[static_cast<std::size_t>(t)];
                ENGINE_CHECK(r.m_nLo >= 0 && r.m_nLo <= i && i <= hiOf(t),
                             "the nearest start below a line names another range than the table");
                // Every candidate above the range's start, down to the lowest one inside
                // the pairing bound, is in this range.
                const int floor = static_cast<int>(std::max<std::int64_t>(r.m_nLo, bottom - 1));
                const int* p = LowestAbove(first, occ + pos, floor);
                if (t + 1 > k) {
                    k = t + 1;
                }
                cur = static_cast<std::size_t>(p - occ);
                tLast = t;
                setStart(t + 1, *p, cur, j, r.m_nEnd, r.m_nLo);
            }
            if (cur == lowPos) {
                break;
            }
            --cur;
        }
    }

    for (std::uint32_t node : pending) {
        nodes.Release(node);
    }
    if (k > 0) {
        const std::uint32_t chainEnd = R[static_cast<std::size_t>(k)].m_nEnd;
        const int chainEndI = R[static_cast<std::size_t>(k)].m_nLo;
        // The tables go before the matches are taken out, to keep the peak of memory down.
        CLargeVector<SRangeState>().swap(R);
        CLargeVector<int>().swap(startOf);
        CLargeVector<std::uint64_t>().swap(posBits);
        candidates.Release();
        if constexpr (kRuns) {
            matches = TakeRuns(nodes, chainEnd, chainEndI, k, prefix > 0 ? prefix - 1 : 0);
        } else {
            matches = TakeChain(nodes, chainEnd, k, prefix > 0 ? prefix - 1 : 0);
        }
    }
    return matches;
}

// Whether the chains will mostly follow diagonals, so that runs take fewer nodes: nearly
// all of a sample of the second file's lines that the first file has few of have a
// candidate inside the bound, as when the files differ little. Where the rest of a file
// shifted past the bound, such lines have none, and most new chain ends, made by the
// frequent lines, leave the diagonal.
bool LooksDiagonal(const SInternedLines& lines, int nB, std::int64_t bound) {
    const int from = std::min(lines.m_nPrefix, nB);
    const int step = std::max(1, (nB - from) / kSample);
    int withId = 0;
    int near = 0;
    for (int j = from; j < nB; j += step) {
        const std::uint32_t id = lines.m_idB[static_cast<std::size_t>(j)];
        if (id == kNoLine) {
            continue;
        }
        const int* first = lines.m_occ.data() + lines.m_occStart[id];
        const int* last = lines.m_occ.data() + lines.m_occStart[id + 1];
        if (last - first > kRare) {
            continue;
        }
        ++withId;
        const std::int64_t bottom = static_cast<std::int64_t>(j) - bound;
        const int* p = std::lower_bound(first, last, bottom,
                                        [](int line, std::int64_t v) { return line < v; });
        near += p != last && *p <= static_cast<std::int64_t>(j) + bound ? 1 : 0;
    }
    return near * kDiagonalOf[1] >= withId * kDiagonalOf[0];
}

} // namespace

CLargeVector<SMatch> PlainSearch(const SInternedLines& lines, int nA, int nB, std::int64_t bound,
                                 EChainNodes nodes) {
    if (nA == 0 || nB == 0 || bound < 0) {
        return {};
    }
    // When one file is the start of the other (identical files too), the common prefix
    // below covers all of the shorter one: after it every line of the first file starts
    // a range, so every later candidate only repeats a match and the result is the
    // diagonal. It is written at once, without the tables.
    if (std::min({lines.m_nPrefix, nA, nB}) == std::min(nA, nB)) {
        return CLargeVector<SMatch>(CDiagonalMatches{0}, CDiagonalMatches{std::min(nA, nB)});
    }
    if (nodes == EChainNodes::Chosen) {
        nodes = LooksDiagonal(lines, nB, bound) ? EChainNodes::Runs : EChainNodes::Matches;
    }
    return nodes == EChainNodes::Runs ? Search<true>(lines, nA, nB, bound)
                                      : Search<false>(lines, nA, nB, bound);
}
