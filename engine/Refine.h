#pragma once

#include "LineIds.h"
#include "MatchChains.h"

#include <cstdint>

// The matches of a windowed search with each change section it leaves (a stretch with
// lines of both files and no match) searched again, with a bound that covers the
// section, so that lines displaced by more than the window pair up as well. Sections
// whose candidate pairs would be too many to search (long runs of equal lines on both
// sides) keep what they had. Where the windowed matches missed pairs of lines that
// occur once in each file, a second attempt follows those lines instead, searching the
// stretches between them; the attempt with more matches is returned. Never gives fewer
// matches than it was given.
//
// harder picks the search used inside a section. Throws std::bad_alloc when memory runs
// out.
CLargeVector<SMatch> RefineSections(const SInternedLines& lines, int nA, int nB,
                                    const CLargeVector<SMatch>& matches, bool harder);

// The windowed search with pairing bound `bound` (HarderSearch when harder is set, else
// PlainSearch) refined as RefineSections refines it: never fewer matches than that search
// alone. Where lines unique to both files lie further apart than the bound, the attempt
// led by them comes first, and the windowed search is skipped when that attempt has as
// many matches as the windowed search could find at the most (the change sections are then
// not searched either, so the result can differ from RefineSections'). Throws
// std::bad_alloc when memory runs out.
CLargeVector<SMatch> SearchRefined(const SInternedLines& lines, int nA, int nB, std::int64_t bound,
                                   bool harder);

// At most this many lines of A[a0, a1) and B[b0, b1) can pair (exactly as many when A's
// part has at most 64 lines): the bound by which refining decides that searching the
// sections cannot beat its second attempt. lines as for RefineSections; the parts lie
// after any common start that was left out of them.
std::uint64_t PairableLinesAtMost(const SInternedLines& lines, int nA, int a0, int a1, int b0,
                                  int b1);
