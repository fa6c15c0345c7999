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

// The same, built in up to parts parts at once when both texts are a comparison's pieces
// (see CDiffText) and stretches of lines common to both texts lie where the parts meet;
// otherwise, or when a part does not end as the walk over the whole texts would get
// there, in one walk. BuildMergeListing uses it on large texts. *builtIn (when given) is
// set to the number of parts the listing was built in.
SMergeCounts BuildMergeListingInParts(CDiffText& first, CDiffText& second, CListing& listing,
                                      int parts, int* builtIn = nullptr);
