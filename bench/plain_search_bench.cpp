// Times the plain search alone on two files, the lines interned as the engine does, the
// bound as the engine sets it: the files' difference in length plus the line window.
//
//   plain_search_bench FIRST SECOND [WINDOW (250)] [RUNS (25)] [-b] [--nodes=matches|runs]
//
// Prints the number of matches, a hash of them (so that two builds can be seen to find
// the same pairs) and the fastest and median time of RUNS searches. Build it at two
// commits and run them in turn to compare.

#include "BenchPair.h"
#include "LineIds.h"
#include "PlainSearch.h"
#include "SourceFile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FIRST SECOND [WINDOW] [RUNS] [-b] [--nodes=matches|runs]\n",
                     argv[0]);
        return 2;
    }
    const long window = argc > 3 ? std::atol(argv[3]) : 250;
    const int runs = std::max(1, argc > 4 ? std::atoi(argv[4]) : 25);
    bool ignoreWhiteSpace = false;
    EChainNodes chainNodes = EChainNodes::Chosen; // the search's own choice
    for (int n = 5; n < argc; ++n) {
        if (std::strcmp(argv[n], "-b") == 0) {
            ignoreWhiteSpace = true;
        } else if (std::strcmp(argv[n], "--nodes=matches") == 0) {
            chainNodes = EChainNodes::Matches;
        } else if (std::strcmp(argv[n], "--nodes=runs") == 0) {
            chainNodes = EChainNodes::Runs;
        }
    }
    SBenchPair pair;
    if (!pair.Load(argv[1], argv[2])) {
        return 2;
    }
    const CSourceFile& a = pair.m_a;
    const CSourceFile& b = pair.m_b;
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    const std::int64_t bound = pair.Bound(window);
    const SInternedLines lines = InternLines(a, b, ignoreWhiteSpace, bound >= 0);
    std::vector<double> ms;
    std::size_t matches = 0;
    std::uint64_t hash = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const CLargeVector<SMatch> found = PlainSearch(lines, nA, nB, bound, chainNodes);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        matches = found.size();
        hash = MatchesHash(found);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%zu matches (hash %016llx), fastest %.3f ms, median %.3f ms over %d runs\n",
                matches, static_cast<unsigned long long>(hash), ms.front(), ms[ms.size() / 2],
                runs);
    return 0;
}
