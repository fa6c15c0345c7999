#pragma once

#include "DiffText.h"
#include "Listing.h"

// Builds the listing of a two-way comparison from its difference text: common lines,
// added lines, deleted lines (excluded), and each change as its old lines (excluded)
// followed by its new lines. Returns the number of differences.
int BuildDiffListing(CDiffText& text, CListing& listing);
