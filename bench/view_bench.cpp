// Times the windowed program as a user meets it on a long listing: painting, Next Diff
// and the row index.
//
//   view_bench paint [--reps N] [--size WxH] FIRST SECOND
//
// It starts the program as its main() does and hands it the remaining arguments as its
// command line, then prints one line per timed repetition, "figure<TAB>ms", and a few
// "info<TAB>name<TAB>value" lines. Run it with the offscreen platform and an empty
// configuration directory (bench/run_view_bench.sh does both). The first screen after
// start-up is timed on the program itself (QUORLEX_EXIT_AFTER_FIRST_SCREEN, see
// bench/README.md).
#include "CommandLine.h"
#include "MainFrame.h"
#include "QuorlexApp.h"
#include "QuorlexDoc.h"
#include "QuorlexView.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Usage() {
    std::fprintf(stderr, "usage: view_bench paint [--reps N] [--size WxH] FIRST SECOND\n");
}

// A name the command line would refuse would bring up a modal message box and leave the
// benchmark waiting for a click.
bool FilesExist(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        struct stat info {};
        if (stat(argv[i], &info) != 0) {
            std::fprintf(stderr, "view_bench: %s does not exist\n", argv[i]);
            return false;
        }
    }
    return argc >= 3;
}

// Counts the paint events of the whole program and those of the viewport, so that every
// timed repaint can be checked to have painted the view, and so that a repaint that also
// paints other widgets shows.
class CPaintCounter : public QObject {
public:
    explicit CPaintCounter(QWidget* viewport) : m_pViewport(viewport) {}

    int m_nPaints = 0;
    int m_nViewportPaints = 0;
    // While set, each painted widget's class and the size of its paint rectangle.
    bool m_bRecord = false;
    std::string m_strPainted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++m_nPaints;
            if (m_bRecord) {
                const QRect rect = static_cast<QPaintEvent*>(event)->rect();
                m_strPainted += std::string(m_strPainted.empty() ? "" : " ") +
                                watched->metaObject()->className() + ":" +
                                std::to_string(rect.width()) + "x" + std::to_string(rect.height());
            }
            if (watched == m_pViewport) {
                ++m_nViewportPaints;
            }
        }
        return false;
    }

private:
    QWidget* m_pViewport;
};

// ---- paint --------------------------------------------------------------------------

struct SOptions {
    int m_nReps = 15;
    int m_nWidth = 1280;
    int m_nHeight = 1024;
};

class CPaintBench {
public:
    CPaintBench(CQuorlexApp& app, const SOptions& options)
        : m_app(app), m_view(*app.MainFrame().View()), m_options(options),
          m_counter(m_view.viewport()) {
        QCoreApplication::instance()->installEventFilter(&m_counter);
    }

    bool SizeViewport();
    void Run();
    // Some timed repaint delivered no paint to the viewport, so its figure is not a paint.
    bool MissedPaint() const { return m_bMissedPaint; }

private:
    void Emit(const char* figure, double ms) { std::printf("%s\t%.4f\n", figure, ms); }
    void Settle() { QCoreApplication::processEvents(); }
    // Paints the whole viewport now, through the backing store as an expose would; returns
    // the number of widgets painted.
    int Repaint();
    void PaintAt(const std::string& where, int row);
    void NextDiffFrom(const char* figure, const char* withPaintFigure, int row);

    CQuorlexApp& m_app;
    CQuorlexView& m_view;
    SOptions m_options;
    CPaintCounter m_counter;
    bool m_bMissedPaint = false;
};

bool CPaintBench::SizeViewport() {
    CMainFrame& frame = m_app.MainFrame();
    const QSize want(m_options.m_nWidth, m_options.m_nHeight);
    for (int attempt = 0; attempt < 5 && m_view.viewport()->size() != want; ++attempt) {
        frame.resize(frame.size() + want - m_view.viewport()->size());
        for (int i = 0; i < 5; ++i) {
            Settle();
        }
    }
    std::printf("info\tviewport\t%dx%d\n", m_view.viewport()->width(), m_view.viewport()->height());
    return m_view.viewport()->size() == want;
}

int CPaintBench::Repaint() {
    const int before = m_counter.m_nPaints;
    const int viewportBefore = m_counter.m_nViewportPaints;
    m_view.viewport()->repaint();
    if (m_counter.m_nViewportPaints == viewportBefore) {
        m_bMissedPaint = true;
    }
    return m_counter.m_nPaints - before;
}

void CPaintBench::PaintAt(const std::string& where, int row) {
    QScrollBar* vbar = m_view.verticalScrollBar();
    // Each repetition scrolls by one row to its screen, so that it pays for the scroll bar
    // as a user's scroll does.
    const int neighbour = row > 0 ? row - 1 : row + 1;
    const std::string scrolled = "paint_" + where;
    int widgets = 0;
    for (int rep = 0; rep < m_options.m_nReps; ++rep) {
        vbar->setValue(neighbour);
        Repaint();
        Settle();
        m_counter.m_bRecord = rep == 0;
        const Clock::time_point start = Clock::now();
        vbar->setValue(row);
        widgets = std::max(widgets, Repaint());
        Emit(scrolled.c_str(), MsSince(start));
        m_counter.m_bRecord = false;
        Settle();
    }
    std::printf("info\t%s_widgets_painted\t%d\n", scrolled.c_str(), widgets);
    std::printf("info\t%s_paint_events\t%s\n", scrolled.c_str(), m_counter.m_strPainted.c_str());
    m_counter.m_strPainted.clear();
    // The same screen again without a scroll: the viewport alone.
    const std::string repainted = "repaint_" + where;
    for (int rep = 0; rep < m_options.m_nReps; ++rep) {
        const Clock::time_point start = Clock::now();
        Repaint();
        Emit(repainted.c_str(), MsSince(start));
        Settle();
    }
    // And drawn into an image, without the backing store and its flush.
    const std::string drawn = "draw_" + where;
    QImage image(m_view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // Touched once, so that no repetition pays for the image's first page faults.
    image.fill(Qt::black);
    const QRect clip(QPoint(0, 0), image.size());
    for (int rep = 0; rep < m_options.m_nReps; ++rep) {
        const Clock::time_point start = Clock::now();
        QPainter painter(&image);
        m_view.Draw(painter, clip, row);
        painter.end();
        Emit(drawn.c_str(), MsSince(start));
    }
}

void CPaintBench::NextDiffFrom(const char* figure, const char* withPaintFigure, int row) {
    QScrollBar* vbar = m_view.verticalScrollBar();
    long long walked = 0;
    int widgets = 0;
    for (int rep = 0; rep < m_options.m_nReps; ++rep) {
        vbar->setValue(row);
        Repaint();
        Settle();
        Clock::time_point start = Clock::now();
        m_view.OnNextDiff();
        Emit(figure, MsSince(start));
        walked = vbar->value() - row;
        widgets = std::max(widgets, Repaint());
        Emit(withPaintFigure, MsSince(start));
        Settle();
    }
    std::printf("info\t%s_rows_walked\t%lld\n", figure, walked);
    std::printf("info\t%s_widgets_painted\t%d\n", withPaintFigure, widgets);
}

void CPaintBench::Run() {
    QScrollBar* vbar = m_view.verticalScrollBar();
    CQuorlexDoc& doc = m_app.Document();
    std::printf("info\tdisplay_lines\t%d\n", doc.Listing().LineCount());
    std::printf("info\trows\t%d\n", m_view.RowCount());
    std::printf("info\trow_height_px\t%d\n", m_view.LineHeight());
    std::printf("info\trows_per_screen\t%d\n",
                m_view.viewport()->height() / std::max(1, m_view.LineHeight()));

    // The first paint ever also fills the glyph cache; it is reported on its own.
    {
        vbar->setValue(0);
        const Clock::time_point start = Clock::now();
        Repaint();
        Emit("cold_first_paint", MsSince(start));
        Settle();
    }

    const int rows = m_view.RowCount();
    PaintAt("top", 0);
    PaintAt("middle", rows / 2);
    PaintAt("end", vbar->maximum());
    NextDiffFrom("next_diff_middle", "next_diff_middle_with_paint", rows / 2);

    // A new listing: the document's notice, then the rebuild of the row index the next
    // paint does, then that paint.
    for (int rep = 0; rep < m_options.m_nReps; ++rep) {
        const Clock::time_point start = Clock::now();
        m_view.OnDocumentUpdate(-1);
        const double notice = MsSince(start);
        const Clock::time_point rebuild = Clock::now();
        const int count = m_view.RowCount();
        Emit("row_index_rebuild", MsSince(rebuild));
        Repaint();
        Emit("new_listing_notice_rebuild_paint", MsSince(start));
        Emit("new_listing_notice", notice);
        Settle();
        if (count != rows) {
            std::fprintf(stderr, "view_bench: rebuild gave %d rows, not %d\n", count, rows);
        }
    }

    // Show Exclusions off: the excluded rows (change-from and deleted lines of a Diff)
    // leave the listing.
    int hiddenRows = 0;
    for (int rep = 0; rep < m_options.m_nReps; ++rep) {
        if (!m_view.ShowExclusions()) {
            m_view.OnShowExclusions();
            m_view.RowCount();
            Settle();
        }
        const Clock::time_point start = Clock::now();
        m_view.OnShowExclusions();
        hiddenRows = m_view.RowCount();
        Emit("show_exclusions_off_toggle_rebuild", MsSince(start));
        Repaint();
        Emit("show_exclusions_off_toggle_rebuild_paint", MsSince(start));
        Settle();
    }
    std::printf("info\trows_exclusions_hidden\t%d\n", hiddenRows);
    PaintAt("middle_exclusions_hidden", hiddenRows / 2);
    NextDiffFrom("next_diff_middle_exclusions_hidden",
                 "next_diff_middle_exclusions_hidden_with_paint", hiddenRows / 2);

    // Find with no row holding the text: every row is looked at.
    if (!m_view.ShowExclusions()) {
        m_view.OnShowExclusions();
        Settle();
    }
    for (bool matchCase : {false, true}) {
        m_view.SetFindText(QStringLiteral("no row holds this text"), matchCase);
        const char* figure = matchCase ? "find_no_match_match_case" : "find_no_match_any_case";
        for (int rep = 0; rep < m_options.m_nReps; ++rep) {
            vbar->setValue(rows / 2);
            Settle();
            const Clock::time_point start = Clock::now();
            m_view.OnFindNext();
            Emit(figure, MsSince(start));
        }
    }
    std::printf("info\tfind_rows\t%d\n", m_view.RowCount());

    // The screens again without the marks of changed characters, for the cost of the marks.
    m_view.OnMarkChanges();
    PaintAt("middle_marks_off", rows / 2);
    m_view.OnMarkChanges();

    if (m_bMissedPaint) {
        std::fprintf(stderr, "view_bench: a repaint() delivered no paint event\n");
    }
    std::printf("info\tviewport_paint_events\t%d\n", m_counter.m_nViewportPaints);
}

int RunPaint(int argc, char** argv) {
    SOptions options;
    // The options come before the file names; what is left is the command line.
    int next = 1;
    while (next < argc && std::strncmp(argv[next], "--", 2) == 0) {
        const std::string option = argv[next];
        if (next + 1 >= argc) {
            Usage();
            return 2;
        }
        bool good = false;
        if (option == "--reps") {
            options.m_nReps = std::atoi(argv[next + 1]);
            good = options.m_nReps > 0;
        } else if (option == "--size") {
            good =
                std::sscanf(argv[next + 1], "%dx%d", &options.m_nWidth, &options.m_nHeight) == 2 &&
                options.m_nWidth > 0 && options.m_nHeight > 0;
        }
        if (!good) {
            Usage();
            return 2;
        }
        next += 2;
    }
    // argv[next - 1] stands in for the program's name.
    char** rest = argv + next - 1;
    const int restCount = argc - next + 1;
    if (!FilesExist(restCount, rest)) {
        Usage();
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    CQuorlexApp app;
    const Clock::time_point start = Clock::now();
    app.InitInstance(ArgumentsOf(restCount, rest));
    std::printf("init_instance_with_diff\t%.4f\n", MsSince(start));
    if (app.Document().Listing().LineCount() == 0) {
        std::fprintf(stderr, "view_bench: the Diff gave no listing\n");
        return 1;
    }
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    CPaintBench bench(app, options);
    const bool sized = bench.SizeViewport();
    if (!sized) {
        std::fprintf(stderr, "view_bench: the viewport did not take the asked size\n");
    }
    bench.Run();
    std::fflush(stdout);
    // The teardown of a million-line listing is no figure of this benchmark.
    std::_Exit(sized && !bench.MissedPaint() ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::string mode = argv[1];
    // The mode's name stands in for the program's name from here on.
    if (mode == "paint") {
        return RunPaint(argc - 1, argv + 1);
    }
    Usage();
    return 2;
}
