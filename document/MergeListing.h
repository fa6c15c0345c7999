#pragma once

#include "DiffText.h"
#include "Listing.h"

// The counts of a three-way merge, as the file-information bar shows them.
struct SMergeCounts {
    int m_nDifferences = 0;
    int m_nConflicts = 0;
};

// Builds the listing of a three-way merge from the difference texts of the predecessor
// against the first file and against the second, pairing their sections by the merge
// rules. Both texts are read once, in step.
SMergeCounts BuildMergeListing(CDiffText& first, CDiffText& second, CListing& listing);
