#pragma once

#include "DiffText.h"

#include <string>

class CMessageSink;

// Compares the lines of two files and writes the difference text into output. Returns
// 1, or 0 when either file cannot be loaded (the loader has told the sink why, and
// output is unchanged). A is loaded first; when it fails B is not tried.
//
// The lines are matched by a longest-common-subsequence search bounded by the pairing
// bound |nA - nB| + lineWindow; workHarder changes which of several equally long
// chains survives.
int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffText& output,
              bool ignoreWhiteSpace, bool workHarder, int lineWindow, CMessageSink* sink);
