#include "HarderSearch.h"

#include "RangeTable.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

using CRunArena = CNodeArenaOf<SRunNode>;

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
//
// The list may end in a group: members made at one second-file line after one choice,
// the candidates of that line above the top range's start but its lowest (see the walk
// below), which are kept as a slice of the line's list of candidates and the little
// they share, and made one by one only when something reads them. Most of them are
// dropped whole at the next line, when a match below them cuts the top range. The lower
// part of a group is one or more segments (m_segs), slices of that list in ascending
// order; a member x of segment s has its match on m_nGroupJ, the predecessor
// m_segs[s].m_nPred and the gap m_segs[s].m_nGap + x (as the walk counts it, modulo
// 2^32, and made only where that does not wrap across the group), so their gaps
// increase with their lines, and from one segment to the next (see
// NewGroupsOverMembers). A segment holds one reference to its predecessor for all its
// members: a count that is tested only for being 1, by a holder of another reference,
// is 1 with the segment exactly when it is with the members one by one.
//
// A group may have an upper part (see NewGroupOverGroup): members above the lower
// part's, with the gaps m_nUpperGap + x, each after the chain of the member of an older
// group, the one under, that lies next below it. Those chains ended when the upper part
// was made, so they are kept as that group was (its slice and match line; their gaps are
// in m_nUpperGap) and made into nodes only with the upper part's members. The group
// under is any group whose members' gaps have one base: its lower part's segments, each
// after its predecessor (kept in m_underSegs, with their references, for all the nodes
// they stand for), and its upper part, each member after the group under that, and so
// on down (m_unders). The upper part drops those references when its last member goes.
class CLiveEnds {
public:
    // For the lines from base up to lines - 1: no line below base is ever asked for.
    CLiveEnds(int lines, int base, CRunArena& nodes)
        : m_lines(static_cast<std::size_t>(lines - base), SLine{0, -1, -1, -1, kNoNode}),
          m_nodes(nodes), m_nBase(base), m_nDroppedTo(base) {}

    bool HasEnd(int line) {
        ENGINE_CHECK(line >= m_nDroppedTo, "a chain end let go is asked for");
        MakeGroupAt(line);
        return Line(line).m_nJ >= 0;
    }
    std::uint32_t Gap(int line) {
        ENGINE_CHECK(line >= m_nDroppedTo, "a chain end let go is asked for");
        MakeGroupAt(line);
        return Line(line).m_nGap;
    }
    int EndJ(int line) {
        ENGINE_CHECK(line >= m_nDroppedTo, "a chain end let go is asked for");
        MakeGroupAt(line);
        return Line(line).m_nJ;
    }
    // The member after line in the list, or -1.
    int Next(int line) {
        MakeGroup();
        return Line(line).m_nNext;
    }

    // The members [from, to) of the list of a second-file line's candidates, all above
    // every member, as a group (see above) with match j, predecessor pred (a node this
    // call takes one reference to) and gaps gapBase + x.
    void NewGroup(const int* from, const int* to, int j, std::uint32_t pred,
                  std::uint32_t gapBase) {
        MakeGroup();
        ENGINE_CHECK(m_tail < *from, "a group below a member");
        if (pred != kNoNode) {
            m_nodes.AddRef(pred);
        }
        m_segs.push_back(SSegment{from, to, pred, gapBase});
        m_nGroupFrom = *from;
        m_nGroupJ = j;
    }

    // The candidates [from, to) of second-file line j, at least two, all above every
    // member but those of the group that ends the list, as the walk would leave them
    // (see the walk): from[0] a chain end after the last member below the group, the
    // others a group of two parts, the upper one after the group that was there.
    // Returns false, with nothing changed, when the list has not that shape, the gaps of
    // that group have more than one base, a gap would wrap or the groups under are many.
    bool NewGroupOverGroup(const int* from, const int* to, int j) {
        // The group under the new one may have a lower part of several segments and an
        // upper part, as long as all its members' gaps have one base: then they are
        // those of one line's candidates, whichever member comes next below.
        const bool upper = m_pUpper != m_pUpperEnd;
        if (!HasGroup() || m_tail < 0 || (upper && m_unders.size() >= kMostUnders)) {
            return false;
        }
        const std::uint32_t groupGap = HasLower() ? m_segs[m_nSeg].m_nGap : m_nUpperGap;
        for (std::size_t s = m_nSeg; s < m_segs.size(); ++s) {
            if (m_segs[s].m_nGap != groupGap) {
                return false;
            }
        }
        if (upper && m_nUpperGap != groupGap) {
            return false;
        }
        const int* groupFrom = HasLower() ? m_segs[m_nSeg].m_pFrom : m_pUpper;
        const int* groupTo = upper ? m_pUpperEnd : m_segs.back().m_pTo;
        const int iLow = *from;
        const int iTop = to[-1];
        const int under = *groupFrom; // the older group's lowest member
        const int last = m_tail;      // the last member below it
        if (under < iLow || under >= iTop || last >= iLow) {
            return false;
        }
        using I64 = std::int64_t;
        constexpr I64 kMost = std::numeric_limits<std::uint32_t>::max();
        const SLine& l = Line(last);
        // Gaps as the walk makes them, without wrapping: lowBase + x after last,
        // underBase + g for a member g of the older group, upperBase + x after one.
        const I64 lowBase = static_cast<I64>(l.m_nGap) - (last + 1) + (j - l.m_nJ - 1);
        const I64 underBase = static_cast<I64>(groupGap + static_cast<std::uint32_t>(under)) -
                              under;
        const int underTop = groupTo[-1];
        if (static_cast<I64>(groupGap + static_cast<std::uint32_t>(underTop)) !=
            underBase + underTop) {
            return false;
        }
        const I64 upperBase = underBase + (j - m_nGroupJ - 2);
        const int* split = std::upper_bound(from + 1, to, under); // the first above it
        const int lowTop = split[-1];
        if (lowBase + iLow < 0 || lowBase + lowTop > kMost || upperBase + *split < 0 ||
            upperBase + iTop > kMost) {
            return false;
        }
        // The upper candidates whose gaps are below the lower part's largest are beaten.
        const I64 least = lowBase + lowTop;
        const int* keep = std::lower_bound(split, to, least - upperBase,
                                           [](int x, I64 v) { return x < v; });
        // The older group goes from the list (its members lie at or above iLow) but
        // stays, with its reference to its predecessor, as the one under.
        // The lower part's segments, with their holds on their predecessors, pass to the
        // group under.
        SUnder older{m_pUpper, m_pUpperEnd, m_nGroupJ};
        older.m_nSegFrom = m_underSegs.size();
        m_underSegs.insert(m_underSegs.end(), m_segs.begin() + static_cast<std::ptrdiff_t>(m_nSeg),
                           m_segs.end());
        older.m_nSegTo = m_underSegs.size();
        m_segs.clear();
        m_nSeg = 0;
        m_pUpper = m_pUpperEnd = nullptr;
        m_unders.push_back(older);
        m_nGroupFrom = std::numeric_limits<int>::max();
        const std::uint32_t pred = NodeOf(last);
        NewEnd(iLow, j, pred, static_cast<std::uint32_t>(lowBase + iLow));
        InsertBefore(iLow, -1);
        m_nGroupJ = j;
        if (from + 1 != split) {
            m_nodes.AddRef(pred);
            m_segs.push_back(SSegment{from + 1, split, pred, static_cast<std::uint32_t>(lowBase)});
        }
        if (keep != to) {
            m_pUpper = keep;
            m_pUpperEnd = to;
            m_nUpperGap = static_cast<std::uint32_t>(upperBase);
        } else {
            EndUpperPart();
        }
        SetGroupFrom();
        return true;
    }

    // The candidates [from, to) of second-file line j, at least two, all above the top
    // range's start, where members of the list lie among them (see the walk): from[0]
    // gets its chain end and the others become the parts of a group, one for each
    // member that comes next below some of them, after its chain. Members of a group
    // below from[0] are made one by one first. Returns false, with nothing else
    // changed, when a gap would wrap.
    bool NewGroupsOverMembers(const int* from, const int* to, int j) {
        const int iLow = *from;
        if (HasGroup() && m_nGroupFrom < iLow) {
            MakeGroup();
        }
        using I64 = std::int64_t;
        constexpr I64 kMost = std::numeric_limits<std::uint32_t>::max();
        const std::size_t n = static_cast<std::size_t>(to - from);
        m_picks.resize(n);
        // The member next below each candidate, with the gaps as the walk makes them:
        // from the top down, as the list is walked down.
        int cursor = m_tail; // the members made one by one lie below the group's
        for (std::size_t c = n; c-- > 0;) {
            const int i = from[c];
            SPick& pick = m_picks[c];
            I64 gap;
            int endJ;
            if (HasGroup() && m_nGroupFrom < i) {
                endJ = m_nGroupJ;
                if (m_pUpper != m_pUpperEnd && *m_pUpper < i) {
                    pick.m_nM = std::lower_bound(m_pUpper, m_pUpperEnd, i)[-1];
                    pick.m_nPart = kUpperPart;
                    gap = static_cast<std::uint32_t>(m_nUpperGap +
                                                     static_cast<std::uint32_t>(pick.m_nM));
                } else {
                    std::size_t s = m_segs.size() - 1;
                    while (*m_segs[s].m_pFrom >= i) {
                        --s;
                    }
                    const SSegment& seg = m_segs[s];
                    pick.m_nM = std::lower_bound(seg.m_pFrom, seg.m_pTo, i)[-1];
                    pick.m_nPart = static_cast<int>(s);
                    gap = static_cast<std::uint32_t>(seg.m_nGap +
                                                     static_cast<std::uint32_t>(pick.m_nM));
                }
            } else {
                while (cursor >= i) {
                    cursor = At(cursor).m_nPrev;
                }
                if (cursor < 0) {
                    return false;
                }
                ENGINE_CHECK(cursor >= m_nDroppedTo && At(cursor).m_nJ >= 0,
                             "a member without a chain end");
                pick.m_nM = cursor;
                pick.m_nPart = kOwnPart;
                gap = At(cursor).m_nGap;
                endJ = At(cursor).m_nJ;
            }
            pick.m_nBase = gap - (pick.m_nM + 1) + (j - endJ - 1);
            if (pick.m_nBase + i < 0 || pick.m_nBase + i > kMost) {
                return false;
            }
        }
        // What the drops of beaten members leave: a candidate above from[0] stays when
        // its gap is at least every gap below it, which within the candidates after one
        // member (their gaps grow with the line) is a run up to the last of them.
        m_newSegs.clear();
        I64 most = m_picks[0].m_nBase + iLow;
        for (std::size_t c = 1; c < n; ++c) {
            const I64 g = m_picks[c].m_nBase + from[c];
            if (g < most) {
                continue;
            }
            most = g;
            if (!m_newSegs.empty() && m_picks[c - 1].m_nM == m_picks[c].m_nM &&
                m_newSegs.back().m_pTo == from + c) {
                ++m_newSegs.back().m_pTo;
            } else {
                m_newSegs.push_back(SSegment{from + c, from + c + 1, static_cast<std::uint32_t>(c),
                                             static_cast<std::uint32_t>(m_picks[c].m_nBase)});
            }
        }
        // The nodes of the members chosen, ascending, each held once by what follows it.
        RewindUnders();
        int lastM = -1;
        std::uint32_t lastNode = kNoNode;
        auto nodeOf = [&](const SPick& pick) {
            if (pick.m_nM != lastM) {
                lastM = pick.m_nM;
                if (pick.m_nPart == kOwnPart) {
                    lastNode = NodeOf(pick.m_nM);
                } else if (pick.m_nPart == kUpperPart) {
                    lastNode = m_nodes.Add(pick.m_nM, m_nGroupJ,
                                           NodeUnder(m_unders.size() - 1, pick.m_nM));
                } else {
                    lastNode = m_nodes.Add(pick.m_nM, m_nGroupJ,
                                           m_segs[static_cast<std::size_t>(pick.m_nPart)].m_nPred);
                }
            }
            m_nodes.AddRef(lastNode);
            return lastNode;
        };
        const std::uint32_t lowPred = nodeOf(m_picks[0]);
        for (SSegment& seg : m_newSegs) {
            seg.m_nPred = nodeOf(m_picks[seg.m_nPred]); // it held the place of its first
        }
        // The members from from[0] up go, the group with them; the chains chosen stay
        // through the holds just taken.
        DropGroup();
        for (int x = m_tail; x >= iLow;) {
            const int prev = At(x).m_nPrev;
            Unlink(x);
            DropEnd(x);
            x = prev;
        }
        NewEnd(iLow, j, lowPred, static_cast<std::uint32_t>(m_picks[0].m_nBase + iLow));
        m_nodes.Release(lowPred);
        InsertBefore(iLow, -1);
        m_nGroupJ = j;
        m_segs.swap(m_newSegs);
        m_nSeg = 0;
        SetGroupFrom();
        return true;
    }

    // The last member below line i, or -1, as it is now: nothing is made or dropped.
    int LastBelow(int i) const {
        if (HasGroup() && m_nGroupFrom < i) {
            if (m_pUpper != m_pUpperEnd && *m_pUpper < i) {
                return std::lower_bound(m_pUpper, m_pUpperEnd, i)[-1];
            }
            std::size_t s = m_segs.size() - 1;
            while (*m_segs[s].m_pFrom >= i) {
                --s;
            }
            return std::lower_bound(m_segs[s].m_pFrom, m_segs[s].m_pTo, i)[-1];
        }
        int x = m_tail;
        while (x >= i) {
            x = Line(x).m_nPrev;
        }
        return x;
    }

    // A new chain ends at line with its match on j, after pred (a node this call takes a
    // reference to, or kNoNode); one that ended there before is let go.
    void NewEnd(int line, int j, std::uint32_t pred, std::uint32_t gap) {
        ENGINE_CHECK(line >= m_nDroppedTo, "a chain end let go is asked for");
        MakeGroupAt(line);
        if (pred != kNoNode) {
            m_nodes.AddRef(pred);
        }
        DropEnd(line);
        SLine& l = At(line);
        l.m_nGap = gap;
        l.m_nJ = j;
        l.m_nRef = pred;
    }

    // MoveEnd for the chain end at line if there is one; returns whether there was. The
    // walk moves one at most lines it visits, so all but the move of a chain end with a
    // node of its own is kept inline.
    [[gnu::always_inline]] bool MoveEndIfAny(int line, int j) {
        ENGINE_CHECK(line >= m_nDroppedTo, "a chain end let go is asked for");
        MakeGroupAt(line);
        SLine& l = At(line);
        if (l.m_nJ < 0) {
            return false;
        }
        if (OwnsNode(l)) {
            MoveEnd(line, j);
        } else {
            if (l.m_nRef != kNoNode) { // a chain's first match has no gap
                l.m_nGap += static_cast<std::uint32_t>(j - l.m_nJ);
            }
            l.m_nJ = j;
        }
        return true;
    }

    // The chain end at line moves on to the later second-file line j, with the same
    // predecessor; the lines between count into its gap.
    [[gnu::noinline]] void MoveEnd(int line, int j) {
        ENGINE_CHECK(line >= m_nDroppedTo, "a chain end let go is asked for");
        MakeGroupAt(line);
        SLine& l = At(line);
        if (!OwnsNode(l)) {
            if (l.m_nRef != kNoNode) { // a chain's first match has no gap
                l.m_nGap += static_cast<std::uint32_t>(j - l.m_nJ);
            }
            l.m_nJ = j;
            return;
        }
        const std::uint32_t index = l.m_nRef & ~kOwnNode;
        const std::uint32_t len = m_nodes[index].m_nLen;
        if (m_nodes[index].m_nPred != kNoNode || len > 1) {
            l.m_nGap += static_cast<std::uint32_t>(j - l.m_nJ);
        }
        const int oldJ = l.m_nJ;
        l.m_nJ = j;
        if (m_nodes[index].m_nRefs == 1) {
            // Nothing builds on the node: the chain end goes back to having none, kept by
            // line after what came before its last match, so that its later moves read no
            // node. The chain is the same: a node made for it again by NodeOf is (line, j)
            // after that, of one match, as the moved node was (the diagonal case there
            // cannot occur: what precedes it ends on a second-file line below oldJ, below
            // j - 1). A run of more than one match keeps its node, cut back by its last
            // match, as that predecessor.
            if (len > 1) {
                m_nodes[index].m_nI = line - 1;
                m_nodes[index].m_nJ = oldJ - 1;
                m_nodes[index].m_nLen = len - 1;
                l.m_nRef = index;
            } else {
                // The node's reference to its predecessor passes to the chain end.
                l.m_nRef = m_nodes[index].m_nPred;
                m_nodes[index].m_nPred = kNoNode;
                m_nodes.Release(index);
            }
        } else {
            // Later matches build on the node as it was: the chain end leaves it for what
            // came before its last match.
            std::uint32_t pred;
            if (len > 1) {
                pred = RunBefore(index, line, oldJ);
            } else {
                pred = m_nodes[index].m_nPred;
                if (pred != kNoNode) {
                    m_nodes.AddRef(pred);
                }
            }
            m_nodes.Release(index);
            l.m_nRef = pred;
        }
    }

    // Lets go of the chain ends below line that are not let go yet. Their lines stay in
    // the list: a walk down it stops at the start of the range it searches, which lies
    // at or above line.
    void DropEndsBelow(int line) {
        for (; m_nDroppedTo < line; ++m_nDroppedTo) {
            SLine& l = At(m_nDroppedTo);
            if (l.m_nJ >= 0) {
                m_nodes.Release(OwnsNode(l) ? l.m_nRef & ~kOwnNode : l.m_nRef);
                l.m_nJ = -1;
                l.m_nRef = kNoNode;
            }
        }
    }

    // Lets go of the chain end at line, if there is one.
    void DropEnd(int line) {
        MakeGroupAt(line);
        SLine& l = At(line);
        if (l.m_nJ < 0) {
            return;
        }
        m_nodes.Release(OwnsNode(l) ? l.m_nRef & ~kOwnNode : l.m_nRef);
        l.m_nJ = -1;
        l.m_nRef = kNoNode;
    }

    // The node of the chain end at line, made now if it has none; the chain end's
    // reference to its predecessor passes to the node.
    std::uint32_t NodeOf(int line) {
        ENGINE_CHECK(line >= m_nDroppedTo, "a chain end let go is asked for");
        MakeGroupAt(line);
        SLine& l = At(line);
        ENGINE_CHECK(l.m_nJ >= 0, "a match built on a line without a chain end");
        if (!OwnsNode(l)) {
            const std::uint32_t pred = l.m_nRef;
            if (pred != kNoNode && m_nodes[pred].m_nI == line - 1 &&
                m_nodes[pred].m_nJ == l.m_nJ - 1) {
                // The match follows its predecessor's diagonal: the run goes on in a copy
                // of its own, so that no node ever refers to part of a run; in place when
                // the chain end is all that holds the run.
                if (m_nodes[pred].m_nRefs == 1) {
                    m_nodes[pred].m_nI = line;
                    m_nodes[pred].m_nJ = l.m_nJ;
                    ++m_nodes[pred].m_nLen;
                    l.m_nRef = pred | kOwnNode;
                    return pred;
                }
                const std::uint32_t before = m_nodes[pred].m_nPred;
                const std::uint32_t len = m_nodes[pred].m_nLen + 1;
                const std::uint32_t index = m_nodes.AddOwned(line, l.m_nJ, before);
                if (before != kNoNode) {
                    m_nodes.AddRef(before);
                }
                m_nodes[index].m_nLen = len;
                m_nodes.Release(pred); // the chain end's reference, now held through before
                l.m_nRef = index | kOwnNode;
            } else {
                l.m_nRef = m_nodes.AddOwned(line, l.m_nJ, pred) | kOwnNode;
            }
        }
        return l.m_nRef & ~kOwnNode;
    }

    // Drops the members at or above line i that lie before `before` (a member), or
    // before the end of the list when it is -1; returns the last member left there, or -1.
    // The chain ends of the dropped lines are let go.
    int DropFrom(int before, int i) {
        if (before < 0 && HasGroup()) {
            if (DropGroupFrom(i)) {
                MakeGroup(); // its last member left is the answer
                return m_tail;
            }
        } else if (before >= 0) {
            MakeGroupAt(before);
        }
        int x = before >= 0 ? At(before).m_nPrev : m_tail;
        while (x >= i) {
            int p = At(x).m_nPrev;
            Unlink(x);
            DropEnd(x);
            x = p;
        }
        return x;
    }

    // The group ends the list: its members at or above i go, all at once, the upper
    // part's before the lower part's. Returns whether some are left. Apart, so that the
    // walk's common case stays small enough to be inlined.
    [[gnu::noinline]] bool DropGroupFrom(int i) {
        if (m_pUpper != m_pUpperEnd) {
            m_pUpperEnd = std::lower_bound(m_pUpper, m_pUpperEnd, i);
            if (m_pUpperEnd == m_pUpper) {
                EndUpperPart();
            }
        }
        while (m_pUpper == m_pUpperEnd && HasLower()) {
            SSegment& seg = m_segs.back();
            seg.m_pTo = std::lower_bound(seg.m_pFrom, seg.m_pTo, i);
            if (seg.m_pTo != seg.m_pFrom) {
                break;
            }
            m_nodes.Release(seg.m_nPred);
            m_segs.pop_back();
            if (m_segs.size() == m_nSeg) {
                EndLowerPart();
            }
        }
        SetGroupFrom();
        return HasGroup();
    }

    // Inserts line i just before `before` (a member), or at the end when it is -1.
    void InsertBefore(int i, int before) {
        if (before < 0) {
            MakeGroup();
        } else {
            MakeGroupAt(before);
        }
        MakeGroupAt(i);
        int p = before >= 0 ? At(before).m_nPrev : m_tail;
        At(i).m_nPrev = p;
        At(i).m_nNext = before;
        (p >= 0 ? At(p).m_nNext : m_head) = i;
        (before >= 0 ? At(before).m_nPrev : m_tail) = i;
    }

    // Line i starts its range, which ends at hi: drops the members after it, up to hi,
    // whose gaps are smaller than its own, and lets their chain ends go.
    void DropBeaten(int i, int hi) {
        MakeGroupAt(i);
        std::uint32_t gap = At(i).m_nGap;
        int x = At(i).m_nNext;
        while (x >= 0 && x <= hi && At(x).m_nGap < gap) {
            int n = At(x).m_nNext;
            Unlink(x);
            DropEnd(x);
            x = n;
        }
        if (x < 0 && HasGroup()) {
            DropBeatenInGroup(gap, hi);
        }
    }

private:
    // Past the last member the walk of DropBeaten goes on into the group, whose gaps
    // increase in each part, the upper one's from at least the lower one's last: what it
    // drops is a run of its lowest members.
    [[gnu::noinline]] void DropBeatenInGroup(std::uint32_t gap, int hi) {
        while (HasLower()) {
            SSegment& seg = m_segs[m_nSeg];
            while (seg.m_pFrom != seg.m_pTo && *seg.m_pFrom <= hi &&
                   seg.m_nGap + static_cast<std::uint32_t>(*seg.m_pFrom) < gap) {
                ++seg.m_pFrom;
            }
            if (seg.m_pFrom != seg.m_pTo) {
                break;
            }
            m_nodes.Release(seg.m_nPred);
            if (++m_nSeg == m_segs.size()) {
                EndLowerPart();
            }
        }
        if (!HasLower() && m_pUpper != m_pUpperEnd) {
            while (m_pUpper != m_pUpperEnd && *m_pUpper <= hi &&
                   m_nUpperGap + static_cast<std::uint32_t>(*m_pUpper) < gap) {
                ++m_pUpper;
            }
            if (m_pUpper == m_pUpperEnd) {
                EndUpperPart();
            }
        }
        SetGroupFrom();
    }

    bool HasLower() const { return m_nSeg < m_segs.size(); }
    bool HasGroup() const { return HasLower() || m_pUpper != m_pUpperEnd; }

    // Makes the group's members one by one, at the end of the list.
    void MakeGroup() {
        if (HasGroup()) {
            MakeGroupNow();
        }
    }
    [[gnu::noinline]] void MakeGroupNow() {
        for (std::size_t s = m_nSeg; s < m_segs.size(); ++s) {
            const SSegment& seg = m_segs[s];
            for (const int* c = seg.m_pFrom; c != seg.m_pTo; ++c) {
                const int x = *c;
                ENGINE_CHECK(At(x).m_nJ < 0, "a group over a chain end");
                if (seg.m_nPred != kNoNode) {
                    m_nodes.AddRef(seg.m_nPred);
                }
                Append(x, seg.m_nGap + static_cast<std::uint32_t>(x), seg.m_nPred);
            }
        }
        // The upper part's members, each after a node of the member next below it of the
        // group under it (see NodeUnder).
        RewindUnders();
        for (const int* c = m_pUpper; c != m_pUpperEnd; ++c) {
            const int x = *c;
            const std::uint32_t node = NodeUnder(m_unders.size() - 1, x);
            m_nodes.AddRef(node);
            ENGINE_CHECK(At(x).m_nJ < 0, "a group over a chain end");
            Append(x, m_nUpperGap + static_cast<std::uint32_t>(x), node);
        }
        DropGroup();
    }
    // The node of the member of group under n that lies next below x, after the node of
    // the one below it of the group under that, and so on: made once for all the x that
    // follow, which come in ascending order, as do then the members asked for below.
    std::uint32_t NodeUnder(std::size_t n, int x) {
        SUnder& u = m_unders[n];
        if (u.m_nSegFrom != u.m_nSegTo && (u.m_pFrom == u.m_pTo || *u.m_pFrom >= x)) {
            // Below the group's upper part: a member of its lower one.
            for (;;) {
                const SSegment& seg = m_underSegs[u.m_nLowSeg];
                while (u.m_pLowAt + 1 != seg.m_pTo && u.m_pLowAt[1] < x) {
                    ++u.m_pLowAt;
                }
                if (u.m_pLowAt + 1 != seg.m_pTo || u.m_nLowSeg + 1 == u.m_nSegTo ||
                    *m_underSegs[u.m_nLowSeg + 1].m_pFrom >= x) {
                    break;
                }
                u.m_pLowAt = m_underSegs[++u.m_nLowSeg].m_pFrom;
            }
            ENGINE_CHECK(*u.m_pLowAt < x, "an upper member with nothing under it");
            if (u.m_pLowAt != u.m_pLowMade) {
                u.m_pLowMade = u.m_pLowAt;
                u.m_nLowNode = m_nodes.Add(*u.m_pLowAt, u.m_nJ, m_underSegs[u.m_nLowSeg].m_nPred);
            }
            return u.m_nLowNode;
        }
        while (u.m_pAt + 1 != u.m_pTo && u.m_pAt[1] < x) {
            ++u.m_pAt;
        }
        ENGINE_CHECK(*u.m_pAt < x, "an upper member with nothing under it");
        if (u.m_pAt != u.m_pMade) {
            ENGINE_CHECK(n > 0, "an upper part with no group under it");
            const std::uint32_t pred = NodeUnder(n - 1, *u.m_pAt);
            u.m_pMade = u.m_pAt;
            u.m_nNode = m_nodes.Add(*u.m_pAt, u.m_nJ, pred);
        }
        return u.m_nNode;
    }
    // A group's member x at the end of the list.
    void Append(int x, std::uint32_t gap, std::uint32_t ref) {
        auto& l = At(x);
        l.m_nGap = gap;
        l.m_nJ = m_nGroupJ;
        l.m_nRef = ref;
        l.m_nPrev = m_tail;
        l.m_nNext = -1;
        (m_tail >= 0 ? At(m_tail).m_nNext : m_head) = x;
        m_tail = x;
    }
    // The same before line is read or changed, if it lies as high as the group.
    void MakeGroupAt(int line) {
        if (line >= m_nGroupFrom) {
            MakeGroup();
        }
    }
    void DropGroup() {
        EndLowerPart();
        EndUpperPart();
        m_nGroupFrom = std::numeric_limits<int>::max();
    }
    void EndLowerPart() {
        for (std::size_t s = m_nSeg; s < m_segs.size(); ++s) {
            m_nodes.Release(m_segs[s].m_nPred);
        }
        m_segs.clear();
        m_nSeg = 0;
    }
    void RewindUnders() {
        for (SUnder& u : m_unders) {
            u.m_pAt = u.m_pFrom;
            u.m_pMade = nullptr;
            u.m_nLowSeg = u.m_nSegFrom;
            u.m_pLowAt = u.m_nSegFrom != u.m_nSegTo ? m_underSegs[u.m_nSegFrom].m_pFrom : nullptr;
            u.m_pLowMade = nullptr;
        }
    }
    void EndUpperPart() {
        for (const SSegment& seg : m_underSegs) {
            m_nodes.Release(seg.m_nPred);
        }
        m_underSegs.clear();
        m_pUpper = m_pUpperEnd = nullptr;
        m_unders.clear();
    }
    void SetGroupFrom() {
        m_nGroupFrom = HasLower()                ? *m_segs[m_nSeg].m_pFrom
                       : m_pUpper != m_pUpperEnd ? *m_pUpper
                                                 : std::numeric_limits<int>::max();
    }

    // What is kept of a line side by side, as the list reads a line's gap and links
    // together.
    struct SLine {
        std::uint32_t m_nGap; // of the chain end at this line
        int m_nNext;          // list links
        int m_nPrev;
        int m_nJ; // the chain end's second-file line, or -1: no chain end
        // The node of the chain before it (or kNoNode), or once the chain end has a node
        // of its own, that node with kOwnNode set; node indexes stay below kOwnNode.
        std::uint32_t m_nRef;
    };
    static constexpr std::uint32_t kOwnNode = 0x80000000u;

    // A new node, held once by the caller, for the run of node index (ending at line, j)
    // without its last match; it takes its own reference to what precedes the run.
    std::uint32_t RunBefore(std::uint32_t index, int line, int j) {
        const std::uint32_t before = m_nodes[index].m_nPred;
        const std::uint32_t len = m_nodes[index].m_nLen - 1;
        const std::uint32_t prefix = m_nodes.AddOwned(line - 1, j - 1, before);
        if (before != kNoNode) {
            m_nodes.AddRef(before);
        }
        m_nodes[prefix].m_nLen = len;
        return prefix;
    }
    static bool OwnsNode(const SLine& l) { return l.m_nRef != kNoNode && (l.m_nRef & kOwnNode); }

    SLine& At(int line) {
        ENGINE_CHECK(line >= m_nBase, "a frozen line's chain end is asked for");
        return m_lines[static_cast<std::size_t>(line - m_nBase)];
    }
    const SLine& Line(int line) const {
        ENGINE_CHECK(line >= m_nBase, "a frozen line's chain end is asked for");
        return m_lines[static_cast<std::size_t>(line - m_nBase)];
    }

    void Unlink(int x) {
        int p = At(x).m_nPrev;
        int q = At(x).m_nNext;
        (p >= 0 ? At(p).m_nNext : m_head) = q;
        (q >= 0 ? At(q).m_nPrev : m_tail) = p;
    }

    CLargeVector<SLine> m_lines;
    CRunArena& m_nodes;
    int m_nBase;
    int m_nDroppedTo; // the chain ends below it have been let go
    int m_head = -1;
    int m_tail = -1;
    // The group's lower part, [m_pGroup, m_pGroupEnd), and upper part, [m_pUpper,
    // m_pUpperEnd), each empty when both its ends are null; m_nGroupFrom is the group's
    // lowest line, or the largest int when there is none.
    struct SSegment {
        const int* m_pFrom;
        const int* m_pTo;
        std::uint32_t m_nPred; // held once for all the segment's members
        std::uint32_t m_nGap;
    };
    std::vector<SSegment> m_segs; // those from m_nSeg on are the lower part's
    std::size_t m_nSeg = 0;
    int m_nGroupFrom = std::numeric_limits<int>::max();
    int m_nGroupJ = -1;
    const int* m_pUpper = nullptr;
    const int* m_pUpperEnd = nullptr;
    std::uint32_t m_nUpperGap = 0;
    // The groups under the upper part, as they were, the lowest first: each one's members
    // [m_pFrom, m_pTo) and their match line; while the upper part's members are made, the
    // member reached (m_pAt) and the last one made a node for, and that node.
    struct SUnder {
        const int* m_pFrom;
        const int* m_pTo;
        int m_nJ;
        const int* m_pAt = nullptr;
        const int* m_pMade = nullptr;
        std::uint32_t m_nNode = kNoNode;
        // A group that had both parts keeps its lower one here, below [m_pFrom, m_pTo),
        // with the predecessor it holds, and the same for it as above.
        std::size_t m_nSegFrom = 0; // in m_underSegs
        std::size_t m_nSegTo = 0;
        std::size_t m_nLowSeg = 0;
        const int* m_pLowAt = nullptr;
        const int* m_pLowMade = nullptr;
        std::uint32_t m_nLowNode = kNoNode;
    };
    // For NewGroupsOverMembers: of each candidate, the member next below it, where that
    // lies (a part of the lower group, by its number, the upper part, or made one by
    // one), and the base of its gap.
    struct SPick {
        int m_nM;
        int m_nPart;
        std::int64_t m_nBase;
    };
    static constexpr int kUpperPart = -1;
    static constexpr int kOwnPart = -2;
    std::vector<SPick> m_picks;
    std::vector<SSegment> m_newSegs;
    // Past this many the groups are made one by one: the walk to a node runs down them.
    static constexpr std::size_t kMostUnders = 32;
    std::vector<SUnder> m_unders;
    // The lower parts of the groups under, one after another.
    std::vector<SSegment> m_underSegs;
};

// Whether more than one line in 16 from f up to top (f < top) is no candidate, of the
// ascending candidates [first, end), all at or below top, told without searching for f:
// at least need of them lie from f up exactly when the need-th from the top does.
bool TooManyHoles(const int* first, const int* end, int f, int top) {
    const int lines = top - f + 1;
    const std::ptrdiff_t need = lines - lines / 16;
    return end - first < need || end[-need] < f;
}

// The length of the run of one line at the start of both files that the search can take
// in one go: at every second-file line j of it, every first-file line inside the pairing
// bound, from j - bound to j + bound, is that line too. 0 when there is none.
int UniformStart(const SInternedLines& lines, int nA, int nB, std::int64_t bound) {
    const std::uint32_t id = lines.m_idB[0];
    if (id == kNoLine) {
        return 0;
    }
    const int* first = lines.m_occ.data() + lines.m_occStart[id];
    // The lines of the first file's run are the list's first entries, those equal to
    // their place in it (the list ascends, so once one is not, none after it is): a
    // search for where that stops.
    std::int64_t a = 0;
    std::int64_t past = lines.m_occStart[id + 1] - lines.m_occStart[id];
    while (a < past) {
        const std::int64_t mid = a + (past - a) / 2;
        if (first[mid] == mid) {
            a = mid + 1;
        } else {
            past = mid;
        }
    }
    if (a == 0) {
        return 0;
    }
    // The top of the bound at the run's last second-file line, q - 1 + bound, must stay
    // inside the first file's run, unless that run is the whole file.
    std::int64_t q = a == nA ? nA : a - bound;
    if (q > nB) {
        q = nB;
    }
    int b = 0;
    while (b < q && lines.m_idB[static_cast<std::size_t>(b)] == id) {
        ++b;
    }
    return b;
}

} // namespace

// As in PlainSearch, a line that starts a range is told at once by a table from line to
// range; here the chain end at such a line moves on to the later second-file line.
// Every candidate inside the bound is visited, since any of them may become a choice,
// except at lines that can no longer matter (see frozen below) and where a whole
// stretch of second-file lines is taken at once (a run at the start, and see stretch
// below).
CLargeVector<SMatch> HarderSearch(const SInternedLines& lines, int nA, int nB, std::int64_t bound) {
    CLargeVector<SMatch> matches;
    if (nA == 0 || nB == 0 || bound < 0) {
        return matches;
    }
    CLargeVector<SRange> R(static_cast<std::size_t>(nA) + 2, SRange{-1, -1});
    R[0] = SRange{0, nA - 1};
    // startOf[x] is the range that line x starts, or -1.
    CLargeVector<int> startOf(static_cast<std::size_t>(nA), -1);
    startOf[0] = 0;
    CRunArena nodes;
    std::unique_ptr<CLiveEnds> live;
    int k = 0;
    int hint = 0;

    // Range t now starts at line i.
    auto setStart = [&](int t, int i) {
        int old = R[static_cast<std::size_t>(t)].m_nLo;
        if (old >= 0 && old != i) {
            startOf[static_cast<std::size_t>(old)] = -1;
        }
        R[static_cast<std::size_t>(t)].m_nLo = i;
        startOf[static_cast<std::size_t>(i)] = t;
    };

    // Lines frozen for good: when at some second-file line j the lines from the bottom
    // of the bound, L, up to a line z all start ranges other than range 0, no range
    // from L's up to just below z's ever changes again, and neither does where z's
    // starts. A match changes only the range holding its line and the next one up; the
    // ranges below L's hold no line inside the bound, now or later (the bound only moves
    // up); L's range has a fixed range below it and holds only L (the next line starts
    // the next range), so no candidate falls inside it above its start; and so on up
    // to z's. So the chain ends at lines below z are never chosen (a choice looks only
    // at lines of the candidate's range, above its start), never the result (range k
    // starts at z or higher), and moving them changes nothing that is read: the walk
    // down a second-file line's candidates stops below `frozen`, the highest such z
    // known (-1: none yet), which only grows. The result still runs through them as
    // they were made.
    // A common start of both files is the first case: at second-file line j inside it
    // each line t < j starts range t + 1 (its match on the diagonal, built on the one
    // below it).
    int frozen = -1;

    // A run of one line at the start of both files, long enough that at each of its
    // second-file lines j every line inside the bound, from j - bound to j + bound, is a
    // candidate, is taken in one go. There every chain stays on a diagonal with no gap:
    // at j = 0 each candidate above line 0 starts a chain in range 0, line 0 its own;
    // at j >= 1 the candidates above the diagonal all lie in range j (the top one,
    // starting at j - 1), whose chain ends, from line j - 1 up to j - 1 + bound, were
    // all made at j - 1, are all as long as j and have gap 0; so the choice for line x,
    // the highest of the largest gaps below x, is line x - 1, and the new gap is
    // 0 + (x - (x - 1) - 1) + (j - (j - 1) - 1) = 0. After the run's q lines: ranges 1
    // to q - 1 hold line t - 1 each, range q starts at q - 1 and runs to the end, and
    // its members, lines q - 1 up to q - 1 + bound (or the last line), end diagonals
    // from (x - q + 1, 0) to (x, q - 1). The lines below q - 1 are frozen as above
    // (the walk never goes below q - 1 again: at any line j >= q, every line from the
    // bottom of the bound up to q - 1 starts a range), so no chain end is kept for
    // them, and frozen starts at q - 1.
    //
    // A common start is taken in one go too where the search pairs it line for line:
    // when the key of its last line, p - 1, comes nowhere in the first file from line p
    // up to p - 1 + bound. At each second-file line j < p of it, the candidates above
    // line j all lie in the top range, range j, which starts at j - 1 (by induction),
    // and make chain ends of length j + 1 there; line j itself, the lowest candidate
    // above the lines that start ranges, then lies in range j too, where nothing lies
    // between its start and j, so it links to j - 1's chain end, made at j - 1 with
    // gap 0 (it moves only at a later line, and moves count only for chains made after
    // them): (j, j) with gap 0, and range j + 1 starts at j. The candidates below j
    // start ranges and only move chain ends there. So after the p lines, ranges 1 to
    // p - 1 hold line t - 1 each, range p starts at p - 1 and runs to the end, and the
    // chain ends above p - 1 in it are those made at lines j < p - 1, as long as j + 1,
    // shorter than range p: never chosen, as a choice takes only chain ends as long as
    // its range's start, and a chain end's range only grows until its line is matched
    // anew. At p - 1 itself there are none, by the condition on its key. So range p
    // has the diagonal chain to (p - 1, p - 1) for its one member, and the lines below
    // p - 1 are frozen as in a run of one line (every line of the first file below
    // p - 1 starts a range). The search goes on at line p; the first file's line p - 1
    // stays interned, as later matches on it move its chain end.
    const int uniform =
        lines.m_nUniform >= 0 ? lines.m_nUniform : UniformStart(lines, nA, nB, bound);
    const int paired = uniform > 0 ? 0 : std::min({lines.m_nPairedStart, nA, nB});
    if (paired == nB) {
        // Nothing of the second file is left to move a chain end: the result is the start.
        return CLargeVector<SMatch>(CDiagonalMatches{0}, CDiagonalMatches{paired});
    }
    const int start = uniform > 0 ? uniform : paired;
    live = std::make_unique<CLiveEnds>(nA, start > 0 ? start - 1 : 0, nodes);
    if (start > 0) {
        const int q = start;
        for (int t = 0; t < q; ++t) {
            startOf[static_cast<std::size_t>(t)] = t + 1;
            R[static_cast<std::size_t>(t) + 1] = SRange{t, t};
        }
        R[0] = SRange{-1, -1};
        R[static_cast<std::size_t>(q)].m_nHi = nA - 1;
        k = q;
        hint = q;
        frozen = q - 1;
        const int top =
            uniform > 0 ? static_cast<int>(std::min<std::int64_t>(q - 1 + bound, nA - 1)) : q - 1;
        for (int x = q - 1; x <= top; ++x) {
            std::uint32_t pred = kNoNode;
            if (q >= 2) { // the diagonal below (x, q - 1), as one run
                pred = nodes.Add(x - 1, q - 2, kNoNode);
                nodes[pred].m_nLen = static_cast<std::uint32_t>(q - 1);
            }
            live->NewEnd(x, q - 1, pred, 0);
            live->InsertBefore(x, -1);
        }
    }

    // Stretches of second-file lines of one line whose candidates are nearly every line
    // inside the bound, as on long runs of one line in both files, are taken in one go
    // once the state before them has this shape, at second-file line s: k >= 2, line 0
    // is matched, range k starts at f inside the bound, f is a candidate of s and so is
    // some line above f inside the bound, every line of the bound from its bottom up to
    // f starts a range (a candidate there or not), and the members of range k (the list
    // from f to its end) are the candidates of s from f up to some m <= the top of the
    // bound, taking in all those below the top, all ending on one second-file line J0.
    // The lines of the bound above f that are no candidates are holes above f. Let
    // p(x) be the candidate next below x, and a(x) = gap(x) - (holes below x): a must
    // not decrease along the members (without holes: the gaps must not; the list keeps
    // its members' gaps so, and this is checked all the same).
    // Then at line j = s the search does this and only this:
    // - each candidate x above f, from the top down, lies in range k; the members from
    //   x up are dropped (x itself: holes are no members), and the last one left, the
    //   choice, is p(x) (the gaps do not decrease), so x gets a chain end (x, j) after
    //   p(x)'s, with gap gap(p(x)) + (x - p(x) - 1) + (j - J0 - 1): a(x) becomes
    //   a(p(x)) + (j - J0 - 1), which does not decrease either, nor then do the new
    //   gaps (a plus a count that only grows with x), so no member after x is beaten;
    //   range k + 1 becomes [f', end] with f' the lowest candidate above f, and range
    //   k becomes [f, f' - 1], which holds f and the holes below f';
    // - f and every candidate below it start ranges: their chain ends move to j, which
    //   beats no member (none lies in those ranges above their starts).
    // So the shape holds again at j + 1, with f', J0 = j and the chain ends of range k
    // shifted up one candidate, as long as that line is the same line again (the same
    // candidates, the same holes) and a candidate above f' lies inside the bound (the
    // candidates below f' are those of s, or lines that were above f, which all start
    // ranges). Over lines s to e - 1, with f_t the front at line t (f_s = f and each
    // the candidate next above the one before), the chain end that a candidate x gets
    // at line t is the one at the candidate t - s + 1 places below x before s, then
    // matches on the candidates between, one second-file line each from s to t: a
    // diagonal run between two holes.
    // Nothing below f_e needs making when no line from the bottom of the bound up to
    // f_e is a hole: then every one of them starts a range, and none of those ranges
    // changes again. A match changes only the range holding its line and the next one
    // up; the ranges below the bottom's hold no line inside the bound, now or later (the
    // bound only moves up), and each range from the bottom's up to f_e's holds one line,
    // its start, whose range below never changes either, so no candidate falls inside
    // it above its start. So their chain ends are never chosen (a choice looks only at
    // lines of the candidate's range), moved to any effect, dropped, nor the result
    // (range k starts at f_e or higher for good).
    //
    // Holes below f, from max(bottom, frozen) up to f (lines that are no candidates of
    // s and start no range), and holes above f that the front passes are allowed too:
    // at a line of the stretch nothing reads or changes them, nor the ranges they lie
    // in, since a candidate below the front only moves its chain end. But a later match
    // on a hole changes the ranges below f_e, so they are not frozen, and at the end:
    // - each candidate y below f is given what the search gives it: it is a candidate
    //   up to line min(e - 1, y + bound), and moving a chain end several times comes to
    //   the same chain and gap as moving it once to the last of those lines (the steps
    //   add up); dropping the beaten members after it once, with its last gap, drops
    //   what dropping them after each move does (its gap only grows, and nothing else
    //   touches the members of its range, which lie below f, during the stretch);
    // - a front f_t below f_e whose range holds holes (f_{t+1} > f_t + 1) is given its
    //   exact chain end too, as a later match on such a hole chooses it: the one it got
    //   at line t - 1 (for f_s: the one before s), moved to min(e - 1, f_t + bound), as
    //   it is a candidate at every line after;
    // - every other front below f_e starts a range of one line, and its chain end is
    //   left as it was before s (or one is made, with no predecessor, for those above
    //   m): such a range never reaches above its line (only the top range grows upward,
    //   and a match that moves a line out of its range drops its chain end), so the
    //   chain end is never chosen (a choice lies below a candidate of its range), never
    //   the result (its range stays below k), and a drop of beaten members reaches it
    //   only as the last line of a range. Nothing but itself depends on its value; what
    //   matters is that every range start is a member, as the list is searched from the
    //   start of the next range up.
    bool stretch = false;
    bool sHoles = false;         // there are holes below f
    std::uint32_t sId = 0;       // the line of the stretch
    const int* sBelow = nullptr; // the candidates below f, from max(bottom, frozen), at s
    const int* sBelowEnd = nullptr;
    const int* sFront = nullptr; // f at s, in the first file's lines of sId
    const int* sFrontNow = nullptr; // the front now
    const int* sOccEnd = nullptr;   // the end of the first file's lines of sId
    int sFrom = 0;    // s
    int sJ0 = 0;      // J0
    int sMembers = 0; // m
    // Where the candidates of sId break between f and the top of the bound: the places
    // c (counted from sFront) where line c + 1 is not line c's next.
    std::vector<std::uint32_t> sBreaks;
    auto boundLow = [&](int j) { return static_cast<int>(std::max<std::int64_t>(j - bound, 0)); };
    auto boundTop = [&](int j) {
        return static_cast<int>(std::min<std::int64_t>(j + bound, nA - 1));
    };
    int sFrontLine = 0; // f at s, for the stretch below
    // Whether the state before line j has the shape of a stretch; records it if so.
    auto stretchStarts = [&](int j, const int* first, const int* end) {
        if (k < 2 || R[0].m_nLo != -1) {
            return false;
        }
        const int f = R[static_cast<std::size_t>(k)].m_nLo;
        const int low = boundLow(j);
        const int top = boundTop(j);
        if (f < low || f < 1 || f + 1 > top || !live->HasEnd(f) ||
            TooManyHoles(first, end, f, top)) {
            return false;
        }
        const int* front = std::lower_bound(first, end, f);
        if (front == end || *front != f || front + 1 == end) {
            return false;
        }
        // Not where holes are many: the end of a stretch costs a node per run between
        // holes, and stretches there are short (a choice of speed only).
        if ((top - f + 1) - (end - front) > (top - f + 1) / 16) {
            return false;
        }
        const int from = std::max(low, frozen);
        // The candidates below f must start ranges; other lines that do not are holes.
        const int* lowest = front;
        while (lowest != first && lowest[-1] >= from) {
            --lowest;
            if (startOf[static_cast<std::size_t>(*lowest)] < 0) {
                return false;
            }
        }
        bool holes = false;
        for (int x = from; x < f; ++x) {
            if (startOf[static_cast<std::size_t>(x)] < 0) {
                holes = true;
                break;
            }
        }
        const int j0 = live->EndJ(f);
        // a(x) + the holes below f, as the gaps are unsigned: gap(x) - (x - (place of x)).
        auto adjusted = [&](const int* c) {
            return static_cast<std::int64_t>(live->Gap(*c)) - (*c - static_cast<int>(c - front));
        };
        std::int64_t a = adjusted(front);
        const int* c = front;
        for (int x = live->Next(f); x >= 0; x = live->Next(x)) {
            ++c;
            if (c == end || *c != x || live->EndJ(x) != j0 || adjusted(c) < a) {
                return false;
            }
            a = adjusted(c);
        }
        if (c + 1 != end && c[1] < top) { // a candidate below the top that is no member
            return false;
        }
        sHoles = holes;
        sId = lines.m_idB[static_cast<std::size_t>(j)];
        sBelow = lowest;
        sBelowEnd = front;
        sFront = front;
        sFrontNow = front;
        sOccEnd = lines.m_occ.data() + lines.m_occStart[sId + 1];
        sFrom = j;
        sJ0 = j0;
        sMembers = *c;
        return true;
    };
    // Whether line j goes on with the stretch.
    auto stretchGoesOn = [&](int j) {
        return lines.m_idB[static_cast<std::size_t>(j)] == sId && sFrontNow + 1 != sOccEnd &&
               sFrontNow[1] <= boundTop(j);
    };
    // Line j of a stretch: only the ranges.
    auto stretchStep = [&]() {
        const int next = sFrontNow[1];
        setStart(k + 1, next);
        R[static_cast<std::size_t>(k) + 1].m_nHi = R[static_cast<std::size_t>(k)].m_nHi;
        R[static_cast<std::size_t>(k)].m_nHi = next - 1;
        ++sFrontNow;
        ++k;
        hint = k;
    };
    // Where the candidates of sId from sFront up to end break (see sBreaks).
    auto collectBreaks = [&](const int* end) {
        sBreaks.clear();
        for (const int* c = sFront; c + 1 < end; ++c) {
            if (c[1] != *c + 1) {
                sBreaks.push_back(static_cast<std::uint32_t>(c - sFront));
            }
        }
    };
    // The chain end that the candidate at c gets at line t of a stretch, where each
    // candidate's chain end is made after the one of the candidate next below at the
    // line before, back to the one t - s + 1 places below before s: its predecessor,
    // a node held by no one yet, and its gap (lag: s - J0 - 1).
    auto chainAt = [&](const int* c, int t, std::uint32_t lag, std::uint32_t& gap) {
        const int* y = c - (t - sFrom + 1);
        gap = live->Gap(*y) + lag + static_cast<std::uint32_t>(*c - *y - (c - y));
        std::uint32_t pred = live->NodeOf(*y);
        // The matches on y + 1 .. c - 1, at lines sFrom .., in runs between breaks.
        const auto from = static_cast<std::uint32_t>(y - sFront) + 1;
        const auto to = static_cast<std::uint32_t>(c - sFront) - 1; // the last one
        auto b = std::lower_bound(sBreaks.begin(), sBreaks.end(), from);
        for (std::uint32_t runFrom = from; runFrom <= to;) {
            const std::uint32_t runTo = b != sBreaks.end() && *b < to ? *b : to;
            const std::uint32_t index =
                nodes.Add(sFront[runTo], sFrom + static_cast<int>(runTo - from), pred);
            nodes[index].m_nLen = runTo - runFrom + 1;
            pred = index;
            runFrom = runTo + 1;
            if (b != sBreaks.end() && *b < to) {
                ++b;
            }
        }
        return pred;
    };
    // The stretch ends before line e: the chain ends it leaves.
    auto stretchEnds = [&](int e) {
        stretch = false;
        const int frontE = *sFrontNow;
        const int topE = boundTop(e - 1);
        const int* topEnd = std::upper_bound(sFrontNow, sOccEnd, topE);
        const std::uint32_t lag = static_cast<std::uint32_t>(sFrom - sJ0 - 1);
        collectBreaks(topEnd);
        // From the top down, so that each line's chain end before s is read before the
        // line itself is given its new one.
        for (const int* c = topEnd; c != sFrontNow;) {
            --c;
            std::uint32_t gap;
            const std::uint32_t pred = chainAt(c, e - 1, lag, gap);
            live->NewEnd(*c, e - 1, pred, gap);
        }
        for (const int* c = std::upper_bound(sFrontNow, topEnd, sMembers); c != topEnd; ++c) {
            live->InsertBefore(*c, -1);
        }
        bool passed = false; // holes above f that the front passed
        for (const int* c = sFront; c != sFrontNow; ++c) {
            if (c[1] != *c + 1) {
                passed = true;
                break;
            }
        }
        if (!sHoles && !passed) {
            frozen = std::max(frozen, frontE); // the lines below it start ranges, as above
            return;
        }
        // The fronts above f: the exact ones read only f's chain end before s, which is
        // moved last.
        for (const int* c = sFront + 1; c != sFrontNow; ++c) {
            const int x = *c;
            if (c[1] != x + 1) {
                const int t = sFrom - 1 + static_cast<int>(c - sFront);
                const int last = static_cast<int>(std::min<std::int64_t>(e - 1, x + bound));
                std::uint32_t gap;
                const std::uint32_t pred = chainAt(c, t, lag, gap);
                live->NewEnd(x, last, pred, gap + static_cast<std::uint32_t>(last - t));
            } else if (x > sMembers) {
                live->NewEnd(x, e - 1, kNoNode, 0);
            }
            if (x > sMembers) {
                live->InsertBefore(x, frontE);
            }
        }
        if (sFront[1] != *sFront + 1) {
            live->MoveEnd(*sFront,
                          static_cast<int>(std::min<std::int64_t>(e - 1, *sFront + bound)));
        }
        for (const int* c = sBelow; c != sBelowEnd; ++c) {
            const int y = *c;
            if (y == 0 || !live->HasEnd(y)) { // line 0 is matched at most once
                continue;
            }
            live->MoveEnd(y, static_cast<int>(std::min<std::int64_t>(e - 1, y + bound)));
            live->DropBeaten(
                y, R[static_cast<std::size_t>(startOf[static_cast<std::size_t>(y)])].m_nHi);
        }
    };

    // A stretch where the ranges just below the front f are not all of one line is taken
    // in one go too, in a simpler form. At second-file line s: k >= 2 + q, line 0 is
    // matched, ranges k - 1 down to k - q are [a_i, b_i] (b_i = a_{i-1} - 1, a_0 = f),
    // the lowest of them, from B = a_q, holding more than one line; B >= 1 and f + 1
    // lie inside the bound, the candidates of s hold every line from B to f + 1 and
    // above it all but a few (holes above f, as in the stretch above), every line of the
    // bound from its bottom up to B starts a range, and the members from B up are the
    // candidates from B up, but for the top of the bound maybe, all ending on one line
    // J0. Let S be the starts a_i, and, for the gaps, with the new ones of the walk
    // below: a (as in the stretch above) does not decrease from f up, nor do the gaps
    // from a_i to b_i - 1 in a range of more than one line, and gap(b_i - 1) <= g + 1
    // for every g that the next start a_{i-1} takes (see below). Then at line j = s,
    // from the top down:
    // - the candidates above f do as in the stretch above: range k + 1 becomes
    //   [f + 1, end] and range k becomes [f, f] (f + 1 is no hole);
    // - a start a_i moves to j, with gap gap(a_i) + (j - J0), which beats no member: the
    //   lines of its range above it have just been cut off into the range above;
    // - a line x of a range [a_i, b_i] above its start lies in that range, now
    //   [a_i, x]; the members from x up to the next range's start are dropped (x
    //   alone), so the choice is x - 1, whose chain end is not yet changed, and x gets
    //   (x, j) after it, with gap gap(x - 1) + (j - J0 - 1). The member after it, x + 1
    //   with gap gap(x) + (j - J0 - 1), or for x = b_i the start a_{i-1} with gap
    //   gap(a_{i-1}) + (j - J0), is not beaten, by the conditions on the gaps.
    // After it every range from k - q up is the one before shifted up a line, k is
    // k + 1, range k - q is [B, B], every member ends on j, and the lines below B + 1
    // start ranges. Relative to the front, each line's gap is the one of the line
    // before's (x - 1's, for a new chain end) or, at a line just below a start (a start
    // that moved), the start's gap + 1 (all + (j - J0 - 1)): the conditions read no gap
    // at the top line b_i of a range, and the others are those of before, but for a
    // start a_{i-1} just below another start, whose gap becomes the one above's + 1
    // at every line until it is a start followed by no start: those are the values g,
    // the gaps at a_{i-1}, a_{i-1} + 1, ... up to the first start that no start follows,
    // plus 0, 1, ... So the shape holds at j + 1 while the line is the same, f + 2 is a
    // candidate (no hole: the front never passes one here) and inside the bound. Over
    // lines s to e - 1 (d = e - s of them), the chain end that candidate x of
    // [B + d, top] has after e - 1: as the chain end of a candidate that is no start, at
    // the same place relative to the front, is made after the one of the candidate
    // next below at the line before, then if x - (f + d - 1) is the place of no start
    // it is the one at the candidate d places below x before s, then matches on the
    // candidates between, from line s to e - 1, in runs between holes (above f) or one
    // diagonal (below); else, with r the number of starts from x - (f + d - 1) up (x was
    // a start at the last r lines, and moved at each), it is the one at x - (d - r)
    // before s, then the diagonal from (x - (d - r) + 1, s) to (x - 1, e - 2 - r), then
    // (x, e - 1); or, when d <= r, the one at x before s moved to e - 1. The lines from
    // the bottom of the bound up to B + d start ranges, so they are frozen.
    int sProfile = 0;            // q, or 0: not in such a stretch
    std::vector<int> sStarts;    // the starts a_0 = f, a_1, ..., a_q at s, relative to f
    auto profileStarts = [&](int j, const int* first, const int* end) {
        if (k < 3 || R[0].m_nLo != -1) {
            return false;
        }
        const int f = R[static_cast<std::size_t>(k)].m_nLo;
        const int low = boundLow(j);
        const int top = boundTop(j);
        const int from = std::max(low, frozen);
        if (f + 1 > top || f - 1 < from || TooManyHoles(first, end, f, top)) {
            return false;
        }
        const int* front = std::lower_bound(first, end, f);
        if (front == end || *front != f || front + 1 == end || front[1] != f + 1 ||
            (top - f + 1) - (end - front) > (top - f + 1) / 16) { // as for the stretch above
            return false;
        }
        // The lowest line below f inside the bound that starts no range, and the start
        // of its range.
        int z = -1;
        for (int x = from; x < f; ++x) {
            if (startOf[static_cast<std::size_t>(x)] < 0) {
                z = x;
                break;
            }
        }
        if (z < 0) {
            return false;
        }
        const int t = FindRange(R, k, hint, z);
        const int b = R[static_cast<std::size_t>(t)].m_nLo;
        const int q = k - t;
        // Every line from b to f a candidate.
        const int* base = front - (f - b);
        if (b < from || b < 1 || k < q + 2 || base < first || *base != b || !live->HasEnd(b)) {
            return false;
        }
        const int j0 = live->EndJ(b);
        const int* c = base;
        for (int x = live->Next(b); x >= 0; x = live->Next(x)) {
            ++c;
            if (c == end || *c != x || live->EndJ(x) != j0) {
                return false;
            }
        }
        if (c < front || (c + 1 != end && c[1] < top)) {
            return false;
        }
        auto gap = [&](int x) { return static_cast<std::int64_t>(live->Gap(x)); };
        // a, as for the stretch above, from f up.
        auto adjusted = [&](const int* p) { return gap(*p) - (*p - f - (p - front)); };
        for (const int* p = front + 1; p <= c; ++p) {
            if (adjusted(p) < adjusted(p - 1)) {
                return false;
            }
        }
        for (int i = 1; i <= q; ++i) {
            const SRange& r = R[static_cast<std::size_t>(k - i)];
            if (r.m_nHi == r.m_nLo) {
                continue;
            }
            for (int x = r.m_nLo + 1; x < r.m_nHi; ++x) {
                if (gap(x) < gap(x - 1)) {
                    return false;
                }
            }
            // The values the next start takes: its gap, then while a start follows it,
            // the one above's + 1, and so on.
            const std::int64_t below = gap(r.m_nHi - 1);
            std::int64_t plus = 0;
            for (int a = r.m_nHi + 1;; ++a, ++plus) {
                if (below > gap(a) + plus + 1) {
                    return false;
                }
                if (a == f || startOf[static_cast<std::size_t>(a) + 1] < 0) {
                    break;
                }
            }
        }
        sStarts.clear();
        for (int i = 0; i <= q; ++i) {
            sStarts.push_back(R[static_cast<std::size_t>(k - i)].m_nLo - f);
        }
        sProfile = q;
        sId = lines.m_idB[static_cast<std::size_t>(j)];
        sFrom = j;
        sJ0 = j0;
        sMembers = *c;
        sFrontLine = f;
        sFront = base;
        sFrontNow = front;
        sOccEnd = lines.m_occ.data() + lines.m_occStart[sId + 1];
        return true;
    };
    auto profileGoesOn = [&](int j) {
        return lines.m_idB[static_cast<std::size_t>(j)] == sId && sFrontNow + 1 != sOccEnd &&
               sFrontNow[1] == *sFrontNow + 1 && sFrontNow[1] <= boundTop(j);
    };
    // Every range from k - q up moves up a line, from the top down, so that each start
    // is let go by its old range before a lower range takes it.
    auto profileStep = [&]() {
        const int q = sProfile;
        const int b = R[static_cast<std::size_t>(k - q)].m_nLo;
        R[static_cast<std::size_t>(k) + 1].m_nHi = R[static_cast<std::size_t>(k)].m_nHi;
        for (int i = 0; i <= q; ++i) {
            const std::size_t t = static_cast<std::size_t>(k - i);
            const int lo = R[t].m_nLo;
            setStart(k + 1 - i, lo + 1);
            if (i > 0) {
                R[t + 1].m_nHi = R[t].m_nHi + 1;
            }
        }
        R[static_cast<std::size_t>(k - q)] = SRange{b, b};
        startOf[static_cast<std::size_t>(b)] = k - q;
        ++sFrontNow;
        ++k;
        hint = k;
    };
    auto profileEnds = [&](int e) {
        stretch = false;
        sProfile = 0;
        const int d = e - sFrom;
        const int f = sFrontLine;
        const int bE = f + sStarts.back() + d;
        const int topE = boundTop(e - 1);
        const std::uint32_t lag = static_cast<std::uint32_t>(sFrom - sJ0 - 1);
        const int* topEnd = std::upper_bound(sFrontNow, sOccEnd, topE);
        collectBreaks(topEnd);
        // sStarts descends: the number of starts from place o up, one after another.
        auto startsFrom = [&](int o) {
            int r = 0;
            auto it = std::find(sStarts.begin(), sStarts.end(), o);
            while (it != sStarts.end() && *it == o + r) {
                ++r;
                if (it == sStarts.begin()) {
                    break;
                }
                --it;
            }
            return r;
        };
        // From the top down, so that each line's chain end before s is read before the
        // line itself is given its new one.
        // The lines from bE to the front are candidates one after another (sFront is
        // bE - d's).
        for (const int* c = topEnd; c != sFront + d;) {
            --c;
            const int x = *c;
            const int o = x - (f + d - 1);
            const int r = o <= 0 ? startsFrom(o) : 0;
            if (r >= d) {
                live->MoveEnd(x, e - 1);
                continue;
            }
            std::uint32_t gap;
            const std::uint32_t pred = chainAt(c, e - 1 - r, lag, gap);
            live->NewEnd(x, e - 1, pred, gap + static_cast<std::uint32_t>(r));
        }
        for (const int* c = std::upper_bound(sFront + d, topEnd, sMembers); c != topEnd; ++c) {
            live->InsertBefore(*c, -1);
        }
        frozen = std::max(frozen, bE);
    };

    // Whether a stretch of either shape may start at line j: both need k >= 2, line 0
    // matched and, with the top range's start f and f + 1 inside the bound, no more than
    // one line in 16 from f up that is no candidate. Told here once for both, as on most
    // lines neither starts.
    auto mayStretch = [&](int j, const int* first, const int* end) {
        if (k < 2 || R[0].m_nLo != -1) {
            return false;
        }
        const int f = R[static_cast<std::size_t>(k)].m_nLo;
        const int top = boundTop(j);
        return f < 0 || f + 1 > top || !TooManyHoles(first, end, f, top);
    };

    CCandidates candidates(lines, bound);
    for (int j = start; j < nB; ++j) {
        const int* first;
        const int* p;
        if (!candidates.Of(j, first, p)) {
            if (stretch) {
                sProfile > 0 ? profileEnds(j) : stretchEnds(j);
            }
            continue;
        }
        if (stretch && sProfile > 0) {
            if (profileGoesOn(j)) {
                profileStep();
                continue;
            }
            profileEnds(j);
        } else if (stretch) {
            if (stretchGoesOn(j)) {
                stretchStep();
                continue;
            }
            stretchEnds(j);
        } else if (const bool may = mayStretch(j, first, p); may && stretchStarts(j, first, p)) {
            stretch = true;
            stretchStep();
            continue;
        } else if (may && profileStarts(j, first, p)) {
            stretch = true;
            profileStep();
            continue;
        }
        // Walk down from the highest candidate to the lowest inside the pairing bound.
        const int low = boundLow(j);
        if (frozen < low && low < nA && startOf[static_cast<std::size_t>(low)] >= 1) {
            frozen = low;
        }
        if (frozen >= low) {
            while (frozen + 1 < nA && startOf[static_cast<std::size_t>(frozen) + 1] >= 1) {
                ++frozen;
            }
        }
        // The chain ends below frozen are never read again (see above): their holds on
        // nodes go, so that the nodes of chains no later chain runs through are reused.
        live->DropEndsBelow(frozen);
        const std::int64_t bottom =
            std::max(static_cast<std::int64_t>(j) - bound, static_cast<std::int64_t>(frozen));
        // The candidates above the top range's start, i_m > ... > i_1, come first. When no
        // member lies from i_1 up to just below i_m, each of them, walked down one by one,
        // finds the same choice c, the last member below i_m (the members at or above a
        // candidate it cuts off lie at or above i_m, or are the candidates above it):
        // each gets (i_x, j) after c with the gap gap(c) + (i_x - c - 1) + (j - J(c) - 1),
        // which grows with i_x, so none beats the one above it; range k + 1 becomes
        // [i_1, end] and k [start, i_1 - 1], and i_2 .. i_m start nothing. So i_1 gets
        // its chain end and the others become a group, as long as their gaps do not wrap.
        //
        // Most often the members there are the group of the line before, G (its gaps
        // all of one base), after a last member L below i_1 (its lowest
        // member g_1 >= i_1; no members but G's lie at or above i_1), as when frequent
        // lines follow each other. Walked down one by
        // one, i_x finds the last member below it left, which is the last old member
        // below i_x, M(i_x) (the old members from i_x up to i_(x+1) are dropped first,
        // and those above were before): L for i_x <= g_1, a member of G above. So i_x
        // gets (i_x, j) after M(i_x)'s chain, with the gap
        //   gap(L) + (i_x - L - 1) + (j - J(L) - 1)   = lowBase + i_x   for i_x <= g_1,
        //   gap(g) + (i_x - g - 1) + (j - J(G) - 1)   = upperBase + i_x above,
        // where gap(g) = underBase + g for every member g of G: in both parts the gaps
        // grow with i_x, whichever member of G is chosen. The drop of beaten members
        // after each i_x sees only the new ones above it (the old ones above it have
        // gone), whose gaps ascend, so it drops those of its gaps above that are
        // smaller than its own: what is left is every i_x of the lower part (i_x <=
        // g_1), and of the upper part those whose gaps are at least the lower part's
        // largest, lowBase + (its top, or i_1), from some line up, all of G's members
        // dropped for good. Ranges change as in the plain case. So i_1 gets its chain
        // end after L, the others form a group of two parts, and G's members are kept
        // only as what the upper part's chains run through (NewGroupOverGroup). All in
        // 64 bits, and only where no gap of the walk wraps, so that its 32-bit sums and
        // comparisons come to the same.
        //
        // Where the members among the candidates are of another shape (made one by one,
        // or a group whose parts have gaps of different bases), each candidate's M(i_x)
        // is still the last old member below it, and its gap base + i_x, the base that
        // of M(i_x)'s chain: the candidates after one member form a segment of their own,
        // and what the drops of beaten members leave is, as above, each i_x whose gap is
        // at least every gap below it (NewGroupsOverMembers). Then the next line finds a
        // group of one base when the members' bases agree, as on a diagonal.
        if (k >= 1 && p - first >= 2) {
            const int lo = R[static_cast<std::size_t>(k)].m_nLo;
            const std::int64_t floor = std::max<std::int64_t>(lo + 1, bottom);
            if (p[-2] >= floor) {
                const int* q = p - 2;
                while (q != first && q[-1] >= floor) {
                    --q;
                }
                const int iTop = p[-1];
                const int iLow = *q;
                auto topRangeFrom = [&](int from) {
                    for (const int* c = q + 1; c != p; ++c) {
                        ENGINE_CHECK(startOf[static_cast<std::size_t>(*c)] < 0,
                                     "a start above the top range's start");
                    }
                    SRange& r = R[static_cast<std::size_t>(k)];
                    R[static_cast<std::size_t>(k) + 1] = SRange{from, r.m_nHi};
                    startOf[static_cast<std::size_t>(from)] = k + 1;
                    r.m_nHi = from - 1;
                    hint = k;
                    ++k;
                    p = q;
                };
                // The group over members runs only where some member lies among the
                // candidates: over none, the plain group below takes fewer steps.
                const int choice =
                    live->NewGroupOverGroup(q, p, j) ||
                            (live->LastBelow(iTop) >= iLow && live->NewGroupsOverMembers(q, p, j))
                        ? -2
                        : live->DropFrom(-1, iTop);
                if (choice == -2) {
                    topRangeFrom(iLow);
                } else if (choice >= 0 && choice < iLow) {
                    const std::int64_t least = static_cast<std::int64_t>(live->Gap(choice)) +
                                               (iLow - choice - 1) + (j - live->EndJ(choice) - 1);
                    const std::int64_t most = least + (iTop - iLow);
                    if (least >= 0 && most <= std::numeric_limits<std::uint32_t>::max()) {
                        const std::uint32_t base =
                            live->Gap(choice) - static_cast<std::uint32_t>(choice + 1) +
                            static_cast<std::uint32_t>(j - live->EndJ(choice) - 1);
                        const std::uint32_t pred = live->NodeOf(choice);
                        live->NewEnd(iLow, j, pred, base + static_cast<std::uint32_t>(iLow));
                        live->InsertBefore(iLow, -1);
                        live->NewGroup(q + 1, p, j, pred, base);
                        topRangeFrom(iLow);
                    }
                }
            }
        }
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
                    live->NewEnd(0, j, kNoNode, 0);
                    live->InsertBefore(0, k >= 1 ? R[1].m_nLo : -1);
                    if (R[0].m_nHi > R[1].m_nHi) {
                        R[1].m_nHi = R[0].m_nHi;
                    }
                    R[0] = SRange{-1, -1};
                    setStart(1, 0);
                    if (1 > k) {
                        k = 1;
                    }
                } else if (live->MoveEndIfAny(i, j)) {
                    // The chain end moved to the later second-file line, same predecessor.
                    const int hi = R[static_cast<std::size_t>(startsRange)].m_nHi;
                    if (hi > i) { // a range of one line has no members to beat
                        live->DropBeaten(i, hi);
                    }
                }
                continue;
            }
            const int t = FindRange(R, k, hint, i);
            hint = t;
            std::uint32_t pred = kNoNode;
            std::uint32_t gap = 0;
            // The start of range t + 1 before this match, for the list.
            const int nextStart = t + 1 <= k ? R[static_cast<std::size_t>(t) + 1].m_nLo : -1;
            // The lines of range t from i upward are cut off into range t + 1, where
            // their chain ends are too short to be chosen again.
            int choice = live->DropFrom(nextStart, i);
            if (t > 0) { // a chain of range 0 has no predecessor
                gap = live->Gap(choice) + static_cast<std::uint32_t>(i - choice - 1) +
                      static_cast<std::uint32_t>(j - live->EndJ(choice) - 1);
                pred = live->NodeOf(choice);
            }
            live->NewEnd(i, j, pred, gap);
            live->InsertBefore(i, nextStart);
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
            live->DropBeaten(i, next.m_nHi);
        }
    }

    if (stretch) {
        sProfile > 0 ? profileEnds(nB) : stretchEnds(nB);
    }
    if (k > 0) {
        const int endLine = R[static_cast<std::size_t>(k)].m_nLo;
        const std::uint32_t chainEnd = live->HasEnd(endLine) ? live->NodeOf(endLine) : kNoNode;
        // The tables go before the matches are taken out, to keep the peak of memory down.
        live.reset();
        CLargeVector<SRange>().swap(R);
        CLargeVector<int>().swap(startOf);
        candidates.Release();
        matches = TakeChain(nodes, chainEnd, k);
    }
    return matches;
}
