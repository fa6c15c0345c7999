#pragma once

#include "Listing.h"
#include "ProfileRules.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Source decided: CrLf when more lines of the files end in CR LF than in a bare LF, Lf on
// a tie, when no line ends at all, or for a file that cannot be read. The files are read
// as the loader reads them: the text ends at a Ctrl-Z. CrLf and Lf come back as they are.
ELineEnds ResolveLineEnds(ELineEnds lineEnds, const std::vector<std::string>& files);

// How the merge result is written.
struct SResultFormat {
    ELineEnds m_lineEnds = ELineEnds::CrLf; // CrLf or Lf; Source must be resolved first
    // Each run of lines flagged LC_CONFLICT goes between "<<<<<<< " + m_strFirstName,
    // "=======" and ">>>>>>> " + m_strSecondName: first the run's included lines from the
    // first file (or both), then those from the second file (or both).
    bool m_bConflictMarkers = false;
    std::string m_strFirstName;
    std::string m_strSecondName;
};

// Hands the merge result of the listing, in pieces, to put: every line without
// LC_EXCLUDED, without its code, with the chosen line end. Stops at the first put that
// returns false and returns false then.
bool FormatMergeResult(const CListing& listing, const SResultFormat& format,
                       const std::function<bool(std::string_view bytes)>& put);
