/*
 * Drives the diff and merge file selection dialogs, and the document commands that show them, with
 * simulated clicks and keys. A test first arms a callback with WhenModal, then makes the call that
 * runs the dialog; that call returns only once the callback has closed the dialog. Callbacks
 * mostly record into locals and leave the checks to the test body, because a failing QVERIFY
 * returns only from the function it stands in, here the lambda. Where Browse is clicked, a second
 * callback for the file chooser is armed inside the first. The tests share three small files,
 * written once to a temporary directory.
 */
#include "DiffFilesDlg.h"
#include "MergeFilesDlg.h"
#include "ModalHelper.h"
#include "QuorlexDoc.h"
#include "TestHost.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Answers the chooser: picks the file, or cancels when path is empty. Records what the
// chooser offered when it opened.
struct SChooserSeen {
    QString title;
    QStringList filters;
    QStringList selectedOnOpen;
    QString directoryOnOpen;
    // False until a chooser is seen, so a test that expects true also fails if none opened.
    bool existingOnly = false;
    bool shown = false;
};

// Call this before the click on Browse: it only arms the answer, which runs once the chooser is
// up. The path is copied into the callback, but seen is kept as a bare pointer, so the struct must
// live until the chooser has closed.
void AnswerChooser(const QString& path, SChooserSeen* seen = nullptr) {
    WhenModal<QFileDialog>([path, seen](QFileDialog* chooser) {
        // Recorded before the answer is given, so these are the values the chooser opened with,
        // not the result of the choice.
        if (seen) {
            seen->shown = true;
            seen->title = chooser->windowTitle();
            seen->filters = chooser->nameFilters();
            seen->selectedOnOpen = chooser->selectedFiles();
            seen->directoryOnOpen = chooser->directory().absolutePath();
            seen->existingOnly = chooser->fileMode() == QFileDialog::ExistingFile;
        }
        if (path.isEmpty()) {
            chooser->reject();
        } else {
            // Typed into the name box, as the user would; selectFile leaves a focused
            // box alone.
            if (auto* name = chooser->findChild<QLineEdit*>("fileNameEdit")) {
                name->setText(path);
            } else {
                chooser->selectFile(path);
            }
            // QFileDialog::accept is protected, while QDialog::accept is public, hence the cast to
            // the base class.
            static_cast<QDialog*>(chooser)->accept(); // virtual: the chooser checks the file
        }
    });
}

// Returns void because QVERIFY leaves the function with a plain return on failure. The QFile
// destructor closes the file, so the bytes are written out before the caller goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Texts come back in the order of the ids, not in the order the boxes have on screen; callers
// compare them with lists laid out the same way.
QStringList BoxTexts(CFileSelectDlg* dlg, const QList<int>& ids) {
    QStringList texts;
    for (int id : ids) {
        texts << dlg->Box(id)->text();
    }
    return texts;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data supplies the rows for
// the slot it is named after. The dialogs are found through their base type CFileSelectDlg, so one
// callback can serve both kinds.
class CFileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other tests. Names such as nx1, which the refusal tests use, must not
    // be created here, since those tests need them to be absent.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_a = m_dir.filePath("a.txt");
        m_b = m_dir.filePath("b.txt");
        m_p = m_dir.filePath("p.txt");
        WriteFile(m_a, "one\ntwo\n");
        WriteFile(m_b, "one\nthree\n");
        WriteFile(m_p, "one\n");
    }

    void layoutAndTabOrder_data() {
        QTest::addColumn<bool>("merge");
        QTest::addColumn<QString>("title");
        // Object names in the order Tab should reach them, beginning with the box that has the
        // focus at the start.
        QTest::addColumn<QStringList>("tabChain");
        QTest::newRow("diff") << false << "Select Files for Diff"
                              << QStringList{"firstFile", "secondFile", "ignoreWhiteSpace"};
        QTest::newRow("merge") << true << "Select Files for Merge"
                               << QStringList{"predecessorFile", "firstFile", "secondFile",
                                              "ignoreWhiteSpace"};
    }

    // The focus starts in the first box, and Tab visits the boxes and the check box only,
    // then comes back round.
    void layoutAndTabOrder() {
        QFETCH(bool, merge);
        QFETCH(QString, title);
        QFETCH(QStringList, tabChain);
        // Held outside the branches so that the dialog still exists when its title is read after
        // Run.
        std::unique_ptr<CFileSelectDlg> dlg;
        CDiffFilesFields diffFields;
        CMergeFilesFields mergeFields;
        QStringList visited;
        QString checkText;
        // Starts as the failing value, so the test cannot pass on this point unless the callback
        // ran.
        bool browseIsTabStop = true;
        WhenModal<CFileSelectDlg>([&](CFileSelectDlg* d) {
            checkText = d->IgnoreWhiteSpaceBox()->text();
            // Focus policies are bit sets: StrongFocus, for example, includes TabFocus, so the bit
            // is tested rather than the whole value. One button that accepts Tab is enough to make
            // this true.
            browseIsTabStop = (d->BrowseButton()->focusPolicy() & Qt::TabFocus) ||
                              (d->OkButton()->focusPolicy() & Qt::TabFocus) ||
                              (d->CancelButton()->focusPolicy() & Qt::TabFocus);
            // One step more than the chain is long, to see the wrap. For diff the chain has 3
            // names, so 4 are recorded, and the fourth must be firstFile again.
            for (int i = 0; i <= tabChain.size(); ++i) {
                QWidget* focus = QApplication::focusWidget();
                visited << (focus ? focus->objectName() : QString("<none>"));
                QTest::keyClick(focus ? focus : d, Qt::Key_Tab);
            }
            d->reject();
        });
        bool ok;
        if (merge) {
            auto* m = new CMergeFilesDlg;
            dlg.reset(m);
            ok = m->Run(mergeFields);
        } else {
            auto* df = new CDiffFilesDlg;
            dlg.reset(df);
            ok = df->Run(diffFields);
        }
        QVERIFY(!ok);
        QCOMPARE(dlg->windowTitle(), title);
        QCOMPARE(checkText, QString("Ignore Leading/Trailing Whitespace"));
        QVERIFY(!browseIsTabStop);
        QStringList expected = tabChain;
        // The first name is added again to match the extra step of the loop.
        expected << tabChain.front();
        QCOMPARE(visited, expected);
    }

    // In the expected texts "@" stands for the path of b.txt, the file the chooser is given. The
    // rows show that Browse fills the box that had the focus last, even when the focus has since
    // moved on to the check box.
    void browseTarget_data() {
        QTest::addColumn<bool>("merge");
        QTest::addColumn<QString>("clickBox"); // empty: leave the focus where it starts
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("typeBox");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<bool>("choose"); // false: cancel the chooser
        QTest::addColumn<QStringList>(
            "expected"); // diff: first, second; merge: pred, first, second

        QTest::newRow("merge: the focus starts in Predecessor")
            << true << "" << 0 << ""
            << "" << true << QStringList{"@", "", ""};
        QTest::newRow("diff: the focus starts in First File") << false << "" << 0 << ""
                                                              << "" << true << QStringList{"@", ""};
        // The click puts the focus in Second File and one Tab moves it to the check box, yet the
        // chosen path must still land in Second File.
        QTest::newRow("diff: Second File, then Tab to the check box")
            << false << "secondFile" << 1 << ""
            << "" << true << QStringList{"", "@"};
        QTest::newRow("merge: Second File, then Tab to the check box")
            << true << "secondFile" << 1 << ""
            << "" << true << QStringList{"", "", "@"};
        QTest::newRow("merge: First File by click") << true << "firstFile" << 0 << ""
                                                    << "" << true << QStringList{"", "@", ""};
        // Typing comes before the click, so First File holds text while Second File is the target.
        // Only the target may change.
        QTest::newRow("diff: a typed First File survives Browse for Second")
            << false << "secondFile" << 0 << "firstFile"
            << "typed/path.c" << true << QStringList{"typed/path.c", "@"};
        QTest::newRow("diff: cancelling the chooser changes nothing")
            << false << "secondFile" << 0 << "firstFile"
            << "kept.c" << false << QStringList{"kept.c", ""};
        // With no box to click, the focus stays where the typing left it, so Second File is the
        // target and would lose "x y" if a cancelled chooser wrote to it.
        QTest::newRow("merge: cancelling the chooser changes nothing")
            << true << "" << 0 << "secondFile"
            << "x y" << false << QStringList{"", "", "x y"};
    }

    void browseTarget() {
        QFETCH(bool, merge);
        QFETCH(QString, clickBox);
        QFETCH(int, tabs);
        QFETCH(QString, typeBox);
        QFETCH(QString, typeText);
        QFETCH(bool, choose);
        QFETCH(QStringList, expected);
        // Same order as the expected column: the predecessor comes first for merge and is left out
        // for diff.
        const QStringList names = merge ? QStringList{"predecessorFile", "firstFile", "secondFile"}
                                        : QStringList{"firstFile", "secondFile"};
        QStringList seen;
        // Starts true, so the later check for a clear box also fails if the callback never ran.
        bool checkBoxState = true;
        QWidget* focusBeforeBrowse = nullptr;
        QWidget* checkBox = nullptr;
        WhenModal<CFileSelectDlg>([&](CFileSelectDlg* d) {
            // Must come before the click on clickBox: typing moves the focus to its own box, and
            // the box focused last decides where Browse writes.
            if (!typeBox.isEmpty()) {
                // Typed, not set: the keys go through the box as the user's would.
                auto* box = d->findChild<QLineEdit*>(typeBox);
                QTest::mouseClick(box, Qt::LeftButton);
                QTest::keyClicks(box, typeText);
            }
            if (!clickBox.isEmpty()) {
                QTest::mouseClick(d->findChild<QLineEdit*>(clickBox), Qt::LeftButton);
            }
            for (int i = 0; i < tabs; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            focusBeforeBrowse = QApplication::focusWidget();
            // Armed before the click, since the chooser opens during the click and the boxes are
            // read straight after it.
            AnswerChooser(choose ? m_b : QString());
            QTest::mouseClick(d->BrowseButton(), Qt::LeftButton);
            for (const QString& name : names) {
                seen << d->findChild<QLineEdit*>(name)->text();
            }
            checkBoxState = d->IgnoreWhiteSpaceBox()->isChecked();
            checkBox = d->IgnoreWhiteSpaceBox();
            d->reject();
        });
        if (merge) {
            CMergeFilesDlg dlg;
            CMergeFilesFields fields;
            QVERIFY(!dlg.Run(fields));
        } else {
            CDiffFilesDlg dlg;
            CDiffFilesFields fields;
            QVERIFY(!dlg.Run(fields));
        }
        QStringList want;
        for (const QString& e : expected) {
            want << (e == "@" ? m_b : e);
        }
        // All boxes are compared, not just the target, so a path written to a wrong box is caught
        // as well.
        QCOMPARE(seen, want);
        QVERIFY(!checkBoxState);
        // Confirms that Tab really reached the check box. Otherwise these rows could pass with the
        // focus still in Second File.
        if (tabs > 0) {
            QCOMPARE(focusBeforeBrowse, checkBox);
        }
    }

    // The chooser is made once per dialog: its title, its filters, existing files only,
    // and in a later showing it offers the file chosen last time. The other dialog has
    // a chooser of its own.
    void chooserIsKeptPerDialog() {
        // One object serves all three showings, since keeping the dialogs and their choosers
        // between showings is what is being tested.
        CDocumentDialogs dialogs;
        CMergeFilesFields fields;
        SChooserSeen first;
        SChooserSeen second;
        WhenModal<CFileSelectDlg>([&](CFileSelectDlg* d) {
            // No box is clicked first, so the choice goes to Predecessor, where the merge dialog
            // starts.
            AnswerChooser(m_p, &first);
            QTest::mouseClick(d->BrowseButton(), Qt::LeftButton);
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        });
        QVERIFY(dialogs.RunMergeFilesDialog(fields));
        QCOMPARE(QString::fromStdString(fields.m_strPredecessorFile), m_p);
        // Kept to compare identity: the second showing must give this same pointer, and the diff
        // dialog a different one.
        QFileDialog* chooser = dialogs.MergeFilesDlg()->FileDialog();
        QVERIFY(chooser);

        WhenModal<CFileSelectDlg>([&](CFileSelectDlg* d) {
            QTest::mouseClick(d->findChild<QLineEdit*>("secondFile"), Qt::LeftButton);
            AnswerChooser(m_a, &second);
            QTest::mouseClick(d->BrowseButton(), Qt::LeftButton);
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        });
        QVERIFY(dialogs.RunMergeFilesDialog(fields));
        QCOMPARE(dialogs.MergeFilesDlg()->FileDialog(), chooser);
        QCOMPARE(QString::fromStdString(fields.m_strSecondFile), m_a);
        // The same fields went in again, so the predecessor from the first showing must come
        // through the second one unchanged.
        QCOMPARE(QString::fromStdString(fields.m_strPredecessorFile), m_p);

        // Both choosers must have opened; otherwise the records below would hold only their
        // default values.
        QVERIFY(first.shown && second.shown);
        QCOMPARE(first.title, QString("Select Files for Merge"));
        QCOMPARE(first.filters, (QStringList{"Any (*)", "C Source (*.c)", "C++ Source (*.cpp)",
                                             "C/C++ header (*.h)"}));
        QVERIFY(first.existingOnly);
        // The second showing aims at another box, yet the chooser still opens on p.txt, because
        // the last choice is kept per dialog and not per box.
        QCOMPARE(second.selectedOnOpen, QStringList{m_p});
        QCOMPARE(second.directoryOnOpen, m_dir.path());

        SChooserSeen diffSeen;
        CDiffFilesFields diffFields;
        WhenModal<CFileSelectDlg>([&](CFileSelectDlg* d) {
            AnswerChooser(QString(), &diffSeen);
            QTest::mouseClick(d->BrowseButton(), Qt::LeftButton);
            d->reject();
        });
        QVERIFY(!dialogs.RunDiffFilesDialog(diffFields));
        QCOMPARE(diffSeen.title, QString("Select Files for Diff"));
        QVERIFY(dialogs.DiffFilesDlg()->FileDialog() != chooser);
    }

    // The filter text is a run of label and pattern fields split by bars. In "Text | *.txt
    // ||Other|*.o|" the first pair loses its outer blanks and becomes "Text (*.txt)"; the empty
    // field after it stops the reading, so Other is not listed.
    void nameFiltersFromFilterText() {
        QCOMPARE(
            NameFiltersFromFilterText(kSourceFileFilter),
            (QStringList{"Any (*)", "C Source (*.c)", "C++ Source (*.cpp)", "C/C++ header (*.h)"}));
        // An odd field at the end and an empty pair end the list.
        QCOMPARE(NameFiltersFromFilterText("Text | *.txt ||Other|*.o|"),
                 QStringList{"Text (*.txt)"});
        QCOMPARE(NameFiltersFromFilterText(""), QStringList{});
    }

    // OK takes the boxes and the tick; Cancel and Escape leave the fields as they were.
    void okTakesCancelKeeps_data() {
        QTest::addColumn<int>("how"); // 0 OK button, 1 Enter, 2 Cancel button, 3 Escape
        QTest::addColumn<bool>("taken");
        QTest::newRow("OK") << 0 << true;
        QTest::newRow("Enter") << 1 << true;
        QTest::newRow("Cancel") << 2 << false;
        QTest::newRow("Escape") << 3 << false;
    }

    void okTakesCancelKeeps() {
        QFETCH(int, how);
        QFETCH(bool, taken);
        CDiffFilesDlg dlg;
        // Old values that differ from what is typed, and a clear tick, so that both a taken and a
        // kept result can be told apart.
        CDiffFilesFields fields{"old1", "old2", false};
        QString shown;
        bool stayedOpen = false;
        WhenModal<CFileSelectDlg>([&](CFileSelectDlg* d) {
            shown = d->Box(CDiffFilesDlg::IDC_FIRST_FILE)->text();
            QLineEdit* first = d->Box(CDiffFilesDlg::IDC_FIRST_FILE);
            // Selecting the old text makes the typed keys replace it instead of adding to it.
            first->selectAll();
            QTest::keyClicks(first, "new1");
            QTest::mouseClick(d->IgnoreWhiteSpaceBox(), Qt::LeftButton);
            switch (how) {
            case 0:
                QTest::mouseClick(d->OkButton(), Qt::LeftButton);
                break;
            case 1:
                QTest::keyClick(first, Qt::Key_Return);
                break;
            case 2:
                QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
                break;
            default:
                QTest::keyClick(first, Qt::Key_Escape);
                break;
            }
            // If the key or click did not close the dialog, it is closed here so that Run can
            // return, and the test then fails on the flag instead of hanging.
            if (d->isVisible()) {
                stayedOpen = true;
                d->reject();
            }
        });
        const bool ok = dlg.Run(fields);
        QVERIFY(!stayedOpen);
        QCOMPARE(shown, QString("old1"));
        QCOMPARE(ok, taken);
        // For OK and Enter "old1" becomes "new1"; for Cancel and Escape the edit is dropped and
        // "old1" remains.
        QCOMPARE(fields.m_strFirstFile, std::string(taken ? "new1" : "old1"));
        // This box is not touched, so its value must survive a taken dialog as well as a cancelled
        // one.
        QCOMPARE(fields.m_strSecondFile, std::string("old2"));
        // The tick was clear and is clicked once, so its final value equals taken.
        QCOMPARE(fields.m_bIgnoreWhiteSpace, taken);
    }

    // Typed into one dialog, absent from the other; both keep their own fields with the
    // document.
    void separateFields() {
        CTestHost host;
        CQuorlexDoc doc(host);
        QStringList mergeOnOpen;
        WhenModal<CFileSelectDlg>([&](CFileSelectDlg* d) {
            // Real paths are typed because the document checks that the files exist before it
            // builds the listing.
            QTest::keyClicks(d->Box(CDiffFilesDlg::IDC_FIRST_FILE), m_a);
            QTest::mouseClick(d->Box(CDiffFilesDlg::IDC_SECOND_FILE), Qt::LeftButton);
            QTest::keyClicks(d->Box(CDiffFilesDlg::IDC_SECOND_FILE), m_b);
            QTest::mouseClick(d->IgnoreWhiteSpaceBox(), Qt::LeftButton);
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        });
        doc.OnDiff();
        QCOMPARE(host.m_bars.size(), std::size_t(1));
        // Entries 1 and 2 of a bar are the first and second file names; entry 0 is for the
        // predecessor.
        QCOMPARE(host.m_bars[0][1], m_a.toStdString());
        QCOMPARE(host.m_bars[0][2], m_b.toStdString());

        WhenModal<CFileSelectDlg>([&](CFileSelectDlg* d) {
            mergeOnOpen =
                BoxTexts(d, {CMergeFilesDlg::IDC_PREDECESSOR_FILE, CMergeFilesDlg::IDC_FIRST_FILE,
                             CMergeFilesDlg::IDC_SECOND_FILE});
            mergeOnOpen << (d->IgnoreWhiteSpaceBox()->isChecked() ? "ticked" : "clear");
            // Typed and then cancelled, so that the check on the predecessor field below shows the
            // text did not reach the document.
            QTest::keyClicks(d->Box(CMergeFilesDlg::IDC_PREDECESSOR_FILE), "merge-only");
            d->reject();
        });
        doc.OnMerge();
        QCOMPARE(mergeOnOpen, (QStringList{"", "", "", "clear"}));
        QCOMPARE(doc.MergeFields().m_strPredecessorFile, std::string());
        QCOMPARE(doc.DiffFields().m_strFirstFile, m_a.toStdString());
        QVERIFY(doc.DiffFields().m_bIgnoreWhiteSpace);
        QVERIFY(!doc.MergeFields().m_bIgnoreWhiteSpace);
        QVERIFY(host.m_messages.empty());
    }

    // Each refused name gives only its own message, then the dialog again with what the
    // user left in it; the listing is built only when every name exists.
    void failedChecksShowTheDialogAgain_data() {
        QTest::addColumn<bool>("merge");
        // One attempt per entry: the names typed (diff: first, second; merge: first,
        // second, predecessor). "+" names an existing file.
        QTest::addColumn<QList<QStringList>>("attempts");
        // One message per refused attempt, so each row has one message fewer than attempts; the
        // last attempt names only existing files.
        QTest::addColumn<QStringList>("messages");
        const QString first = "First file name (%1) does not exist";
        const QString second = "Second file name (%1) does not exist";
        const QString pred = "Predecessor file name (%1) does not exist";
        // Both names are wrong, but only the first is reported, because the checks stop at the
        // first failure.
        QTest::newRow("diff: both wrong, then right")
            << false << QList<QStringList>{{"nx1", "nx2"}, {"+a", "+b"}}
            << QStringList{first.arg("nx1")};
        // An empty name is refused like a missing file, and its message has nothing between the
        // brackets.
        QTest::newRow("diff: second wrong, empty first")
            << false << QList<QStringList>{{"+a", "nx2"}, {"", "+b"}, {"+a", "+b"}}
            << QStringList{second.arg("nx2"), first.arg("")};
        // Shows the order of the checks: first, second, then predecessor. Each attempt mends one
        // name, and the next message moves on to the following one.
        QTest::newRow("merge: all three wrong")
            << true
            << QList<QStringList>{{"nx1", "nx2", "nx3"},
                                  {"+a", "nx2", "nx3"},
                                  {"+a", "+b", "nx3"},
                                  {"+a", "+b", "+p"}}
            << QStringList{first.arg("nx1"), second.arg("nx2"), pred.arg("nx3")};
        QTest::newRow("merge: only the predecessor wrong")
            << true << QList<QStringList>{{"+a", "+b", "nx3"}, {"+a", "+b", "+p"}}
            << QStringList{pred.arg("nx3")};
    }

    void failedChecksShowTheDialogAgain() {
        QFETCH(bool, merge);
        QFETCH(QList<QStringList>, attempts);
        QFETCH(QStringList, messages);
        CTestHost host;
        CQuorlexDoc doc(host);
        // Must match the column order of the attempts, where the predecessor comes last although
        // its box is first in the dialog.
        const QList<int> ids =
            merge ? QList<int>{CMergeFilesDlg::IDC_FIRST_FILE, CMergeFilesDlg::IDC_SECOND_FILE,
                               CMergeFilesDlg::IDC_PREDECESSOR_FILE}
                  : QList<int>{CDiffFilesDlg::IDC_FIRST_FILE, CDiffFilesDlg::IDC_SECOND_FILE};
        // Turns a row's short name into a path. An empty name is passed through, since joining it
        // to the directory would give the directory's own path and not an empty box.
        auto resolve = [this](const QString& name) {
            if (name == "+a") {
                return m_a;
            }
            if (name == "+b") {
                return m_b;
            }
            if (name == "+p") {
                return m_p;
            }
            return name.isEmpty() ? name : m_dir.filePath(name);
        };
        QList<QStringList> shownOnOpen;
        QList<bool> tickOnOpen;
        int attempt = 0;
        // A std::function rather than auto, because the callback has to name itself to arm the
        // next showing.
        std::function<void(CFileSelectDlg*)> answer = [&](CFileSelectDlg* d) {
            // Read before anything is edited, so it records what the dialog brought back from the
            // showing before.
            shownOnOpen << BoxTexts(d, ids);
            tickOnOpen << d->IgnoreWhiteSpaceBox()->isChecked();
            if (attempt == 0) {
                // Clicked in the first showing only. A second click would clear the tick, and the
                // check that it is carried over would fail.
                QTest::mouseClick(d->IgnoreWhiteSpaceBox(), Qt::LeftButton);
            }
            for (int i = 0; i < ids.size(); ++i) {
                d->Box(ids[i])->setText(resolve(attempts[attempt][i]));
            }
            // Counted up before the next callback is armed, as that callback uses the counter to
            // pick its row of names.
            ++attempt;
            if (attempt < attempts.size()) {
                // Armed before the OK click, because a refusal brings the dialog up again within
                // the same OnDiff or OnMerge call. After the last attempt nothing more is armed,
                // as no further showing is expected.
                WhenModal<CFileSelectDlg>(answer);
            }
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        };
        WhenModal<CFileSelectDlg>(answer);
        if (merge) {
            doc.OnMerge();
        } else {
            doc.OnDiff();
        }
        // A smaller count would mean that the document stopped asking before all the attempts were
        // used.
        QCOMPARE(attempt, int(attempts.size()));
        QStringList got;
        for (const std::string& m : host.m_messages) {
            // The messages hold full paths; cutting the directory and its slash leaves "First file
            // name (nx1) does not exist", as in the rows.
            got << QString::fromStdString(m).replace(m_dir.path() + "/", "");
        }
        QCOMPARE(got, messages);
        // Every showing after a refusal holds the names and the tick of the one before.
        for (int i = 1; i < shownOnOpen.size(); ++i) {
            QStringList previous;
            for (const QString& name : attempts[i - 1]) {
                previous << resolve(name);
            }
            // Showing 1 is compared with attempt 0, and so on; the very first showing has nothing
            // before it to compare with.
            QCOMPARE(shownOnOpen[i], previous);
            QVERIFY(tickOnOpen[i]);
        }
        // One listing for the whole run: the refused attempts must not have added any.
        QCOMPARE(host.m_bars.size(), std::size_t(1));
        if (merge) {
            QCOMPARE(host.m_bars[0][0], m_p.toStdString());
        } else {
            // A diff has no predecessor, so its entry 0 holds this fixed text.
            QCOMPARE(host.m_bars[0][0], std::string("N/A"));
        }
        QCOMPARE(host.m_bars[0][1], m_a.toStdString());
        QCOMPARE(host.m_bars[0][2], m_b.toStdString());
    }

    // The dialogs are children of the main window; either may go first.
    void dialogsAndMainWindowInEitherOrder() {
        // Both owners can destroy the dialog: the window as its Qt parent, and the
        // CDocumentDialogs object. Each order must leave the second one with nothing to delete
        // again.
        for (bool windowFirst : {true, false}) {
            auto window = std::make_unique<QWidget>();
            auto dialogs = std::make_unique<CDocumentDialogs>(window.get());
            CDiffFilesFields fields;
            WhenModal<CFileSelectDlg>([](CFileSelectDlg* d) { d->reject(); });
            QVERIFY(!dialogs->RunDiffFilesDialog(fields));
            QCOMPARE(dialogs->DiffFilesDlg()->parentWidget(), window.get());
            if (windowFirst) {
                window.reset();
                // The window took its child with it, so the accessor must now give null and not a
                // stale pointer; only then is the dialogs object destroyed.
                QVERIFY(!dialogs->DiffFilesDlg());
                dialogs.reset();
            } else {
                // A QPointer turns null when its object is destroyed, which shows that the dialog
                // went with the dialogs object while its parent window was still alive.
                QPointer<CDiffFilesDlg> dlg = dialogs->DiffFilesDlg();
                dialogs.reset();
                QVERIFY(!dlg);
                window.reset();
            }
        }
    }

    // Cancel at once: no message, no listing.
    void cancelDoesNothing() {
        CTestHost host;
        CQuorlexDoc doc(host);
        WhenModal<CFileSelectDlg>([](CFileSelectDlg* d) { d->reject(); });
        doc.OnDiff();
        WhenModal<CFileSelectDlg>([](CFileSelectDlg* d) { d->reject(); });
        doc.OnMerge();
        // Exactly one run each: a cancel ends the command, unlike a refused name, which shows the
        // dialog again.
        QCOMPARE(host.m_nDiffDialogRuns, 1);
        QCOMPARE(host.m_nMergeDialogRuns, 1);
        QVERIFY(host.m_messages.empty());
        QVERIFY(host.m_bars.empty());
        QVERIFY(host.m_hints.empty());
    }

private:
    // Removes the directory and its files when the test object is destroyed, so the paths below
    // stay good for all the tests. If it could not be created, initTestCase fails at its first
    // check.
    QTemporaryDir m_dir;
    QString m_a;
    QString m_b;
    QString m_p;
};

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(CFileDialogsTest)
#include "FileDialogsTest.moc"
