#pragma once

#include "Listing.h"

// The conflicts of a listing that the user has not dealt with. A conflict is a run of
// consecutive display lines flagged LC_CONFLICT. It is untouched while every line of it
// stands as the merge made it (old lines excluded, new lines included) and no edited line
// touches the run: saving edits over part of a conflict replaces those lines with edited
// ones, which carry no conflict flag, so the rest of the run lies next to them.
int CountUntouchedConflicts(const CListing& listing);
