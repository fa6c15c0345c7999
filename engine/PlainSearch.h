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
CLargeVector<SMatch> PlainSearch(const SInternedLines& lines, int nA, int nB, std::int64_t bound);
