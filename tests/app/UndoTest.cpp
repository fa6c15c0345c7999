// Edit > Undo and Redo in the windowed program: through the keys and the menu, over mixed
// toggles and saved edits, with the saved result, the selection and the scroll position
// checked after each step.
#include "AppTestSupport.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "QuorlexApp.h"
#include "QuorlexDoc.h"
#include "QuorlexView.h"

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

// Drives the whole program through toggles and saved edits, then steps back and forward through
// its history and compares what the program would save at each point. The input pair is written
// once before the tests and shared by them, while each test starts its own application on it.
// Results are compared as the bytes of a merge result written to disk and read back, so a change
// that only shows on screen does not count as undone.
class UndoTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void undoAndRedoRestoreResultSelectionAndScroll();
    void redoKeysAndMenuStates_data();
    void redoKeysAndMenuStates();
    void newListingStartsWithoutHistory();

private:
    // Writes to the same result.out on every call, so the bytes must be kept by the caller to
    // compare two moments. A failed save or read comes back as marker text instead of a result.
    QByteArray SavedResult(CQuorlexDoc& doc) {
        doc.SetOutputFile(m_env->PathStd("result.out"));
        if (!doc.WriteMergeResult()) {
            return "<not saved>";
        }
        QFile file(m_env->Path("result.out"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    std::string DiffLine() const {
        return m_env->PathStd("first.txt") + " " + m_env->PathStd("second.txt");
    }

    std::unique_ptr<CTestEnvironment> m_env;
};

void UndoTest::initTestCase() {
    m_env = std::make_unique<CTestEnvironment>();
    QByteArray first;
    QByteArray second;
    // Enough lines that the listing scrolls, with changes spread over it.
    for (int n = 0; n < 300; ++n) {
        first += "line " + QByteArray::number(n) + "\n";
        second += (n % 50 == 7 ? "changed " : "line ") + QByteArray::number(n) + "\n";
    }
    m_env->WriteFile("first.txt", first);
    m_env->WriteFile("second.txt", second);
}

// One user step: select rows, scroll, then toggle or edit.
struct SUserStep {
    // first and last go to SetSelection and ExtendSelection, top to the vertical scroll bar; edit
    // chooses a saved edit instead of an include/exclude toggle.
    int first;
    int last;
    int top;
    bool edit;
};

void UndoTest::undoAndRedoRestoreResultSelectionAndScroll() {
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    CQuorlexView* view = frame.View();
    CQuorlexDoc& doc = app->Document();
    // Qt delivers shortcuts only to the active window, so the Ctrl+Z and Ctrl+Y below depend on
    // this wait.
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));

    // Toggles and edits are mixed so that the history has to cross from one kind to the other in
    // both directions.
    const SUserStep steps[] = {{7, 8, 0, false}, {100, 110, 90, false}, {3, 4, 0, true},
                               {200, 200, 180, true}, {0, 300, 40, false}};
    struct SState {
        QByteArray result;
        int selFirst;
        int selLast;
        int top;
    };
    QList<SState> before;
    for (const SUserStep& s : steps) {
        view->SetSelection(s.first);
        view->ExtendSelection(s.last);
        view->verticalScrollBar()->setValue(s.top);
        // Taken after selecting and scrolling but before the command, so before[n] is exactly what
        // undoing step n must bring back.
        before << SState{SavedResult(doc), view->SelFirst(), view->SelLast(), view->TopRow()};
        if (s.edit) {
            frame.OnCommand(ID_EDIT_SELECTION);
            QVERIFY(frame.InEditMode());
            // Two lines of text replace a selection of two rows in one step (3 to 4) and of a
            // single row in the other (200).
            frame.EditView()->setPlainText("edited " + QString::number(s.first) + "\nmore");
            frame.OnCommand(ID_SAVE_EDITS);
            QVERIFY(!frame.InEditMode());
        } else {
            frame.OnCommand(ID_INCLUDE_EXCLUDE);
        }
        QVERIFY(doc.IsModified());
    }
    const QByteArray last = SavedResult(doc);

    // Ctrl+Z back to the start: each step's result, selection and scroll come back.
    for (int n = static_cast<int>(std::size(steps)) - 1; n >= 0; --n) {
        // Moves away from the saved state first: the last step was made at top row 40, so finding
        // 40 again after Ctrl+Z can only come from the undo.
        view->verticalScrollBar()->setValue(0);
        view->SetSelection(299);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(SavedResult(doc), before[n].result);
        QCOMPARE(view->SelFirst(), before[n].selFirst);
        QCOMPARE(view->SelLast(), before[n].selLast);
        QCOMPARE(view->TopRow(), before[n].top);
    }
    // Five undos for five steps empty the history, so a saved edit counts as one entry just like a
    // toggle.
    QVERIFY(!doc.CanUndo());
    QVERIFY(!frame.Action(ID_EDIT_UNDO)->isEnabled());
    QVERIFY(frame.Action(ID_EDIT_REDO)->isEnabled());
    // Ctrl+Y all the way forward gives the final result again.
    for (std::size_t n = 0; n < std::size(steps); ++n) {
        QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    }
    QVERIFY(!doc.CanRedo());
    QCOMPARE(SavedResult(doc), last);
}

void UndoTest::redoKeysAndMenuStates_data() {
    QTest::addColumn<QString>("redo");
    QTest::newRow("Ctrl+Y") << "Ctrl+Y";
    QTest::newRow("Ctrl+Shift+Z") << "Ctrl+Shift+Z";
    QTest::newRow("menu") << "menu";
}

void UndoTest::redoKeysAndMenuStates() {
    QFETCH(QString, redo);
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    CQuorlexView* view = frame.View();
    CQuorlexDoc& doc = app->Document();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QVERIFY(!frame.Action(ID_EDIT_UNDO)->isEnabled());
    QVERIFY(!frame.Action(ID_EDIT_REDO)->isEnabled());
    const QByteArray fresh = SavedResult(doc);
    view->SetSelection(7);
    frame.OnCommand(ID_INCLUDE_EXCLUDE);
    const QByteArray toggled = SavedResult(doc);
    // Without this check, a toggle that changed nothing would let the undo and redo comparisons
    // below pass trivially.
    QVERIFY(toggled != fresh);
    QVERIFY(frame.Action(ID_EDIT_UNDO)->isEnabled());
    frame.Action(ID_EDIT_UNDO)->trigger();
    QCOMPARE(SavedResult(doc), fresh);
    if (redo == "menu") {
        QVERIFY(frame.Action(ID_EDIT_REDO)->isEnabled());
        frame.Action(ID_EDIT_REDO)->trigger();
    } else {
        // The data row's name doubles as the key text, which QKeySequence parses.
        QTest::keySequence(view, QKeySequence(redo));
    }
    QCOMPARE(SavedResult(doc), toggled);
    // The toggle was made with exclusions shown: the row stays selected after Redo.
    QCOMPARE(view->SelFirst(), 7);
    QVERIFY(!frame.Action(ID_EDIT_REDO)->isEnabled());
}

void UndoTest::newListingStartsWithoutHistory() {
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    CQuorlexDoc& doc = app->Document();
    frame.View()->SetSelection(7);
    frame.OnCommand(ID_INCLUDE_EXCLUDE);
    // Proves there is history to lose before the new comparison runs.
    QVERIFY(doc.CanUndo());
    doc.RunDiff(false, m_env->PathStd("second.txt"), m_env->PathStd("first.txt"));
    QVERIFY(!doc.CanUndo());
    const QByteArray result = SavedResult(doc);
    // Goes straight to the command handler, not through the menu action, and must leave the new
    // listing's result as it was.
    frame.OnCommand(ID_EDIT_UNDO);
    QCOMPARE(SavedResult(doc), result);
}

QTEST_MAIN(UndoTest)
#include "UndoTest.moc"
