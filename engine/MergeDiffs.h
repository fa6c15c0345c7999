#pragma once

#include "DiffFiles.h"

#include <string>

class CMessageSink;

// The two comparisons of a three-way merge: the predecessor against the first file into
// first, and against the second file into second. The predecessor is loaded once and
// shared; the two comparisons run at the same time when the machine has more than one
// CPU. The texts' lines point into the loaded files, which the texts keep alive.
//
// Returns 1, or 0 with both texts empty. What the sink is told, and in which order, is
// what two DiffFiles calls one after the other would tell it: the predecessor's
// trouble, else the first file's or the first comparison's, else the second's.
int DiffForMerge(const std::string& predecessorName, const std::string& firstName,
                 const std::string& secondName, CDiffText& first, CDiffText& second,
                 const SDiffOptions& options, CMessageSink* sink);
