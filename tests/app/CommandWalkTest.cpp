// Every command the window offers (menu item, toolbar button, key), in each of the states a
// user can reach, on a fresh window each time: the program must keep running and stay
// consistent (mode, menus, toolbar, selection inside the listing, the window still paints).
// Dialogs that come up are closed with Cancel (or their escape button) as a user would.
#include "AppTestSupport.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "QuorlexApp.h"
#include "QuorlexDoc.h"
#include "QuorlexView.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWhatsThis>
#include <QtTest>

#include <functional>
#include <set>

namespace {

enum class EWay { Menu, Button, Key };

struct SStep {
    EWay way;
    int id = 0;       // Menu, Button: the command
    QKeySequence key; // Key
};

// Closes whatever modal window or popup comes up, the way a user backs out of it.
class CModalCloser : public QObject {
public:
    CModalCloser() {
        connect(&m_timer, &QTimer::timeout, this, &CModalCloser::Poll);
        m_timer.start(3);
    }
    QStringList m_seen;

private:
    void Poll() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            return;
        }
        m_seen << modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // A question is answered with Cancel where it offers one; a message with OK.
            if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) {
                cancel->click();
            } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
            } else {
                box->reject();
            }
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
    QTimer m_timer;
};

// The keys of the window: its own shortcuts, those of its actions, and the keys the
// listing and the editor read themselves.
QList<QKeySequence> AllKeys(CMainFrame& frame) {
    std::set<QString> seen;
    QList<QKeySequence> keys;
    auto add = [&](const QKeySequence& key) {
        if (!key.isEmpty() && seen.insert(key.toString()).second) {
            keys << key;
        }
    };
    for (QShortcut* shortcut : frame.findChildren<QShortcut*>()) {
        for (const QKeySequence& key : shortcut->keys()) {
            add(key);
        }
    }
    for (QAction* action : frame.findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            add(key);
        }
    }
    for (const char* key :
         {"Ctrl+C",     "Ctrl+Ins",      "Ctrl+X", "Shift+Del",    "Ctrl+V",    "Shift+Ins",
          "Ctrl+Z",     "Alt+Backspace", "Ctrl+Y", "Ctrl+Shift+Z", "Ctrl+A",    "Ctrl+D",
          "Ctrl+M",     "Ctrl+N",        "Ctrl+O", "Ctrl+P",       "Ctrl+S",    "Ctrl+F",
          "F1",         "Shift+F1",      "F3",     "Shift+F3",     "Alt+F3",    "F5",
          "F6",         "Shift+F6",      "Up",     "Down",         "Left",      "Right",
          "PgUp",       "PgDown",        "Home",   "End",          "Ctrl+Home", "Ctrl+End",
          "Shift+Down", "Shift+End",     "Return", "Del",          "Backspace", "Esc",
          "Tab",        "Space",         "X"}) {
        add(QKeySequence(QString::fromLatin1(key)));
    }
    return keys;
}

QString StepName(const SStep& step, CMainFrame& frame) {
    switch (step.way) {
    case EWay::Key:
        return "key " + step.key.toString();
    case EWay::Button:
        return "button " + frame.Action(step.id)->text();
    case EWay::Menu:
    default:
        return "menu " +
               QString(frame.Action(step.id)->text()).remove('&').section('\t', 0, 0).simplified();
    }
}

} // namespace

class CommandWalkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCommandInEveryState_data();
    void everyCommandInEveryState();

private:
    struct SState {
        QString name;
        std::string commandLine;
        std::function<void(CQuorlexApp&)> prepare;
    };
    QList<SState> States() const;
    std::unique_ptr<CTestEnvironment> m_env;
};

void CommandWalkTest::initTestCase() {
    m_env = std::make_unique<CTestEnvironment>();
    m_env->WriteSmallComparisons();
}

QList<CommandWalkTest::SState> CommandWalkTest::States() const {
    const std::string diff = m_env->PathStd("first.txt") + " " + m_env->PathStd("second.txt");
    const std::string merge = m_env->PathStd("base.txt") + " " + m_env->PathStd("mine.txt") + " " +
                              m_env->PathStd("theirs.txt");
    auto select = [](int first, int last) {
        return [first, last](CQuorlexApp& app) {
            app.MainFrame().View()->SetSelection(first);
            app.MainFrame().View()->ExtendSelection(last);
        };
    };
    return {
        {"no listing", "", [](CQuorlexApp&) {}},
        {"diff", diff, select(3, 5)},
        {"merge", merge, select(1, 2)},
        {"edit mode", diff,
         [](CQuorlexApp& app) {
             app.MainFrame().View()->SetSelection(2);
             app.MainFrame().View()->ExtendSelection(4);
             app.MainFrame().OnCommand(ID_EDIT_SELECTION);
             QTest::keyClicks(app.MainFrame().EditView(), "typed");
         }},
        {"empty selection", diff, [](CQuorlexApp&) {}},
        {"selection on the last row", merge,
         [](CQuorlexApp& app) {
             CQuorlexView* view = app.MainFrame().View();
             view->SetSelection(view->RowCount() - 1);
         }},
        {"exclusions hidden", merge,
         [](CQuorlexApp& app) {
             CMainFrame& frame = app.MainFrame();
             frame.View()->SetSelection(1);
             frame.OnCommand(ID_INCLUDE_EXCLUDE);
             frame.OnCommand(ID_SHOW_EXCLUSIONS);
             frame.View()->SetSelection(frame.View()->RowCount() - 1);
         }},
        {"sources removed", "",
         [this](CQuorlexApp& app) {
             // The files of the listing are gone: Reload meets the engine's failure.
             m_env->WriteFile("gone1.txt", "a\nb\n");
             m_env->WriteFile("gone2.txt", "a\nc\n");
             app.ParseCommandLine(app.Document(),
                                  m_env->PathStd("gone1.txt") + " " + m_env->PathStd("gone2.txt"));
             QFile::remove(m_env->Path("gone1.txt"));
             QFile::remove(m_env->Path("gone2.txt"));
             app.MainFrame().View()->SetSelection(1);
         }},
        {"after New", diff,
         [](CQuorlexApp& app) {
             app.MainFrame().View()->SetSelection(1);
             app.MainFrame().OnCommand(ID_FILE_NEW);
         }},
    };
}

void CommandWalkTest::everyCommandInEveryState_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("id");
    QTest::addColumn<QKeySequence>("key");

    // The commands are read off a window as built, so that a command added later is walked
    // without a change here.
    auto probe = StartApp("");
    CMainFrame& frame = probe->MainFrame();
    QList<SStep> steps;
    std::set<int> ids;
    for (QAction* action : frame.findChildren<QAction*>()) {
        const int id = action->data().toInt();
        if (id != 0 && ids.insert(id).second) {
            steps << SStep{EWay::Menu, id, {}};
        }
    }
    // Both toolbar sets.
    std::set<int> buttons;
    for (QAction* action : frame.ToolBar()->actions()) {
        if (!action->isSeparator()) {
            buttons.insert(action->data().toInt());
        }
    }
    frame.EnterEditMode("x\r\n");
    for (QAction* action : frame.ToolBar()->actions()) {
        if (!action->isSeparator()) {
            buttons.insert(action->data().toInt());
        }
    }
    frame.OnDiscardEdits();
    for (int id : buttons) {
        steps << SStep{EWay::Button, id, {}};
    }
    for (const QKeySequence& key : AllKeys(frame)) {
        steps << SStep{EWay::Key, 0, key};
    }

    const QList<SState> states = States();
    for (int s = 0; s < states.size(); ++s) {
        for (const SStep& step : steps) {
            const QString name = states[s].name + ": " + StepName(step, frame);
            QTest::newRow(qPrintable(name))
                << s << static_cast<int>(step.way) << step.id << step.key;
        }
    }
}

void CommandWalkTest::everyCommandInEveryState() {
    QFETCH(int, state);
    QFETCH(int, way);
    QFETCH(int, id);
    QFETCH(QKeySequence, key);
    const SState setup = States().at(state);

    // An emptied clipboard and one holding contents without a format: the two that reach
    // the paste code with nothing to paste.
    if (state % 2 == 0) {
        QGuiApplication::clipboard()->clear();
    } else {
        QGuiApplication::clipboard()->setMimeData(new QMimeData);
    }

    std::unique_ptr<CQuorlexApp> app;
    {
        // Start-up and preparation are not what is tried; a message there fails the case.
        CMessageCatcher catcher;
        app = StartApp(setup.commandLine);
        setup.prepare(*app);
        QVERIFY(catcher.m_messages.isEmpty());
    }
    CMainFrame& frame = app->MainFrame();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    const bool editModeBefore = frame.InEditMode();

    {
        CModalCloser closer;
        switch (static_cast<EWay>(way)) {
        case EWay::Menu: {
            QAction* action = frame.Action(id);
            QVERIFY(action);
            action->activate(QAction::Trigger);
            break;
        }
        case EWay::Button: {
            QWidget* button = frame.ToolBar()->widgetForAction(frame.Action(id));
            // A button of the other mode's set is not on the toolbar now: nothing to press.
            if (!button) {
                QVERIFY(frame.InEditMode() != (id == ID_SAVE_EDITS || id == ID_DISCARD_EDITS));
                return;
            }
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        case EWay::Key: {
            QWidget* target = QApplication::focusWidget();
            if (!target || target->window() != &frame) {
                target =
                    frame.InEditMode() ? static_cast<QWidget*>(frame.EditView()) : frame.View();
            }
            const QKeyCombination combination = key[0];
            QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
            break;
        }
        }
        QTest::qWait(5);
    }
    if (QWhatsThis::inWhatsThisMode()) {
        QWhatsThis::leaveWhatsThisMode();
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != &frame && widget->isVisible() && !qobject_cast<QDialog*>(widget)) {
            widget->close(); // the help window
        }
    }

    // Exit closes the window unless a question was cancelled; everything else leaves it up.
    if (!frame.isVisible()) {
        QVERIFY2(way == int(EWay::Menu) && id == ID_APP_EXIT, "the window went away");
        return;
    }
    QVERIFY(!QApplication::activeModalWidget());

    // The mode and what shows it agree.
    CQuorlexView* view = frame.View();
    QCOMPARE(view->isVisible(), !frame.InEditMode());
    if (frame.InEditMode()) {
        QVERIFY(frame.EditView()->isVisible());
    }
    QStringList bar;
    for (QAction* action : frame.menuBar()->actions()) {
        bar << action->text();
    }
    const std::vector<QMenu*>& menus = frame.InEditMode() ? frame.EditMenus() : frame.NormalMenus();
    QCOMPARE(bar.size(), static_cast<qsizetype>(menus.size()));
    for (std::size_t i = 0; i < menus.size(); ++i) {
        QCOMPARE(bar[static_cast<qsizetype>(i)], menus[i]->title());
    }
    for (QAction* action : frame.ToolBar()->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        const int button = action->data().toInt();
        QCOMPARE(button == ID_SAVE_EDITS || button == ID_DISCARD_EDITS, frame.InEditMode());
    }
    // Only Save Edits and Discard Edits leave edit mode: leaving it any other way would
    // lose the edit or strand it.
    if (editModeBefore && !frame.InEditMode()) {
        QVERIFY(id == ID_SAVE_EDITS || id == ID_DISCARD_EDITS);
    }

    // The selection lies inside the listing, and the listing and its rows still agree.
    const int rows = view->RowCount();
    QVERIFY(rows <= app->Document().Listing().LineCount());
    if (view->HasSelection()) {
        QVERIFY(view->SelFirst() >= 0);
        QVERIFY(view->SelLast() < rows);
    }
    QVERIFY(view->TopRow() >= 0);
    QVERIFY(rows == 0 || view->TopRow() < rows + 1);

    // The window still paints.
    const QImage shot = frame.grab().toImage();
    QCOMPARE(shot.size(), frame.size() * shot.devicePixelRatio());
}

QTEST_MAIN(CommandWalkTest)
#include "CommandWalkTest.moc"
