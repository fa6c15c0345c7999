#include "FirstScreenProbe.h"

#include "QuorlexView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

std::chrono::steady_clock::time_point g_programStart = std::chrono::steady_clock::now();

void ReportAndExit() {
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    const double fromMain = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - g_programStart)
                                .count();
    std::printf("first_screen_epoch_us\t%lld\nfirst_screen_from_main_ms\t%.3f\n",
                static_cast<long long>(wall), fromMain);
    std::fflush(stdout);
    // The screen is what was timed; tearing the listing down is not part of it.
    std::_Exit(0);
}

// Sees the viewport's paint before the view handles it; the report waits for the event
// loop's next turn, by which time the paint has been drawn and the window flushed.
class CPaintWatch : public QObject {
public:
    explicit CPaintWatch(CQuorlexView& view) : QObject(&view), m_view(view) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_bSeen && m_view.RowCount() > 0) {
            m_bSeen = true;
            QTimer::singleShot(0, &ReportAndExit);
        }
        return false;
    }

private:
    CQuorlexView& m_view;
    bool m_bSeen = false;
};

} // namespace

void FirstScreenProbe::MarkProgramStart() {
    g_programStart = std::chrono::steady_clock::now();
}

void FirstScreenProbe::Watch(CQuorlexView& view) {
    if (qEnvironmentVariableIsEmpty("QUORLEX_EXIT_AFTER_FIRST_SCREEN")) {
        return;
    }
    view.viewport()->installEventFilter(new CPaintWatch(view));
}
