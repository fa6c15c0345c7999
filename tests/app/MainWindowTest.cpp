// The main window as the user meets it: start-up, menus, toolbar, bars, the command line
// and edit mode.
#include "AboutDlg.h"
#include "AppTestSupport.h"
#include "CommandIds.h"
#include "DiffFilesDlg.h"
#include "FileInfoBar.h"
#include "LineCode.h"
#include "MainFrame.h"
#include "MergeFilesDlg.h"
#include "PreparedComparison.h"
#include "Profile.h"
#include "QuorlexApp.h"
#include "QuorlexDoc.h"
#include "QuorlexView.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWhatsThis>
#include <QtTest>

#include <cstdio>

// One object of this class runs every test, so m_env and the files in it are shared from test to
// test. Most tests start their own application with StartApp, drive it through commands, key
// presses or mouse events, and then read back what the frame, the document or the disk holds.
// Modal dialogs block the call that opens them, so tests that reach one first start a timer that
// answers it from inside the dialog's own event loop.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot by its name, once, before the first test. It creates m_env, which
    // the tests and several data slots dereference without a check.
    void initTestCase();
    void startUpWithoutProfile();
    // Qt Test does not count a slot ending in _data as a test. It calls the slot to fill a table
    // and then runs the slot of the same name without the suffix once per row. The two names must
    // stay in step.
    void windowSizeFromProfile_data();
    void windowSizeFromProfile();
    void menus();
    void standardProfileEntriesAtExit();
    void prompts();
    void toolbarPromptOnlyWhileHeld_data();
    void toolbarPromptOnlyWhileHeld();
    void aboutNewAndOpen();
    void viewBarsToggle();
    void commandLineMessages_data();
    void commandLineMessages();
    void infoBarAfterDiffAndMerge();
    void preparedComparisonShowsTheSame_data();
    void preparedComparisonShowsTheSame();
    void preparedComparisonReadsTheFilesAtStart();
    void editModeRoundTrip();
    void discardEditsKeepsListingAndSelection();
    void newListingDuringEditModeReplacesNothing();
    void closingWithAnEditAsks();
    void sourceChangedOnDiskIsNoticed_data();
    void sourceChangedOnDiskIsNoticed();
    void sourceChangedAfterASaveIsReadable();
    void saveSaysWhereTheResultWent_data();
    void saveSaysWhereTheResultWent();
    void reloadKeepsThePlace();
    void unsavedWorkAsksFirst_data();
    void unsavedWorkAsksFirst();
    void fileDialogControlsDoNotOverlap();
    void aboutBoxShowsItsWholeText();
    void legendReadsFromItsStart_data();
    void legendReadsFromItsStart();
    void dropOpensTheDialogWithTheNames_data();
    void dropOpensTheDialogWithTheNames();
    void pasteTakesOnlyText_data();
    void pasteTakesOnlyText();
    void acceleratorsReachTheirCommands_data();
    void acceleratorsReachTheirCommands();

private:
    // Created in initTestCase and kept until the test object dies. Files and profiles written by
    // one test are still there for the next, which is why tests that depend on the profile or on
    // an output file remove it first.
    std::unique_ptr<CTestEnvironment> m_env;
    // Joins the two fixture paths with one blank, the form StartApp and ParseCommandLine take.
    // Blanks separate names there: the row "a b c d" of commandLineMessages_data counts as four
    // files.
    std::string DiffLine() const {
        return m_env->PathStd("first.txt") + " " + m_env->PathStd("second.txt");
    }
};

void MainWindowTest::initTestCase() {
    m_env = std::make_unique<CTestEnvironment>();
    m_env->WriteSmallComparisons();
}

// Leaves separators out, so the count is that of real buttons. The normal toolbar has 14 entries,
// 4 of them separators, which gives the 10 that several tests compare with.
static QList<QAction*> Buttons(QToolBar* bar) {
    QList<QAction*> buttons;
    for (QAction* action : bar->actions()) {
        if (!action->isSeparator()) {
            buttons << action;
        }
    }
    return buttons;
}

// The toolbar's entries as ids, 0 for a gap.
static QList<int> ToolbarLayout(QToolBar* bar) {
    QList<int> layout;
    for (QAction* action : bar->actions()) {
        // The command id travels in the action's data. An action without data would also give 0
        // here and look like a gap, so an entry added to the toolbar needs its id set to show up
        // in the layout.
        layout << (action->isSeparator() ? 0 : action->data().toInt());
    }
    return layout;
}

void MainWindowTest::startUpWithoutProfile() {
    m_env->RemoveProfile();
    // The catcher has to exist before StartApp, because messages of the start-up appear while
    // StartApp runs.
    CMessageCatcher catcher;
    auto app = StartApp("");
    CMainFrame& frame = app->MainFrame();
    QVERIFY(catcher.m_messages.isEmpty());
    // frameGeometry includes the window frame, so 700 by 600 is the outer size. It is also what
    // the document holds when no profile gives a size.
    QCOMPARE(frame.frameGeometry().size(), QSize(700, 600));
    QCOMPARE(app->Document().Settings().m_nWindowWidth, 700);
    QCOMPARE(app->Document().Settings().m_nWindowHeight, 600);
    QCOMPARE(frame.windowTitle(), QString("Quorlex Windows Application - Untitled"));
    QCOMPARE(frame.View()->RowCount(), 0);
    QCOMPARE(app->Document().Listing().LineCount(), 0);

    QCOMPARE(ToolbarLayout(frame.ToolBar()),
             (QList<int>{ID_DIFF, ID_MERGE, ID_FILE_SAVE_AS, 0, ID_SETUP, 0, ID_NEXT_DIFF,
                         ID_NEXT_CONFLICT, 0, ID_INCLUDE_EXCLUDE, ID_EDIT_SELECTION, 0,
                         ID_COLOR_BY_TYPE, ID_SHOW_EXCLUSIONS}));
    QCOMPARE(Buttons(frame.ToolBar()).size(), 10);
    for (QAction* button : Buttons(frame.ToolBar())) {
        QVERIFY2(!button->icon().isNull(), qPrintable(button->text()));
    }
    // The button widget and the action are checked separately: the button is what the user sees
    // pressed, the action is what the menu shows.
    auto* showButton = qobject_cast<QToolButton*>(
        frame.ToolBar()->widgetForAction(frame.Action(ID_SHOW_EXCLUSIONS)));
    QVERIFY(showButton);
    QVERIFY(showButton->isChecked());
    QVERIFY(frame.Action(ID_SHOW_EXCLUSIONS)->isChecked());
    // The text names the colouring a click would switch to. "Color By Source" at start-up
    // therefore means that the window colours by type; menus() follows the text through both
    // states.
    QCOMPARE(frame.Action(ID_COLOR_BY_TYPE)->text(), QString("Color By Source"));

    QCOMPARE(frame.IdleLabel()->text(), QString("For Help, press F1"));
    QVERIFY(frame.IdleLabel()->isVisible());
    for (const char* name : {"CAP", "NUM", "SCRL"}) {
        QVERIFY(frame.statusBar()->findChild<QLabel*>(QString("Indicator") + name));
    }
    // Without a comparison the five fields are empty and disabled as well as read-only. After a
    // Diff the fields that do not apply read "N/A" instead, see infoBarAfterDiffAndMerge.
    for (int id :
         {IDC_FIRST_FILE, IDC_SECOND_FILE, IDC_PREDECESSOR, IDC_DIFFERENCES, IDC_CONFLICTS}) {
        QLineEdit* field = frame.InfoBar()->FieldEdit(id);
        QVERIFY(field);
        QVERIFY(field->text().isEmpty());
        QVERIFY(field->isReadOnly());
        QVERIFY(!field->isEnabled());
    }
    QCOMPARE(frame.InfoBar()->findChild<QLabel*>("legend")->text(),
             QString("Legend:  <: first file   >: second file   =: both files   -: deletion   "
                     "+: addition   c: change-from   C: change-to    "));
}

void MainWindowTest::windowSizeFromProfile_data() {
    // An empty byte array stands for "no profile": the test then removes the file instead of
    // writing an empty one.
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QSize>("size"); // what the document keeps
    QTest::newRow("no profile") << QByteArray() << QSize(700, 600);
    // Width and height fall back separately. A height of 0 becomes the default 600 while the
    // stored width 640 is kept; in the next row the width -5 becomes 700 and the height 480 stays.
    QTest::newRow("zero height") << QByteArray("[Window]\nHeight=0\nWidth=640\n")
                                 << QSize(640, 600);
    QTest::newRow("negative width")
        << QByteArray("[Window]\nHeight=480\nWidth=-5\n") << QSize(700, 480);
    QTest::newRow("small") << QByteArray("[Window]\nHeight=300\nWidth=450\n") << QSize(450, 300);
    // 50 is a legal stored value and the document keeps it, although no window can be that low.
    // Only zero and negative values are replaced by the defaults in these rows.
    QTest::newRow("lower than the bars")
        << QByteArray("[Window]\nHeight=50\nWidth=640\n") << QSize(640, 50);
    // This profile spells its section and keys in lower case, unlike the other rows, so the row
    // also requires that the lookup ignores case.
    QTest::newRow("larger than the screen")
        << QByteArray("[window]\nheight=1500\nwidth=2400\n") << QSize(2400, 1500);
}

// The window takes the stored outer size, within the screen and no smaller than its bars
// need; the document keeps the stored values as they are. (Also run at 2x scaling.)
void MainWindowTest::windowSizeFromProfile() {
    QFETCH(QByteArray, profile);
    QFETCH(QSize, size);
    if (profile.isEmpty()) {
        m_env->RemoveProfile();
    } else {
        m_env->WriteProfile(profile);
    }
    auto app = StartApp("");
    // The settings were read during start-up, so the profile can go at once. Removing it here,
    // before the first check, keeps a failing row from leaving its size behind for later tests.
    m_env->RemoveProfile();
    CMainFrame& frame = app->MainFrame();
    QCOMPARE(app->Document().Settings().m_nWindowWidth, size.width());
    QCOMPARE(app->Document().Settings().m_nWindowHeight, size.height());
    const QRect available = frame.screen()->availableGeometry();
    QVERIFY2(available.contains(frame.frameGeometry()),
             qPrintable(QString("%1x%2 on %3x%4")
                            .arg(frame.frameGeometry().width())
                            .arg(frame.frameGeometry().height())
                            .arg(available.width())
                            .arg(available.height())));
    // Each side is cut to the screen by itself. With an available area of 1920 by 1080, the row
    // 2400 by 1500 gives a fitted size of 1920 by 1080, while 640 by 480 stays as it is.
    const QSize fitted = size.boundedTo(available.size());
    const QSize minimum = frame.minimumSize();
    // The exact size can be demanded only if both sides reach the minimum that the window's bars
    // impose. Otherwise the branch below accepts what Qt makes of it.
    if (fitted.width() >= minimum.width() && fitted.height() >= minimum.height()) {
        QCOMPARE(frame.frameGeometry().size(), fitted);
    } else {
        // Qt does not let the window be smaller than its bars; it stops at one listing row.
        QCOMPARE(frame.frameGeometry().width(), std::max(fitted.width(), minimum.width()));
        QVERIFY(frame.frameGeometry().height() >= minimum.height());
        // This holds only when the height is the side that did not fit, as in the row with 640 by
        // 50: the window must come out higher than 50 and still show one whole listing row.
        QVERIFY(frame.frameGeometry().height() > fitted.height());
        QVERIFY(frame.View()->viewport()->height() >= frame.View()->LineHeight());
    }
    // Whatever the size, the status bar is on the screen and the listing has room.
    QVERIFY(frame.statusBar()->isVisible());
    // The status bar's rectangle is moved to screen coordinates first, because availableGeometry
    // is given in those. A window that hangs over the lower screen edge would fail here.
    QVERIFY(available.contains(
        QRect(frame.statusBar()->mapToGlobal(QPoint(0, 0)), frame.statusBar()->size())));
    QVERIFY(frame.View()->height() > 0);
}

void MainWindowTest::standardProfileEntriesAtExit() {
    // Without a profile and without anything opened, ending creates no profile.
    m_env->RemoveProfile();
    // ExitInstance is where the profile would be written. With no recent file and no setting to
    // keep, the file must still not exist afterwards.
    StartApp("")->ExitInstance();
    QVERIFY(!QFile::exists(m_env->Path("config/QUORLEX.INI")));

    m_env->WriteProfile("[Recent File List]\nFile1=/x/a.txt\nFile2=/x/b.txt\n"
                        "[Settings]\nPreviewPages=2\n[Window]\nWidth=650\n");
    auto app = StartApp("");
    // File1 is the newest entry, so the list in memory has the same order as the numbered keys.
    QCOMPARE(app->RecentFiles(), (std::vector<std::string>{"/x/a.txt", "/x/b.txt"}));
    // The newest name goes to the front and a name already listed moves there instead of appearing
    // twice. From a, b the list becomes c, a, b, then d, c, a, b, then a, d, c, b and at last e,
    // a, d, c, with b behind the four places checked below.
    app->AddToRecentFileList("/x/c.txt");
    app->AddToRecentFileList("/x/d.txt");
    app->AddToRecentFileList("/x/a.txt");
    app->AddToRecentFileList("/x/e.txt");
    app->ExitInstance();
    // Read again from the disk after ExitInstance, so the checks see what was written and not what
    // the application still holds.
    const CProfile profile(m_env->PathStd("config/QUORLEX.INI"));
    const char* const expected[] = {"/x/e.txt", "/x/a.txt", "/x/d.txt", "/x/c.txt"};
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(profile.GetString("Recent File List", "File" + std::to_string(n), ""),
                 std::string(expected[n - 1]));
    }
    // Entries that this run did not touch must survive the writing of the recent files.
    QCOMPARE(profile.GetInt("Settings", "PreviewPages", 0), 2);
    QCOMPARE(profile.GetInt("Window", "Width", 0), 650);
    m_env->RemoveProfile();
}

// Menu titles and items as "title|item|item..." with "-" for a separator.
static QStringList MenuTexts(const std::vector<QMenu*>& menus) {
    QStringList texts;
    for (QMenu* menu : menus) {
        QString line = menu->title();
        for (QAction* action : menu->actions()) {
            // The texts are taken raw, with the mnemonic "&" and the tab in front of a shortcut. A
            // changed shortcut text or a moved mnemonic therefore fails the comparison in menus().
            line += "|" + (action->isSeparator() ? QString("-") : action->text());
        }
        texts << line;
    }
    return texts;
}

// The frame keeps two sets of menus, one for the listing and one for edit mode. Both lists can be
// compared without entering edit mode; the menu bar itself is checked for the normal set here and
// for the edit set in editModeRoundTrip.
void MainWindowTest::menus() {
    auto app = StartApp("");
    CMainFrame& frame = app->MainFrame();
    QCOMPARE(MenuTexts(frame.NormalMenus()),
             (QStringList{
                 "&File|&Save\tCtrl+S|Save &As...|-|E&xit",
                 "&Edit|Undo            Ctrl+Z|Redo            Ctrl+Y|-|Copy\tCtrl+C|-|"
                 "Find...\tCtrl+F|Find Next\tF3|Find Previous\tShift+F3",
                 "&View|&Toolbar|&Status Bar|-|Color By Source|Show Exclusions|Changed Characters",
                 "Operations|Diff...|Merge...|-|Reload\tF5",
                 "Special|Next Diff|Next Conflict|Previous Diff\tAlt+Up|"
                 "Previous Conflict\tAlt+Shift+Up|-|Include/Exclude|Edit Selection|-|"
                 "Setup...",
                 "&Help|&Index|&Using Help|-|&About Quorlex...",
             }));
    QCOMPARE(MenuTexts(frame.EditMenus()),
             (QStringList{
                 "File|Save Edits|Discard Edits",
                 "Edit|Undo            Ctrl+Z|-|Cut               Ctrl+X|Copy            "
                 "Ctrl+C|Paste           Ctrl+V|Delete|-|Find ...         Alt+F3",
             }));
    // The menu bar holds the normal menus.
    QStringList bar;
    // The menu bar's actions are the titles of its menus, so their texts tell which of the two
    // sets is installed.
    for (QAction* action : frame.menuBar()->actions()) {
        bar << action->text();
    }
    QCOMPARE(bar, (QStringList{"&File", "&Edit", "&View", "Operations", "Special", "&Help"}));

    // Color By Type names the colouring it switches to.
    frame.OnCommand(ID_COLOR_BY_TYPE);
    QCOMPARE(frame.Action(ID_COLOR_BY_TYPE)->text(), QString("Color By Type"));
    QVERIFY(!frame.View()->ColorByType());
    // The second call switches back, so the command is shown to work in both directions and the
    // next checks start from the usual colouring.
    frame.OnCommand(ID_COLOR_BY_TYPE);
    QCOMPARE(frame.Action(ID_COLOR_BY_TYPE)->text(), QString("Color By Source"));

    // trigger() acts like a click and flips the check mark of a checkable action before its
    // handler runs. The checks then require that the listing's state and the mark agree after each
    // click.
    frame.Action(ID_SHOW_EXCLUSIONS)->trigger();
    QVERIFY(!frame.View()->ShowExclusions());
    QVERIFY(!frame.Action(ID_SHOW_EXCLUSIONS)->isChecked());
    frame.Action(ID_SHOW_EXCLUSIONS)->trigger();
    QVERIFY(frame.View()->ShowExclusions());
    QVERIFY(frame.Action(ID_SHOW_EXCLUSIONS)->isChecked());
}

void MainWindowTest::prompts() {
    auto app = StartApp("");
    CMainFrame& frame = app->MainFrame();
    // The prompts are compared letter by letter with the status tips of the actions. Changing a
    // prompt in the program means changing it here too, including odd spellings.
    const QList<QPair<int, QString>> prompts = {
        {ID_DIFF, "Display the differences between two files"},
        {ID_MERGE, "Merge two versions of a file (based on common predecessor)"},
        {ID_FILE_RELOAD, "Compare the files of the listing again as they are now"},
        {ID_NEXT_DIFF, "Advance view to next difference"},
        {ID_NEXT_CONFLICT, "Advance view to next conflict"},
        {ID_INCLUDE_EXCLUDE, "Toggle inclusion/exclusion of selected text"},
        {ID_EDIT_SELECTION, "Edit Selected Text in New WIndow"},
        {ID_SAVE_EDITS, "Replace selection with edited text"},
        {ID_DISCARD_EDITS, "Discard any edits to selected text"},
        {ID_SETUP, "Activate the QUORLEX setup dialog"},
        {ID_SHOW_EXCLUSIONS, "Show lines which are excluded from merge result"},
        {ID_COLOR_BY_TYPE, "Color merge text by type of change vs. by source of change"},
        {ID_FILE_SAVE, "Save the active document"},
        {ID_FILE_SAVE_AS, "Save the active document with a new name"},
        {ID_APP_EXIT, "Quit the application; prompts to save documents"},
        {ID_EDIT_UNDO, "Undo the last action"},
        {ID_EDIT_REDO, "Redo the previously undone action"},
        {ID_VIEW_TOOLBAR, "Show or hide the toolbar"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar"},
        {ID_HELP_INDEX, "List Help topics"},
        {ID_HELP_USING, "Display instructions about how to use help"},
        {ID_EDIT_UNDO, "Undo the last action"},
        {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard"},
        {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard"},
        {ID_EDIT_PASTE, "Insert Clipboard contents"},
        {ID_EDIT_CLEAR, "Erase the selection"},
        {ID_EDIT_FIND, "Find the specified text"},
    };
    for (const auto& [id, prompt] : prompts) {
        // Looked up first, so that an id without an action fails with the prompt as its message
        // instead of being dereferenced in the next line.
        QVERIFY2(frame.Action(id), qPrintable(prompt));
        QCOMPARE(frame.Action(id)->statusTip(), prompt);
    }
    // Pointing at an item shows its prompt in place of the idle text, and the idle text
    // comes back afterwards.
    frame.Action(ID_NEXT_DIFF)->showStatusText(&frame);
    QCOMPARE(frame.statusBar()->currentMessage(), QString("Advance view to next difference"));
    QVERIFY(!frame.IdleLabel()->isVisible());
    // An empty status tip is what Qt sends when the pointer leaves an item. It has to clear the
    // message, which brings the idle label back.
    QStatusTipEvent clear{QString()};
    QApplication::sendEvent(&frame, &clear);
    QVERIFY(frame.statusBar()->currentMessage().isEmpty());
    QVERIFY(frame.IdleLabel()->isVisible());
}

void MainWindowTest::toolbarPromptOnlyWhileHeld_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("prompt"); // while held; empty for none
    // Pointing at a button shows nothing in the status bar, unlike pointing at a menu item, which
    // prompts() covers.
    QTest::newRow("pointed at") << int(ID_NEXT_DIFF) << "hover"
                                << "";
    QTest::newRow("held") << int(ID_NEXT_DIFF) << "press"
                          << "Advance view to next difference";
    QTest::newRow("clicked") << int(ID_NEXT_DIFF) << "click"
                             << "Advance view to next difference";
    QTest::newRow("held, then left")
        << int(ID_COLOR_BY_TYPE) << "press, leave"
        << "Color merge text by type of change vs. by source of change";
    // The click opens a modal dialog, so the release is handled while another window takes over.
    // The prompt must be gone once that dialog has closed.
    QTest::newRow("clicked, a dialog comes and goes") << int(ID_SETUP) << "click"
                                                      << "Activate the QUORLEX setup dialog";
    // This command replaces the toolbar's entries in the middle of its own click, so the prompt
    // has to be cleared without relying on the button still being in the bar.
    QTest::newRow("clicked, the mode changes") << int(ID_EDIT_SELECTION) << "click"
                                               << "Edit Selected Text in New WIndow";
}

// A button's prompt stands while the button is held; afterwards, however the press ended,
// the idle text is back.
void MainWindowTest::toolbarPromptOnlyWhileHeld() {
    QFETCH(int, id);
    QFETCH(QString, gesture);
    QFETCH(QString, prompt);
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    // Edit Selection needs a selected row to work on; the other commands in the table do not
    // depend on it.
    frame.View()->SetSelection(1);
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QWidget* button = frame.ToolBar()->widgetForAction(frame.Action(id));
    QVERIFY(button);
    QTimer closer;
    // Looks every 5 ms for a modal dialog and cancels it. The timer fires inside the dialog's own
    // event loop, so the mouse release that opened the dialog can return. Being a local object,
    // the timer also ends on the early returns below.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    closer.start(5);
    QTest::mouseMove(button);
    if (gesture == "hover") {
        QVERIFY(frame.statusBar()->currentMessage().isEmpty());
        QVERIFY(frame.IdleLabel()->isVisible());
        return;
    }
    QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(frame.statusBar()->currentMessage(), prompt);
    // The row ends with the button still down. The comparison above was its whole point: the
    // prompt stands during the press.
    if (gesture == "press") {
        return;
    }
    if (gesture == "click") {
        QTest::mouseRelease(button, Qt::LeftButton);
    } else {
        // The press ends without a release over the button. The pointer is moved to the listing
        // and the Leave event is also sent directly, so the row does not depend on the platform
        // delivering one.
        QTest::mouseMove(frame.View()->viewport());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
    }
    // Coming back over the button after the press has ended must not bring the prompt up again; it
    // counts as plain hovering.
    QTest::mouseMove(button);
    QVERIFY(frame.statusBar()->currentMessage().isEmpty());
    QVERIFY(frame.IdleLabel()->isVisible());
}

void MainWindowTest::aboutNewAndOpen() {
    auto app = StartApp("");
    CMainFrame& frame = app->MainFrame();
    QString caption, version;
    // Queued before the command, because OnCommand does not return until the About box closes. The
    // texts are copied out and compared afterwards: a failed QVERIFY in here leaves only the
    // lambda, and the empty strings then fail the comparisons below.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(about);
        caption = about->windowTitle();
        version = about->findChild<QLabel*>("VersionText")->text();
        about->accept();
    });
    frame.OnCommand(ID_APP_ABOUT);
    QCOMPARE(caption, QString("About Quorlex"));
    QCOMPARE(version, QString("Quorlex Application Version 1.0"));
    QCOMPARE(frame.windowTitle(), QString("Quorlex Windows Application - Untitled"));

    // F1 opens the help window; Shift+F1 the pointer mode.
    frame.OnCommand(ID_HELP);
    // The help window is a top-level widget of its own, not reached through the frame, so it is
    // searched for by object name. One that is hidden does not count.
    QTextBrowser* help = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "QuorlexHelp" && widget->isVisible()) {
            help = qobject_cast<QTextBrowser*>(widget);
        }
    }
    QVERIFY(help);
    QVERIFY(help->toPlainText().contains("Next Conflict"));
    help->close();
    frame.OnCommand(ID_CONTEXT_HELP);
    // The mode is global to the application. It is left again at once, since it would otherwise
    // take over the clicks and keys that follow.
    QVERIFY(QWhatsThis::inWhatsThisMode());
    QWhatsThis::leaveWhatsThisMode();

    // New re-reads the colour set, so colours set but not saved are gone.
    CQuorlexDoc& doc = app->Document();
    const std::uint32_t background = doc.Settings().m_crColors[CI_BACKGROUND];
    CColorSet colors = doc.GetColors();
    // The exclusive or flips all 24 colour bits, so the new value differs from the stored one
    // whatever that is: 0xC0C0C0 would become 0x3F3F3F. That makes the later comparison meaningful
    // for any default.
    colors[CI_BACKGROUND] = background ^ 0xFFFFFF;
    doc.SetColors(colors);
    frame.OnCommand(ID_FILE_NEW);
    // SetColors changed only the document's settings. After New the value read before the change
    // has to be back.
    QCOMPARE(doc.Settings().m_crColors[CI_BACKGROUND], background);
    QCOMPARE(frame.windowTitle(), QString("Quorlex Windows Application - Untitled"));
}

void MainWindowTest::viewBarsToggle() {
    auto app = StartApp("");
    CMainFrame& frame = app->MainFrame();
    QVERIFY(frame.Action(ID_VIEW_TOOLBAR)->isChecked());
    frame.Action(ID_VIEW_TOOLBAR)->trigger();
    // isHidden tells whether the bar itself was hidden. isVisible would also be false if only the
    // window around it were not shown.
    QVERIFY(frame.ToolBar()->isHidden());
    QVERIFY(!frame.Action(ID_VIEW_TOOLBAR)->isChecked());
    frame.Action(ID_VIEW_STATUS_BAR)->trigger();
    QVERIFY(frame.statusBar()->isHidden());
    QVERIFY(!frame.Action(ID_VIEW_STATUS_BAR)->isChecked());

    // A toolbar hidden in normal mode stays hidden in edit mode and comes back with the
    // normal set.
    frame.EnterEditMode("a\r\n");
    QVERIFY(frame.ToolBar()->isHidden());
    // Leaving edit mode puts the normal toolbar entries back but must not show the bar; it
    // reappears only with the two triggers that follow.
    frame.OnDiscardEdits();
    frame.Action(ID_VIEW_TOOLBAR)->trigger();
    frame.Action(ID_VIEW_STATUS_BAR)->trigger();
    QVERIFY(!frame.ToolBar()->isHidden());
    QVERIFY(!frame.statusBar()->isHidden());
    QVERIFY(frame.Action(ID_VIEW_TOOLBAR)->isChecked());
    // The ten normal buttons must be there after the round trip through edit mode, not the two
    // that edit mode puts into the bar.
    QCOMPARE(Buttons(frame.ToolBar()).size(), 10);
}

void MainWindowTest::commandLineMessages_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("message");
    QTest::newRow("illegal option") << "-x a b"
                                    << "Illegal command line option: -x";
    QTest::newRow("too many") << "a b c d"
                              << "Too many file names on command line";
    // Three blanks are a command line without names and give a message. The empty string, as in
    // startUpWithoutProfile, starts the window without one.
    QTest::newRow("too few") << "   "
                             << "Too few file names on command line, at least 2 required";
    QTest::newRow("missing file") << "no-such-file.txt other.txt"
                                  << "File name (no-such-file.txt) does not exist";
}

void MainWindowTest::commandLineMessages() {
    QFETCH(QString, commandLine);
    QFETCH(QString, message);
    // Installed before the start, since the message comes up during it. Exactly one is expected:
    // the first error ends the reading of the command line.
    CMessageCatcher catcher;
    auto app = StartApp(commandLine.toStdString());
    QCOMPARE(catcher.m_messages.size(), 1);
    const SCaughtMessage& caught = catcher.m_messages.first();
    QCOMPARE(caught.text, message);
    QCOMPARE(caught.caption, QString("Quorlex Windows Application"));
    QCOMPARE(caught.icon, QMessageBox::Warning);
    QCOMPARE(caught.buttons, 1);
    QCOMPARE(caught.background, QColor(192, 192, 192));
    // Start-up went on: the window is up with an empty listing.
    QVERIFY(app->MainFrame().isVisible());
    // A bad command line is not fatal: no comparison runs, and the window opens with its usual
    // size and stays usable.
    QCOMPARE(app->Document().Listing().LineCount(), 0);
    QCOMPARE(app->MainFrame().frameGeometry().size(), QSize(700, 600));
}

namespace {

// What the window shows after its start-up with a command line.
struct SStartUpView {
    QStringList messages;
    QStringList bar;
    QStringList rows;
    int exitStatus = 0;

    // Compares messages, bar, rows and exit status member by member, so a test can hand two whole
    // start-ups to one QCOMPARE. A member added here takes part automatically.
    bool operator==(const SStartUpView&) const = default;
};

// Runs one complete application and takes copies of what it shows before it is destroyed, so two
// calls give two independent start-ups. With a null prepared comparison the application compares
// the files itself. Nothing in the result points back into the application.
SStartUpView StartUpView(const std::vector<std::string>& args,
                         std::unique_ptr<CPreparedComparison> prepared) {
    CMessageCatcher catcher;
    CQuorlexApp app;
    // The prepared comparison has to be handed over before InitInstance, because that call reads
    // the arguments and fills the listing.
    app.SetPrepared(std::move(prepared));
    app.InitInstance(args);
    SStartUpView seen;
    for (const SCaughtMessage& caught : catcher.m_messages) {
        seen.messages << caught.text;
    }
    // The order of these ids fixes the positions in bar: predecessor, first file, second file,
    // differences, conflicts. preparedComparisonReadsTheFilesAtStart relies on it when it reads
    // the number of differences at index 3.
    for (int id : {IDC_PREDECESSOR, IDC_FIRST_FILE, IDC_SECOND_FILE, IDC_DIFFERENCES, IDC_CONFLICTS}) {
        seen.bar << app.MainFrame().InfoBar()->Field(id);
    }
    const CListing& listing = app.Document().Listing();
    for (int line = 0; line < listing.LineCount(); ++line) {
        // The line's code is written in decimal here, while Listing() further down writes it as
        // two hex digits: code 0x43 gives "67 x1" here and "43 x1" there. The two kinds of rows
        // cannot be compared with each other.
        seen.rows << QString::number(listing.Code(line)) + " " +
                         QString::fromStdString(std::string(listing.Text(line)));
    }
    seen.exitStatus = app.ExitStatus();
    return seen;
}

// Builds the comparison with the options of default profile settings. They match those of the
// started application only if it runs without a profile, so both tests that use this remove the
// profile first.
std::unique_ptr<CPreparedComparison> Prepare(const std::vector<std::string>& names,
                                             bool ignoreWhiteSpace) {
    return std::make_unique<CPreparedComparison>(CPreparedComparison::SRequest{
        names, CQuorlexDoc::ComparisonOptions(CProfileSettings{}, ignoreWhiteSpace)});
}

} // namespace

// A comparison started before the window, as main() starts the command line's, leaves
// the window as its own run does: the same messages in the same order, bar, rows and
// exit status.
void MainWindowTest::preparedComparisonShowsTheSame_data() {
    QTest::addColumn<QStringList>("args");
    // Has to agree with a -b among the arguments. The flag goes into the prepared comparison,
    // while the application takes its own setting from the command line.
    QTest::addColumn<bool>("ignoreWhiteSpace");
    const QString first = m_env->Path("first.txt");
    const QString second = m_env->Path("second.txt");
    const QString base = m_env->Path("base.txt");
    const QString mine = m_env->Path("mine.txt");
    const QString theirs = m_env->Path("theirs.txt");
    const QString out = m_env->Path("prepared.out");
    // The names are in command line order. For a merge the common predecessor comes first, then
    // the two changed versions.
    QTest::newRow("diff") << QStringList{first, second} << false;
    QTest::newRow("merge") << QStringList{base, mine, theirs} << false;
    QTest::newRow("merge ignoring blanks, output named")
        << QStringList{"-b", "-o", out, base, mine, theirs} << true;
    // A folder passes as an existing name but cannot be compared as a file, so these two rows go
    // through the failing path. A prepared comparison must report that failure just as the
    // application's own does.
    QTest::newRow("merge with a folder for a file")
        << QStringList{base, m_env->Path("config"), theirs} << false;
    QTest::newRow("diff with a folder for a file") << QStringList{m_env->Path("config"), second}
                                                   << false;
}

void MainWindowTest::preparedComparisonShowsTheSame() {
    QFETCH(QStringList, args);
    QFETCH(bool, ignoreWhiteSpace);
    m_env->RemoveProfile();
    // RemoveProfile comes first and the folder is then made sure of, because two rows name it as
    // an input. Without the folder they would end in the message about a name that does not exist.
    QDir().mkpath(m_env->Path("config"));
    std::vector<std::string> arguments;
    std::vector<std::string> names;
    // Splits off what the prepared comparison needs: the names without options. For "-b -o out
    // base mine theirs" all six go into arguments, but the ++n after -o steps over out, so names
    // holds base, mine and theirs.
    for (qsizetype n = 0; n < args.size(); ++n) {
        arguments.push_back(args[n].toStdString());
        if (args[n] == "-o") {
            arguments.push_back(args[++n].toStdString());
        } else if (!args[n].startsWith('-')) {
            names.push_back(args[n].toStdString());
        }
    }
    // The application's own run comes first and is the standard for the second one, which gets the
    // same arguments together with a comparison prepared from the same names.
    const SStartUpView own = StartUpView(arguments, nullptr);
    const SStartUpView taken = StartUpView(arguments, Prepare(names, ignoreWhiteSpace));
    // The parts are compared one by one, not with operator==, so a failure says which part
    // differs.
    QCOMPARE(taken.messages, own.messages);
    QCOMPARE(taken.bar, own.bar);
    QCOMPARE(taken.rows, own.rows);
    QCOMPARE(taken.exitStatus, own.exitStatus);
    // Only the two rows with the folder contain this path. The last message reads "Diff failed"
    // for the merge as well.
    if (args.contains(m_env->Path("config"))) {
        QCOMPARE(own.messages.last(), QString("Diff failed"));
    } else {
        // Guards against two empty listings passing as equal.
        QVERIFY(!own.rows.isEmpty());
    }
}

// The window takes the prepared listing: the files as they were when it was started.
void MainWindowTest::preparedComparisonReadsTheFilesAtStart() {
    m_env->RemoveProfile();
    m_env->WriteFile("early1.txt", "a\nb\nc\n");
    m_env->WriteFile("early2.txt", "a\nB\nc\n");
    const std::vector<std::string> names = {m_env->PathStd("early1.txt"),
                                            m_env->PathStd("early2.txt")};
    // The state to be expected later, taken while the second file still holds "B" in its second
    // line.
    const SStartUpView atStart = StartUpView(names, nullptr);
    auto prepared = Prepare(names, false);
    // Waits until the comparison is finished. Without this the file could be rewritten below
    // before it had been read, and the result would depend on timing.
    prepared->Wait();
    // Now both files have the same content. The prepared comparison must still show the old
    // difference, while the last line of the test, which starts without one, must find 0
    // differences.
    m_env->WriteFile("early2.txt", "a\nb\nc\n");
    QCOMPARE(StartUpView(names, std::move(prepared)), atStart);
    // Index 3 is the number of differences. This run proves that the rewrite reached the disk, so
    // the equality above cannot come from an unchanged file.
    QCOMPARE(StartUpView(names, nullptr).bar.at(3), QString("0"));
}

void MainWindowTest::infoBarAfterDiffAndMerge() {
    CMessageCatcher catcher;
    auto app = StartApp(DiffLine());
    CFileInfoBar* bar = app->MainFrame().InfoBar();
    QVERIFY(catcher.m_messages.isEmpty());
    QCOMPARE(bar->Field(IDC_FIRST_FILE), m_env->Path("first.txt"));
    QCOMPARE(bar->Field(IDC_SECOND_FILE), m_env->Path("second.txt"));
    // "N/A" marks a field that a Diff does not have: it knows no predecessor and no conflicts.
    QCOMPARE(bar->Field(IDC_PREDECESSOR), QString("N/A"));
    QCOMPARE(bar->Field(IDC_DIFFERENCES), QString("3"));
    QCOMPARE(bar->Field(IDC_CONFLICTS), QString("N/A"));
    // The view shows the lines of both files, including those left out of the result, so 12 rows
    // belong to a result of only 9 lines, the one spelled out in unsavedWorkAsksFirst_data.
    QCOMPARE(app->MainFrame().View()->RowCount(), 12);

    // A merge fills all five, predecessor first on the command line.
    app->ParseCommandLine(app->Document(), m_env->PathStd("base.txt") + " " +
                                               m_env->PathStd("mine.txt") + " " +
                                               m_env->PathStd("theirs.txt"));
    // ParseCommandLine on the running application replaces the listing and the bar. The first name
    // is now the predecessor, so the first-file field takes the second name.
    QCOMPARE(bar->Field(IDC_PREDECESSOR), m_env->Path("base.txt"));
    QCOMPARE(bar->Field(IDC_FIRST_FILE), m_env->Path("mine.txt"));
    QCOMPARE(bar->Field(IDC_SECOND_FILE), m_env->Path("theirs.txt"));
    QCOMPARE(bar->Field(IDC_DIFFERENCES), QString("4"));
    QCOMPARE(bar->Field(IDC_CONFLICTS), QString("1"));
    QCOMPARE(app->MainFrame().View()->RowCount(), 8);
}

// The texts and codes of the display, in order.
static QStringList Listing(CQuorlexDoc& doc) {
    QStringList lines;
    const CListing& listing = doc.Listing();
    for (int line = 0; line < listing.LineCount(); ++line) {
        // Each row is the line's code as two hex digits, a blank and the text without its line
        // end. Code 1 gives "01 c4" and code 0x43 gives "43 x1", which lets the tests check the
        // kind of a line together with its content.
        lines << QString("%1 %2")
                     .arg(listing.Code(line), 2, 16, QChar('0'))
                     .arg(QString::fromStdString(std::string(listing.Text(line))));
    }
    return lines;
}

void MainWindowTest::editModeRoundTrip() {
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    CQuorlexView* view = frame.View();

    // Rows 5 to 6: the change-to line y1 and the common line c3.
    view->SetSelection(5);
    // The selection now covers two rows of different kinds, so the editor's text has to come from
    // the rows' texts regardless of their codes.
    view->ExtendSelection(6);
    frame.OnCommand(ID_EDIT_SELECTION);
    QVERIFY(frame.InEditMode());
    QPlainTextEdit* edit = frame.EditView();
    QVERIFY(edit && edit->isVisible());
    QVERIFY(!view->isVisible());
    QCOMPARE(edit->toPlainText(), QString("y1\nc3\n"));
    QCOMPARE(ToolbarLayout(frame.ToolBar()), (QList<int>{ID_SAVE_EDITS, 0, ID_DISCARD_EDITS}));
    QStringList bar;
    for (QAction* action : frame.menuBar()->actions()) {
        bar << action->text();
    }
    QCOMPARE(bar, (QStringList{"File", "Edit"}));
    const QFontMetricsF metrics(edit->font());
    // A tab must be as wide in the editor as in the listing: the width of one "x" times the tab
    // setting. With 8 pixels and a setting of 4 that would be 32.
    QCOMPARE(edit->tabStopDistance(),
             metrics.horizontalAdvance(QLatin1Char('x')) * app->Document().Settings().m_nTabSpace);

    // With everything selected, the first key typed replaces the old text. No line end is typed
    // after "new<tab>two", so the test also covers a last line without one.
    edit->selectAll();
    QTest::keyClicks(edit, "new one");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "new\ttwo");
    QVERIFY(edit->document()->isModified());
    frame.Action(ID_SAVE_EDITS)->trigger();

    QVERIFY(!frame.InEditMode());
    QVERIFY(view->isVisible());
    // The editor's own modified flag has to be cleared when the edit is taken over; the changed
    // listing carries the unsaved state from here on.
    QVERIFY(!edit->document()->isModified());
    QVERIFY(!view->HasSelection());
    QCOMPARE(Buttons(frame.ToolBar()).size(), 10);
    const QStringList listing = Listing(app->Document());
    // Rows 3 to 7. The rows before the selection and the one after it keep code and text, and the
    // two replaced rows carry code 06. Two lines went in for two rows, so the total below stays
    // 12.
    QCOMPARE(listing.mid(3, 5),
             (QStringList{"43 x1", "43 x2", "06 new one", "06 new\ttwo", "01 c4"}));
    QCOMPARE(app->Document().Listing().LineCount(), 12);

    // The second entry reuses the editor and shows only the new selection.
    view->SetSelection(0);
    frame.OnCommand(ID_EDIT_SELECTION);
    // The frame keeps one editor and fills it anew, so the pointer taken at the first entry must
    // stay the same.
    QCOMPARE(frame.EditView(), edit);
    QCOMPARE(edit->toPlainText(), QString("c0\n"));
    frame.OnCommand(ID_DISCARD_EDITS);
}

void MainWindowTest::discardEditsKeepsListingAndSelection() {
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    CQuorlexView* view = frame.View();
    const QStringList before = Listing(app->Document());
    // Rows 2 to 4 cross from a common line into the changed ones. A discard has to restore this
    // exact range as the selection, while Save Edits in editModeRoundTrip leaves none.
    view->SetSelection(2);
    view->ExtendSelection(4);
    frame.OnCommand(ID_EDIT_SELECTION);
    QTest::keyClicks(frame.EditView(), "typed");
    frame.Action(ID_DISCARD_EDITS)->trigger();
    QVERIFY(!frame.InEditMode());
    QVERIFY(!frame.EditView()->document()->isModified());
    QCOMPARE(Listing(app->Document()), before);
    QCOMPARE(view->SelFirst(), 2);
    QCOMPARE(view->SelLast(), 4);
}

void MainWindowTest::newListingDuringEditModeReplacesNothing() {
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    frame.View()->SetSelection(1);
    frame.OnCommand(ID_EDIT_SELECTION);
    QVERIFY(frame.InEditMode());
    // A new Diff (as Ctrl+M or the command line would start one) refills the listing.
    app->ParseCommandLine(app->Document(), DiffLine());
    // Taken after the new comparison, while edit mode still holds text from the old listing. The
    // selected row numbers now point at rows the edit does not belong to.
    const QStringList fresh = Listing(app->Document());
    QTest::keyClicks(frame.EditView(), "lost");
    // Save Edits ends the mode but must not write into the new listing, so the typed text is
    // dropped.
    frame.OnCommand(ID_SAVE_EDITS);
    QVERIFY(!frame.InEditMode());
    QCOMPARE(Listing(app->Document()), fresh);
}

void MainWindowTest::closingWithAnEditAsks() {
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    frame.View()->SetSelection(0);
    frame.OnCommand(ID_EDIT_SELECTION);
    // The caret stands at the start of the text, so the "x" lands in front of c0 and gives "xc0".
    QTest::keyClicks(frame.EditView(), "x");
    {
        // The catcher answers with Cancel (the box has no OK): the window stays, and so
        // does the edit.
        CMessageCatcher catcher;
        // close() returns false when the window refuses to close. The catcher sits in its own
        // block so that the message count starts at zero for each attempt.
        QVERIFY(!frame.close());
        QCOMPARE(catcher.m_messages.size(), 1);
        QCOMPARE(catcher.m_messages.first().text, QString("Save Changes to Untitled?"));
    }
    QVERIFY(frame.isVisible());
    QVERIFY(frame.InEditMode());
    QCOMPARE(frame.EditView()->toPlainText(), QString("xc0\n"));
    // The applied edit is still not saved: the question comes again. Once the result is
    // saved nothing is asked.
    frame.OnCommand(ID_SAVE_EDITS);
    // Saving the edit only moves it into the listing, as a row with code 06. Nothing is on disk
    // yet, so the next close has to ask again.
    QCOMPARE(Listing(app->Document()).first(), QString("06 xc0"));
    {
        CMessageCatcher catcher;
        QVERIFY(!frame.close());
        QCOMPARE(catcher.m_messages.size(), 1);
    }
    // With an output file set, Save writes straight to it. Without one it would open the modal
    // chooser, and nothing in this test answers that.
    app->Document().SetOutputFile(m_env->PathStd("edited.out"));
    frame.OnCommand(ID_FILE_SAVE);
    CMessageCatcher catcher;
    QVERIFY(frame.close());
    QVERIFY(catcher.m_messages.isEmpty());
}

void MainWindowTest::sourceChangedOnDiskIsNoticed_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("noticed");
    QTest::newRow("written in place") << "in place" << true;
    QTest::newRow("replaced by a rename, as editors save") << "rename" << true;
    // The name is gone for a moment, so the watch has to survive a time in which there is no file
    // at that path.
    QTest::newRow("removed, then written anew") << "recreate" << true;
    // The negative case: a write into the same folder must not count as a change of a source file.
    QTest::newRow("a neighbour in the same folder written") << "neighbour" << false;
}

// A source file of the listing that changes on disk is named in the status bar, each
// time it changes (also after a rename replaced it); Reload builds the listing from the
// files as they are now and takes the notice away.
void MainWindowTest::sourceChangedOnDiskIsNoticed() {
    QFETCH(QString, how);
    QFETCH(bool, noticed);
    // A folder of its own for each row, so the files written here are the only ones in it and the
    // "neighbour" row is not disturbed by other tests.
    QTemporaryDir dir;
    const QString base = dir.filePath("base.txt"), mine = dir.filePath("mine.txt"),
                  theirs = dir.filePath("theirs.txt");
    // The QFile closes when the lambda ends, so the bytes are written out when the call returns.
    // Truncating keeps no rest of a longer earlier text.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write(base, "c0\nc1\nc2\n");
    write(mine, "c0\nm1\nc2\n");
    write(theirs, "c0\nc1\nc2\nt3\n");
    auto app = StartApp((base + " " + mine + " " + theirs).toStdString());
    CMainFrame& frame = app->MainFrame();
    QLabel* notice = frame.ChangedNotice();
    QVERIFY(notice->isHidden());
    frame.activateWindow();
    // F5 is sent as a key press below, and shortcuts work only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(&frame));

    // Two rounds: the second proves that the file is still watched after a Reload, and after a
    // rename or removal has put another file in its place. The first text adds t4, the second
    // turns c0 into T0, so each round can be told from the other.
    for (const QByteArray& text :
         {QByteArray("c0\nc1\nc2\nt3\nt4\n"), QByteArray("T0\nc1\nc2\n")}) {
        if (how == "in place") {
            QFile file(theirs);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        } else if (how == "rename") {
            // Writes a second file and moves it over the first. The name stays, but another file
            // now stands behind it, and a watch bound to the old file would see nothing further.
            write(theirs + ".new", text);
            QVERIFY(std::rename(QFile::encodeName(theirs + ".new").constData(),
                                QFile::encodeName(theirs).constData()) == 0);
        } else if (how == "recreate") {
            QVERIFY(QFile::remove(theirs));
            // Leaves the name without a file for a while, so that the removal can be noticed by
            // itself before the new file appears.
            QTest::qWait(20);
            write(theirs, text);
        } else {
            write(dir.filePath("other.txt"), text);
        }
        // Nothing can be waited for when no notice is expected, so the row gives it 200 ms to show
        // up and ends. A second round would add nothing.
        if (!noticed) {
            QTest::qWait(200);
            QVERIFY(notice->isHidden());
            return;
        }
        // Checks again and again for up to 3 seconds, since the notice arrives through the event
        // loop some time after the write.
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 3000);
        QCOMPARE(notice->text(),
                 QString("Changed on disk: theirs.txt. Reload (F5) compares again."));
        QTest::keyClick(frame.View(), Qt::Key_F5);
        // Reload takes the notice away before the key click returns, so no wait is needed.
        QVERIFY(notice->isHidden());
        const QStringList rows = Listing(app->Document());
        // The text's first line tells the rounds apart: "c0" means the first text, whose new line
        // t4 must be in the listing, and "T0" means the second.
        QVERIFY2(rows.join('|').contains(QString(text.split('\n').first()) == "T0" ? "T0" : "t4"),
                 qPrintable(rows.join('|')));
        // A listing just built from the files has nothing to save, so a Reload must not cause a
        // question at the next close.
        QVERIFY(!app->Document().IsModified());
        QTest::qWait(20); // a later change, with its own time stamp
    }

    // A listing of other files stops the watch on these.
    app->ParseCommandLine(app->Document(), DiffLine());
    // This file no longer belongs to the listing, so changing it must stay without a notice.
    write(theirs, "gone\n");
    QTest::qWait(200);
    QVERIFY(notice->isHidden());
}

// The status bar's message after a Save and the notice share one place: the notice of a
// later change must not be drawn over the message, nor a message over the notice.
void MainWindowTest::sourceChangedAfterASaveIsReadable() {
    QTemporaryDir dir;
    const QString first = dir.filePath("first.txt"), second = dir.filePath("second.txt");
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write(first, "a\nb\n");
    write(second, "a\nB\n");
    auto app = StartApp((first + " " + second).toStdString());
    CMainFrame& frame = app->MainFrame();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    // Set beforehand so that Save writes at once and leaves its message in the status bar without
    // a dialog.
    app->Document().SetOutputFile(dir.filePath("out.txt").toStdString());
    frame.OnCommand(ID_FILE_SAVE);
    QVERIFY(frame.statusBar()->currentMessage().startsWith("Merge result saved to "));

    write(second, "a\nB\nc\n");
    QLabel* notice = frame.ChangedNotice();
    // Waits for the text, not for visibility. If the notice arrived but stayed hidden behind the
    // message, the next line would fail at once and name the cause.
    QTRY_VERIFY_WITH_TIMEOUT(!notice->text().isEmpty(), 3000);
    QVERIFY(notice->isVisible());
    // The message of the save has to give way, as both use the same place.
    QCOMPARE(frame.statusBar()->currentMessage(), QString());
}

// Reload shows the same place of the listing, as far as the new listing reaches.
void MainWindowTest::reloadKeepsThePlace() {
    QByteArray first, second;
    for (int i = 0; i < 300; ++i) {
        first += "line" + QByteArray::number(i) + "\n";
        second += (i == 150 ? QByteArray("changed\n") : "line" + QByteArray::number(i) + "\n");
    }
    m_env->WriteFile("long1.txt", first);
    m_env->WriteFile("long2.txt", second);
    auto app = StartApp(m_env->PathStd("long1.txt") + " " + m_env->PathStd("long2.txt"));
    CMainFrame& frame = app->MainFrame();
    CQuorlexView* view = frame.View();
    // The scroll bar counts in rows, so setting it to 140 makes row 140 the top one, as the next
    // line confirms.
    view->verticalScrollBar()->setValue(140);
    QCOMPARE(view->TopRow(), 140);
    frame.OnCommand(ID_FILE_RELOAD);
    QCOMPARE(view->TopRow(), 140);
    // Shorter now: the place is kept as far as the listing reaches.
    m_env->WriteFile("long2.txt", "line0\n");
    // Both files now hold one equal line, so the new listing has a single row with code 01 and row
    // 140 no longer exists. The position has to be cut to the new length.
    m_env->WriteFile("long1.txt", "line0\n");
    frame.OnCommand(ID_FILE_RELOAD);
    QCOMPARE(Listing(app->Document()), QStringList{"01 line0"});
    QVERIFY(view->TopRow() <= 1);
}

void MainWindowTest::saveSaysWhereTheResultWent_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("outputFile"); // set before, relative to the fixtures
    QTest::addColumn<QString>("chosen");     // named in the chooser; empty: cancelled
    QTest::addColumn<QString>("written");    // empty: nothing written
    // The "chosen" column is empty because no chooser may appear here: the document already knows
    // its file.
    QTest::newRow("Save into the file it has") << "Ctrl+S"
                                               << "kept.out"
                                               << ""
                                               << "kept.out";
    QTest::newRow("Save without a file asks for one") << "Ctrl+S"
                                                      << ""
                                                      << "named.out"
                                                      << "named.out";
    QTest::newRow("Save As button") << "button"
                                    << "kept.out"
                                    << "other.out"
                                    << "other.out";
    // The document has a file, yet a cancelled Save As must not fall back on it: neither a message
    // nor a write is expected.
    QTest::newRow("Save As cancelled") << "button"
                                       << "kept.out"
                                       << ""
                                       << "";
    // The folder in this path does not exist, so opening the output file fails and an error box
    // appears.
    QTest::newRow("a write that fails") << "Ctrl+S"
                                        << "no-such-dir/x.out"
                                        << ""
                                        << "";
}

// After a save the status bar names the file written; after a failed or cancelled one it
// does not claim any.
void MainWindowTest::saveSaysWhereTheResultWent() {
    QFETCH(QString, how);
    QFETCH(QString, outputFile);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    // Results of earlier rows are removed, so a file found at the end was written by this row.
    for (const char* name : {"kept.out", "named.out", "other.out"}) {
        QFile::remove(m_env->Path(name));
    }
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    if (!outputFile.isEmpty()) {
        app->Document().SetOutputFile(m_env->PathStd(outputFile));
    }
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QStringList messages;
    QTimer answering;
    // Dispatches on the kind of modal window: the chooser is answered as the row says, an error
    // box is noted and confirmed. It runs every 5 ms inside the dialog's event loop; the click or
    // key press below returns only after that.
    QObject::connect(&answering, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            if (chosen.isEmpty()) {
                chooser->reject();
            } else {
                chooser->selectFile(m_env->Path(chosen));
                // accept is protected in QFileDialog, so it is called by name as a slot.
                // selectFile before it supplies the name that is taken over.
                QMetaObject::invokeMethod(chooser, "accept");
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answering.start(5);
    if (how == "button") {
        QTest::mouseClick(frame.ToolBar()->widgetForAction(frame.Action(ID_FILE_SAVE_AS)),
                          Qt::LeftButton);
    } else {
        // Goes through the key to cover the shortcut too, while the other rows click the real
        // toolbar button.
        QTest::keyClick(frame.View(), Qt::Key_S, Qt::ControlModifier);
    }
    answering.stop();
    if (written.isEmpty()) {
        QVERIFY(frame.statusBar()->currentMessage().isEmpty());
        // Only the failed write shows a box. A cancelled chooser is the user's own decision and
        // must pass without one.
        QCOMPARE(messages.size(), outputFile.startsWith("no-such-dir") ? 1 : 0);
        return;
    }
    QVERIFY(messages.isEmpty());
    QCOMPARE(frame.statusBar()->currentMessage(), "Merge result saved to " + m_env->Path(written));
    QVERIFY(QFile::exists(m_env->Path(written)));
    // The idle text shares the status bar with the message and must stay away while the message
    // stands.
    QVERIFY(!frame.IdleLabel()->isVisible());
}

void MainWindowTest::unsavedWorkAsksFirst_data() {
    QTest::addColumn<QString>("change");  // what was done to the fresh Diff listing
    QTest::addColumn<QString>("trigger"); // what would replace or end it
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("proceeds");
    QTest::addColumn<QByteArray>("saved"); // the result file afterwards, "-" for none

    // What each state writes, with CRLF line ends. A fresh Diff gives 9 lines. Toggling row 3 adds
    // x1, which was left out, and makes 10. Editing row 5 puts "new" in place of y1 and keeps 9.
    const QByteArray fresh = "c0\r\nc1\r\nc2\r\ny1\r\nc3\r\nc4\r\nc5\r\nc6\r\na1\r\n";
    const QByteArray toggled = "c0\r\nc1\r\nc2\r\nx1\r\ny1\r\nc3\r\nc4\r\nc5\r\nc6\r\na1\r\n";
    const QByteArray edited = "c0\r\nc1\r\nc2\r\nnew\r\nc3\r\nc4\r\nc5\r\nc6\r\na1\r\n";
    const QByteArray none = "-";
    // One way to answer the question: the answer's name as used in the test, whether the trigger
    // then goes ahead, and whether a file is written. The two differ for "No", which goes ahead
    // without writing.
    struct SAnswer {
        const char* answer;
        bool proceeds;
        bool writes;
    };
    const SAnswer answers[] = {
        {"Yes", true, true},                      // the result has a file: written there
        {"Yes, Save As", true, true},             // no file yet: the chooser names one
        {"Yes, Save As cancelled", false, false}, // nothing written, nothing replaced
        {"Yes, write fails", false, false},       // the message, then as Cancel
        {"No", true, false},
        {"Cancel", false, false},
    };
    // Each of the 7 triggers meets each of the 6 answers, 42 rows in all, because every command
    // that drops the listing has to obey the same rule.
    for (const char* trigger : {"close", "New", "Open", "Diff", "Merge", "Reload", "drop"}) {
        for (const SAnswer& a : answers) {
            QTest::newRow(qPrintable(QString("toggle, %1, %2").arg(trigger, a.answer)))
                << "toggle" << trigger << a.answer << true << a.proceeds
                << (a.writes ? toggled : none);
        }
    }
    // An edit counts as unsaved work both after Save Edits put it into the listing and while it is
    // still in the editor. A Yes has to write the same file in both cases, so a pending edit is
    // taken over before the save.
    for (const char* answer : {"Yes", "No", "Cancel"}) {
        const bool yes = QByteArray(answer) == "Yes";
        const bool cancel = QByteArray(answer) == "Cancel";
        QTest::newRow(qPrintable(QString("saved edit, close, %1").arg(answer)))
            << "saved edit"
            << "close" << answer << true << !cancel << (yes ? edited : none);
        QTest::newRow(qPrintable(QString("pending edit, close, %1").arg(answer)))
            << "pending edit"
            << "close" << answer << true << !cancel << (yes ? edited : none);
        QTest::newRow(qPrintable(QString("pending edit, Diff, %1").arg(answer)))
            << "pending edit"
            << "Diff" << answer << true << !cancel << (yes ? edited : none);
    }
    // For an unchanged listing and for one that was saved, no question may appear. The saved rows
    // still expect the toggled text, because the file was written before the trigger.
    for (const char* trigger : {"close", "New", "Diff", "Reload"}) {
        QTest::newRow(qPrintable(QString("unchanged, %1").arg(trigger)))
            << "none" << trigger << "" << false << true << none;
        QTest::newRow(qPrintable(QString("toggled twice, %1").arg(trigger)))
            << "toggled twice" << trigger << "No" << true << true << none;
        QTest::newRow(qPrintable(QString("saved after the toggle, %1").arg(trigger)))
            << "saved" << trigger << "" << false << true << toggled;
    }
}

// Whatever would end or replace a listing with unsaved changes asks first; Yes saves and
// goes on only when the result was written, No goes on, Cancel changes nothing.
void MainWindowTest::unsavedWorkAsksFirst() {
    QFETCH(QString, change);
    QFETCH(QString, trigger);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, proceeds);
    QFETCH(QByteArray, saved);
    // "toggled twice" counts as a change: the listing is as built, but it was changed, and
    // no cheap test tells the two apart. The row says what the program does.
    const QString result = m_env->Path("result.out");
    // Both possible results are removed first, since the end of the test takes a file's existence
    // as proof of a write.
    QFile::remove(result);
    QFile::remove(m_env->Path("chosen.out"));

    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    CQuorlexDoc& doc = app->Document();
    CQuorlexView* view = frame.View();
    // A title of its own makes the question's text predictable and lets the end of the test see
    // whether New has reset it to "Untitled".
    frame.SetDocumentTitle("before");
    // Decides whether a Yes can write at once. The rows "Yes, Save As" get no output file, so the
    // chooser has to come up; "Yes, write fails" gets a path in a folder that does not exist.
    if (answer == "Yes" || answer == "Yes, write fails" || change == "saved") {
        doc.SetOutputFile(answer == "Yes, write fails" ? m_env->PathStd("no-such-dir/result.out")
                                                       : result.toStdString());
    }
    if (change == "toggle" || change == "toggled twice" || change == "saved") {
        view->SetSelection(3);
        frame.OnCommand(ID_INCLUDE_EXCLUDE);
        if (change == "toggled twice") {
            // Selected anew, so the second toggle hits row 3 whatever the first one left selected.
            view->SetSelection(3);
            frame.OnCommand(ID_INCLUDE_EXCLUDE);
        }
        if (change == "saved") {
            frame.OnCommand(ID_FILE_SAVE);
            QVERIFY(!doc.IsModified());
        }
    } else if (change == "saved edit" || change == "pending edit") {
        // Row 5 is y1, the line the "edited" result replaces. Without Save Edits the text stays in
        // the editor and the frame in edit mode, which is the pending case.
        view->SetSelection(5);
        frame.OnCommand(ID_EDIT_SELECTION);
        frame.EditView()->selectAll();
        QTest::keyClicks(frame.EditView(), "new");
        if (change == "saved edit") {
            frame.OnCommand(ID_SAVE_EDITS);
        }
    }
    // Taken after the change and before the trigger: a Cancel has to bring back exactly this
    // state, not the fresh listing.
    const QStringList before = Listing(doc);
    const bool editModeBefore = frame.InEditMode();
    if (answer.startsWith("Yes, Save As")) {
        QVERIFY(doc.OutputFile().empty());
    }

    // Answers the question as the row says, names the file in the Save As chooser (or
    // cancels it), takes any message, and backs out of the dialog the trigger opens.
    QString question;
    QStringList dialogs;
    QStringList messages;
    QTimer answering;
    // The order of the tests matters, as message boxes and choosers are dialogs too. Message boxes
    // come first, then a chooser that saves; everything else, including a chooser for opening,
    // counts as the trigger's own dialog, is noted by title and cancelled.
    QObject::connect(&answering, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // The object name separates the question from an error box, which is noted and
            // confirmed in the other branch.
            if (box->objectName() == "SaveQuestion") {
                question = box->text();
                QVERIFY(box->button(QMessageBox::Yes) && box->button(QMessageBox::No) &&
                        box->button(QMessageBox::Cancel));
                // All four answers that start with "Yes" press the same button. They differ in
                // what follows: a known file, a chooser, a cancelled chooser or a failing write.
                box->button(answer.startsWith("Yes") ? QMessageBox::Yes
                            : answer == "No"         ? QMessageBox::No
                                                     : QMessageBox::Cancel)
                    ->click();
            } else {
                messages << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        } else if (auto* chooser = qobject_cast<QFileDialog*>(modal);
                   chooser && chooser->acceptMode() == QFileDialog::AcceptSave) {
            dialogs << chooser->windowTitle();
            if (answer == "Yes, Save As") {
                chooser->selectFile(m_env->Path("chosen.out"));
                QMetaObject::invokeMethod(chooser, "accept");
            } else {
                chooser->reject();
            }
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialogs << dialog->windowTitle();
            dialog->reject();
        }
    });
    answering.start(5);

    bool closed = false;
    if (trigger == "close") {
        closed = frame.close();
    } else if (trigger == "New") {
        frame.OnCommand(ID_FILE_NEW);
    } else if (trigger == "Open") {
        frame.OnCommand(ID_FILE_OPEN);
    } else if (trigger == "Diff") {
        frame.OnCommand(ID_DIFF);
    } else if (trigger == "Merge") {
        frame.OnCommand(ID_MERGE);
    } else if (trigger == "Reload") {
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // The key goes to the widget in use, because the listing is hidden during edit mode.
        QTest::keyClick(frame.InEditMode() ? static_cast<QWidget*>(frame.EditView()) : view,
                        Qt::Key_F5);
    } else if (trigger == "drop") {
        // Calls the handler directly with three names, which stands for a drop that opens the
        // Merge dialog. The drag events themselves are covered by dropOpensTheDialogWithTheNames.
        frame.OnDropFiles(
            {m_env->PathStd("base.txt"), m_env->PathStd("mine.txt"), m_env->PathStd("theirs.txt")});
    }
    answering.stop();

    // question stays empty if no box with the question's object name came up, so the same
    // comparison also proves that nothing was asked.
    QCOMPARE(question, asked ? QString("Save Changes to before?") : QString());
    if (answer == "Yes, write fails") {
        QCOMPARE(messages,
                 QStringList{"Unable to open output file " + m_env->Path("no-such-dir/result.out") +
                             "\nNo such file or directory"});
    } else {
        QCOMPARE(messages, QStringList{});
    }
    // Written where the row says, with the status bar naming the file.
    const QString written = answer == "Yes, Save As" ? m_env->Path("chosen.out") : result;
    // "-" requires that neither the set file nor the one for the chooser exists, so a write to the
    // wrong one of the two is noticed too.
    if (saved == "-") {
        QVERIFY(!QFile::exists(result));
        QVERIFY(!QFile::exists(m_env->Path("chosen.out")));
    } else {
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
        // Left out for the "saved" rows, whose save came before the trigger: a trigger that went
        // ahead may have taken the message away since.
        if (change != "saved") {
            QVERIFY(!doc.IsModified());
            QCOMPARE(frame.statusBar()->currentMessage(), "Merge result saved to " + written);
        }
    }

    // What the trigger did, or that it did nothing.
    QStringList expectedDialogs;
    // The chooser opens even if it is then cancelled, and it comes before the trigger's own
    // dialog, so its title is first in the list.
    if (answer == "Yes, Save As" || answer == "Yes, Save As cancelled") {
        expectedDialogs << "Save As";
    }
    // Close, New and Reload go ahead without a dialog of their own. If the trigger was stopped, no
    // title may be added at all.
    if (proceeds) {
        if (trigger == "Open") {
            expectedDialogs << "File Open";
        } else if (trigger == "Diff") {
            expectedDialogs << "Select Files for Diff";
        } else if (trigger == "Merge" || trigger == "drop") {
            expectedDialogs << "Select Files for Merge";
        }
    }
    QCOMPARE(dialogs, expectedDialogs);
    // Equality covers both directions: the window closes or the title is reset exactly when that
    // trigger went ahead, and in no other row.
    QCOMPARE(closed, proceeds && trigger == "close");
    QCOMPARE(frame.windowTitle().endsWith(" - Untitled"), proceeds && trigger == "New");
    if (trigger == "Reload" && proceeds) {
        // The listing was built again from the files: as fresh, unchanged.
        QVERIFY(!doc.IsModified());
        // 43 is the code x1 has in an untouched Diff listing, so the toggle made before is gone.
        QCOMPARE(Listing(doc).mid(3, 1), QStringList{"43 x1"});
    }
    if (!proceeds) {
        // Cancel, and a Yes that could not save, keep everything: the listing, the
        // pending edit and edit mode (a failed save keeps the applied edit in the listing).
        if (!answer.startsWith("Yes")) {
            QCOMPARE(Listing(doc), before);
            QCOMPARE(frame.InEditMode(), editModeBefore);
            if (editModeBefore) {
                QCOMPARE(frame.EditView()->toPlainText(), QString("new"));
            }
        }
        // Whatever stopped the trigger, the work is still there to be saved, either in the listing
        // or in the editor.
        QVERIFY(doc.IsModified() || frame.InEditMode());
        QVERIFY(frame.isVisible());
    }
}

// The controls of both file selection dialogs, each whole inside its dialog, none over
// another, every text shown in full; a click anywhere on Browse... reaches Browse....
void MainWindowTest::fileDialogControlsDoNotOverlap() {
    CDiffFilesDlg diff;
    CMergeFilesDlg merge;
    for (QDialog* dialog : {static_cast<QDialog*>(&diff), static_cast<QDialog*>(&merge)}) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Only direct children, because their geometry is given in the dialog's coordinates. The
        // inner parts of a control lie inside their parent and would count as overlaps.
        const QList<QWidget*> controls = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* a : controls) {
            const QString name =
                dialog->windowTitle() + ": " + a->metaObject()->className() + " " + a->objectName();
            QVERIFY2(dialog->rect().contains(a->geometry()), qPrintable(name));
            if (auto* button = qobject_cast<QAbstractButton*>(a)) {
                // A button needs room for its frame or box as well, so its size hint is the
                // measure. A label needs only the width of its text.
                QVERIFY2(a->width() >= a->sizeHint().width(), qPrintable(name));
                Q_UNUSED(button);
            } else if (auto* label = qobject_cast<QLabel*>(a)) {
                QVERIFY2(a->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                         qPrintable(name));
            }
            for (QWidget* b : controls) {
                if (a != b) {
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             qPrintable(name + " / " + b->objectName()));
                }
            }
        }
        auto* browse = dialog->findChild<QPushButton*>("browse");
        // Three corners and the centre. childAt gives the topmost control at a point, so a
        // neighbour lying over part of the button would come back instead of it.
        for (const QPoint& p : {browse->rect().topLeft(), browse->rect().center(),
                                browse->rect().bottomLeft(), browse->rect().bottomRight()}) {
            QCOMPARE(dialog->childAt(browse->mapTo(dialog, p)), browse);
        }
        // The check box answers a click on its text.
        auto* check = dialog->findChild<QCheckBox*>("ignoreWhiteSpace");
        const bool before = check->isChecked();
        // The middle of the control lies on its text, away from the small box at its start, so the
        // click proves that the text takes part.
        QTest::mouseClick(check, Qt::LeftButton, {},
                          QPoint(check->width() / 2, check->height() / 2));
        QCOMPARE(check->isChecked(), !before);
        // Hidden before the next dialog is shown, so the two do not lie over each other.
        dialog->hide();
    }
}

void MainWindowTest::legendReadsFromItsStart_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 400;
    QTest::newRow("default") << 700;
    QTest::newRow("wide") << 1100;
}

// Centred while it fits; in a narrower window the legend's start stays in sight.
void MainWindowTest::legendReadsFromItsStart() {
    QFETCH(int, width);
    auto app = StartApp("");
    CMainFrame& frame = app->MainFrame();
    frame.resize(width, frame.height());
    // A resize may take effect later, depending on the platform, so the test waits until the frame
    // reports the new width.
    QVERIFY(QTest::qWaitFor([&] { return frame.width() == width; }));
    auto* legend = frame.InfoBar()->findChild<QLabel*>("legend");
    QApplication::processEvents();
    const QImage shot = legend->grab().toImage();
    // The corner pixel is taken as the background, as no text reaches it. Any pixel of another
    // colour then counts as text.
    const QColor background = shot.pixelColor(0, 0);
    int leftmost = -1, rightmost = -1;
    // Goes through the columns from left to right and leaves a column at its first text pixel.
    // leftmost is set once, at the first such column; rightmost moves along and ends at the last.
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = 0; y < shot.height(); ++y) {
            if (shot.pixelColor(x, y) != background) {
                if (leftmost < 0) {
                    leftmost = x;
                }
                rightmost = x;
                break;
            }
        }
    }
    QVERIFY(leftmost >= 0);
    const int textWidth = legend->fontMetrics().horizontalAdvance(legend->text());
    const QRect contents = legend->contentsRect();
    if (textWidth <= contents.width()) {
        // The same room on both sides (the text ends in four blanks), within a glyph's
        // side bearing.
        const int left = leftmost - contents.left();
        // The scan sees ink only, so the four blanks at the end are taken off. With contents from
        // 0 to 699, ink from 50 to 637 and 12 pixels of blanks, left is 50 and right is 699 - 637
        // - 12 = 50.
        const int right =
            contents.right() - rightmost - legend->fontMetrics().horizontalAdvance("    ");
        QVERIFY2(std::abs(left - right) <= 4, qPrintable(QString("%1 / %2").arg(left).arg(right)));
    } else {
        // "Legend:  <: first file" stands whole at the left edge, as it would be drawn there;
        // the cut is at the end.
        QImage start(shot.size(), shot.format());
        // The grabbed picture carries the screen's scaling. With the same ratio set, the painter
        // works in the same logical units and the two pictures match pixel by pixel.
        start.setDevicePixelRatio(shot.devicePixelRatio());
        start.fill(background);
        QPainter painter(&start);
        painter.setFont(legend->font());
        painter.setPen(legend->palette().color(QPalette::WindowText));
        painter.drawText(contents, Qt::AlignLeft | Qt::AlignVCenter, legend->text());
        painter.end();
        // Only the strip with the first words is compared; how the cut at the far end looks is
        // left open. The next line makes sure that these words fit at all.
        const int compared = legend->fontMetrics().horizontalAdvance("Legend:  <: first file");
        QVERIFY(compared < contents.width());
        QCOMPARE(shot.copy(0, 0, compared, shot.height()),
                 start.copy(0, 0, compared, shot.height()));
        // The ink goes on to within 10 pixels of the right edge, so the text fills the label and
        // is cut there, not shortened earlier.
        QVERIFY(rightmost >= contents.right() - 10);
    }
}

void MainWindowTest::aboutBoxShowsItsWholeText() {
    CAboutDlg about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    auto* text = about.findChild<QLabel*>("VersionText");
    QCOMPARE(text->text(), QString("Quorlex Application Version 1.0"));
    // Width and height are checked against the font in use, so the text is whole whatever font the
    // platform picks.
    QVERIFY(text->width() >= text->fontMetrics().horizontalAdvance(text->text()));
    QVERIFY(text->height() >= text->fontMetrics().height());
    const QList<QWidget*> controls = about.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* a : controls) {
        QVERIFY2(about.rect().contains(a->geometry()), a->metaObject()->className());
        for (QWidget* b : controls) {
            // Every pair is tested, and a == b lets a control pass against itself.
            QVERIFY(a == b || !a->geometry().intersects(b->geometry()));
        }
    }
}

void MainWindowTest::dropOpensTheDialogWithTheNames_data() {
    QTest::addColumn<QStringList>("files"); // fixture names, or a URL with a scheme
    QTest::addColumn<bool>("editMode");
    QTest::addColumn<QString>("title");     // the dialog expected, empty for none
    QTest::addColumn<QStringList>("boxes"); // its boxes, top to bottom
    // Neither list is in alphabetical order, so a program that sorted the dropped names would
    // fail.
    const QStringList two = {"second.txt", "first.txt"};
    const QStringList three = {"base.txt", "theirs.txt", "mine.txt"};
    QTest::newRow("two files") << two << false << "Select Files for Diff" << two;
    QTest::newRow("two files on the editor") << two << true << "Select Files for Diff" << two;
    QTest::newRow("three files") << three << false << "Select Files for Merge" << three;
    QTest::newRow("one file") << QStringList{"first.txt"} << false << "" << QStringList{};
    QTest::newRow("four files") << QStringList{"base.txt", "mine.txt", "theirs.txt", "first.txt"}
                                << false << "" << QStringList{};
    // One remote address refuses the whole drop, the local file beside it included.
    QTest::newRow("a remote file") << QStringList{"first.txt", "https://example.org/second.txt"}
                                   << false << "" << QStringList{};
}

// Dropped files open the dialog with their names, in the order given; OK runs it.
void MainWindowTest::dropOpensTheDialogWithTheNames() {
    QFETCH(QStringList, files);
    QFETCH(bool, editMode);
    QFETCH(QString, title);
    QFETCH(QStringList, boxes);
    auto app = StartApp("");
    CMainFrame& frame = app->MainFrame();
    // Edit mode needs a listing with a selected row, so a Diff is run first. Row 0 is c0, which
    // the check after the drop looks for.
    if (editMode) {
        app->ParseCommandLine(app->Document(), DiffLine());
        frame.View()->SetSelection(0);
        frame.OnCommand(ID_EDIT_SELECTION);
        QVERIFY(frame.InEditMode());
    }
    QList<QUrl> urls;
    for (const QString& file : files) {
        // The colon tells a full address from a fixture name, so fixture names in this table must
        // not contain one.
        urls << (file.contains(':') ? QUrl(file) : QUrl::fromLocalFile(m_env->Path(file)));
    }
    QString seenTitle;
    QStringList seenBoxes;
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        seenTitle = dialog->windowTitle();
        // The names are asked for in the order of the boxes from top to bottom. The Diff dialog
        // has no predecessor box, so the first lookup gives null there and two names are collected
        // instead of three.
        for (const char* name : {"predecessorFile", "firstFile", "secondFile"}) {
            if (auto* box = dialog->findChild<QLineEdit*>(name)) {
                seenBoxes << QFileInfo(box->text()).fileName();
            }
        }
        // OK and not Cancel: the comparison has to run, so that the end of the test can check
        // which file took which part.
        dialog->findChild<QPushButton*>("ok")->click();
    });
    confirm.start(5);

    QWidget* target = editMode ? frame.EditView()->viewport() : frame.View()->viewport();
    // The event is sent to the frame's window, so the point has to be in the frame's coordinates.
    // Qt then finds the widget below it.
    const QPoint at = target->mapTo(&frame, target->rect().center());
    auto* data = new QMimeData;
    data->setUrls(urls);
    // The names are offered as plain text too. An editor that accepted the drop by itself would
    // insert them, which the later check of its content would show.
    data->setText(files.join('\n'));
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.windowHandle(), &enter);
    // The pointer must already show during the drag whether a drop is welcome, so the enter event
    // is accepted only for the rows that expect a dialog.
    QCOMPARE(enter.isAccepted(), !title.isEmpty());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.windowHandle(), &drop);
    // Gives a dialog that opens after the drop event has returned the time to appear and be
    // confirmed by the timer.
    QTest::qWait(50);
    // The drag events only refer to the data and do not own it, so it is released here, after both
    // have been handled.
    delete data;

    QCOMPARE(seenTitle, title);
    QCOMPARE(seenBoxes, boxes);
    if (editMode) {
        QCOMPARE(frame.EditView()->toPlainText(), QString("c0\n")); // no names typed in
    }
    if (title.isEmpty()) {
        return;
    }
    // Confirmed: the comparison ran on the files in that order.
    CFileInfoBar* bar = frame.InfoBar();
    if (files.size() == 2) {
        QCOMPARE(bar->Field(IDC_FIRST_FILE), m_env->Path(files[0]));
        QCOMPARE(bar->Field(IDC_SECOND_FILE), m_env->Path(files[1]));
        QCOMPARE(bar->Field(IDC_PREDECESSOR), QString("N/A"));
    } else {
        // The order of the drop is that of the command line: the first of three files is the
        // predecessor.
        QCOMPARE(bar->Field(IDC_PREDECESSOR), m_env->Path(files[0]));
        QCOMPARE(bar->Field(IDC_FIRST_FILE), m_env->Path(files[1]));
        QCOMPARE(bar->Field(IDC_SECOND_FILE), m_env->Path(files[2]));
    }
}

void MainWindowTest::pasteTakesOnlyText_data() {
    QTest::addColumn<QString>("clipboard"); // "cleared", "no format", a format, or text
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("expected");
    const QStringList ways = {"Ctrl+V", "Shift+Ins", "menu"};
    // Three ways to paste times five clipboard contents give 15 rows, because each way could reach
    // the editor by a path of its own.
    for (const QString& way : ways) {
        QTest::newRow(qPrintable("cleared, " + way)) << "cleared" << way << "c1\nc2\n";
        QTest::newRow(qPrintable("no format, " + way)) << "no format" << way << "c1\nc2\n";
        QTest::newRow(qPrintable("an image only, " + way)) << "image/png" << way << "c1\nc2\n";
        // The caret is at the start, so the pasted text stands in front of c1. The plain text
        // brings its own line end and makes a new row; the HTML has none, so "pasted" and c1 share
        // a line.
        QTest::newRow(qPrintable("text, " + way)) << "text" << way << "pasted\nc1\nc2\n";
        QTest::newRow(qPrintable("HTML only, " + way)) << "html" << way << "pastedc1\nc2\n";
    }
}

void MainWindowTest::pasteTakesOnlyText() {
    QFETCH(QString, clipboard);
    QFETCH(QString, way);
    QFETCH(QString, expected);
    QClipboard* board = QGuiApplication::clipboard();
    board->clear();
    if (clipboard == "no format") {
        // The clipboard takes ownership of the data given to it, so nothing is deleted here. An
        // object without any format differs from a cleared clipboard and is a case of its own.
        board->setMimeData(new QMimeData);
    } else if (clipboard == "text") {
        board->setText("pasted\n");
    } else if (clipboard == "html") {
        auto* data = new QMimeData;
        data->setHtml("<p><b>pasted</b></p>");
        board->setMimeData(data);
    } else if (clipboard != "cleared") {
        auto* data = new QMimeData;
        data->setData(clipboard, QByteArray("\x89PNG", 4));
        board->setMimeData(data);
    }
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    frame.View()->SetSelection(1);
    // Rows 1 and 2 are c1 and c2, the text that stays in the editor when nothing can be pasted.
    frame.View()->ExtendSelection(2);
    frame.OnCommand(ID_EDIT_SELECTION);
    QPlainTextEdit* edit = frame.EditView();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    // The click gives the editor the keyboard focus. It may also move the caret, so that is put
    // back to the start afterwards.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(1, 1));
    edit->moveCursor(QTextCursor::Start);
    if (way == "menu") {
        frame.Action(ID_EDIT_PASTE)->trigger();
    } else {
        // Turns the row's text, such as "Shift+Ins", into the key and its modifiers, which
        // keyClick takes separately.
        const QKeyCombination key = QKeySequence(way)[0];
        QTest::keyClick(edit, key.key(), key.keyboardModifiers());
    }
    QCOMPARE(edit->toPlainText(), expected);
    // The edit goes back into the listing as typed.
    frame.OnCommand(ID_SAVE_EDITS);
    QStringList rows;
    // The editor's lines become rows with code 06, also where nothing was pasted, since Save Edits
    // replaces the selection as a whole. "pasted", c1 and c2 fill rows 1 to 3, and x1 must follow
    // unchanged at row 4.
    for (const QString& line : expected.split('\n', Qt::SkipEmptyParts)) {
        rows << "06 " + line;
    }
    rows << "43 x1";
    QCOMPARE(Listing(app->Document()).mid(1, rows.size()), rows);
    // The clipboard outlives the application started here, so it is emptied for the tests that
    // follow.
    board->clear();
}

void MainWindowTest::acceleratorsReachTheirCommands_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("editMode");
    QTest::addColumn<QString>("title");
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << false << "Select Files for Diff";
    QTest::newRow("Ctrl+M") << int(Qt::Key_M) << false << "Select Files for Merge";
    QTest::newRow("Ctrl+M in edit mode") << int(Qt::Key_M) << true << "Select Files for Merge";
    // No output file has been set, so Ctrl+S has to ask for a name; that chooser's title shows
    // that the key arrived.
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << false << "Save As";
    QTest::newRow("Ctrl+S in edit mode") << int(Qt::Key_S) << true << "Save As";
}

void MainWindowTest::acceleratorsReachTheirCommands() {
    QFETCH(int, key);
    QFETCH(bool, editMode);
    QFETCH(QString, title);
    auto app = StartApp(DiffLine());
    CMainFrame& frame = app->MainFrame();
    if (editMode) {
        frame.View()->SetSelection(0);
        frame.OnCommand(ID_EDIT_SELECTION);
    }
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QString seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Takes the title first and then cancels, since rejecting the dialog ends it. If no dialog
        // appears, seen stays empty and the comparison fails.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = modal->windowTitle();
            qobject_cast<QDialog*>(modal)->reject();
        }
    });
    closer.start(5);
    // The key is sent to the widget the user would be typing in. The editor handles keys itself,
    // so the edit mode rows show that it does not swallow these shortcuts.
    QWidget* target = editMode ? static_cast<QWidget*>(frame.EditView()) : frame.View();
    QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::ControlModifier);
    QCOMPARE(seen, title);
    // The dialog was cancelled, so the command must not have ended or started edit mode.
    QCOMPARE(frame.InEditMode(), editMode);
}

// Supplies main(), which creates the application object and runs the slots. The .moc file has to
// be included after the class, because Q_OBJECT stands in a source file here and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
