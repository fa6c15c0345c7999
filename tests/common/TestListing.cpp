/*
 * Walks a listing by line number and copies it out, as separate lines or as one string.
 */
#include "TestListing.h"

namespace qtest {

std::vector<SDisplayLine> ReadListing(const CListing& listing) {
    std::vector<SDisplayLine> lines;
    lines.reserve(static_cast<std::size_t>(listing.LineCount()));
    for (int n = 0; n < listing.LineCount(); ++n) {
        lines.push_back({listing.Code(n), std::string(listing.Text(n))});
    }
    return lines;
}

std::string ListingBytes(const CListing& listing) {
    std::string bytes;
    for (int n = 0; n < listing.LineCount(); ++n) {
        bytes += static_cast<char>(listing.Code(n));
        bytes += listing.Text(n);
        // The last line gets its LF too: one line with empty text gives two bytes, no lines give
        // none.
        bytes += '\n';
    }
    return bytes;
}

} // namespace qtest
