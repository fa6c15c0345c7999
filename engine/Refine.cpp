#include "Refine.h"

#include "HarderSearch.h"
#include "PlainSearch.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace {

// A section's candidates may be this many times its lines, and a million more, before
// it is left as it is: beyond that the search of one section could cost more than the
// whole comparison.
constexpr std::uint64_t kCandidatesPerLine = 64;
constexpr std::uint64_t kCandidatesAlways = 1u << 20;
constexpr std::uint64_t kNoBudget = ~std::uint64_t{0};

class CSectionSearch {
public:
    CSectionSearch(const SInternedLines& lines, int nA)
        : m_lines(lines), m_idA(static_cast<std::size_t>(nA)) {
        for (std::size_t id = 0; id + 1 < lines.m_occStart.size(); ++id) {
            for (std::uint32_t n = lines.m_occStart[id]; n < lines.m_occStart[id + 1]; ++n) {
                m_idA[static_cast<std::size_t>(lines.m_occ[n])] = static_cast<std::uint32_t>(id);
            }
        }
    }

    // The matches of A[a0, a1) and B[b0, b1) found with a bound that covers them, in
    // ascending order, appended to out; false (and nothing appended) when there are too
    // many candidates.
    bool Search(int a0, int a1, int b0, int b1, bool harder, CLargeVector<SMatch>& out) {
        // Equal lines at the start and at the end of both parts pair with each other in
        // some longest chain, so only what lies between them is searched. Most stretches
        // between two unique lines are nothing else: the same lines on both sides.
        auto equal = [&](int i, int j) {
            return m_idA[static_cast<std::size_t>(i)] == m_lines.m_idB[static_cast<std::size_t>(j)];
        };
        int start = 0;
        while (a0 + start < a1 && b0 + start < b1 && equal(a0 + start, b0 + start)) {
            ++start;
        }
        int end = 0;
        while (a1 - end > a0 + start && b1 - end > b0 + start && equal(a1 - 1 - end, b1 - 1 - end)) {
            ++end;
        }
        const std::size_t before = out.size();
        for (int t = 0; t < start; ++t) {
            out.push_back(SMatch{a0 + t, b0 + t});
        }
        if (a0 + start < a1 - end && b0 + start < b1 - end &&
            !SearchBetween(a0 + start, a1 - end, b0 + start, b1 - end, harder, out)) {
            out.resize(before);
            return false;
        }
        for (int t = end; t-- > 0;) {
            out.push_back(SMatch{a1 - 1 - t, b1 - 1 - t});
        }
        return true;
    }

private:
    // The tables by key are made when the first search needs them: a comparison whose
    // windowed search is still to come holds only the ids until then.
    void Ready() {
        if (m_localOf.empty()) {
            const std::size_t ids = m_lines.m_occStart.size() - 1;
            m_localOf.assign(ids, kNoLine);
            m_countA.assign(ids, 0);
            m_countB.assign(ids, 0);
            m_mask.assign(ids, 0);
        }
    }

    // Search without the equal lines at the start and end.
    bool SearchBetween(int a0, int a1, int b0, int b1, bool harder, CLargeVector<SMatch>& out) {
        Ready();
        const int na = a1 - a0;
        const int nb = b1 - b0;
        m_used.clear();
        for (int i = a0; i < a1; ++i) {
            const std::uint32_t id = m_idA[static_cast<std::size_t>(i)];
            if (m_localOf[id] == kNoLine) {
                m_localOf[id] = static_cast<std::uint32_t>(m_used.size());
                m_used.push_back(id);
            }
            ++m_countA[id];
        }
        // Candidates: for each key, its lines in A's part times its lines in B's part.
        // Most sections have none, or one; they need no search.
        for (int j = b0; j < b1; ++j) {
            const std::uint32_t id = m_lines.m_idB[static_cast<std::size_t>(j)];
            if (id != kNoLine && m_localOf[id] != kNoLine) {
                ++m_countB[id];
            }
        }
        std::uint64_t candidates = 0;
        std::uint32_t onlyId = kNoLine;
        for (std::uint32_t id : m_used) {
            const std::uint64_t pairs = std::uint64_t{m_countA[id]} * m_countB[id];
            candidates += pairs;
            onlyId = pairs != 0 ? id : onlyId;
            m_countA[id] = 0;
            m_countB[id] = 0;
        }
        const bool searched =
            candidates <=
                kCandidatesAlways + kCandidatesPerLine * static_cast<std::uint64_t>(na + nb) &&
            candidates <= m_nBudget;
        if (searched && m_nBudget != kNoBudget) {
            m_nBudget -= candidates;
        }
        if (!searched) {
            // too many to search
        } else if (candidates == 1) {
            int i = a0;
            while (m_idA[static_cast<std::size_t>(i)] != onlyId) {
                ++i;
            }
            int j = b0;
            while (m_lines.m_idB[static_cast<std::size_t>(j)] != onlyId) {
                ++j;
            }
            out.push_back(SMatch{i, j});
        } else if (candidates != 0 && !harder && na <= 64) {
            SmallSearch(a0, a1, b0, b1, out);
        } else if (candidates != 0) {
            SInternedLines local;
            local.m_idB.resize(static_cast<std::size_t>(nb));
            for (int j = b0; j < b1; ++j) {
                const std::uint32_t id = m_lines.m_idB[static_cast<std::size_t>(j)];
                local.m_idB[static_cast<std::size_t>(j - b0)] = id == kNoLine ? kNoLine : m_localOf[id];
            }
            local.m_occStart.assign(m_used.size() + 1, 0);
            for (int i = a0; i < a1; ++i) {
                ++local.m_occStart[m_localOf[m_idA[static_cast<std::size_t>(i)]] + 1];
            }
            for (std::size_t n = 1; n < local.m_occStart.size(); ++n) {
                local.m_occStart[n] += local.m_occStart[n - 1];
            }
            local.m_occ.resize(static_cast<std::size_t>(na));
            CLargeVector<std::uint32_t> fill(local.m_occStart.begin(), local.m_occStart.end() - 1);
            for (int i = a0; i < a1; ++i) {
                local.m_occ[fill[m_localOf[m_idA[static_cast<std::size_t>(i)]]]++] = i - a0;
            }
            const std::int64_t bound = std::max(na, nb);
            const CLargeVector<SMatch> found =
                harder ? HarderSearch(local, na, nb, bound) : PlainSearch(local, na, nb, bound);
            for (const SMatch& m : found) {
                out.push_back(SMatch{m.m_nI + a0, m.m_nJ + b0});
            }
        }
        for (std::uint32_t id : m_used) {
            m_localOf[id] = kNoLine;
        }
        return searched;
    }

public:
    // A longest common subsequence of A[a0, a1) and B[b0, b1), a1 - a0 at most 64, by the
    // bit-parallel recurrence of Allison and Dix: after the first j lines of B's part,
    // bit i of column j is clear when the subsequence of A's first i + 1 lines and those
    // j lines is longer than that of A's first i lines. The columns give the table of
    // lengths, and the walk back through it the matches, appended in ascending order.
    void SmallSearch(int a0, int a1, int b0, int b1, CLargeVector<SMatch>& out) {
        const int na = a1 - a0;
        const int nb = b1 - b0;
        for (int i = a0; i < a1; ++i) {
            m_mask[m_idA[static_cast<std::size_t>(i)]] |= std::uint64_t{1} << (i - a0);
        }
        const std::uint64_t all = na == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << na) - 1;
        m_columns.resize(static_cast<std::size_t>(nb) + 1);
        m_columns[0] = all;
        for (int j = 0; j < nb; ++j) {
            const std::uint32_t id = m_lines.m_idB[static_cast<std::size_t>(b0 + j)];
            const std::uint64_t v = m_columns[static_cast<std::size_t>(j)];
            const std::uint64_t u = id == kNoLine ? 0 : v & m_mask[id];
            m_columns[static_cast<std::size_t>(j) + 1] = (v + u) | (v - u);
        }
        // The length for A's first i lines and B's first j lines.
        auto length = [&](int i, int j) {
            const std::uint64_t below = i == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << i) - 1;
            return std::popcount(~m_columns[static_cast<std::size_t>(j)] & below);
        };
        const std::size_t first = out.size();
        int i = na;
        int j = nb;
        while (i > 0 && j > 0) {
            const int here = length(i, j);
            if (here == 0) {
                break;
            }
            if (length(i - 1, j) == here) {
                --i;
            } else if (length(i, j - 1) == here) {
                --j;
            } else {
                // Both shorter: lines i - 1 and j - 1 are equal and end the subsequence.
                out.push_back(SMatch{a0 + i - 1, b0 + j - 1});
                --i;
                --j;
            }
        }
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
        for (int x = a0; x < a1; ++x) {
            m_mask[m_idA[static_cast<std::size_t>(x)]] = 0;
        }
    }

    // At most this many of the section's lines can pair: the length of a longest common
    // subsequence when A's part fits a word (by the bit-parallel recurrence of Allison
    // and Dix). Else the pairs of lines whose key occurs once in each part pair at most as
    // many of them as ascend in both files (a longest increasing run of their first-file
    // lines in second-file order, by patience sorting), and the lines of the other keys
    // both parts have pair at most as often as the fewer of them in either part.
    std::uint64_t PairableLines(int a0, int a1, int b0, int b1) {
        Ready();
        if (a1 - a0 <= 64) {
            for (int i = a0; i < a1; ++i) {
                m_mask[m_idA[static_cast<std::size_t>(i)]] |= std::uint64_t{1} << (i - a0);
            }
            const std::uint64_t all =
                a1 - a0 == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (a1 - a0)) - 1;
            std::uint64_t v = all;
            for (int j = b0; j < b1; ++j) {
                const std::uint32_t id = m_lines.m_idB[static_cast<std::size_t>(j)];
                if (id != kNoLine) {
                    const std::uint64_t u = v & m_mask[id];
                    v = (v + u) | (v - u);
                }
            }
            for (int i = a0; i < a1; ++i) {
                m_mask[m_idA[static_cast<std::size_t>(i)]] = 0;
            }
            return static_cast<std::uint64_t>(std::popcount(~v & all));
        }
        // m_mask holds the first-file line of a key, which counts only when it has one.
        for (int i = a0; i < a1; ++i) {
            const std::uint32_t id = m_idA[static_cast<std::size_t>(i)];
            ++m_countA[id];
            m_mask[id] = static_cast<std::uint64_t>(i);
        }
        for (int j = b0; j < b1; ++j) {
            const std::uint32_t id = m_lines.m_idB[static_cast<std::size_t>(j)];
            if (id != kNoLine && m_countA[id] != 0) {
                ++m_countB[id];
            }
        }
        auto once = [&](std::uint32_t id) { return m_countA[id] == 1 && m_countB[id] == 1; };
        std::uint64_t otherA = 0;
        for (int i = a0; i < a1; ++i) {
            const std::uint32_t id = m_idA[static_cast<std::size_t>(i)];
            otherA += m_countB[id] != 0 && !once(id) ? 1 : 0;
        }
        std::uint64_t otherB = 0;
        m_tails.clear();
        for (int j = b0; j < b1; ++j) {
            const std::uint32_t id = m_lines.m_idB[static_cast<std::size_t>(j)];
            if (id == kNoLine || m_countB[id] == 0) {
                continue;
            }
            if (!once(id)) {
                ++otherB;
                continue;
            }
            // Most of these lines come in ascending order: they lengthen the longest run.
            const int i = static_cast<int>(m_mask[id]);
            if (m_tails.empty() || m_tails.back() < i) {
                m_tails.push_back(i);
            } else {
                *std::lower_bound(m_tails.begin(), m_tails.end(), i) = i;
            }
        }
        for (int i = a0; i < a1; ++i) {
            const std::uint32_t id = m_idA[static_cast<std::size_t>(i)];
            m_countA[id] = 0;
            m_countB[id] = 0;
            m_mask[id] = 0;
        }
        return m_tails.size() + std::min(otherA, otherB);
    }

    // From now on, searches that would take more candidates than are left of this many
    // are refused; kNoBudget for no limit.
    void SetBudget(std::uint64_t candidates) { m_nBudget = candidates; }

    // The id of each first-file line (any for the lines of a common start left out).
    const CLargeVector<std::uint32_t>& IdsA() const { return m_idA; }

private:
    const SInternedLines& m_lines;
    CLargeVector<std::uint32_t> m_idA;     // the id of each first-file line
    CLargeVector<std::uint32_t> m_localOf; // by global id: the id inside the section
    CLargeVector<std::uint32_t> m_countA;  // by global id: its lines in A's part
    CLargeVector<std::uint32_t> m_countB;  // by global id: its lines in B's part
    CLargeVector<std::uint32_t> m_used;    // the global ids given a local one
    CLargeVector<std::uint64_t> m_mask;    // by global id: its lines in A's part, as bits
    CLargeVector<std::uint64_t> m_columns; // the columns of the bit-parallel recurrence
    CLargeVector<int> m_tails;             // patience sorting: the least end of each length
    std::uint64_t m_nBudget = kNoBudget;    // candidates left to search
};

// What lies between the common start and the common end of both files, where the
// attempt led by unique lines reads: the first-file lines [m_nFrom, m_nEndA) and the
// second-file lines [m_nFrom, m_nEndB), and the pairs of lines whose key occurs once in
// each part. Pairing the common start and the common end line for line is part of some
// longest chain, within any pairing bound as well, since they pair on the diagonal of
// the files' difference in length.
struct SMiddle {
    int m_nFrom = 0;
    int m_nEndA = 0;
    int m_nEndB = 0;
    // First, by id: the one first-file line of its key in the part, or kNoLine; and 1
    // when the second file's part has the key once, 2 when more often. They give way to
    // what follows once the pairs are listed.
    CLargeVector<std::uint32_t> m_lineA;
    CLargeVector<std::uint8_t> m_seenB;
    // By first-file line from m_nFrom on: kOnceInA when its key occurs once in the
    // part, and kPaired as well when the second file's part has that key once too.
    CLargeVector<std::uint8_t> m_kindA;
    // The pairs, in second-file order.
    CLargeVector<SMatch> m_pairs;

    bool IsPair(std::uint32_t id) const {
        return id != kNoLine && m_seenB[id] == 1 && m_lineA[id] != kNoLine;
    }
};
constexpr std::uint8_t kOnceInA = 1;
constexpr std::uint8_t kPaired = 2;

// The parts and the keys that occur once in them; the pairs are listed by ListPairs.
SMiddle FindMiddle(const SInternedLines& lines, int nA, int nB) {
    SMiddle middle;
    const int from = std::min({lines.m_nPrefix, nA, nB});
    const std::size_t ids = lines.m_occStart.size() - 1;
    // By id, first: where its first-file lines before the common end stop in m_occ. The
    // common end takes the last of them, as it pairs lines from the end of both files.
    CLargeVector<std::uint32_t>& lineA = middle.m_lineA;
    lineA.assign(lines.m_occStart.begin() + 1, lines.m_occStart.end());
    int common = 0;
    while (nA - common > from && nB - common > from) {
        const std::uint32_t id = lines.m_idB[static_cast<std::size_t>(nB - 1 - common)];
        if (id == kNoLine || lineA[id] == lines.m_occStart[id] ||
            lines.m_occ[lineA[id] - 1] != nA - 1 - common) {
            break;
        }
        --lineA[id];
        ++common;
    }
    middle.m_nFrom = from;
    middle.m_nEndA = nA - common;
    middle.m_nEndB = nB - common;
    for (std::size_t id = 0; id < ids; ++id) {
        // The lines inside the common start come first; at most one may follow before
        // the common end.
        const int* first = lines.m_occ.data() + lines.m_occStart[id];
        const int* end = lines.m_occ.data() + lineA[id];
        while (first != end && *first < from) {
            ++first;
        }
        lineA[id] = end - first == 1 ? static_cast<std::uint32_t>(*first) : kNoLine;
    }
    middle.m_seenB.assign(ids, 0);
    for (int j = from; j < middle.m_nEndB; ++j) {
        const std::uint32_t id = lines.m_idB[static_cast<std::size_t>(j)];
        if (id != kNoLine) {
            std::uint8_t& seen = middle.m_seenB[id];
            seen = static_cast<std::uint8_t>(seen + (seen < 2 ? 1 : 0));
        }
    }
    return middle;
}

// Whether a pair of unique lines lies further apart than bound.
bool AnyPairPast(const SInternedLines& lines, const SMiddle& middle, std::int64_t bound) {
    for (int j = middle.m_nFrom; j < middle.m_nEndB; ++j) {
        const std::uint32_t id = lines.m_idB[static_cast<std::size_t>(j)];
        if (middle.IsPair(id) && std::abs(std::int64_t{middle.m_lineA[id]} - j) > bound) {
            return true;
        }
    }
    return false;
}

void ListPairs(const SInternedLines& lines, SMiddle& middle) {
    const int from = middle.m_nFrom;
    middle.m_kindA.assign(static_cast<std::size_t>(middle.m_nEndA - from), 0);
    // The pairs are counted first, so that their list is made once at its size: grown by
    // doubling it took a dozen copies, each into memory of its own.
    std::size_t pairs = 0;
    for (std::size_t id = 0; id < middle.m_lineA.size(); ++id) {
        const std::uint32_t i = middle.m_lineA[id];
        if (i != kNoLine) {
            middle.m_kindA[i - static_cast<std::uint32_t>(from)] = kOnceInA;
            pairs += middle.m_seenB[id] == 1 ? 1 : 0;
        }
    }
    middle.m_pairs.reserve(pairs);
    for (int j = from; j < middle.m_nEndB; ++j) {
        const std::uint32_t id = lines.m_idB[static_cast<std::size_t>(j)];
        if (middle.IsPair(id)) {
            const int i = static_cast<int>(middle.m_lineA[id]);
            middle.m_pairs.push_back(SMatch{i, j});
            middle.m_kindA[static_cast<std::size_t>(i - from)] |= kPaired;
        }
    }
    CLargeVector<std::uint32_t>().swap(middle.m_lineA);
    CLargeVector<std::uint8_t>().swap(middle.m_seenB);
}

// Whether the windowed matches hold every pair of unique lines: then nothing was
// displaced past the window that these lines could lead back, and the stretches between
// them were searched with a bound that covered them, or as good as.
bool HoldsEveryPair(const CLargeVector<SMatch>& windowed, const SMiddle& middle) {
    const CLargeVector<SMatch>& pairs = middle.m_pairs;
    std::size_t paired = 0;
    // Both lists ascend in the second file.
    for (std::size_t m = 0, p = 0; m < windowed.size() && p < pairs.size(); ++m) {
        while (p < pairs.size() && pairs[p].m_nJ < windowed[m].m_nJ) {
            ++p;
        }
        paired += p < pairs.size() && pairs[p].m_nJ == windowed[m].m_nJ &&
                          pairs[p].m_nI == windowed[m].m_nI
                      ? 1
                      : 0;
    }
    return paired == pairs.size();
}

// The length of the longest ascending run of the values that pass, in their order, by
// patience sorting.
template <class Values, class Pass> std::size_t LongestAscending(const Values& values, Pass&& pass) {
    CLargeVector<int> tails; // the least end of a run of each length
    for (const auto& v : values) {
        if (!pass(v)) {
            continue;
        }
        const int x = v.m_nI;
        // Most of them come in ascending order: they lengthen the longest run.
        if (tails.empty() || tails.back() < x) {
            tails.push_back(x);
        } else {
            *std::lower_bound(tails.begin(), tails.end(), x) = x;
        }
    }
    return tails.size();
}

// At most as many matches as a windowed search with this bound can find, which pairs
// lines only when their numbers differ by at most bound: the common start and end; the
// unique pairs inside the bound that ascend in both files; and for each other key, as
// many of its lines as pair one to one within the bound (taken in second-file order,
// each with the lowest first-file line of its key within reach).
std::uint64_t WindowedAtMost(const SInternedLines& lines, int nA, const SMiddle& middle,
                             std::int64_t bound) {
    const int from = middle.m_nFrom;
    const std::uint64_t ends = static_cast<std::uint64_t>(from) + static_cast<std::uint64_t>(nA - middle.m_nEndA);
    const std::size_t ids = lines.m_occStart.size() - 1;
    // By id: the next first-file line of its key that may still pair, as an index into
    // m_occ. The lines of the common start are passed at once.
    CLargeVector<std::uint32_t> next(ids);
    for (std::size_t id = 0; id < ids; ++id) {
        std::uint32_t n = lines.m_occStart[id];
        while (n < lines.m_occStart[id + 1] && lines.m_occ[n] < from) {
            ++n;
        }
        next[id] = n;
    }
    std::uint64_t paired = 0;
    for (int j = from; j < middle.m_nEndB; ++j) {
        const std::uint32_t id = lines.m_idB[static_cast<std::size_t>(j)];
        if (id == kNoLine) {
            continue;
        }
        std::uint32_t n = next[id];
        const std::uint32_t end = lines.m_occStart[id + 1];
        while (n < end && lines.m_occ[n] < j - bound) {
            ++n;
        }
        if (n < end && lines.m_occ[n] < middle.m_nEndA && lines.m_occ[n] <= j + bound) {
            ++paired;
            ++n;
        }
        next[id] = n;
    }
    // Of the unique pairs, that count took each one inside the bound; they stand for the
    // longest ascending run of them instead.
    auto inside = [&](const SMatch& m) { return std::abs(std::int64_t{m.m_nI} - m.m_nJ) <= bound; };
    std::uint64_t insideCount = 0;
    for (const SMatch& m : middle.m_pairs) {
        insideCount += inside(m) ? 1 : 0;
    }
    return ends + paired - insideCount + LongestAscending(middle.m_pairs, inside);
}

// The unique pairs thinned to the chain that ascends in both files and holds the most
// lines: each pair counts with the equal lines around it on its diagonal, so that a
// moved block of many unique lines does not win over a longer stretch with fewer of
// them. These are the lines a shift or a moved block cannot mislead, whatever their
// distance.
CLargeVector<SMatch> UniqueAnchors(const SInternedLines& lines, const CLargeVector<std::uint32_t>& idA,
                                   const SMiddle& middle) {
    const int from = middle.m_nFrom;
    const int nA = middle.m_nEndA;
    const int nB = middle.m_nEndB;
    const CLargeVector<std::uint8_t>& kindA = middle.m_kindA;
    const CLargeVector<SMatch>& pairs = middle.m_pairs;
    auto uniqueInA = [&](int i) { return (kindA[static_cast<std::size_t>(i - from)] & kOnceInA) != 0; };
    auto equal = [&](int i, int j) {
        return idA[static_cast<std::size_t>(i)] == lines.m_idB[static_cast<std::size_t>(j)];
    };
    // The run of equal lines after a pair, and the one before it unless it reaches a
    // unique line paired on the same diagonal (whose own run after it counts them).
    // Runs stop at lines unique in the first file, so all of them together cover each
    // first-file line at most twice. Pairs come in second-file order, and in a shifted
    // stretch each one's run after it reaches the next pair on its diagonal: that pair's
    // run before it would only walk back to this one and count nothing, so it is not
    // walked (half the walking on such stretches).
    int lastI = -1;   // the pair weighed last
    int lastJ = -1;
    int lastEnd = -1; // where its run after it stopped
    auto weight = [&](int i, int j) {
        std::int64_t w = 1;
        const bool reached = lastEnd == i && i - lastI == j - lastJ;
        int x = i + 1;
        for (int y = j + 1; x < nA && y < nB && !uniqueInA(x) && equal(x, y); ++x, ++y) {
            ++w;
        }
        lastI = i;
        lastJ = j;
        lastEnd = x;
        if (reached) {
            return w;
        }
        x = i - 1;
        int y = j - 1;
        while (x >= from && y >= from && !uniqueInA(x) && equal(x, y)) {
            --x;
            --y;
        }
        if (x < from || y < from || !equal(x, y)) {
            w += i - 1 - x;
        }
        return w;
    };
    // The heaviest ascending chain of the unique pairs, taken in second-file order: a
    // tree of prefix maxima over the first-file lines gives the best chain ending below
    // a line. A pair that follows the one before it on the same diagonal, with no
    // first-file line of another pair between them, extends that one's chain, the
    // heaviest below it; and from then on it hides that one from every query, so only
    // the last pair of such a run enters the tree.
    CLargeVector<std::uint32_t> before(pairs.size());
    CLargeVector<std::int64_t> best(pairs.size());
    const std::size_t size = static_cast<std::size_t>(nA - from) + 1;
    CLargeVector<std::int64_t> treeBest(size, 0);
    CLargeVector<std::uint32_t> treePair(size, kNoNode);
    std::uint32_t pending = kNoNode;
    // (i, j) lies after p on its diagonal with no first-file line of a unique pair
    // between them. Each pair is p once, and the walk stops at the first such line, so
    // these walks cover each first-file line at most once.
    auto Follows = [&](const SMatch& p, int i, int j) {
        if (i <= p.m_nI || i - p.m_nI != j - p.m_nJ) {
            return false;
        }
        int x = p.m_nI + 1;
        while (x < i && (kindA[static_cast<std::size_t>(x - from)] & kPaired) == 0) {
            ++x;
        }
        return x == i;
    };
    auto enter = [&](std::uint32_t p) {
        const std::size_t first = static_cast<std::size_t>(pairs[p].m_nI - from) + 1;
        for (std::size_t x = first; x < size; x += x & (~x + 1)) {
            if (best[p] > treeBest[x]) {
                treeBest[x] = best[p];
                treePair[x] = p;
            }
        }
    };
    for (std::uint32_t p = 0; p < pairs.size(); ++p) {
        const int i = pairs[p].m_nI;
        const int j = pairs[p].m_nJ;
        std::int64_t below = 0;
        std::uint32_t link = kNoNode;
        if (pending != kNoNode && Follows(pairs[pending], i, j)) {
            below = best[pending];
            link = pending;
        } else {
            if (pending != kNoNode) {
                enter(pending);
            }
            for (std::size_t x = static_cast<std::size_t>(i - from); x > 0; x &= x - 1) {
                if (treeBest[x] > below) {
                    below = treeBest[x];
                    link = treePair[x];
                }
            }
        }
        pending = p;
        before[p] = link;
        best[p] = below + weight(i, j);
    }
    if (pending != kNoNode) {
        enter(pending);
    }
    std::uint32_t t = kNoNode;
    for (std::size_t x = size - 1; x > 0; x &= x - 1) {
        if (treePair[x] != kNoNode && (t == kNoNode || best[treePair[x]] > best[t])) {
            t = treePair[x];
        }
    }
    std::size_t length = 0;
    for (std::uint32_t u = t; u != kNoNode; u = before[u]) {
        ++length;
    }
    CLargeVector<SMatch> anchors(length);
    for (std::size_t k = length; k-- > 0;) {
        anchors[k] = pairs[t];
        t = before[t];
    }
    return anchors;
}

// A stretch between two anchors that had too many candidates to search: the windowed
// matches inside it go in at m_nAt of the anchored matches.
struct SGap {
    std::size_t m_nAt;
    int m_nA0, m_nA1, m_nB0, m_nB1;
};

// The windowed matches inside [a0, a1) x [b0, b1), from w on, appended to out; w moves
// past them.
void TakeWindowed(const CLargeVector<SMatch>& windowed, std::size_t& w, int a0, int a1, int b0,
                  int b1, CLargeVector<SMatch>& out) {
    while (w < windowed.size() && (windowed[w].m_nI < a0 || windowed[w].m_nJ < b0)) {
        ++w;
    }
    for (; w < windowed.size() && windowed[w].m_nI < a1 && windowed[w].m_nJ < b1; ++w) {
        out.push_back(windowed[w]);
    }
}

// The whole comparison again, led by the unique anchors: the stretches between two of
// them searched with a bound that covers the stretch, or, where that would be too many
// candidates, paired as the windowed search paired them. Without the windowed matches
// (not searched yet, and perhaps never), such stretches are left as gaps to fill.
CLargeVector<SMatch> AnchoredSearch(CSectionSearch& search, const SInternedLines& lines, int nA,
                                    int nB, const SMiddle& middle,
                                    const CLargeVector<SMatch>* windowed, bool harder,
                                    CLargeVector<SGap>& gaps) {
    const CLargeVector<SMatch> anchors = UniqueAnchors(lines, search.IdsA(), middle);
    const int from = middle.m_nFrom;
    CLargeVector<SMatch> out;
    out.reserve(windowed ? windowed->size() : static_cast<std::size_t>(std::min(nA, nB)));
    for (int t = 0; t < from; ++t) {
        out.push_back(SMatch{t, t});
    }
    std::size_t w = 0;
    int a = from;
    int b = from;
    for (std::size_t k = 0; k <= anchors.size(); ++k) {
        const int a1 = k < anchors.size() ? anchors[k].m_nI : middle.m_nEndA;
        const int b1 = k < anchors.size() ? anchors[k].m_nJ : middle.m_nEndB;
        if (a < a1 && b < b1 && !search.Search(a, a1, b, b1, harder, out)) {
            if (windowed) {
                TakeWindowed(*windowed, w, a, a1, b, b1, out);
            } else {
                gaps.push_back(SGap{out.size(), a, a1, b, b1});
            }
        }
        if (k < anchors.size()) {
            out.push_back(anchors[k]);
            a = a1 + 1;
            b = b1 + 1;
        }
    }
    for (int t = nA - middle.m_nEndA; t > 0; --t) {
        out.push_back(SMatch{nA - t, nB - t});
    }
    return out;
}

// The anchored matches with the windowed matches put into their gaps.
CLargeVector<SMatch> FillGaps(const CLargeVector<SMatch>& anchored, const CLargeVector<SGap>& gaps,
                              const CLargeVector<SMatch>& windowed) {
    CLargeVector<SMatch> filled;
    filled.reserve(anchored.size());
    std::size_t from = 0;
    std::size_t w = 0;
    for (const SGap& gap : gaps) {
        filled.insert(filled.end(), anchored.begin() + static_cast<std::ptrdiff_t>(from),
                      anchored.begin() + static_cast<std::ptrdiff_t>(gap.m_nAt));
        TakeWindowed(windowed, w, gap.m_nA0, gap.m_nA1, gap.m_nB0, gap.m_nB1, filled);
        from = gap.m_nAt;
    }
    filled.insert(filled.end(), anchored.begin() + static_cast<std::ptrdiff_t>(from), anchored.end());
    return filled;
}

// The unique lines can lead into a block that moved, whose few unique lines outweigh
// many equal lines of other kinds (empty lines, braces) around where it was: those would
// pair if the block did not. So each island of matches that lies off the diagonals of
// the islands on both sides of it, by more than its own matches, is given up for a
// search of the stretch from the island before to the island after, when that finds
// more. Islands are runs of matches whose diagonals differ by at most kIslandGap from
// one match to the next (byDiagonal), or with at most half as many lines of either file
// between two matches. The searches together take at most as many candidates as one
// section may.
constexpr int kIslandGap = 32;

CLargeVector<SMatch> DropIslands(CSectionSearch& search, int nA, int nB, CLargeVector<SMatch> matches,
                                 bool harder, bool byDiagonal) {
    auto diagonal = [&](std::size_t m) {
        return std::int64_t{matches[m].m_nJ} - matches[m].m_nI;
    };
    auto apart = [&](std::size_t m) {
        return byDiagonal ? std::abs(diagonal(m) - diagonal(m - 1)) > kIslandGap
                          : matches[m].m_nI - matches[m - 1].m_nI > kIslandGap / 2 + 1 ||
                                matches[m].m_nJ - matches[m - 1].m_nJ > kIslandGap / 2 + 1;
    };
    search.SetBudget(kCandidatesAlways + kCandidatesPerLine * static_cast<std::uint64_t>(nA + nB));
    // Most islands stay: the matches are copied only from the first one given up on, and
    // matches[0, copied) are in out from then on.
    CLargeVector<SMatch> out;
    bool changed = false;
    std::size_t copied = 0;
    SMatch last{-1, -1}; // the last match kept
    for (std::size_t first = 0, end = 0; first < matches.size(); first = end) {
        end = first + 1;
        while (end < matches.size() && !apart(end)) {
            ++end;
        }
        const std::int64_t size = static_cast<std::int64_t>(end - first);
        const bool off = first > 0 && end < matches.size() &&
                         std::abs(diagonal(first) - diagonal(first - 1)) > size &&
                         std::abs(diagonal(first) - diagonal(end)) > size;
        if (off) {
            // From after what is kept so far to the next island's first match.
            const int a0 = last.m_nI + 1;
            const int b0 = last.m_nJ + 1;
            const int a1 = matches[end].m_nI;
            const int b1 = matches[end].m_nJ;
            CLargeVector<SMatch> found;
            if (search.PairableLines(a0, a1, b0, b1) > static_cast<std::uint64_t>(size) &&
                search.Search(a0, a1, b0, b1, harder, found) &&
                found.size() > static_cast<std::size_t>(size)) {
                if (!changed) {
                    out.reserve(matches.size() - static_cast<std::size_t>(size) + found.size());
                    changed = true;
                }
                out.insert(out.end(), matches.begin() + static_cast<std::ptrdiff_t>(copied),
                           matches.begin() + static_cast<std::ptrdiff_t>(first));
                out.insert(out.end(), found.begin(), found.end());
                copied = end;
                last = found.back();
                continue;
            }
        }
        last = matches[end - 1];
    }
    search.SetBudget(kNoBudget);
    if (!changed) {
        return matches;
    }
    out.insert(out.end(), matches.begin() + static_cast<std::ptrdiff_t>(copied), matches.end());
    return out;
}

// The anchored matches without the islands that lie off their neighbours' diagonals.
CLargeVector<SMatch> WithoutIslands(CSectionSearch& search, int nA, int nB,
                                    CLargeVector<SMatch> anchored, bool harder) {
    if (!anchored.empty()) {
        anchored = DropIslands(search, nA, nB, std::move(anchored), harder, true);
        anchored = DropIslands(search, nA, nB, std::move(anchored), harder, false);
    }
    return anchored;
}

// Each change section the windowed matches leave searched again, or the attempt led by
// unique lines (empty when it was not made), whichever has more common lines. When the
// attempt has as many as the sections could give at the most, they are not searched.
CLargeVector<SMatch> SectionsOrAnchored(CSectionSearch& search, int nA, int nB,
                                        const CLargeVector<SMatch>& matches, bool harder,
                                        CLargeVector<SMatch> anchored) {
    auto eachSection = [&](auto&& what) {
        int a = 0;
        int b = 0;
        for (std::size_t m = 0; m <= matches.size(); ++m) {
            const int a1 = m < matches.size() ? matches[m].m_nI : nA;
            const int b1 = m < matches.size() ? matches[m].m_nJ : nB;
            if (a < a1 && b < b1) {
                what(a, a1, b, b1);
            }
            if (m < matches.size()) {
                what(a1, a1, b1, b1, &matches[m]);
                a = a1 + 1;
                b = b1 + 1;
            }
        }
    };
    std::uint64_t most = matches.size();
    eachSection([&](int a0, int a1, int b0, int b1, const SMatch* match = nullptr) {
        most += match ? 0 : search.PairableLines(a0, a1, b0, b1);
    });
    if (most == matches.size()) {
        return anchored.size() > most ? anchored : matches; // no section can gain a line
    }
    if (anchored.size() >= most) {
        return anchored;
    }
    CLargeVector<SMatch> out;
    out.reserve(matches.size());
    eachSection([&](int a0, int a1, int b0, int b1, const SMatch* match = nullptr) {
        if (match) {
            out.push_back(*match);
        } else {
            search.Search(a0, a1, b0, b1, harder, out);
        }
    });
    if (anchored.size() > out.size()) {
        return anchored;
    }
    return out;
}

// Each change section the windowed matches leave is searched again; but they can cut a
// shifted stretch into many small sections, none of which holds a pair of its own: lines
// that are unique in both files lead a second attempt, unless the windowed matches hold
// all of them, and the one with more common lines is kept.
CLargeVector<SMatch> RefineWith(CSectionSearch& search, const SInternedLines& lines, int nA, int nB,
                                SMiddle& middle, const CLargeVector<SMatch>& matches, bool harder) {
    if (matches.size() == static_cast<std::size_t>(std::min(nA, nB))) {
        return matches; // every line of the shorter file is paired
    }
    CLargeVector<SMatch> anchored;
    if (!HoldsEveryPair(matches, middle)) {
        CLargeVector<SGap> gaps; // none: the windowed matches fill them at once
        anchored = WithoutIslands(search, nA, nB,
                                  AnchoredSearch(search, lines, nA, nB, middle, &matches, harder, gaps),
                                  harder);
    }
    middle = SMiddle(); // not needed any more: let it go before the sections' tables come
    return SectionsOrAnchored(search, nA, nB, matches, harder, std::move(anchored));
}

} // namespace

CLargeVector<SMatch> RefineSections(const SInternedLines& lines, int nA, int nB,
                                    const CLargeVector<SMatch>& matches, bool harder) {
    if (matches.size() == static_cast<std::size_t>(std::min(nA, nB))) {
        return matches;
    }
    SMiddle middle = FindMiddle(lines, nA, nB);
    ListPairs(lines, middle);
    CSectionSearch search(lines, nA);
    return RefineWith(search, lines, nA, nB, middle, matches, harder);
}

CLargeVector<SMatch> SearchRefined(const SInternedLines& lines, int nA, int nB, std::int64_t bound,
                                   bool harder) {
    auto windowedSearch = [&] {
        return harder ? HarderSearch(lines, nA, nB, bound) : PlainSearch(lines, nA, nB, bound);
    };
    SMiddle middle = FindMiddle(lines, nA, nB);
    // A negative bound pairs nothing, at no cost: the sections are the whole files.
    if (bound < 0 || !AnyPairPast(lines, middle, bound)) {
        // Only the keys are held while the windowed search runs, not the pairs and the
        // tables of refining.
        const CLargeVector<SMatch> matches = windowedSearch();
        if (matches.size() == static_cast<std::size_t>(std::min(nA, nB))) {
            return matches;
        }
        ListPairs(lines, middle);
        CSectionSearch search(lines, nA);
        return RefineWith(search, lines, nA, nB, middle, matches, harder);
    }
    ListPairs(lines, middle);
    CSectionSearch search(lines, nA);
    // A unique pair lies past the window, where the windowed matches cannot hold it: the
    // attempt led by those pairs is made in any case. When it has as many matches as the
    // windowed search could find at the most, that search is not needed at all.
    CLargeVector<SGap> gaps;
    CLargeVector<SMatch> anchored =
        AnchoredSearch(search, lines, nA, nB, middle, nullptr, harder, gaps);
    if (gaps.empty()) {
        anchored = WithoutIslands(search, nA, nB, std::move(anchored), harder);
        if (anchored.size() >= WindowedAtMost(lines, nA, middle, bound)) {
            return anchored;
        }
    }
    middle = SMiddle();
    const CLargeVector<SMatch> matches = windowedSearch();
    if (matches.size() == static_cast<std::size_t>(std::min(nA, nB))) {
        return matches;
    }
    if (!gaps.empty()) {
        anchored = WithoutIslands(search, nA, nB, FillGaps(anchored, gaps, matches), harder);
    }
    return SectionsOrAnchored(search, nA, nB, matches, harder, std::move(anchored));
}

std::uint64_t PairableLinesAtMost(const SInternedLines& lines, int nA, int a0, int a1, int b0,
                                  int b1) {
    CSectionSearch search(lines, nA);
    return search.PairableLines(a0, a1, b0, b1);
}
