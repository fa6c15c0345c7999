#include "DiffFiles.h"

#include "HarderSearch.h"
#include "LineIds.h"
#include "MessageSink.h"
#include "PlainSearch.h"
#include "Refine.h"
#include "SourceFile.h"

#include <cstdint>
#include <new>

namespace {

// The stages in order: line ids, the search, the text. Throws std::bad_alloc.
void Compare(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
             CDiffTextOutput& output) {
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    CLargeVector<SMatch> matches;
    {
        const std::int64_t bound =
            (nA > nB ? nA - nB : nB - nA) + static_cast<std::int64_t>(options.m_nLineWindow);
        // The plain search pairs the common start on its own, unless the bound lets it
        // pair nothing, when refining would look at every line.
        const bool leavePrefixOut = !options.m_bWorkHarder && bound >= 0;
        const SInternedLines lines = InternLines(a, b, options.m_bIgnoreWhiteSpace, leavePrefixOut);
        matches = options.m_bWorkHarder ? HarderSearch(lines, nA, nB, bound)
                                        : PlainSearch(lines, nA, nB, bound);
        if (options.m_bRefine) {
            matches = RefineSections(lines, nA, nB, matches, options.m_bWorkHarder);
        }
    } // the ids go before the text is written, to keep the peak of memory down
    WriteDiffText(output, a, b, matches);
}

} // namespace

std::string NoMemoryToCompareMessage(const std::string& firstName, const std::string& secondName) {
    return "Not enough memory to compare " + firstName + " with " + secondName;
}

int DiffSourceFiles(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
                    CDiffTextOutput& output) {
    try {
        Compare(a, b, options, output);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int DiffSourceFiles(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
                    CDiffText& output) {
    CDiffTextStoreOutput store(output);
    if (DiffSourceFiles(a, b, options, static_cast<CDiffTextOutput&>(store))) {
        return 1;
    }
    output.Clear(); // whatever was there, or a text cut short
    return 0;
}

namespace {

template <class Output>
int LoadAndCompare(const std::string& firstName, const std::string& secondName, Output& output,
                   const SDiffOptions& options, CMessageSink* sink) {
    CSourceFile a;
    if (!a.Load(firstName, sink)) {
        return 0;
    }
    CSourceFile b;
    if (!b.Load(secondName, sink)) {
        return 0;
    }
    if (DiffSourceFiles(a, b, options, output)) {
        return 1;
    }
    if (sink) {
        sink->ShowMessage(NoMemoryToCompareMessage(firstName, secondName));
    }
    return 0;
}

} // namespace

int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffTextOutput& output,
              const SDiffOptions& options, CMessageSink* sink) {
    return LoadAndCompare(firstName, secondName, output, options, sink);
}

int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffText& output,
              const SDiffOptions& options, CMessageSink* sink) {
    return LoadAndCompare(firstName, secondName, output, options, sink);
}
