#include "DiffFiles.h"

#include "DiffReader.h"
#include "LargeAlloc.h"
#include "MessageSink.h"
#include "SourceFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

inline std::string_view KeyOf(const CSourceFile& file, int line, bool ignoreWhiteSpace) {
    std::string_view text = file.GetLineView(line);
    return ignoreWhiteSpace ? CSourceFile::TrimView(text) : text;
}

std::uint64_t Read8(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint64_t Read4(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t HashKey(std::string_view key) {
    // A multiply-and-fold hash over 8-byte words: fast on short lines and good enough
    // for an open-addressing table that compares whole keys on a hash match. Short
    // tails are read as overlapping fixed-size words, never past the key's end, so that
    // no line costs a call for a copy of odd length.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key.data());
    std::size_t n = key.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    auto mix = [](std::uint64_t a, std::uint64_t b) {
        __uint128_t m =
            static_cast<__uint128_t>(a ^ 0xA0761D6478BD642Full) * (b ^ 0xE7037ED1A0B428DBull);
        return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
    };
    std::uint64_t a = 0, b = 0;
    if (n <= 16) {
        if (n >= 8) {
            a = Read8(p);
            b = Read8(p + n - 8);
        } else if (n >= 4) {
            a = Read4(p);
            b = Read4(p + n - 4);
        } else if (n > 0) {
            a = (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[n >> 1]} << 8) | p[n - 1];
        }
    } else {
        std::size_t left = n;
        while (left > 16) {
            h = mix(h ^ Read8(p), Read8(p + 8));
            p += 16;
            left -= 16;
        }
        a = Read8(p + left - 16);
        b = Read8(p + left - 8);
    }
    return mix(h ^ a, b ^ n);
}

// Lines interned to small integers: equal keys get equal ids. The first file's lines
// are inserted, the second file's only looked up, so an id always names a line of A.
class CLineIds {
public:
    explicit CLineIds(int lines) {
        std::size_t capacity = 16;
        while (capacity < static_cast<std::size_t>(lines) * 2) {
            capacity <<= 1;
        }
        m_slots.assign(capacity, Slot{0, kNone});
        m_mask = capacity - 1;
        m_keys.reserve(static_cast<std::size_t>(lines));
    }

    // Lookups run ahead of use: the hash of a line a few places on is computed and its
    // slot fetched into the cache while the current line is placed, because on files of
    // millions of lines nearly every probe would otherwise wait for memory. (Fetching
    // the key a slot names as well, in a second stage, was measured slower: it has to
    // read the slot before its fetch has landed.)
    template <class KeyAt, class Use> void ForEachKey(int count, KeyAt keyAt, Use use) const {
        constexpr int kAhead = 16;
        std::uint64_t hashes[kAhead];
        for (int n = 0; n < count && n < kAhead; ++n) {
            hashes[n] = HashKey(keyAt(n));
            __builtin_prefetch(&m_slots[hashes[n] & m_mask]);
        }
        for (int n = 0; n < count; ++n) {
            std::uint64_t h = hashes[n % kAhead];
            if (n + kAhead < count) {
                std::uint64_t ahead = HashKey(keyAt(n + kAhead));
                hashes[n % kAhead] = ahead;
                __builtin_prefetch(&m_slots[ahead & m_mask]);
            }
            use(n, h);
        }
    }

    std::uint32_t Insert(std::string_view key, std::uint64_t h) {
        std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t s = h & m_mask;; s = (s + 1) & m_mask) {
            Slot& slot = m_slots[s];
            if (slot.m_nId == kNone) {
                slot = Slot{tag, static_cast<std::uint32_t>(m_keys.size())};
                m_keys.push_back(SKey{key.data(), key.size()});
                return slot.m_nId;
            }
            if (slot.m_nTag == tag && Same(slot.m_nId, key)) {
                return slot.m_nId;
            }
        }
    }

    std::uint32_t Find(std::string_view key, std::uint64_t h) const {
        std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t s = h & m_mask;; s = (s + 1) & m_mask) {
            const Slot& slot = m_slots[s];
            if (slot.m_nId == kNone) {
                return kNone;
            }
            if (slot.m_nTag == tag && Same(slot.m_nId, key)) {
                return slot.m_nId;
            }
        }
    }

    std::size_t Count() const { return m_keys.size(); }

private:
    struct Slot {
        std::uint32_t m_nTag;
        std::uint32_t m_nId;
    };
    // The key of an id's first line, kept by id so that a comparison goes to its text
    // in one step.
    struct SKey {
        const char* m_p;
        std::size_t m_n;
    };

    bool Same(std::uint32_t id, std::string_view key) const {
        const SKey& k = m_keys[id];
        return k.m_n == key.size() && std::memcmp(k.m_p, key.data(), k.m_n) == 0;
    }

    CLargeVector<Slot> m_slots;
    CLargeVector<SKey> m_keys;
    std::size_t m_mask = 0;
};

struct SMatchNode {
    int m_nI;
    int m_nJ;
    std::uint32_t m_nPred;
    std::uint32_t m_nRefs; // chain ends and successors that refer to this node
};

// Match nodes in chunks with reference counts: a node that no chain end and no later
// node refers to is reused at once, so memory follows the live chains, not the number
// of candidates the search has seen.
class CNodeArena {
public:
    CNodeArena() = default;
    CNodeArena(const CNodeArena&) = delete;
    CNodeArena& operator=(const CNodeArena&) = delete;
    ~CNodeArena() {
        for (SMatchNode* chunk : m_chunks) {
            FreeLarge(chunk, kChunk * sizeof(SMatchNode));
        }
    }

    std::uint32_t Add(int i, int j, std::uint32_t pred) {
        std::uint32_t index;
        if (m_nFree != kNone) {
            index = m_nFree;
            m_nFree = (*this)[index].m_nPred;
        } else {
            if (m_nUsed == kChunk || m_chunks.empty()) {
                if ((m_chunks.size() + 1) * kChunk > kMaxNodes) {
                    throw std::bad_alloc(); // see kMaxNodes
                }
                // Left uninitialised: every node is written in full before it is read,
                // and pages of a chunk are touched only as its nodes are taken.
                m_chunks.reserve(m_chunks.size() + 1); // so that the push cannot throw
                m_chunks.push_back(
                    static_cast<SMatchNode*>(AllocLarge(kChunk * sizeof(SMatchNode))));
                m_nUsed = 0;
            }
            index = static_cast<std::uint32_t>((m_chunks.size() - 1) * kChunk + m_nUsed++);
        }
        SMatchNode& node = (*this)[index];
        node.m_nI = i;
        node.m_nJ = j;
        node.m_nPred = pred;
        node.m_nRefs = 0;
        if (pred != kNone) {
            ++(*this)[pred].m_nRefs;
        }
        return index;
    }

    // A node with one reference, held by the caller, that takes over the caller's
    // reference to pred.
    std::uint32_t AddOwned(int i, int j, std::uint32_t pred) {
        std::uint32_t index = Add(i, j, kNone);
        (*this)[index].m_nPred = pred;
        (*this)[index].m_nRefs = 1;
        return index;
    }

    void AddRef(std::uint32_t index) { ++(*this)[index].m_nRefs; }

    void Release(std::uint32_t index) {
        while (index != kNone) {
            SMatchNode& node = (*this)[index];
            if (--node.m_nRefs != 0) {
                return;
            }
            std::uint32_t pred = node.m_nPred;
            node.m_nPred = m_nFree;
            m_nFree = index;
            index = pred;
        }
    }

    SMatchNode& operator[](std::uint32_t index) { return m_chunks[index / kChunk][index % kChunk]; }
    const SMatchNode& operator[](std::uint32_t index) const {
        return m_chunks[index / kChunk][index % kChunk];
    }

private:
    static constexpr std::size_t kChunk = 1 << 14;
    // Indexes stay below the top bit, which the harder search uses as a flag, and
    // below 0x7FFFFFFF, which with the flag would read as kNone.
    static constexpr std::size_t kMaxNodes = (std::size_t{1} << 31) - 1;
    std::vector<SMatchNode*> m_chunks;
    std::size_t m_nUsed = 0;
    std::uint32_t m_nFree = kNone;
};

struct SRange {
    int m_nLo;
    int m_nHi;
};

// The harder search picks, among the chain ends from a range's start up to just before
// line i, the one that is as long as the range's first, has the largest gap, and among
// equal gaps the highest line: the rightmost maximum of the key length << 32 | gap.
//
// Only few chain ends can ever be that choice. A chain end in range t that is as long
// as t was made when its line became the start of range t, and range starts only move
// down; once range t is cut below a line, that line's chain end is shorter than its new
// range and stays out of every choice until it is replaced. So the candidates of range
// t are former starts of t, newest (lowest line) first, of which the ones at or above i
// drop out for good when a match at i cuts the range. Among the rest, an older (higher)
// one whose key is smaller than a newer one's can never win either: it drops out no
// later, and keys only grow. What is kept is one list of lines in ascending order, where
// range t's members have non-decreasing keys from its start upward, so the choice is
// its last member below i, and each line enters and leaves the list at most once per
// chain end. The members of one range are all as long as its number, so their gaps
// alone order them.
//
// The harder search also keeps each chain end here, by line, rather than as a node: most
// chain ends are dropped again before any later match builds on them, and one that
// stays a chain end can move on to a later second-file line in place. A chain end gets
// its node only when a match builds on it, or when it ends the result.
class CLiveEnds {
public:
    CLiveEnds(int lines, CNodeArena& nodes)
        : m_lines(static_cast<std::size_t>(lines), SLine{0, -1, -1, -1, kNone}), m_nodes(nodes) {}

    bool HasEnd(int line) const { return Line(line).m_nJ >= 0; }
    std::uint32_t Gap(int line) const { return Line(line).m_nGap; }
    int EndJ(int line) const { return Line(line).m_nJ; }

    // A new chain ends at line with its match on j, after pred (a node this call takes a
    // reference to, or kNone); one that ended there before is let go.
    void NewEnd(int line, int j, std::uint32_t pred, std::uint32_t gap) {
        if (pred != kNone) {
            m_nodes.AddRef(pred);
        }
        DropEnd(line);
        SLine& l = At(line);
        l.m_nGap = gap;
        l.m_nJ = j;
        l.m_nRef = pred;
    }

    // The chain end at line moves on to the later second-file line j, with the same
    // predecessor; the lines between count into its gap.
    void MoveEnd(int line, int j) {
        SLine& l = At(line);
        if (!OwnsNode(l)) {
            if (l.m_nRef != kNone) { // a chain's first match has no gap
                l.m_nGap += static_cast<std::uint32_t>(j - l.m_nJ);
            }
            l.m_nJ = j;
            return;
        }
        std::uint32_t index = l.m_nRef & ~kOwnNode;
        SMatchNode& node = m_nodes[index];
        if (node.m_nPred != kNone) {
            l.m_nGap += static_cast<std::uint32_t>(j - l.m_nJ);
        }
        l.m_nJ = j;
        if (node.m_nRefs == 1) {
            node.m_nJ = j; // nothing builds on the node: it moves too
        } else {
            // Later matches build on the node as it was: the chain end leaves it.
            std::uint32_t pred = node.m_nPred;
            if (pred != kNone) {
                m_nodes.AddRef(pred);
            }
            m_nodes.Release(index);
            l.m_nRef = pred;
        }
    }

    // Lets go of the chain end at line, if there is one.
    void DropEnd(int line) {
        SLine& l = At(line);
        if (l.m_nJ < 0) {
            return;
        }
        m_nodes.Release(OwnsNode(l) ? l.m_nRef & ~kOwnNode : l.m_nRef);
        l.m_nJ = -1;
        l.m_nRef = kNone;
    }

    // The node of the chain end at line, made now if it has none; the chain end's
    // reference to its predecessor passes to the node.
    std::uint32_t NodeOf(int line) {
        SLine& l = At(line);
        if (!OwnsNode(l)) {
            l.m_nRef = m_nodes.AddOwned(line, l.m_nJ, l.m_nRef) | kOwnNode;
        }
        return l.m_nRef & ~kOwnNode;
    }

    // Drops the members at or above line i that lie before `before` (a member), or
    // before the end of the list when it is -1; returns the last member left there, or -1.
    // The chain ends of the dropped lines are let go.
    int DropFrom(int before, int i) {
        int x = before >= 0 ? At(before).m_nPrev : m_tail;
        while (x >= i) {
            int p = At(x).m_nPrev;
            Unlink(x);
            DropEnd(x);
            x = p;
        }
        return x;
    }

    // Inserts line i just before `before` (a member), or at the end when it is -1.
    void InsertBefore(int i, int before) {
        int p = before >= 0 ? At(before).m_nPrev : m_tail;
        At(i).m_nPrev = p;
        At(i).m_nNext = before;
        (p >= 0 ? At(p).m_nNext : m_head) = i;
        (before >= 0 ? At(before).m_nPrev : m_tail) = i;
    }

    // Line i starts its range, which ends at hi: drops the members after it, up to hi,
    // whose gaps are smaller than its own, and lets their chain ends go.
    void DropBeaten(int i, int hi) {
        std::uint32_t gap = At(i).m_nGap;
        int x = At(i).m_nNext;
        while (x >= 0 && x <= hi && At(x).m_nGap < gap) {
            int n = At(x).m_nNext;
            Unlink(x);
            DropEnd(x);
            x = n;
        }
    }

private:
    // What is kept of a line side by side, as the list reads a line's gap and links
    // together.
    struct SLine {
        std::uint32_t m_nGap; // of the chain end at this line
        int m_nNext;          // list links
        int m_nPrev;
        int m_nJ; // the chain end's second-file line, or -1: no chain end
        // The node of the chain before it (or kNone), or once the chain end has a node
        // of its own, that node with kOwnNode set; node indexes stay below kOwnNode.
        std::uint32_t m_nRef;
    };
    static constexpr std::uint32_t kOwnNode = 0x80000000u;
    static bool OwnsNode(const SLine& l) { return l.m_nRef != kNone && (l.m_nRef & kOwnNode); }

    SLine& At(int line) { return m_lines[static_cast<std::size_t>(line)]; }
    const SLine& Line(int line) const { return m_lines[static_cast<std::size_t>(line)]; }

    void Unlink(int x) {
        int p = At(x).m_nPrev;
        int q = At(x).m_nNext;
        (p >= 0 ? At(p).m_nNext : m_head) = q;
        (q >= 0 ? At(q).m_nPrev : m_tail) = p;
    }

    CLargeVector<SLine> m_lines;
    CNodeArena& m_nodes;
    int m_head = -1;
    int m_tail = -1;
};

struct SMatch {
    int m_nI;
    int m_nJ;
};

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

// The longest-common-subsequence search over interned lines, in the manner of Hunt and
// Szymanski: second-file lines in order, their candidate first-file lines in descending
// order, and a table of ranges R where range t holds the first-file lines at which the
// longest chain found so far has length t. Returns the matched pairs in ascending order.
//
// What makes it fast without changing its result:
// - A line that starts a range can only repeat a match there (nothing happens without
//   the harder search), and a table from line to the range it starts tells that at once.
// - Without the harder search only the chain ends at range starts are ever read, so of
//   several candidates that fall into one range for one second-file line only the lowest
//   matters: the others would be passed over by it at once. The search jumps to it.
// - Chain ends that stop being range starts are let go, which frees their nodes.
// The two searches are one template, so that neither pays at every candidate for the
// tests of which one it is.
template <bool kHarder>
CLargeVector<SMatch> Search(int nA, int nB, const CLargeVector<std::uint32_t>& occStart,
                            const CLargeVector<int>& occ, const CLargeVector<std::uint32_t>& idB,
                            std::int64_t bound) {
    CLargeVector<SMatch> matches;
    if (nA == 0 || nB == 0 || bound < 0) {
        return matches;
    }
    CLargeVector<SRange> R(static_cast<std::size_t>(nA) + 2, SRange{-1, -1});
    R[0] = SRange{0, nA - 1};
    // The plain search's chain ends, by line; the harder search keeps its own.
    CLargeVector<std::uint32_t> C(kHarder ? 0 : static_cast<std::size_t>(nA), kNone);
    // startOf[x] is the range that line x starts, or -1.
    CLargeVector<int> startOf(static_cast<std::size_t>(nA), -1);
    startOf[0] = 0;
    CNodeArena nodes;
    std::unique_ptr<CLiveEnds> live;
    if constexpr (kHarder) {
        live = std::make_unique<CLiveEnds>(nA, nodes);
    }
    int k = 0;
    int hint = 0;

    // Finds the range that holds line i. Every line is in exactly one range in use, so
    // any search finds the same one; starting from the last answer keeps it short.
    auto findRange = [&](int i) {
        auto below = [&](int t) { return R[static_cast<std::size_t>(t)].m_nHi < i; };
        auto above = [&](int t) { return i < R[static_cast<std::size_t>(t)].m_nLo; };
        int t = std::min(hint, k);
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
                lo = std::max(0, hi - step + 1);
            }
            lo = std::max(lo, 0);
        } else {
            lo = t + 1;
            int step = 1;
            hi = lo;
            while (hi < k && below(hi)) {
                lo = hi + 1;
                step <<= 1;
                hi = std::min(k, lo + step - 1);
            }
            hi = std::min(hi, k);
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
        return -1;
    };

    // A new chain ends at line i with its match on j, after pred; gap is what only the
    // harder search keeps of it.
    auto setEnd = [&](int i, int j, std::uint32_t pred, std::uint32_t gap) {
        if constexpr (kHarder) {
            live->NewEnd(i, j, pred, gap);
        } else {
            std::uint32_t node = nodes.Add(i, j, pred);
            std::uint32_t old = C[static_cast<std::size_t>(i)];
            C[static_cast<std::size_t>(i)] = node;
            nodes.AddRef(node);
            nodes.Release(old);
        }
    };
    // Range t now starts at line i.
    auto setStart = [&](int t, int i) {
        int old = R[static_cast<std::size_t>(t)].m_nLo;
        if (old >= 0 && old != i) {
            startOf[static_cast<std::size_t>(old)] = -1;
            if constexpr (!kHarder) {
                nodes.Release(C[static_cast<std::size_t>(old)]);
                C[static_cast<std::size_t>(old)] = kNone;
            }
        }
        R[static_cast<std::size_t>(t)].m_nLo = i;
        startOf[static_cast<std::size_t>(i)] = t;
    };

    // For each key, the end of the candidates at or below j + bound; it only moves
    // forward as j grows.
    CLargeVector<std::uint32_t> reach(occStart.begin(), occStart.end() - 1);
    for (int j = 0; j < nB; ++j) {
        std::uint32_t id = idB[static_cast<std::size_t>(j)];
        if (id == kNone) {
            continue;
        }
        const int* first = occ.data() + occStart[id];
        const int* last = occ.data() + occStart[id + 1];
        // Only lines within the pairing bound of j are candidates: start at the highest
        // such line and walk down to the lowest.
        std::int64_t top = static_cast<std::int64_t>(j) + bound;
        std::int64_t bottom = static_cast<std::int64_t>(j) - bound;
        const int* p = occ.data() + reach[id];
        while (p != last && *p <= top) {
            ++p;
        }
        reach[id] = static_cast<std::uint32_t>(p - occ.data());
        while (p != first) {
            int i = *--p;
            if (i < bottom) {
                break;
            }
            int startsRange = startOf[static_cast<std::size_t>(i)];
            if (startsRange >= 0) {
                if (i == 0) {
                    if (startsRange != 0) {
                        continue; // line 0 is matched at most once
                    }
                    setEnd(0, j, kNone, 0);
                    if constexpr (kHarder) {
                        live->InsertBefore(0, k >= 1 ? R[1].m_nLo : -1);
                    }
                    if (R[0].m_nHi > R[1].m_nHi) {
                        R[1].m_nHi = R[0].m_nHi;
                    }
                    R[0] = SRange{-1, -1};
                    setStart(1, 0);
                    if (1 > k) {
                        k = 1;
                    }
                } else if constexpr (kHarder) {
                    // The chain end moves to the later second-file line, same predecessor.
                    if (!live->HasEnd(i)) {
                        continue;
                    }
                    live->MoveEnd(i, j);
                    live->DropBeaten(i, R[static_cast<std::size_t>(startsRange)].m_nHi);
                }
                continue;
            }
            int t = findRange(i);
            if (t < 0) {
                continue;
            }
            hint = t;
            const int lo = R[static_cast<std::size_t>(t)].m_nLo;
            if constexpr (!kHarder) {
                // Every candidate above lo, down to the lowest one inside the pairing
                // bound, is in this range.
                int floor = static_cast<int>(std::max<std::int64_t>(lo, bottom - 1));
                p = LowestAbove(first, p, floor);
                i = *p;
            }
            std::uint32_t pred = kNone;
            std::uint32_t gap = 0;
            // The start of range t + 1 before this match, for the harder search's list.
            const int nextStart = t + 1 <= k ? R[static_cast<std::size_t>(t) + 1].m_nLo : -1;
            if constexpr (!kHarder) {
                pred = C[static_cast<std::size_t>(lo)];
            } else {
                // The lines of range t from i upward are cut off into range t + 1, where
                // their chain ends are too short to be chosen again.
                int choice = live->DropFrom(nextStart, i);
                if (t > 0) { // a chain of range 0 has no predecessor
                    gap = live->Gap(choice) + static_cast<std::uint32_t>(i - choice - 1) +
                          static_cast<std::uint32_t>(j - live->EndJ(choice) - 1);
                    pred = live->NodeOf(choice);
                }
            }
            setEnd(i, j, pred, gap);
            if constexpr (kHarder) {
                live->InsertBefore(i, nextStart);
            }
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
            if constexpr (kHarder) {
                live->DropBeaten(i, next.m_nHi);
            }
        }
    }

    if (k > 0) {
        const int endLine = R[static_cast<std::size_t>(k)].m_nLo;
        std::uint32_t chainEnd;
        if constexpr (kHarder) {
            chainEnd = live->HasEnd(endLine) ? live->NodeOf(endLine) : kNone;
        } else {
            chainEnd = C[static_cast<std::size_t>(endLine)];
        }
        // The tables go before the matches are taken out, to keep the peak of memory down.
        live.reset();
        CLargeVector<SRange>().swap(R);
        CLargeVector<std::uint32_t>().swap(C);
        CLargeVector<int>().swap(startOf);
        CLargeVector<std::uint32_t>().swap(reach);
        matches.resize(static_cast<std::size_t>(k));
        std::size_t n = matches.size();
        for (std::uint32_t node = chainEnd; node != kNone && n > 0; node = nodes[node].m_nPred) {
            matches[--n] = SMatch{nodes[node].m_nI, nodes[node].m_nJ};
        }
        matches.erase(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return matches;
}

// A difference text that goes into the store of a CDiffText with its side record.
class CStoreOutput : public CDiffTextOutput {
public:
    explicit CStoreOutput(CDiffText& text) : m_text(text) {}
    void Begin(std::size_t lines) override {
        m_text.Clear();
        m_text.m_lineMarks.reserve(lines);
    }
    void Marker(EDiffLineMark mark, const char* text, std::size_t length) override {
        m_text.m_text.AppendString(text, length);
        m_text.m_lineMarks.push_back(mark);
    }
    void Lines(const CSourceFile& file, int from, int to) override {
        for (int n = from; n < to; ++n) {
            m_text.m_text.AppendLine(file.GetLine(n), file.GetLineLength(n));
            m_text.m_lineMarks.push_back(DL_CONTENT);
        }
    }

private:
    CDiffText& m_text;
};

// The marker lines of one stretch between two common lines.
std::size_t MarkersOfStretch(int a0, int a1, int b0, int b1) {
    if (a0 < a1) {
        return b0 < b1 ? 3 : 2;
    }
    return b0 < b1 ? 2 : 0;
}

void PutMarker(CDiffTextOutput& out, EDiffLineMark mark, const char* text, std::size_t size) {
    out.Marker(mark, text, size - 1);
}

// One stretch between two common lines: A's lines first, B's second.
void WriteStretch(CDiffTextOutput& out, const CSourceFile& a, int a0, int a1, const CSourceFile& b,
                  int b0, int b1) {
    if (a0 < a1) {
        PutMarker(out, DL_IFNDEF, kMarkIfndef, sizeof kMarkIfndef);
        out.Lines(a, a0, a1);
        if (b0 < b1) {
            PutMarker(out, DL_ELSE, kMarkElse, sizeof kMarkElse);
            out.Lines(b, b0, b1);
        }
        PutMarker(out, DL_ENDIF, kMarkEndifNot, sizeof kMarkEndifNot);
    } else if (b0 < b1) {
        PutMarker(out, DL_IFDEF, kMarkIfdef, sizeof kMarkIfdef);
        out.Lines(b, b0, b1);
        PutMarker(out, DL_ENDIF, kMarkEndifNot, sizeof kMarkEndifNot);
    }
}

int CompareFiles(const std::string& firstName, const std::string& secondName,
                 CDiffTextOutput& output, bool ignoreWhiteSpace, bool workHarder, int lineWindow,
                 CMessageSink* sink) {
    CSourceFile a;
    if (!a.Load(firstName, sink)) {
        return 0;
    }
    CSourceFile b;
    if (!b.Load(secondName, sink)) {
        return 0;
    }
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;

    CLargeVector<SMatch> matches;
    {
        // Occurrence lists of every key of A, ascending, packed one after another.
        CLargeVector<std::uint32_t> occStart;
        CLargeVector<int> occ;
        CLargeVector<std::uint32_t> idB;
        {
            CLineIds ids(nA);
            CLargeVector<std::uint32_t> idA(static_cast<std::size_t>(nA));
            auto keyA = [&](int i) { return KeyOf(a, i, ignoreWhiteSpace); };
            auto keyB = [&](int j) { return KeyOf(b, j, ignoreWhiteSpace); };
            ids.ForEachKey(nA, keyA, [&](int i, std::uint64_t h) {
                idA[static_cast<std::size_t>(i)] = ids.Insert(keyA(i), h);
            });
            occStart.assign(ids.Count() + 1, 0);
            for (std::uint32_t id : idA) {
                ++occStart[id + 1];
            }
            for (std::size_t n = 1; n < occStart.size(); ++n) {
                occStart[n] += occStart[n - 1];
            }
            occ.resize(static_cast<std::size_t>(nA));
            {
                CLargeVector<std::uint32_t> fill(occStart.begin(), occStart.end() - 1);
                for (int i = 0; i < nA; ++i) {
                    occ[fill[idA[static_cast<std::size_t>(i)]]++] = i;
                }
            }
            // A's ids are done with before B's are made, which then take their memory.
            CLargeVector<std::uint32_t>().swap(idA);
            idB.resize(static_cast<std::size_t>(nB));
            ids.ForEachKey(nB, keyB, [&](int j, std::uint64_t h) {
                idB[static_cast<std::size_t>(j)] = ids.Find(keyB(j), h);
            });
        }
        std::int64_t bound = (nA > nB ? nA - nB : nB - nA) + static_cast<std::int64_t>(lineWindow);
        matches = workHarder ? Search<true>(nA, nB, occStart, occ, idB, bound)
                             : Search<false>(nA, nB, occStart, occ, idB, bound);
    }

    // The number of lines is told first, so that a store can size its side record
    // exactly: every line of both files but the common ones once, and the markers of
    // each stretch.
    std::size_t lines =
        static_cast<std::size_t>(nA) + static_cast<std::size_t>(nB) - matches.size();
    int ai = 0;
    int bj = 0;
    for (const SMatch& m : matches) {
        lines += MarkersOfStretch(ai, m.m_nI, bj, m.m_nJ);
        ai = m.m_nI + 1;
        bj = m.m_nJ + 1;
    }
    lines += MarkersOfStretch(ai, nA, bj, nB);
    output.Begin(lines);
    ai = 0;
    bj = 0;
    for (std::size_t m = 0; m < matches.size();) {
        WriteStretch(output, a, ai, matches[m].m_nI, b, bj, matches[m].m_nJ);
        // A run of common lines goes out in one piece.
        std::size_t end = m + 1;
        while (end < matches.size() && matches[end].m_nI == matches[end - 1].m_nI + 1 &&
               matches[end].m_nJ == matches[end - 1].m_nJ + 1) {
            ++end;
        }
        ai = matches[end - 1].m_nI + 1;
        bj = matches[end - 1].m_nJ + 1;
        output.Lines(a, matches[m].m_nI, ai);
        m = end;
    }
    WriteStretch(output, a, ai, nA, b, bj, nB);
    return 1;
}

// CompareFiles, with running out of memory told to the sink as a failure like a file
// that cannot be loaded; outOfMemory says which of the two it was.
int CompareWithinMemory(const std::string& firstName, const std::string& secondName,
                        CDiffTextOutput& output, bool ignoreWhiteSpace, bool workHarder,
                        int lineWindow, CMessageSink* sink, bool& outOfMemory) {
    outOfMemory = false;
    try {
        return CompareFiles(firstName, secondName, output, ignoreWhiteSpace, workHarder, lineWindow,
                            sink);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
        if (sink) {
            sink->ShowMessage(NoMemoryToCompareMessage(firstName, secondName));
        }
        return 0;
    }
}

} // namespace

std::string NoMemoryToCompareMessage(const std::string& firstName, const std::string& secondName) {
    return "Not enough memory to compare " + firstName + " with " + secondName;
}

int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffText& output,
              bool ignoreWhiteSpace, bool workHarder, int lineWindow, CMessageSink* sink) {
    CStoreOutput store(output);
    bool outOfMemory = false;
    int result = CompareWithinMemory(firstName, secondName, store, ignoreWhiteSpace, workHarder,
                                     lineWindow, sink, outOfMemory);
    if (outOfMemory) {
        output.Clear(); // whatever was there, or a text cut short
    }
    return result;
}

int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffTextOutput& output,
              bool ignoreWhiteSpace, bool workHarder, int lineWindow, CMessageSink* sink) {
    bool outOfMemory = false;
    return CompareWithinMemory(firstName, secondName, output, ignoreWhiteSpace, workHarder,
                               lineWindow, sink, outOfMemory);
}
