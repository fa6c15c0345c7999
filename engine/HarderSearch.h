#pragma once

#include "LineIds.h"
#include "MatchChains.h"

#include <cstdint>

// The search of PlainSearch, with the same chain length, but choosing among equally
// long chains the way the harder search does: a match links to the chain with the
// largest gap (the lines of both files skipped between its matches), ties going to the
// higher first-file line, and a chain end that meets its line again moves on to the
// later second-file line.
//
// Returns the matched pairs in ascending order. Throws std::bad_alloc when memory runs
// out.
CLargeVector<SMatch> HarderSearch(const SInternedLines& lines, int nA, int nB, std::int64_t bound);
