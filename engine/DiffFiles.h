#pragma once

#include "DiffText.h"

#include <cstddef>
#include <string>

class CMessageSink;
class CSourceFile;

// Where a difference text goes as it is written, line by line in text order.
class CDiffTextOutput {
public:
    virtual ~CDiffTextOutput() = default;
    // The number of lines the text will have; told once, before the first line.
    virtual void Begin(std::size_t lines) = 0;
    // One marker line; text holds its bytes with the line end.
    virtual void Marker(EDiffLineMark mark, const char* text, std::size_t length) = 0;
    // Lines [from, to) of a loaded file, each a content line of the text.
    virtual void Lines(const CSourceFile& file, int from, int to) = 0;
};

// Compares the lines of two files and writes the difference text into output. Returns
// 1, or 0 when either file cannot be loaded (the loader has told the sink why, and
// output is unchanged) or when the comparison needs more memory than there is (the sink
// is told, and output is left empty). A is loaded first; when it fails B is not tried.
//
// The lines are matched by a longest-common-subsequence search bounded by the pairing
// bound |nA - nB| + lineWindow; workHarder changes which of several equally long
// chains survives.
int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffText& output,
              bool ignoreWhiteSpace, bool workHarder, int lineWindow, CMessageSink* sink);

// The same comparison with the text handed on as it is written, for a caller that only
// passes it along: nothing reaches output when a file cannot be loaded. When memory runs
// out, part of the text may have gone out before the 0.
int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffTextOutput& output,
              bool ignoreWhiteSpace, bool workHarder, int lineWindow, CMessageSink* sink);

// The message shown when two files load but their comparison does not fit in memory.
std::string NoMemoryToCompareMessage(const std::string& firstName, const std::string& secondName);
