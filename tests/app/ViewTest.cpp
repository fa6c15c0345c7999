// The comparison view driven with the mouse and keys, and what it draws and prints.
#include "AppTestSupport.h"
#include "CommandIds.h"
#include "FindRowDlg.h"
#include "LineCode.h"
#include "MainFrame.h"
#include "QuorlexApp.h"
#include "QuorlexDoc.h"
#include "QuorlexView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <map>

class ViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decodeForDisplay_data();
    void decodeForDisplay();
    void emptyListingIgnoresMouseAndKeys();
    void clickDragAndShiftClick();
    void doubleClickSelectsRun();
    void selectionRepaintsOnlyItsRows();
    void rowsPastTheEndAreHarmless();
    void keysScrollOnlyWhenListingIsLarger();
    void longListingScrollsToItsEnd();
    void nextDiff();
    void nextDiffWithExclusionsHidden();
    void nextConflict();
    void showExclusionsToggle();
    void includeExclude();
    void drawsBandsAndLetters();
    void drawsMarginBarsOfMerge();
    void printsToPdf();
    void codesThatAreLineEndsStayOneRow();
    void glyphTableDrawsAsTheShaper();
    void marksChangedCharacters();
    void scrollsAcrossTheLongestLine();
    void scrollsAcrossLineWidenedByTabs();
    void anyPaletteStaysReadable();
    void previousDiffAndConflict();
    void copiesSelectedRows();
    void findsRowsAndWraps();

private:
    std::unique_ptr<CQuorlexApp> Start(const char* first, const char* second,
                                       const char* third = nullptr);
    QPoint RowPoint(CQuorlexView* view, int row, int x = 60) const;
    static unsigned Code(CQuorlexView* view, CQuorlexDoc& doc, int row);

    std::unique_ptr<CTestEnvironment> m_env;
};

void ViewTest::initTestCase() {
    m_env = std::make_unique<CTestEnvironment>();
    // Small: rows 0-2 common, 3-4 change-from, 5 change-to, 6-7 common, 8 deleted,
    // 9-10 common, 11 added (a tab first).
    m_env->WriteFile("first.txt", "c0\nc1\nc2\nx1\nx2\nc3\nc4\nd1\nc5\nc6\n");
    m_env->WriteFile("second.txt", "c0\nc1\nc2\ny1\nc3\nc4\nc5\nc6\n\tz\n");

    // Long: 200 lines with a change at 20, a deletion at 60 and an addition after 100.
    QByteArray first, second;
    for (int i = 0; i < 200; ++i) {
        QByteArray line = "line" + QByteArray::number(i) + "\n";
        first += line;
        if (i == 20) {
            second += "changed20\n";
        } else if (i != 60) {
            second += line;
        }
        if (i == 100) {
            second += "added\n";
        }
    }
    m_env->WriteFile("long1.txt", first);
    m_env->WriteFile("long2.txt", second);

    // Merge: both derived files change line 150 differently.
    QByteArray base, mine, theirs;
    for (int i = 0; i < 200; ++i) {
        QByteArray line = "line" + QByteArray::number(i) + "\n";
        base += line;
        mine += i == 150 ? QByteArray("mine150\n") : line;
        theirs += i == 150 ? QByteArray("theirs150\n") : line;
    }
    m_env->WriteFile("base.txt", base);
    m_env->WriteFile("mine.txt", mine);
    m_env->WriteFile("theirs.txt", theirs);
    m_env->WriteFile("empty1.txt", "");
}

std::unique_ptr<CQuorlexApp> ViewTest::Start(const char* first, const char* second,
                                             const char* third) {
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) about " " + string.
    std::string line = m_env->PathStd(first);
    for (const char* name : {second, third}) {
        if (name) {
            line += ' ';
            line += m_env->PathStd(name);
        }
    }
    auto app = StartApp(line);
    if (!QTest::qWaitForWindowExposed(&app->MainFrame())) {
        qWarning("the main window was not exposed");
    }
    return app;
}

// What a double click delivers: press, release, press, double click, release.
static void DoubleClick(QWidget* widget, QPoint point) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
    QTest::mousePress(widget, Qt::LeftButton, {}, point);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, point);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
}

QPoint ViewTest::RowPoint(CQuorlexView* view, int row, int x) const {
    const int h = view->LineHeight();
    return QPoint(x, (row - view->TopRow()) * h + h / 2);
}

unsigned ViewTest::Code(CQuorlexView* view, CQuorlexDoc& doc, int row) {
    // Line by line, independently of the view's index and of the listing's rows.
    const CListing& listing = doc.Listing();
    int r = -1;
    for (int line = 0; line < listing.LineCount(); ++line) {
        const unsigned code = listing.Code(line);
        if (view->ShowExclusions() || !(code & LC_EXCLUDED)) {
            if (++r == row) {
                return code;
            }
        }
    }
    return 0;
}

void ViewTest::decodeForDisplay_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("a\tb c") << QString("a\tb c");
    QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9") << QString::fromUtf8("caf\xC3\xA9");
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80")
                                << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("latin-1") << QByteArray("caf\xE9") << QString::fromLatin1("caf\xE9");
    QTest::newRow("one bad byte makes the whole line latin-1")
        << QByteArray("\xC3\xA9\xFF") << QString::fromLatin1("\xC3\xA9\xFF");
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << QString::fromLatin1("\xC0\xAF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QString::fromLatin1("\xED\xA0\x80");
    QTest::newRow("cut short at the end")
        << QByteArray("x\xE2\x82") << QString::fromLatin1("x\xE2\x82");
    QTest::newRow("past the last code point")
        << QByteArray("\xF4\x90\x80\x80") << QString::fromLatin1("\xF4\x90\x80\x80");
    QTest::newRow("empty") << QByteArray() << QString();
}

void ViewTest::decodeForDisplay() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QString out = "left over from before";
    DecodeLineForDisplay(bytes.constData(), static_cast<std::size_t>(bytes.size()), out);
    QCOMPARE(out, text);
}

void ViewTest::emptyListingIgnoresMouseAndKeys() {
    auto app = StartApp("");
    CQuorlexView* view = app->MainFrame().View();
    QSignalSpy beeps(view, &CQuorlexView::Beeped);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    DoubleClick(view->viewport(), QPoint(40, 40));
    QVERIFY(!view->HasSelection());
    QTest::keyClick(view, Qt::Key_PageDown);
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    QCOMPARE(view->horizontalScrollBar()->value(), 0);
    view->OnNextDiff();
    view->OnNextConflict();
    QCOMPARE(beeps.count(), 2);
}

void ViewTest::clickDragAndShiftClick() {
    auto app = Start("first.txt", "second.txt");
    CQuorlexView* view = app->MainFrame().View();
    QWidget* port = view->viewport();
    auto selection = [view] { return qMakePair(view->SelFirst(), view->SelLast()); };

    QTest::mouseClick(port, Qt::LeftButton, {}, RowPoint(view, 5));
    QCOMPARE(selection(), qMakePair(5, 5));

    // Down from 5 to 8, then on up to 3: the anchor stays at 5.
    QTest::mousePress(port, Qt::LeftButton, {}, RowPoint(view, 5));
    QTest::mouseMove(port, RowPoint(view, 8));
    QCOMPARE(selection(), qMakePair(5, 8));
    QTest::mouseMove(port, RowPoint(view, 3));
    QCOMPARE(selection(), qMakePair(3, 5));
    QTest::mouseRelease(port, Qt::LeftButton, {}, RowPoint(view, 3));
    QCOMPARE(selection(), qMakePair(3, 5));
    // Moves after the release select nothing more.
    QTest::mouseMove(port, RowPoint(view, 10));
    QCOMPARE(selection(), qMakePair(3, 5));

    QTest::mouseClick(port, Qt::LeftButton, {}, RowPoint(view, 5));
    QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, RowPoint(view, 9));
    QCOMPARE(selection(), qMakePair(5, 9));
    QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, RowPoint(view, 2));
    QCOMPARE(selection(), qMakePair(2, 5));

    // A new listing clears the selection; Shift+click then acts as a plain click.
    app->ParseCommandLine(app->Document(),
                          m_env->PathStd("first.txt") + " " + m_env->PathStd("second.txt"));
    QVERIFY(!view->HasSelection());
    QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, RowPoint(view, 4));
    QCOMPARE(selection(), qMakePair(4, 4));
}

void ViewTest::doubleClickSelectsRun() {
    auto app = Start("first.txt", "second.txt");
    CQuorlexView* view = app->MainFrame().View();
    QWidget* port = view->viewport();
    DoubleClick(port, RowPoint(view, 4));
    QCOMPARE(view->SelFirst(), 3);
    QCOMPARE(view->SelLast(), 4);
    DoubleClick(port, RowPoint(view, 5));
    QCOMPARE(view->SelFirst(), 5);
    QCOMPARE(view->SelLast(), 5);
    DoubleClick(port, RowPoint(view, 0));
    QCOMPARE(view->SelFirst(), 0);
    QCOMPARE(view->SelLast(), 2);
    // Shift+click extends from the row of the last plain click, not from the run.
    DoubleClick(port, RowPoint(view, 4));
    QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, RowPoint(view, 9));
    QCOMPARE(view->SelFirst(), 4);
    QCOMPARE(view->SelLast(), 9);
}

// Records the areas the viewport is asked to paint.
class CPaintRecorder : public QObject {
public:
    QRegion m_region;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            m_region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

void ViewTest::selectionRepaintsOnlyItsRows() {
    auto app = Start("first.txt", "second.txt");
    CQuorlexView* view = app->MainFrame().View();
    const int h = view->LineHeight();
    CPaintRecorder recorder;
    view->viewport()->installEventFilter(&recorder);
    QCoreApplication::processEvents();

    auto rowsPainted = [&](auto change) {
        recorder.m_region = QRegion();
        change();
        QCoreApplication::processEvents();
        const QRect r = recorder.m_region.boundingRect();
        return qMakePair(r.top() / h, (r.bottom() + 1) / h - 1);
    };
    QCOMPARE(rowsPainted([&] { view->SetSelection(5); }), qMakePair(5, 5));
    QCOMPARE(rowsPainted([&] { view->ExtendSelection(8); }), qMakePair(5, 8));
    // The old band is erased too: from the new row down to the old band's end.
    QCOMPARE(rowsPainted([&] { view->SetSelection(2); }), qMakePair(2, 8));
    view->viewport()->removeEventFilter(&recorder);
}

void ViewTest::rowsPastTheEndAreHarmless() {
    auto app = Start("first.txt", "second.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    QStringList before;
    for (int row = 0; row < 12; ++row) {
        before << QString::number(Code(view, doc, row), 16);
    }
    // Below the last row (12 rows, the window is taller).
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowPoint(view, 15));
    QCOMPARE(view->SelFirst(), 15);
    view->OnIncludeExclude();
    DoubleClick(view->viewport(), RowPoint(view, 20));
    view->OnIncludeExclude();
    QStringList after;
    for (int row = 0; row < 12; ++row) {
        after << QString::number(Code(view, doc, row), 16);
    }
    QCOMPARE(after, before);
    QCOMPARE(doc.Listing().LineCount(), 12);
    // A drag above the window selects from the first row, never a negative row.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, RowPoint(view, 4));
    QTest::mouseMove(view->viewport(), QPoint(60, -30));
    QCOMPARE(view->SelFirst(), 0);
    QCOMPARE(view->SelLast(), 4);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(60, -30));
}

void ViewTest::keysScrollOnlyWhenListingIsLarger() {
    {
        auto app = Start("first.txt", "second.txt");
        CQuorlexView* view = app->MainFrame().View();
        QScrollBar* vbar = view->verticalScrollBar();
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown}) {
            QTest::keyClick(view, key);
            QCOMPARE(vbar->value(), 0);
        }
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(vbar->value(), 0);
        // 2000 pixels across do not fit into 700.
        QScrollBar* hbar = view->horizontalScrollBar();
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(hbar->value(), view->CharWidth());
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(hbar->value(), CQuorlexView::kScrollWidth - view->viewport()->width());
        QTest::keyClick(view, Qt::Key_Left);
        QCOMPARE(hbar->value(),
                 CQuorlexView::kScrollWidth - view->viewport()->width() - view->CharWidth());
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(hbar->value(), 0);
    }
    auto app = Start("long1.txt", "long2.txt");
    CQuorlexView* view = app->MainFrame().View();
    QScrollBar* vbar = view->verticalScrollBar();
    const int h = view->LineHeight();
    const int page = (view->viewport()->height() - 2 * h - 3) / h;
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(view->TopRow(), 1);
    QTest::keyClick(view, Qt::Key_PageDown);
    QCOMPARE(view->TopRow(), 1 + page);
    QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->TopRow(), page);
    QTest::keyClick(view, Qt::Key_PageUp);
    QCOMPARE(view->TopRow(), 0);
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    // The end: the last scroll row (display lines + 1) at the window's bottom.
    QCOMPARE(vbar->value(), 203 - view->viewport()->height() / h);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view->TopRow(), 0);
    // The keys never move the selection.
    view->SetSelection(3);
    QTest::keyClick(view, Qt::Key_PageDown);
    QCOMPARE(view->SelFirst(), 3);
}

void ViewTest::longListingScrollsToItsEnd() {
    QByteArray a, b;
    for (int i = 0; i < 6000; ++i) {
        a += "text line " + QByteArray::number(i) + "\n";
    }
    b = a + "last\n";
    m_env->WriteFile("huge1.txt", a);
    m_env->WriteFile("huge2.txt", b);
    auto app = Start("huge1.txt", "huge2.txt");
    CQuorlexView* view = app->MainFrame().View();
    // Far past 32767 pixels; the added last row can still be reached and picked.
    view->OnNextDiff();
    const int h = view->LineHeight();
    QVERIFY(static_cast<long long>(view->TopRow()) * h > 32767);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, RowPoint(view, 6000));
    QCOMPARE(view->SelFirst(), 6000);
    QCOMPARE(Code(view, app->Document(), view->SelFirst()), 0x05u);
}

void ViewTest::nextDiff() {
    auto app = Start("long1.txt", "long2.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    QCOMPARE(Code(view, doc, 20), 0x43u);
    QCOMPARE(Code(view, doc, 21), 0x02u);
    QCOMPARE(Code(view, doc, 61), 0x44u);
    QCOMPARE(Code(view, doc, 102), 0x05u);
    QSignalSpy beeps(view, &CQuorlexView::Beeped);
    view->SetSelection(7);

    view->horizontalScrollBar()->setValue(100);
    view->OnNextDiff(); // from a common row
    QCOMPARE(view->TopRow(), 20);
    QCOMPARE(view->horizontalScrollBar()->value(), 0);
    view->OnNextDiff(); // from the first row of a block
    QCOMPARE(view->TopRow(), 61);
    view->verticalScrollBar()->setValue(21); // from inside a block
    view->OnNextDiff();
    QCOMPARE(view->TopRow(), 61);
    view->OnNextDiff();
    QCOMPARE(view->TopRow(), 102);
    QCOMPARE(beeps.count(), 0);
    view->OnNextDiff(); // nothing further: beep, no wrap
    QCOMPARE(beeps.count(), 1);
    QCOMPARE(view->TopRow(), 102);
    // The selection is not the search's business.
    QCOMPARE(view->SelFirst(), 7);
    QCOMPARE(view->SelLast(), 7);

    view->verticalScrollBar()->setValue(0);
    view->OnNextConflict(); // a Diff has no conflicts
    QCOMPARE(beeps.count(), 2);
    QCOMPARE(view->TopRow(), 0);
}

void ViewTest::nextDiffWithExclusionsHidden() {
    auto app = Start("long1.txt", "long2.txt");
    CQuorlexView* view = app->MainFrame().View();
    view->OnShowExclusions();
    QCOMPARE(view->RowCount(), 200);
    view->OnNextDiff();
    QCOMPARE(view->TopRow(), 20);
    QCOMPARE(Code(view, app->Document(), 20), 0x02u);
    // The deleted line is hidden: the next shown difference is the addition.
    view->OnNextDiff();
    QCOMPARE(view->TopRow(), 100);
    QCOMPARE(Code(view, app->Document(), 100), 0x05u);
}

void ViewTest::nextConflict() {
    auto app = Start("base.txt", "mine.txt", "theirs.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    int first = -1;
    for (int row = 0; row < view->RowCount() && first < 0; ++row) {
        if (Code(view, doc, row) & LC_CONFLICT) {
            first = row;
        }
    }
    QVERIFY(first > 100);
    QSignalSpy beeps(view, &CQuorlexView::Beeped);
    view->OnNextConflict();
    QCOMPARE(view->TopRow(), first);
    view->OnNextConflict();
    QCOMPARE(beeps.count(), 1);
    QCOMPARE(view->TopRow(), first);
}

void ViewTest::showExclusionsToggle() {
    auto app = Start("long1.txt", "long2.txt");
    CMainFrame& frame = app->MainFrame();
    CQuorlexView* view = frame.View();
    view->verticalScrollBar()->setValue(30);
    view->SetSelection(40);
    frame.OnCommand(ID_SHOW_EXCLUSIONS);
    QVERIFY(!view->ShowExclusions());
    QVERIFY(!frame.Action(ID_SHOW_EXCLUSIONS)->isChecked());
    QVERIFY(!view->HasSelection());
    QCOMPARE(view->TopRow(), 0);
    QCOMPARE(view->RowCount(), 200);
    frame.OnCommand(ID_SHOW_EXCLUSIONS);
    QVERIFY(frame.Action(ID_SHOW_EXCLUSIONS)->isChecked());
    QCOMPARE(view->RowCount(), 202);
}

void ViewTest::includeExclude() {
    auto app = Start("first.txt", "second.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    // Shown: the codes flip in place, the selection stays.
    view->SetSelection(4);
    view->ExtendSelection(5);
    view->OnIncludeExclude();
    QCOMPARE(Code(view, doc, 4), 0x03u);
    QCOMPARE(Code(view, doc, 5), 0x42u);
    QCOMPARE(view->SelFirst(), 4);
    QCOMPARE(view->SelLast(), 5);
    view->OnIncludeExclude();
    QCOMPARE(Code(view, doc, 4), 0x43u);
    QCOMPARE(Code(view, doc, 5), 0x02u);

    // Hidden: the toggled rows leave the listing and nothing stays selected.
    view->OnShowExclusions();
    QCOMPARE(view->RowCount(), 9);
    view->SetSelection(3); // y1
    QCOMPARE(Code(view, doc, 3), 0x02u);
    view->OnIncludeExclude();
    QVERIFY(!view->HasSelection());
    QCOMPARE(view->RowCount(), 8);
    QCOMPARE(Code(view, doc, 3), 0x01u);
}

static QColor ColorOf(std::uint32_t cr) {
    return QColor(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
}

// Pixels in the rectangle that are not the colour given.
static int OtherPixels(const QImage& image, const QRect& rect, const QColor& colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            count += image.pixelColor(x, y) != colour;
        }
    }
    return count;
}

// The colour most of character cell `cell` of a row's text has.
static QColor CellColour(const QImage& image, CQuorlexView* view, int row, int cell) {
    const int w = view->CharWidth();
    const int h = view->LineHeight();
    const int left = 7 * w / 2 + 2 + cell * w;
    std::map<QRgb, int> seen;
    for (int y = row * h; y < (row + 1) * h; ++y) {
        for (int x = left; x < left + w; ++x) {
            ++seen[image.pixel(x, y)];
        }
    }
    auto most = std::max_element(seen.begin(), seen.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == seen.end() ? QColor() : QColor::fromRgb(most->first);
}

// The band of a row: the colour most of its first character cell has, whatever pixels of
// the letters reach into it.
static QColor BandColour(const QImage& image, CQuorlexView* view, int row) {
    return CellColour(image, view, row, 0);
}

void ViewTest::drawsBandsAndLetters() {
    auto app = Start("first.txt", "second.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    const int w = view->CharWidth();
    const int h = view->LineHeight();
    const int x0 = 7 * w / 2 + 2;
    const int tab = w * doc.Settings().m_nTabSpace;
    // The bands themselves, without the marks of changed characters inside them.
    view->OnMarkChanges();
    QVERIFY(!view->MarkChanges());
    view->SetSelection(9);
    QImage image = view->viewport()->grab().toImage();
    const QColor background = ColorOf(doc.Settings().m_crColors[CI_BACKGROUND]);
    auto band = [&](int row) { return BandColour(image, view, row); };
    auto kindCell = [&](int row) { return QRect(w + 2, row * h, w, h); };
    auto sourceCell = [&](int row) { return QRect(0, row * h, w + 2, h); };

    struct SRow {
        int row;
        std::uint32_t colour;
        bool letter;
    };
    const SRow rows[] = {
        {0, doc.Settings().m_crColors[CI_BACKGROUND], false}, {3, doc.Settings().m_crColors[CI_CHANGEFROM], true},
        {5, doc.Settings().m_crColors[CI_CHANGETO], true},    {8, doc.Settings().m_crColors[CI_DELETED], true},
        {11, doc.Settings().m_crColors[CI_ADDED], true},      {10, doc.Settings().m_crColors[CI_BACKGROUND], false},
    };
    for (const SRow& r : rows) {
        QCOMPARE(band(r.row), ColorOf(r.colour));
        QCOMPARE(OtherPixels(image, kindCell(r.row), background) > 0, r.letter);
        QCOMPARE(OtherPixels(image, sourceCell(r.row), background), 0);
    }
    // Excluded text (row 3) in the excluded colour, common text (row 0) not.
    const QColor excluded = ColorOf(doc.Settings().m_crColors[CI_EXCLUDED]);
    auto near = [&](int row, const QColor& c) {
        int count = 0;
        for (int y = row * h; y < (row + 1) * h; ++y) {
            for (int x = x0; x < x0 + 2 * w; ++x) {
                const QColor p = image.pixelColor(x, y);
                count += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) +
                             std::abs(p.blue() - c.blue()) <
                         40;
            }
        }
        return count;
    };
    QVERIFY(near(3, excluded) > 0);
    QCOMPARE(near(0, excluded), 0);
    // The band is as wide as the text: the tab of row 11 ("\tz") is inside it.
    QCOMPARE(image.pixelColor(x0 + tab - 2, 11 * h + 1), ColorOf(doc.Settings().m_crColors[CI_ADDED]));
    QCOMPARE(image.pixelColor(x0 + tab + w - 1, 11 * h + 1), ColorOf(doc.Settings().m_crColors[CI_ADDED]));
    QCOMPARE(image.pixelColor(x0 + tab + w + 2, 11 * h + 1), background);
    // The selection band reaches across; an unselected row's band does not.
    const int far = view->viewport()->width() - 5;
    QCOMPARE(image.pixelColor(far, 9 * h + 1), ColorOf(doc.Settings().m_crColors[CI_SELECTED]));
    QCOMPARE(image.pixelColor(far, 10 * h + 1), background);
    // The end rule, grey, 3 pixels below the last row.
    QCOMPARE(image.pixelColor(far, 12 * h + 3), QColor(130, 130, 130));
    QCOMPARE(image.pixelColor(3 * w, h / 2), QColor(130, 130, 130));

    // By source: a two-way listing has no source bits, so no bands; letters stay.
    app->MainFrame().OnCommand(ID_COLOR_BY_TYPE);
    image = view->viewport()->grab().toImage();
    for (int row : {3, 5, 8, 11}) {
        QCOMPARE(band(row), background);
        QVERIFY(OtherPixels(image, kindCell(row), background) > 0);
    }
}

void ViewTest::drawsMarginBarsOfMerge() {
    auto app = Start("base.txt", "mine.txt", "theirs.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    view->OnNextConflict();
    const int top = view->TopRow();
    const int w = view->CharWidth();
    const int h = view->LineHeight();
    const QImage image = view->viewport()->grab().toImage();
    const QColor background = ColorOf(doc.Settings().m_crColors[CI_BACKGROUND]);
    int conflicts = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned code = Code(view, doc, top + i);
        const QColor bar = image.pixelColor(3 * w, i * h + h / 2);
        QCOMPARE(bar, (code & LC_CONFLICT) ? QColor(255, 0, 0) : QColor(130, 130, 130));
        conflicts += (code & LC_CONFLICT) != 0;
        // Every line of a merge that is not common names its source.
        const bool source = (code & LC_SOURCEMASK) != 0;
        QCOMPARE(OtherPixels(image, QRect(0, i * h, w + 2, h), background) > 0, source);
    }
    QVERIFY(conflicts >= 2);
    // Coloured by source, a line of the first file has the Deleted band.
    view->OnColorByType();
    const QImage bySource = view->viewport()->grab().toImage();
    for (int i = 0; i < 4; ++i) {
        const unsigned code = Code(view, doc, top + i);
        std::uint32_t expected = doc.Settings().m_crColors[CI_BACKGROUND];
        switch (code & LC_SOURCEMASK) {
        case LC_BOTH:
            expected = doc.Settings().m_crColors[CI_CHANGEFROM];
            break;
        case LC_SECOND:
            expected = doc.Settings().m_crColors[CI_ADDED];
            break;
        case LC_FIRST:
            expected = doc.Settings().m_crColors[CI_DELETED];
            break;
        }
        QCOMPARE(BandColour(bySource, view, i), ColorOf(expected));
    }
}

void ViewTest::printsToPdf() {
    auto app = Start("long1.txt", "long2.txt");
    CQuorlexView* view = app->MainFrame().View();
    auto pages = [&](const QString& name) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_env->Path(name));
        view->PrintListing(printer);
        QFile file(m_env->Path(name));
        if (!file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QByteArray pdf = file.readAll();
        if (!pdf.startsWith("%PDF")) {
            return -2;
        }
        return static_cast<int>(
            QString::fromLatin1(pdf).count(QRegularExpression("/Type\\s*/Page[^s]")));
    };
    // 202 rows of about 15 pixels do not fit on one page; 12 rows do.
    const int longPages = pages("long.pdf");
    QVERIFY2(longPages >= 2, qPrintable(QString::number(longPages)));
    app->ParseCommandLine(app->Document(),
                          m_env->PathStd("first.txt") + " " + m_env->PathStd("second.txt"));
    QCOMPARE(pages("short.pdf"), 1);
}

void ViewTest::codesThatAreLineEndsStayOneRow() {
    // The second file alone changes b and adds d: codes 0x0A (LF) and 0x0D (CR).
    m_env->WriteFile("lf-base.txt", "a\nb\nc\n");
    m_env->WriteFile("lf-mine.txt", "a\nb\nc\n");
    m_env->WriteFile("lf-theirs.txt", "a\nB\nc\nd\n");
    auto app = Start("lf-base.txt", "lf-mine.txt", "lf-theirs.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    QCOMPARE(doc.Listing().LineCount(), 5);
    QCOMPARE(view->RowCount(), 5);
    QCOMPARE(Code(view, doc, 2), 0x0Au);
    QCOMPARE(Code(view, doc, 4), 0x0Du);
    // Rows 2 and 4 are drawn with the second file's letter and the Added band when
    // coloured by source (the band itself, without the marks of changed characters).
    view->OnColorByType();
    view->OnMarkChanges();
    const QImage image = view->viewport()->grab().toImage();
    for (int row : {2, 4}) {
        QCOMPARE(BandColour(image, view, row), ColorOf(doc.Settings().m_crColors[CI_ADDED]));
    }
    view->OnShowExclusions();
    QCOMPARE(view->RowCount(), 4);
}

void ViewTest::glyphTableDrawsAsTheShaper() {
    // Rows of printable ASCII with tabs in every place, the letters that programming faces
    // join, and one long row that the clip cuts; common, changed, deleted and added rows.
    QByteArray first, second;
    const QByteArray common[] = {"\tleading tab", "a\tb\tc", "\t\tdouble", "trailing\t",
                                 "x <= y != z === w ffi -> |||", "   spaces  inside   "};
    for (const QByteArray& line : common) {
        first += line + "\n";
        second += line + "\n";
    }
    first += "old\tline one\nold line two\ngone\t\tfor good\n";
    second += "new\tline one\n" + QByteArray(300, 'q') + "\tafter\n";
    second += "{ added; }\t// tail\n";
    m_env->WriteFile("glyphs1.txt", first);
    m_env->WriteFile("glyphs2.txt", second);
    auto app = Start("glyphs1.txt", "glyphs2.txt");
    CQuorlexView* view = app->MainFrame().View();
    CListingPainter& painter = view->Painter();
    view->SetSelection(2);
    view->ExtendSelection(3);

    auto draw = [&](bool table, const QRect& clip, int originRow) {
        painter.SetGlyphTableEnabled(table);
        QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setClipRect(clip);
        view->Draw(p, clip, originRow);
        p.end();
        return image;
    };
    const QSize size = view->viewport()->size();
    const int h = view->LineHeight();
    const struct {
        const char* name;
        QRect clip;
        int originRow;
    } cases[] = {
        {"whole screen", QRect(QPoint(0, 0), size), 0},
        {"clip inside rows and columns", QRect(37, h / 2, 211, 5 * h), 0},
        {"clip through the long row", QRect(0, 0, 150, size.height()), 0},
        {"scrolled down", QRect(QPoint(0, 0), size), 3},
    };
    for (bool byType : {true, false}) {
        if (view->ColorByType() != byType) {
            view->OnColorByType();
        }
        for (const auto& c : cases) {
            const QImage shaped = draw(false, c.clip, c.originRow);
            const QImage table = draw(true, c.clip, c.originRow);
            QVERIFY2(painter.GlyphTableUsable(), "the display font never took the glyph table");
            QVERIFY2(table == shaped, qPrintable(QString("%1, %2").arg(c.name).arg(
                                          byType ? "by type" : "by source")));
            // Something was drawn at all: the rows' text is not the background.
            QVERIFY(table.pixelColor(c.clip.center()) != QColor(Qt::black));
        }
    }
    painter.SetGlyphTableEnabled(true);
}

void ViewTest::marksChangedCharacters() {
    // Rows: 0 "int x = 1;" old, 1 "int x = 2;" new, 2 common, 3-4 old, 5-6 new; the
    // long lines are past the length that is compared.
    const QByteArray longOld(10001, 'a');
    const QByteArray longNew = QByteArray(10000, 'a') + "b";
    m_env->WriteFile("marks1.txt",
                     "int x = 1;\nsame\ncaf\xC3\xA9 au lait\n" + longOld + "\nend\n");
    m_env->WriteFile("marks2.txt",
                     "int x = 2;\nsame\ncaf\xC3\xA8 au lait\n" + longNew + "\nend\n");
    auto app = Start("marks1.txt", "marks2.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    QCOMPARE(Code(view, doc, 0) & LC_KINDMASK, unsigned{LC_CHANGEFROM});
    QCOMPARE(Code(view, doc, 1) & LC_KINDMASK, unsigned{LC_CHANGETO});
    QCOMPARE(Code(view, doc, 4) & LC_KINDMASK, unsigned{LC_CHANGEFROM});
    QCOMPARE(Code(view, doc, 6) & LC_KINDMASK, unsigned{LC_CHANGETO});

    struct SCell {
        int row;
        int cell;
        bool marked;
    };
    const SCell cells[] = {
        {0, 0, false}, {0, 7, false}, {0, 8, true},  {0, 9, false}, // 1 -> 2
        {1, 6, false}, {1, 8, true},  {1, 9, false},                // the new side alike
        {2, 0, false},                                             // common
        {3, 2, false}, {3, 3, true},  {3, 4, false},                // e acute -> e grave
        {5, 3, true},  {5, 4, false},                               // (not ASCII: shaper)
        {4, 0, true},  {4, 30, true}, {6, 0, true},  {6, 30, true}, // too long: whole
    };
    for (bool byType : {true, false}) {
        if (view->ColorByType() != byType) {
            view->OnColorByType();
        }
        const QImage image = view->viewport()->grab().toImage();
        for (const SCell& c : cells) {
            const unsigned code = Code(view, doc, c.row);
            const CColorSet& colors = doc.Settings().m_crColors;
            std::uint32_t band = colors[CI_BACKGROUND];
            if (byType) {
                band = (code & LC_KINDMASK) == LC_CHANGETO     ? colors[CI_CHANGETO]
                       : (code & LC_KINDMASK) == LC_CHANGEFROM ? colors[CI_CHANGEFROM]
                                                               : colors[CI_BACKGROUND];
            }
            QVERIFY(MarkColor(band) != band);
            const QColor expected = ColorOf(c.marked ? MarkColor(band) : band);
            QVERIFY2(CellColour(image, view, c.row, c.cell) == expected,
                     qPrintable(QString("row %1 cell %2 %3").arg(c.row).arg(c.cell).arg(
                         byType ? "by type" : "by source")));
        }
    }
    // Turned off, the changed letter lies on the band like the others.
    view->OnMarkChanges();
    const QImage plain = view->viewport()->grab().toImage();
    QCOMPARE(CellColour(plain, view, 0, 8), ColorOf(doc.Settings().m_crColors[CI_BACKGROUND]));
    // A selected row shows the selection, not the marks.
    view->OnMarkChanges();
    view->SetSelection(1);
    const QImage selected = view->viewport()->grab().toImage();
    QCOMPARE(CellColour(selected, view, 1, 8), ColorOf(doc.Settings().m_crColors[CI_SELECTED]));

    // A merge: the first file's change of "beta", its old and new line of one source.
    m_env->WriteFile("marks-base.txt", "one\ntwo alpha beta\nthree\n");
    m_env->WriteFile("marks-mine.txt", "one\ntwo alpha BETA\nthree\n");
    auto merge = Start("marks-base.txt", "marks-mine.txt", "marks-base.txt");
    CQuorlexView* mergeView = merge->MainFrame().View();
    CQuorlexDoc& mergeDoc = merge->Document();
    QCOMPARE(Code(mergeView, mergeDoc, 1), unsigned{LC_EXCLUDED | LC_FIRST | LC_CHANGEFROM});
    QCOMPARE(Code(mergeView, mergeDoc, 2), unsigned{LC_FIRST | LC_CHANGETO});
    const QImage merged = mergeView->viewport()->grab().toImage();
    const CColorSet& colors = mergeDoc.Settings().m_crColors;
    for (int row : {1, 2}) {
        const std::uint32_t band = row == 1 ? colors[CI_CHANGEFROM] : colors[CI_CHANGETO];
        QCOMPARE(CellColour(merged, mergeView, row, 9), ColorOf(band));
        for (int cell = 10; cell < 14; ++cell) {
            QCOMPARE(CellColour(merged, mergeView, row, cell), ColorOf(MarkColor(band)));
        }
    }
}

void ViewTest::scrollsAcrossTheLongestLine() {
    // A change at the end of a 3000-character line: End brings it into view.
    const QByteArray head(2996, 'h');
    m_env->WriteFile("wide1.txt", "short\n" + head + "OLD!\nshort\n");
    m_env->WriteFile("wide2.txt", "short\n" + head + "NEW!\nshort\n");
    auto app = Start("wide1.txt", "wide2.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    QCOMPARE(doc.Listing().LongestLine(), std::size_t{3000});
    const int w = view->CharWidth();
    const int x0 = 7 * w / 2 + 2;
    // The face's advance may hold fractions of a pixel; W is rounded.
    const double advance = QFontMetricsF(view->DisplayFont()).horizontalAdvance(QLatin1Char('h'));
    QScrollBar* hbar = view->horizontalScrollBar();
    QVERIFY(hbar->maximum() + view->viewport()->width() >= x0 + 3000 * advance);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(hbar->value(), hbar->maximum());
    const QImage image = view->viewport()->grab().toImage();
    // The last four characters of the old and the new line are marked as changed, and
    // lie inside the window.
    const CColorSet& colors = doc.Settings().m_crColors;
    const int h = view->LineHeight();
    auto colourAt = [&](int row, int character) {
        const int x = x0 + static_cast<int>((character + 0.5) * advance) - hbar->value();
        return x >= 0 && x < image.width() ? image.pixelColor(x, row * h + h - 1) : QColor();
    };
    QCOMPARE(colourAt(1, 2998), ColorOf(MarkColor(colors[CI_CHANGEFROM])));
    QCOMPARE(colourAt(2, 2998), ColorOf(MarkColor(colors[CI_CHANGETO])));
    QCOMPARE(colourAt(2, 2990), ColorOf(colors[CI_CHANGETO]));
    // A selected row's band reaches to the end of the scroll range.
    view->SetSelection(0);
    const QImage selected = view->viewport()->grab().toImage();
    QCOMPARE(selected.pixelColor(selected.width() - 2, h / 2), ColorOf(colors[CI_SELECTED]));
}

void ViewTest::scrollsAcrossLineWidenedByTabs() {
    // 400 tabs and an "x": the longest line by bytes, 401 of them, and far wider drawn.
    const QByteArray tabbed = QByteArray(400, '\t') + "x";
    m_env->WriteFile("tabs1.txt", "a\n" + tabbed + "\nb\n");
    m_env->WriteFile("tabs2.txt", "a\nb\n");
    auto app = Start("tabs1.txt", "tabs2.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    QCOMPARE(doc.Listing().LongestLine(), std::size_t{401});
    int row = -1;
    for (int r = 0; r < view->RowCount() && row < 0; ++r) {
        const char* line = doc.Listing().CodedLine(doc.Listing().LineOfRow(r, true));
        row = line[1] == '\t' ? r : -1;
    }
    QVERIFY(row >= 0);
    const int w = view->CharWidth();
    const int h = view->LineHeight();
    const int x0 = 7 * w / 2 + 2;
    const double advance = QFontMetricsF(view->DisplayFont()).horizontalAdvance(QLatin1Char('x'));
    // The "x" stands at the 400th tab stop.
    const int xLeft = x0 + 400 * w * std::max(1, doc.Settings().m_nTabSpace);
    const int xRight = xLeft + static_cast<int>(std::ceil(advance));
    QVERIFY(xRight > CQuorlexView::kScrollWidth);
    QScrollBar* hbar = view->horizontalScrollBar();
    QTRY_VERIFY(hbar->maximum() + view->viewport()->width() >= xRight);
    hbar->setValue(hbar->maximum());
    const QImage image = view->viewport()->grab().toImage();
    const int left = xLeft - hbar->value();
    QVERIFY(left - w >= 0 && xRight - hbar->value() <= image.width());
    // Some pixel of the character's cell differs from the band left of it; the cell's
    // whole pixels only, the band ends within the last.
    const QColor band = image.pixelColor(left - w, row * h + h / 2);
    const int right = left + static_cast<int>(advance);
    bool drawn = false;
    for (int y = row * h; y < row * h + h && !drawn; ++y) {
        for (int x = left; x < right && !drawn; ++x) {
            drawn = image.pixelColor(x, y) != band;
        }
    }
    QVERIFY(drawn);
}

void ViewTest::anyPaletteStaysReadable() {
    auto app = Start("base.txt", "mine.txt", "theirs.txt");
    CQuorlexView* view = app->MainFrame().View();
    CQuorlexDoc& doc = app->Document();
    CListingPainter& painter = view->Painter();
    view->OnNextConflict();
    view->verticalScrollBar()->setValue(view->TopRow() - 3);
    view->SetSelection(view->TopRow() + 1);
    auto grab = [&](bool readable) {
        painter.SetReadableText(readable);
        const QImage image = view->viewport()->grab().toImage();
        painter.SetReadableText(true);
        return image;
    };
    // The default colours pass as they are, in both colourings: not one pixel moves.
    for (bool byType : {true, false}) {
        if (view->ColorByType() != byType) {
            view->OnColorByType();
        }
        QVERIFY(grab(true) == grab(false));
    }
    if (!view->ColorByType()) {
        view->OnColorByType();
    }

    // A dark background with the default black text: the text of common rows and the
    // letters turn white; on the light bands of the added lines the text stays black.
    CColorSet colors = doc.GetColors();
    colors[CI_BACKGROUND] = 0x202020;
    doc.SetColors(colors);
    view->viewport()->update();
    const QImage dark = grab(true);
    const QImage unreadable = grab(false);
    QVERIFY(dark != unreadable);
    const int w = view->CharWidth();
    const int h = view->LineHeight();
    const int x0 = 7 * w / 2 + 2;
    // The lightest and the darkest grey within a stretch of a row.
    auto greys = [&](const QImage& image, int row, int left, int right) {
        int light = 0;
        int dark = 255;
        for (int y = row * h; y < (row + 1) * h; ++y) {
            for (int x = left; x < right; ++x) {
                light = std::max(light, qGray(image.pixel(x, y)));
                dark = std::min(dark, qGray(image.pixel(x, y)));
            }
        }
        return std::pair{light, dark};
    };
    auto brightest = [&](const QImage& image, int row, int left, int right) {
        return greys(image, row, left, right).first;
    };
    auto darkest = [&](const QImage& image, int row, int left, int right) {
        return greys(image, row, left, right).second;
    };
    const int top = view->TopRow();
    int commonRow = -1;
    int changedRow = -1;
    for (int i = 0; i < 6; ++i) {
        const unsigned code = Code(view, doc, top + i);
        if (code == LC_COMMON && commonRow < 0 && top + i != view->SelFirst()) {
            commonRow = i;
        }
        if ((code & LC_KINDMASK) != LC_COMMON && !(code & LC_EXCLUDED) && changedRow < 0) {
            changedRow = i;
        }
    }
    QVERIFY(commonRow >= 0 && changedRow >= 0);
    // Common text: white on the dark background, where it was black before.
    QVERIFY(brightest(dark, commonRow, x0, x0 + 4 * w) > 200);
    QVERIFY(brightest(unreadable, commonRow, x0, x0 + 4 * w) < 60);
    // The letters of a changed row stand on the background: white too.
    QVERIFY(brightest(dark, changedRow, 0, 3 * w - 4) > 200);
    // Its text stands on its light band: still black.
    QVERIFY(darkest(dark, changedRow, x0, x0 + 4 * w) < 40);

    // The colour choice itself: enough contrast keeps the colour, too little gives
    // black or white, whichever stands out.
    QCOMPARE(ContrastRatio(0x000000, 0xFFFFFF), 21.0);
    QCOMPARE(ReadableTextColor(0x0000FF, 0xFFFFFF), 0x0000FFu);
    QCOMPARE(ReadableTextColor(0x000000, 0x101010), 0xFFFFFFu);
    QCOMPARE(ReadableTextColor(0xFFFFFF, 0xF0F0F0), 0x000000u);
}

void ViewTest::previousDiffAndConflict() {
    auto app = Start("long1.txt", "long2.txt");
    CQuorlexView* view = app->MainFrame().View();
    QSignalSpy beeps(view, &CQuorlexView::Beeped);
    QScrollBar* vbar = view->verticalScrollBar();
    vbar->setValue(vbar->maximum());
    const int end = view->TopRow();
    QVERIFY(end > 102);
    // Blocks start at 20 (change), 61 (deleted) and 102 (added); from inside a block
    // the start of that block comes first.
    const struct {
        int from;
        int to;
    } steps[] = {{end, 102}, {102, 61}, {62, 61}, {61, 20}, {21, 20}};
    for (const auto& step : steps) {
        vbar->setValue(step.from);
        app->MainFrame().OnCommand(ID_PREV_DIFF);
        QCOMPARE(view->TopRow(), step.to);
    }
    QCOMPARE(beeps.count(), 0);
    app->MainFrame().OnCommand(ID_PREV_DIFF); // from 20: nothing above
    QCOMPARE(beeps.count(), 1);
    QCOMPARE(view->TopRow(), 20);
    app->MainFrame().OnCommand(ID_PREV_CONFLICT); // a Diff has none
    QCOMPARE(beeps.count(), 2);

    auto merge = Start("base.txt", "mine.txt", "theirs.txt");
    CQuorlexView* mergeView = merge->MainFrame().View();
    mergeView->OnNextConflict();
    const int conflict = mergeView->TopRow();
    mergeView->verticalScrollBar()->setValue(mergeView->verticalScrollBar()->maximum());
    // Through the key, as a user presses it.
    merge->MainFrame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&merge->MainFrame()));
    QTest::keyClick(mergeView, Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(mergeView->TopRow(), conflict);
}

void ViewTest::copiesSelectedRows() {
    m_env->WriteFile("copy1.txt", "one\n\ttabbed\nlatin \xE9\nutf \xC3\xA9\nlast\n");
    auto app = Start("copy1.txt", "copy1.txt");
    CMainFrame& frame = app->MainFrame();
    CQuorlexView* view = frame.View();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QClipboard* clipboard = QGuiApplication::clipboard();
    const struct {
        int first;
        int last;
        QKeyCombination key;
        QString text;
    } cases[] = {
        {0, 0, Qt::ControlModifier | Qt::Key_C, "one"},
        {0, 3, Qt::ControlModifier | Qt::Key_C,
         QString("one\n\ttabbed\nlatin ") + QChar(0xE9) + "\nutf " + QChar(0xE9)},
        {3, 4, Qt::ControlModifier | Qt::Key_Insert, QString("utf ") + QChar(0xE9) + "\nlast"},
        // Rows past the end are no rows.
        {4, 9, Qt::ControlModifier | Qt::Key_Insert, "last"},
    };
    for (const auto& c : cases) {
        clipboard->setText("before");
        view->SetSelection(c.first);
        view->ExtendSelection(c.last);
        QTest::keyClick(view, c.key.key(), c.key.keyboardModifiers());
        QCOMPARE(clipboard->text(), c.text);
    }
    // Nothing selected, nothing copied.
    app->ParseCommandLine(app->Document(),
                          m_env->PathStd("copy1.txt") + " " + m_env->PathStd("copy1.txt"));
    clipboard->setText("before");
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QString("before"));
}

// Answers the Find dialog once it is up: the text, the case box, then OK.
static void AnswerFindDialog(const QString& text, bool matchCase, bool* answered) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<CFindRowDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        dialog->findChild<QLineEdit*>("FindText")->setText(text);
        dialog->findChild<QCheckBox*>("MatchCase")->setChecked(matchCase);
        *answered = true;
        dialog->accept();
    });
    timer->start();
    // A dialog that never comes would leave the test waiting for ever.
    QTimer::singleShot(5000, timer, [timer] {
        timer->stop();
        if (auto* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
}

void ViewTest::findsRowsAndWraps() {
    m_env->WriteFile("find1.txt", "alpha\nNeedle one\nbeta\nneedle two\ngamma\n");
    auto app = Start("find1.txt", "find1.txt");
    CMainFrame& frame = app->MainFrame();
    CQuorlexView* view = frame.View();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QSignalSpy beeps(view, &CQuorlexView::Beeped);
    QStatusBar* status = frame.statusBar();

    // Ctrl+F asks; the case need not match: row 1 first.
    bool answered = false;
    AnswerFindDialog("needle", false, &answered);
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(answered);
    QCOMPARE(view->SelFirst(), 1);
    QCOMPARE(status->currentMessage(), QString());
    // The closed dialog leaves no window active on the offscreen platform.
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    const struct {
        Qt::KeyboardModifiers modifiers;
        int row;
        bool wrapped;
    } steps[] = {
        {Qt::NoModifier, 3, false},   {Qt::NoModifier, 1, true},     // F3 past the end
        {Qt::ShiftModifier, 3, true}, {Qt::ShiftModifier, 1, false}, // Shift+F3 back
    };
    for (const auto& step : steps) {
        QTest::keyClick(view, Qt::Key_F3, step.modifiers);
        QCOMPARE(view->SelFirst(), step.row);
        QCOMPARE(view->SelLast(), step.row);
        QCOMPARE(status->currentMessage().startsWith("Passed the"), step.wrapped);
    }
    QCOMPARE(beeps.count(), 0);

    // With the case to match, only row 3 holds "needle": from row 3 the search wraps to
    // find row 3 itself.
    view->SetFindText("needle", true);
    QTest::keyClick(view, Qt::Key_F3);
    QCOMPARE(view->SelFirst(), 3);
    QTest::keyClick(view, Qt::Key_F3);
    QCOMPARE(view->SelFirst(), 3);
    QVERIFY(status->currentMessage().startsWith("Passed the end"));

    // No row holds it: a beep, a message, the selection stays.
    view->SetFindText("NEEDLE", true);
    QTest::keyClick(view, Qt::Key_F3);
    QCOMPARE(beeps.count(), 1);
    QCOMPARE(status->currentMessage(), QString("Cannot find \"NEEDLE\""));
    QCOMPARE(view->SelFirst(), 3);

    // A found row below the window is scrolled to.
    QByteArray many;
    for (int i = 0; i < 300; ++i) {
        many += i == 250 ? QByteArray("the target\n") : "row " + QByteArray::number(i) + "\n";
    }
    m_env->WriteFile("find2.txt", many);
    app->ParseCommandLine(app->Document(),
                          m_env->PathStd("find2.txt") + " " + m_env->PathStd("find2.txt"));
    view->SetFindText("TARGET", false);
    QTest::keyClick(view, Qt::Key_F3);
    QCOMPARE(view->SelFirst(), 250);
    QCOMPARE(view->TopRow(), 250);
}

QTEST_MAIN(ViewTest)
#include "ViewTest.moc"
