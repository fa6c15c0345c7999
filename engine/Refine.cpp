#include "Refine.h"

#include "HarderSearch.h"
#include "PlainSearch.h"

#include <algorithm>
#include <cstdint>

namespace {

// A section's candidates may be this many times its lines, and a million more, before
// it is left as it is: beyond that the search of one section could cost more than the
// whole comparison.
constexpr std::uint64_t kCandidatesPerLine = 64;
constexpr std::uint64_t kCandidatesAlways = 1u << 20;

class CSectionSearch {
public:
    CSectionSearch(const SInternedLines& lines, int nA)
        : m_lines(lines), m_idA(static_cast<std::size_t>(nA)),
          m_localOf(lines.m_occStart.size() - 1, kNoLine),
          m_countB(lines.m_occStart.size() - 1, 0) {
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
        const int na = a1 - a0;
        const int nb = b1 - b0;
        SInternedLines local;
        std::vector<std::uint32_t> used; // the global ids given a local one
        for (int i = a0; i < a1; ++i) {
            const std::uint32_t id = m_idA[static_cast<std::size_t>(i)];
            if (m_localOf[id] == kNoLine) {
                m_localOf[id] = static_cast<std::uint32_t>(used.size());
                used.push_back(id);
            }
        }
        // Candidates: for each key, its lines in A's part times its lines in B's part.
        std::uint64_t candidates = 0;
        local.m_idB.resize(static_cast<std::size_t>(nb));
        for (int j = b0; j < b1; ++j) {
            const std::uint32_t id = m_lines.m_idB[static_cast<std::size_t>(j)];
            const std::uint32_t mine = id == kNoLine ? kNoLine : m_localOf[id];
            local.m_idB[static_cast<std::size_t>(j - b0)] = mine;
            if (mine != kNoLine) {
                ++m_countB[id];
            }
        }
        local.m_occStart.assign(used.size() + 1, 0);
        for (int i = a0; i < a1; ++i) {
            ++local.m_occStart[m_localOf[m_idA[static_cast<std::size_t>(i)]] + 1];
        }
        for (std::size_t n = 0; n < used.size(); ++n) {
            candidates += std::uint64_t{local.m_occStart[n + 1]} * m_countB[used[n]];
            m_countB[used[n]] = 0;
        }
        const bool searched =
            candidates <=
            kCandidatesAlways + kCandidatesPerLine * static_cast<std::uint64_t>(na + nb);
        if (searched) {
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
        for (std::uint32_t id : used) {
            m_localOf[id] = kNoLine;
        }
        return searched;
    }

private:
    const SInternedLines& m_lines;
    CLargeVector<std::uint32_t> m_idA;     // the id of each first-file line
    CLargeVector<std::uint32_t> m_localOf; // by global id: the id inside the section
    CLargeVector<std::uint32_t> m_countB;  // by global id: its lines in B's part
};

} // namespace

CLargeVector<SMatch> RefineSections(const SInternedLines& lines, int nA, int nB,
                                    const CLargeVector<SMatch>& matches, bool harder) {
    CLargeVector<SMatch> out;
    out.reserve(matches.size());
    CSectionSearch search(lines, nA);
    int a = 0;
    int b = 0;
    for (std::size_t m = 0; m <= matches.size(); ++m) {
        const int a1 = m < matches.size() ? matches[m].m_nI : nA;
        const int b1 = m < matches.size() ? matches[m].m_nJ : nB;
        if (a < a1 && b < b1) {
            search.Search(a, a1, b, b1, harder, out);
        }
        if (m < matches.size()) {
            out.push_back(matches[m]);
            a = a1 + 1;
            b = b1 + 1;
        }
    }
    return out;
}
