#pragma once

#include "LargeAlloc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

// A node index that names no node.
inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

// One pair of equal lines, i in the first file and j in the second.
struct SMatch {
    int m_nI;
    int m_nJ;
};

// The matches (t, t) in order, written straight into the result: a vector made to size
// would first be filled with zeros, one more pass over memory that on files of millions
// of lines is fresh.
struct CDiagonalMatches {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = SMatch;
    using difference_type = std::ptrdiff_t;
    using pointer = const SMatch*;
    using reference = SMatch;
    int m_nT;
    SMatch operator*() const { return SMatch{m_nT, m_nT}; }
    CDiagonalMatches& operator++() {
        ++m_nT;
        return *this;
    }
    difference_type operator-(const CDiagonalMatches& other) const { return m_nT - other.m_nT; }
    bool operator==(const CDiagonalMatches& other) const { return m_nT == other.m_nT; }
};

// A match of a chain, linked to the match before it.
struct SMatchNode {
    int m_nI;
    int m_nJ;
    std::uint32_t m_nPred;
    std::uint32_t m_nRefs; // chain ends and successors that refer to this node
};

// A run of matches on one diagonal, (m_nI - n, m_nJ - n) for n from m_nLen - 1 down to
// 0, linked to the run before it: a chain that follows a diagonal takes one node however
// long it is.
struct SRunNode {
    int m_nI;
    int m_nJ;
    std::uint32_t m_nPred;
    std::uint32_t m_nRefs;
    std::uint32_t m_nLen;
};

// Match nodes in chunks with reference counts: a node that no chain end and no later
// node refers to is reused at once, so memory follows the live chains, not the number
// of candidates the search has seen.
template <class TNode> class CNodeArenaOf {
public:
    CNodeArenaOf() = default;
    CNodeArenaOf(const CNodeArenaOf&) = delete;
    CNodeArenaOf& operator=(const CNodeArenaOf&) = delete;
    ~CNodeArenaOf() {
        for (TNode* chunk : m_chunks) {
            FreeLarge(chunk, (m_chunks.size() == 1 ? m_nLastSize : kChunk) * sizeof(TNode));
        }
    }

    std::uint32_t Add(int i, int j, std::uint32_t pred) {
        std::uint32_t index;
        if (m_nFree != kNoNode) {
            index = m_nFree;
            m_nFree = (*this)[index].m_nPred;
        } else {
            if (m_nUsed == m_nLastSize) {
                if (m_chunks.size() == 1 && m_nLastSize < kChunk) {
                    GrowFirstChunk();
                } else {
                    AddChunk();
                }
            }
            index = static_cast<std::uint32_t>((m_chunks.size() - 1) * kChunk + m_nUsed++);
        }
        TNode& node = (*this)[index];
        node.m_nI = i;
        node.m_nJ = j;
        node.m_nPred = pred;
        node.m_nRefs = 0;
        if constexpr (requires { node.m_nLen; }) {
            node.m_nLen = 1;
        }
        if (pred != kNoNode) {
            ++(*this)[pred].m_nRefs;
        }
        return index;
    }

    // A node with one reference, held by the caller, that takes over the caller's
    // reference to pred.
    std::uint32_t AddOwned(int i, int j, std::uint32_t pred) {
        std::uint32_t index = Add(i, j, kNoNode);
        (*this)[index].m_nPred = pred;
        (*this)[index].m_nRefs = 1;
        return index;
    }

    void AddRef(std::uint32_t index) { ++(*this)[index].m_nRefs; }

    // Asks for the node's memory ahead of a change of its count.
    void Prefetch(std::uint32_t index) const {
        if (index != kNoNode) {
            __builtin_prefetch(&(*this)[index], 1);
        }
    }

    void Release(std::uint32_t index) {
        while (index != kNoNode) {
            TNode& node = (*this)[index];
            if (--node.m_nRefs != 0) {
                return;
            }
            std::uint32_t pred = node.m_nPred;
            node.m_nPred = m_nFree;
            m_nFree = index;
            index = pred;
        }
    }

    TNode& operator[](std::uint32_t index) { return m_chunks[index / kChunk][index % kChunk]; }
    const TNode& operator[](std::uint32_t index) const {
        return m_chunks[index / kChunk][index % kChunk];
    }

private:
    // The first chunk starts small and doubles up to a whole chunk, so that a small
    // comparison takes little memory; its nodes keep their indexes as it grows.
    void GrowFirstChunk() {
        const std::size_t size = m_nLastSize * 2;
        auto* bigger = static_cast<TNode*>(AllocLarge(size * sizeof(TNode)));
        std::memcpy(static_cast<void*>(bigger), m_chunks[0], m_nUsed * sizeof(TNode));
        FreeLarge(m_chunks[0], m_nLastSize * sizeof(TNode));
        m_chunks[0] = bigger;
        m_nLastSize = size;
    }

    void AddChunk() {
        const std::size_t size = m_chunks.empty() ? kFirstChunk : kChunk;
        if (m_chunks.size() * kChunk + size > kMaxNodes) {
            throw std::bad_alloc(); // see kMaxNodes
        }
        // Left uninitialised: every node is written in full before it is read, and pages
        // of a chunk are touched only as its nodes are taken.
        m_chunks.reserve(m_chunks.size() + 1); // so that the push cannot throw
        m_chunks.push_back(static_cast<TNode*>(AllocLarge(size * sizeof(TNode))));
        m_nUsed = 0;
        m_nLastSize = size;
    }

    static constexpr std::size_t kChunk = 1 << 14;
    static constexpr std::size_t kFirstChunk = 1 << 8;
    // Indexes stay below the top bit, which the harder search uses as a flag, and
    // below 0x7FFFFFFF, which with the flag would read as kNoNode.
    static constexpr std::size_t kMaxNodes = (std::size_t{1} << 31) - 1;
    std::vector<TNode*> m_chunks;
    std::size_t m_nUsed = 0;
    std::size_t m_nLastSize = 0; // nodes the last chunk has room for
    std::uint32_t m_nFree = kNoNode;
};

using CNodeArena = CNodeArenaOf<SMatchNode>;

// The matches of the chain that ends at node end (or none, kNoNode), of length k, in
// ascending order. A chain whose first node stands for the end of a run of diagonal
// matches from (0, 0) on, the nodes of which were never made, names its length as
// diagonalLead: those matches are written in place.
template <class TNode>
CLargeVector<SMatch> TakeChain(const CNodeArenaOf<TNode>& nodes, std::uint32_t end, int k,
                               int diagonalLead = 0) {
    CLargeVector<SMatch> matches(static_cast<std::size_t>(k));
    std::size_t n = matches.size();
    for (std::uint32_t node = end; node != kNoNode && n > 0; node = nodes[node].m_nPred) {
        std::uint32_t len = 1;
        if constexpr (requires { nodes[node].m_nLen; }) {
            len = nodes[node].m_nLen;
        }
        for (std::uint32_t m = 0; m < len && n > 0; ++m) {
            matches[--n] = SMatch{nodes[node].m_nI - static_cast<int>(m),
                                  nodes[node].m_nJ - static_cast<int>(m)};
        }
    }
    for (; n > 0 && diagonalLead > 0; --diagonalLead) {
        --n;
        matches[n] = SMatch{static_cast<int>(n), static_cast<int>(n)};
    }
    matches.erase(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(n));
    return matches;
}
