// Times the stages of a refined comparison on two files in one process: interning as
// the engine interns for refining, the windowed plain search, refining its matches, and
// both of those as the engine does them (which can skip the windowed search), each RUNS
// times.
//
//   refine_bench FIRST SECOND [WINDOW (250)] [RUNS (15)]
//
// Prints the matches before and after refining and the fastest and median time of each
// stage. Build it at two commits and run them in turn to compare.

#include "BenchPair.h"
#include "LineIds.h"
#include "PlainSearch.h"
#include "Refine.h"
#include "SourceFile.h"
#include "TaskGroup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

template <class F> void Time(const char* name, int runs, F&& what) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        what();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-8s fastest %8.3f ms, median %8.3f ms\n", name, ms.front(), ms[ms.size() / 2]);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FIRST SECOND [WINDOW] [RUNS]\n", argv[0]);
        return 2;
    }
    const long window = argc > 3 ? std::atol(argv[3]) : 250;
    const int runs = std::max(1, argc > 4 ? std::atoi(argv[4]) : 15);
    SBenchPair pair;
    if (!pair.Load(argv[1], argv[2])) {
        return 2;
    }
    const CSourceFile& a = pair.m_a;
    const CSourceFile& b = pair.m_b;
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    const std::int64_t bound = pair.Bound(window);
    CTaskGroup group(std::min(UsableCpus(), 8));
    SInternedLines lines;
    Time("intern", runs, [&] { lines = InternLines(a, b, false, bound >= 0, &group); });
    CLargeVector<SMatch> windowed;
    Time("search", runs, [&] { windowed = PlainSearch(lines, nA, nB, bound); });
    CLargeVector<SMatch> refined;
    Time("refine", runs, [&] { refined = RefineSections(lines, nA, nB, windowed, false); });
    CLargeVector<SMatch> both;
    Time("engine", runs, [&] { both = SearchRefined(lines, nA, nB, bound, false); });
    std::printf("%zu matches windowed, %zu refined, %zu as the engine refines\n", windowed.size(),
                refined.size(), both.size());
    return 0;
}
