#pragma once

// A listing read back for the tests: its lines in order, and the bytes they stand for
// (each line as its code byte, its text and an LF).

#include "Listing.h"
#include "TestDisplay.h"

#include <string>
#include <vector>

namespace qtest {

std::vector<SDisplayLine> ReadListing(const CListing& listing);
std::string ListingBytes(const CListing& listing);

} // namespace qtest
