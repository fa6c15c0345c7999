/*
 * Makes one pass over the listing, judging each conflict run at the first line past it, since an
 * edit there counts too.
 */
#include "UntouchedConflicts.h"

#include "LineCode.h"

namespace {

// The merge excludes the old text (deleted and replaced lines) and includes the rest.
bool AsMerged(unsigned code) {
    const unsigned kind = code & LC_KINDMASK;
    const bool excludedByMerge = kind == LC_DELETED || kind == LC_CHANGEFROM;
    // A deleted line passes with LC_EXCLUDED set, any line of another kind but LC_CHANGEFROM with
    // it clear.
    return ((code & LC_EXCLUDED) != 0) == excludedByMerge;
}

} // namespace

int CountUntouchedConflicts(const CListing& listing) {
    int untouched = 0;
    bool inRun = false;
    bool touched = false;
    bool previousEdited = false;
    for (int line = 0; line < listing.LineCount(); ++line) {
        const unsigned code = listing.Code(line);
        const bool edited = (code & LC_KINDMASK) == LC_EDITED;
        if (code & LC_CONFLICT) {
            if (!inRun) {
                inRun = true;
                // An edited line directly above touches the run from its start.
                touched = previousEdited;
            }
            touched = touched || !AsMerged(code);
        } else if (inRun) {
            inRun = false;
            if (!touched && !edited) {
                ++untouched;
            }
        }
        previousEdited = edited;
    }
    // A run reaching the last line has no later line to close it.
    if (inRun && !touched) {
        ++untouched;
    }
    return untouched;
}
