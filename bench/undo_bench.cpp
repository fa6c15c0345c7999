// Times Undo and Redo of one row operation in a large listing: a toggle with exclusions
// shown and hidden, and a saved edit of one row. The listing is the Diff of two generated
// files of N lines with one line in a hundred changed, as in the engine benchmark (a).
//   undo_bench [--lines N] [--reps R]
// Prints one "name<TAB>median ms<TAB>max ms" line a figure; the target is 5 ms for the
// undo of one toggle.
#include "QuorlexDoc.h"
#include "QuorlexHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class CQuietHost : public CQuorlexHost {
public:
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void SetBusyCursor(bool) override {}
    void UpdateFileInfoBar(const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&) override {}
    void UpdateAllViews(EUpdateHint) override {}
};

void WriteInputs(const std::string& first, const std::string& second, int lines) {
    std::mt19937 rng(20240601);
    std::ofstream a(first, std::ios::binary);
    std::ofstream b(second, std::ios::binary);
    std::string line(40, ' ');
    for (int n = 0; n < lines; ++n) {
        for (char& c : line) {
            c = static_cast<char>('a' + rng() % 26);
        }
        a << line << '\n';
        if (rng() % 100 == 0) {
            line[0] = '#';
        }
        b << line << '\n';
    }
}

struct SFigure {
    double median;
    double max;
};

SFigure Time(int reps, const std::function<void(int)>& prepare, const std::function<void()>& timed) {
    std::vector<double> ms;
    for (int rep = 0; rep < reps; ++rep) {
        prepare(rep);
        const auto t0 = std::chrono::steady_clock::now();
        timed();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

} // namespace

int main(int argc, char** argv) {
    int lines = 1000000;
    int reps = 21;
    for (int n = 1; n + 1 < argc; n += 2) {
        if (std::strcmp(argv[n], "--lines") == 0) {
            lines = std::atoi(argv[n + 1]);
        } else if (std::strcmp(argv[n], "--reps") == 0) {
            reps = std::atoi(argv[n + 1]);
        }
    }
    if (lines <= 0 || reps <= 0) {
        std::fprintf(stderr, "usage: undo_bench [--lines N] [--reps R]\n");
        return 2;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("undo_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string first = dir / "first.txt";
    const std::string second = dir / "second.txt";
    WriteInputs(first, second, lines);

    CQuietHost host;
    CQuorlexDoc doc(host);
    doc.RunDiff(false, first, second);
    std::filesystem::remove_all(dir);
    const CListing& listing = doc.Listing();
    std::printf("info\tlisting_lines\t%d\n", listing.LineCount());
    if (listing.LineCount() == 0) {
        return 1;
    }

    std::mt19937 rng(7);
    SListingPlace place;
    bool keeps = false;
    for (const bool show : {true, false}) {
        const int rows = listing.RowCount(show);
        const char* name = show ? "toggle_shown" : "toggle_hidden";
        // Reads a row first, as the view would, so that the index exists before the clock.
        (void)listing.Row(rows / 2, show);
        const SFigure undo = Time(
            reps, [&](int) {
                const int row = static_cast<int>(rng() % static_cast<unsigned>(rows));
                doc.ToggleExclusion(row, row, show);
            },
            [&] { doc.Undo(place); });
        const SFigure redo = Time(reps, [&](int) { doc.Undo(place); }, [&] { doc.Redo(place, keeps); });
        std::printf("undo_%s\t%.4f\t%.4f\n", name, undo.median, undo.max);
        std::printf("redo_%s\t%.4f\t%.4f\n", name, redo.median, redo.max);
    }
    const int rows = listing.RowCount(true);
    const SFigure edit = Time(
        reps, [&](int) {
            const int row = static_cast<int>(rng() % static_cast<unsigned>(rows));
            // Two lines for one: the lines behind the splice move.
            doc.SaveEdits(row, row, "edited line\r\nand another\r\n", true);
        },
        [&] { doc.Undo(place); });
    std::printf("undo_saved_edit\t%.4f\t%.4f\n", edit.median, edit.max);
    return 0;
}
