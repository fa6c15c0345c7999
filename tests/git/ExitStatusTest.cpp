// The windowed program as git's merge tool runs it: the exit status after the window is
// closed, the question on closing with an output file, and the status bar after a Save.
// The real widgets are driven: rows double-clicked, commands sent, the window closed with
// a real close event, the question box answered by clicking its button.
#include "AppTestSupport.h"
#include "CommandIds.h"
#include "FileInfoBar.h"
#include "LineCode.h"
#include "MainFrame.h"
#include "ModalHelper.h"
#include "SetupDlg.h"
#include "QuorlexApp.h"
#include "QuorlexDoc.h"
#include "QuorlexView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include <functional>

namespace {

// Answers every question box with the button given, and records its text.
class CAnswerer : public QObject {
public:
    explicit CAnswerer(QMessageBox::StandardButton answer) : m_answer(answer) {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(5);
    }
    QStringList m_texts;

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        m_texts << box->text();
        QAbstractButton* button = box->button(m_answer);
        if (!button) {
            button = box->button(QMessageBox::Ok);
        }
        if (button) {
            button->click();
        } else {
            box->reject();
        }
    }
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

QByteArray Lines(std::initializer_list<const char*> lines, const char* end = "\n") {
    QByteArray bytes;
    for (const char* line : lines) {
        bytes += line;
        bytes += end;
    }
    return bytes;
}

} // namespace

class ExitStatusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void closing_data();
    void closing();
    void saveAfterTheLastChange();
    void untouchedConflictsAreCounted_data();
    void untouchedConflictsAreCounted();
    void cancelKeepsTheWindow();
    void refusedOrUnreadable_data();
    void refusedOrUnreadable();
    void autoWhoseWriteFailedSaysWhy_data();
    void autoWhoseWriteFailedSaysWhy();
    void labelsStandInTheFileInformationBar();
    void setupChoosesTheLineEnds();

private:
    std::unique_ptr<CQuorlexApp> Start(const QStringList& args);
    std::vector<std::string> Args(const QStringList& args) const;
    // Double-clicks the first row of the listing whose code matches.
    bool DoubleClickRow(CQuorlexApp& app, const std::function<bool(unsigned)>& match);
    QByteArray Output() const;

    std::unique_ptr<CTestEnvironment> m_env;
};

void ExitStatusTest::initTestCase() {
    m_env = std::make_unique<CTestEnvironment>();
    m_env->WriteFile("base.txt", Lines({"one", "two", "three"}));
    m_env->WriteFile("ours.txt", Lines({"one", "ours", "three"}));
    m_env->WriteFile("theirs.txt", Lines({"one", "theirs", "three"}));
    // Two separate conflicts.
    m_env->WriteFile("base2.txt", Lines({"a", "b", "c", "d", "e"}));
    m_env->WriteFile("ours2.txt", Lines({"a", "B1", "c", "D1", "e"}));
    m_env->WriteFile("theirs2.txt", Lines({"a", "B2", "c", "D2", "e"}));
    // Neighbouring edits merge cleanly.
    m_env->WriteFile("n-ours.txt", Lines({"one", "TWO", "three"}));
    m_env->WriteFile("n-theirs.txt", Lines({"one", "two", "THREE"}));
}

void ExitStatusTest::init() {
    QFile::remove(m_env->Path("out.txt"));
    QFile::remove(m_env->Path("elsewhere.txt"));
}

std::vector<std::string> ExitStatusTest::Args(const QStringList& args) const {
    std::vector<std::string> list;
    for (const QString& arg : args) {
        // Names of fixtures are made absolute; options and their values stay.
        const bool fixture = arg.endsWith(".txt") && !arg.startsWith("-");
        list.push_back(fixture ? m_env->PathStd(arg) : arg.toStdString());
    }
    return list;
}

std::unique_ptr<CQuorlexApp> ExitStatusTest::Start(const QStringList& args) {
    auto app = std::make_unique<CQuorlexApp>();
    app->InitInstance(Args(args));
    return app;
}

bool ExitStatusTest::DoubleClickRow(CQuorlexApp& app, const std::function<bool(unsigned)>& match) {
    CQuorlexView* view = app.MainFrame().View();
    const CListing& listing = app.Document().Listing();
    const bool all = view->ShowExclusions();
    for (int row = 0; row < listing.RowCount(all); ++row) {
        if (match(listing.Row(row, all).m_nCode)) {
            const int h = view->LineHeight();
            const QPoint at(60, (row - view->TopRow()) * h + h / 2);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            return view->HasSelection() && view->SelFirst() == row;
        }
    }
    return false;
}

QByteArray ExitStatusTest::Output() const {
    QFile file(m_env->Path("out.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

// Closing the window after the command line's listing, without doing anything else.
void ExitStatusTest::closing_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");

    const QStringList conflict = {"--line-ends=lf", "-o", "out.txt", "base.txt", "ours.txt",
                                  "theirs.txt"};
    const QStringList clean = {"--line-ends=lf", "-o", "out.txt", "base.txt", "n-ours.txt",
                               "n-theirs.txt"};
    const QByteArray none("(no file)");
    QTest::newRow("conflict, No") << conflict << int(QMessageBox::No) << true << 1 << none;
    // Saved, but with the conflict as the merge left it.
    QTest::newRow("conflict, Yes")
        << conflict << int(QMessageBox::Yes) << true << 1 << Lines({"one", "ours", "theirs", "three"});
    QTest::newRow("clean merge, No") << clean << int(QMessageBox::No) << true << 1 << none;
    QTest::newRow("clean merge, Yes")
        << clean << int(QMessageBox::Yes) << true << 0 << Lines({"one", "TWO", "THREE"});
    // A Diff has an output file too; its result is the second file.
    QTest::newRow("diff, Yes") << QStringList{"-o", "out.txt", "base.txt", "ours.txt"}
                               << int(QMessageBox::Yes) << true << 0
                               << Lines({"one", "ours", "three"}, "\r\n");
    // A label that reads "-o" names no output file.
    QTest::newRow("label -o") << QStringList{"--L1", "-o", "base.txt", "ours.txt"}
                              << int(QMessageBox::Yes) << false << 0 << none;
    // Without -o nothing is asked and the status stays 0, conflict or not.
    QTest::newRow("no -o") << QStringList{"base.txt", "ours.txt", "theirs.txt"}
                           << int(QMessageBox::Yes) << false << 0 << none;
}

void ExitStatusTest::closing() {
    QFETCH(QStringList, args);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(int, status);
    QFETCH(QByteArray, output);

    auto app = Start(args);
    QVERIFY(!app->Document().Listing().IsEmpty());
    CAnswerer answerer(static_cast<QMessageBox::StandardButton>(answer));
    QVERIFY(app->MainFrame().close());
    QCOMPARE(answerer.m_texts.isEmpty(), !asked);
    if (asked) {
        // The program's one question before a listing is lost.
        QCOMPARE(answerer.m_texts, QStringList{"Save Changes to Untitled?"});
    }
    QCOMPARE(app->ExitStatus(), status);
    QCOMPARE(Output(), output);
}

// Exclude one side of the conflict, save, and the result is resolved; any change after
// the save, or a save to another file, makes it unresolved again.
void ExitStatusTest::saveAfterTheLastChange() {
    auto app = Start({"--line-ends=lf", "-o", "out.txt", "base.txt", "ours.txt", "theirs.txt"});
    CMainFrame& frame = app->MainFrame();
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(app->UntouchedConflicts(), 1);

    const auto ours = [](unsigned code) {
        return (code & LC_CONFLICT) && (code & LC_SOURCEMASK) == LC_FIRST;
    };
    QVERIFY(DoubleClickRow(*app, ours));
    frame.OnCommand(ID_INCLUDE_EXCLUDE);
    QCOMPARE(app->UntouchedConflicts(), 0);
    QCOMPARE(app->ExitStatus(), 1); // not saved yet

    QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(Output(), Lines({"one", "theirs", "three"}));
    QCOMPARE(app->ExitStatus(), 0);
    QCOMPARE(frame.statusBar()->currentMessage(), "Merge result saved to " + m_env->Path("out.txt"));

    // Toggled back: the conflict stands as the merge left it.
    QVERIFY(DoubleClickRow(*app, ours));
    frame.OnCommand(ID_INCLUDE_EXCLUDE);
    QCOMPARE(app->UntouchedConflicts(), 1);
    QCOMPARE(app->ExitStatus(), 1);
    QVERIFY(DoubleClickRow(*app, ours));
    frame.OnCommand(ID_INCLUDE_EXCLUDE);
    QCOMPARE(app->ExitStatus(), 1); // the same text as saved, but changed since
    QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(app->ExitStatus(), 0);

    // Changed and closed with Yes: written to the output file.
    QVERIFY(DoubleClickRow(*app, [](unsigned code) {
        return (code & LC_CONFLICT) && (code & LC_SOURCEMASK) == LC_SECOND;
    }));
    frame.OnCommand(ID_INCLUDE_EXCLUDE);
    {
        CAnswerer answerer(QMessageBox::Yes);
        QVERIFY(frame.close());
        QCOMPARE(answerer.m_texts.size(), 1);
    }
    QCOMPARE(Output(), Lines({"one", "three"}));
    QCOMPARE(app->ExitStatus(), 0);

    // Saved somewhere else after a change: the output file does not hold the listing.
    frame.show();
    QVERIFY(DoubleClickRow(*app, [](unsigned code) {
        return (code & LC_CONFLICT) && (code & LC_SOURCEMASK) == LC_SECOND;
    }));
    frame.OnCommand(ID_INCLUDE_EXCLUDE);
    app->Document().SetOutputFile(m_env->PathStd("elsewhere.txt"));
    frame.OnCommand(ID_FILE_SAVE);
    QCOMPARE(app->ExitStatus(), 1);
    QCOMPARE(Output(), Lines({"one", "three"}));
}

void ExitStatusTest::untouchedConflictsAreCounted_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("message");
    QTest::newRow("none touched") << "" << 2 << "; 2 conflicts are left untouched";
    QTest::newRow("one excluded") << "exclude" << 1 << "; 1 conflict is left untouched";
    QTest::newRow("one edited") << "edit" << 1 << "; 1 conflict is left untouched";
}

void ExitStatusTest::untouchedConflictsAreCounted() {
    QFETCH(QString, how);
    QFETCH(int, left);
    QFETCH(QString, message);
    auto app = Start({"-o", "out.txt", "base2.txt", "ours2.txt", "theirs2.txt"});
    CMainFrame& frame = app->MainFrame();
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(app->UntouchedConflicts(), 2);
    if (!how.isEmpty()) {
        QVERIFY(DoubleClickRow(*app, [](unsigned code) {
            return (code & LC_CONFLICT) && (code & LC_SOURCEMASK) == LC_SECOND;
        }));
        if (how == "exclude") {
            frame.OnCommand(ID_INCLUDE_EXCLUDE);
        } else {
            frame.OnCommand(ID_EDIT_SELECTION);
            QVERIFY(frame.InEditMode());
            frame.OnSaveEdits();
        }
    }
    QCOMPARE(app->UntouchedConflicts(), left);
    frame.OnCommand(ID_FILE_SAVE);
    QCOMPARE(frame.statusBar()->currentMessage(),
             "Merge result saved to " + m_env->Path("out.txt") + message);
    QCOMPARE(app->ExitStatus(), 1);
}

void ExitStatusTest::cancelKeepsTheWindow() {
    auto app = Start({"-o", "out.txt", "base.txt", "n-ours.txt", "n-theirs.txt"});
    CMainFrame& frame = app->MainFrame();
    frame.show();
    {
        CAnswerer answerer(QMessageBox::Cancel);
        QVERIFY(!frame.close());
        QCOMPARE(answerer.m_texts.size(), 1);
    }
    QVERIFY(frame.isVisible());
    QCOMPARE(Output(), QByteArray("(no file)"));
    // Saved since: closing asks nothing more.
    frame.OnCommand(ID_FILE_SAVE);
    CAnswerer answerer(QMessageBox::Cancel);
    QVERIFY(frame.close());
    QVERIFY(answerer.m_texts.isEmpty());
    QCOMPARE(app->ExitStatus(), 0);
}

void ExitStatusTest::refusedOrUnreadable_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("illegal option with -o")
        << QStringList{"-x", "-o", "out.txt", "base.txt", "ours.txt"} << 2
        << "Illegal command line option: -x";
    QTest::newRow("-o whose value is missing")
        << QStringList{"base.txt", "ours.txt", "-o"} << 2
        << "Command line option -o needs a value";
    QTest::newRow("--auto with two names")
        << QStringList{"--auto", "-o", "out.txt", "base.txt", "ours.txt"} << 2
        << "The option --auto needs three file names and -o";
    QTest::newRow("a missing file with -o")
        << QStringList{"-o", "out.txt", "base.txt", "gone.txt"} << 2
        << "File name (" + m_env->Path("gone.txt") + ") does not exist";
    // A folder exists, but cannot be read as a file.
    QTest::newRow("a file that cannot be read")
        << QStringList{"-o", "out.txt", "base.txt", m_env->Path("config")} << 2
        << "Unable to open file " + m_env->Path("config");
    QTest::newRow("refused without -o") << QStringList{"-x", "base.txt", "ours.txt"} << 0
                                        << "Illegal command line option: -x";
}

void ExitStatusTest::refusedOrUnreadable() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    CMessageCatcher catcher;
    auto app = Start(args);
    QVERIFY(!catcher.m_messages.isEmpty());
    QCOMPARE(catcher.m_messages.first().text, message);
    // Nothing is asked on closing: there is no listing to save.
    QVERIFY(app->MainFrame().close());
    QCOMPARE(app->ExitStatus(), status);
    QCOMPARE(Output(), QByteArray("(no file)"));
}

// --auto went on to the window although the merge was clean: the result could not be
// written. The window must say so, not show a clean listing as if nothing had happened; a
// merge with a conflict reaches the window as well, and writes nothing there.
void ExitStatusTest::autoWhoseWriteFailedSaysWhy_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status");
    QTest::newRow("clean, into a missing folder")
        << QStringList{"--auto", "-o", "no-folder/out.txt", "base.txt",
                       "n-ours.txt", "n-theirs.txt"}
        << "Unable to open output file " + m_env->Path("no-folder/out.txt") << 1;
    QTest::newRow("a conflict") << QStringList{"--auto", "-o", "out.txt", "base.txt",
                                               "ours.txt", "theirs.txt"}
                                << QString() << 1;
}

void ExitStatusTest::autoWhoseWriteFailedSaysWhy() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(int, status);
    std::unique_ptr<CQuorlexApp> app;
    {
        CMessageCatcher catcher;
        app = Start(args);
        QVERIFY(!app->Document().Listing().IsEmpty());
        if (message.isEmpty()) {
            QVERIFY(catcher.m_messages.isEmpty());
        } else {
            QVERIFY(!catcher.m_messages.isEmpty());
            QVERIFY2(catcher.m_messages.first().text.startsWith(message),
                     qPrintable(catcher.m_messages.first().text));
        }
    }
    QCOMPARE(Output(), QByteArray("(no file)"));
    CAnswerer answerer(QMessageBox::No);
    QVERIFY(app->MainFrame().close());
    QCOMPARE(app->ExitStatus(), status);
}

void ExitStatusTest::labelsStandInTheFileInformationBar() {
    auto app = Start({"--L1", "f.c (base)", "--L2", "f.c (ours)", "--L3", "f.c (theirs)",
                      "base.txt", "ours.txt", "theirs.txt"});
    CFileInfoBar* bar = app->MainFrame().InfoBar();
    QCOMPARE(bar->Field(IDC_PREDECESSOR), QString("f.c (base)"));
    QCOMPARE(bar->Field(IDC_FIRST_FILE), QString("f.c (ours)"));
    QCOMPARE(bar->Field(IDC_SECOND_FILE), QString("f.c (theirs)"));
    // Compared again (Reload), the same files keep their names.
    app->MainFrame().OnCommand(ID_FILE_RELOAD);
    QCOMPARE(bar->Field(IDC_FIRST_FILE), QString("f.c (ours)"));
    // The labels are the command line's: a merge of other files shows their own names.
    app->Document().RunMerge(false, m_env->PathStd("base2.txt"), m_env->PathStd("ours2.txt"),
                             m_env->PathStd("theirs2.txt"));
    QCOMPARE(bar->Field(IDC_FIRST_FILE), m_env->Path("ours2.txt"));
}

// The Setup dialog shows the line ends in force (the command line's), keeps them through
// an OK that changes nothing, and a choice made there is used and saved.
void ExitStatusTest::setupChoosesTheLineEnds() {
    m_env->RemoveProfile();
    auto app = Start({"--line-ends=lf", "-o", "out.txt", "base.txt", "n-ours.txt",
                      "n-theirs.txt"});
    CMainFrame& frame = app->MainFrame();
    const auto choice = [](CSetupDlg* dlg) {
        return dlg->findChild<QComboBox*>(QString("id%1").arg(CSetupDlg::IDC_LINE_ENDS));
    };
    QString shown;
    WhenModal<CSetupDlg>([&](CSetupDlg* dlg) {
        shown = choice(dlg)->currentText();
        dlg->findChild<QPushButton*>("id1")->click();
    });
    frame.OnCommand(ID_SETUP);
    QCOMPARE(shown, QString("LF"));
    frame.OnCommand(ID_FILE_SAVE);
    QCOMPARE(Output(), Lines({"one", "TWO", "THREE"}));

    // Source, saved: the files end their lines with LF.
    WhenModal<CSetupDlg>([&](CSetupDlg* dlg) {
        choice(dlg)->setCurrentIndex(2);
        dlg->findChild<QPushButton*>(QString("id%1").arg(CSetupDlg::IDC_SAVE))->click();
        dlg->findChild<QPushButton*>("id1")->click();
    });
    frame.OnCommand(ID_SETUP);
    QCOMPARE(app->Document().LineEnds(), ELineEnds::Source);
    QFile profile(m_env->Path("config/QUORLEX.INI"));
    QVERIFY(profile.open(QIODevice::ReadOnly));
    QVERIFY2(profile.readAll().contains("LineEnds=Source"), "the choice was not saved");

    // CR LF, with OK only.
    WhenModal<CSetupDlg>([&](CSetupDlg* dlg) {
        choice(dlg)->setCurrentIndex(0);
        dlg->findChild<QPushButton*>("id1")->click();
    });
    frame.OnCommand(ID_SETUP);
    frame.OnCommand(ID_FILE_SAVE);
    QCOMPARE(Output(), Lines({"one", "TWO", "THREE"}, "\r\n"));
    m_env->RemoveProfile();
}

QTEST_MAIN(ExitStatusTest)
#include "ExitStatusTest.moc"
