#pragma once

#include "LineIds.h"
#include "MatchChains.h"

#include <cstdint>

// The longest-common-subsequence search over interned lines, in the manner of Hunt and
// Szymanski: second-file lines in order, their candidate first-file lines in descending
// order, and a table of ranges R where range t holds the first-file lines at which the
// longest chain found so far has length t. A pair of lines is a candidate only when
// their numbers differ by at most bound. Of the longest chains, each match links to the
// one that ends earliest in the first file.
//
// Returns the matched pairs in ascending order (empty when a file is empty or bound is
// negative). Throws std::bad_alloc when memory runs out.
// How the search keeps its chains: a node a match, or a node a run of matches on one
// diagonal, which takes less memory and time when the files differ little but a larger
// node. Both give the same result; by default the search chooses from a sample of lines.
enum class EChainNodes { Chosen, Matches, Runs };

CLargeVector<SMatch> PlainSearch(const SInternedLines& lines, int nA, int nB, std::int64_t bound,
                                 EChainNodes nodes = EChainNodes::Chosen);
