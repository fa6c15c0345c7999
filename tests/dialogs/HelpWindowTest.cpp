/*
 * Checks the help page, the What's This texts and the help window. The page is searched as HTML
 * source, so the tests depend on its exact attributes, entities and headings. The anchors found
 * there must cover a fixed list of topics as well as whatever HelpTopicForCommand() returns. The
 * window test tells topics apart by scroll position, so it depends on their order on the page:
 * index at the top, merge before using.
 */
#include "HelpWindow.h"
#include "CommandIds.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest>

class CHelpWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Every topic a command can lead to is a place on the page, and the contents list at
    // the top links to each.
    void topicsExist() {
        const QString text = HelpText();
        QVERIFY(!text.isEmpty());
        QSet<QString> anchors;
        // Only names of lower-case letters in double quotes are collected. An anchor containing a
        // digit, capital or hyphen would count as missing.
        for (const auto& m : QRegularExpression("name=\"([a-z]+)\"").globalMatch(text)) {
            anchors << m.captured(1);
        }
        const QStringList topics{"index",   "diff", "merge", "legend", "select",
                                 "include", "edit", "save",  "setup",  "using"};
        for (const QString& topic : topics) {
            QVERIFY2(anchors.contains(topic), qPrintable(topic));
            if (topic != "index") {
                QVERIFY2(text.contains("href=\"#" + topic + "\""), qPrintable(topic));
            }
        }
        // The range runs past 65535, so it takes in every 16-bit id. Ids that belong to no command
        // must therefore also lead to an existing anchor.
        for (int id = 0; id < 70000; ++id) {
            QVERIFY2(anchors.contains(HelpTopicForCommand(id)), qPrintable(QString::number(id)));
        }
    }

    // Each topic explains what its commands' dialogs and markers are called.
    void topicsName_data() {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("diff") << "diff"
                              << QStringList{"Select Files for Diff", "Browse...",
                                             "Ignore Leading/Trailing Whitespace"};
        QTest::newRow("merge") << "merge" << QStringList{"Select Files for Merge", "Predecessor"};
        // The search sees the markup and not the rendered page, so the angle brackets are given as
        // entities.
        QTest::newRow("legend") << "legend" << QStringList{"&lt;", "&gt;", "old text of a change"};
        QTest::newRow("setup") << "setup"
                               << QStringList{"QUORLEX Setup", "Reread .INI", "Line Window",
                                              "Work Harder", "Refine Moved Blocks",
                                              "Line Ends", "Restore"};
        QTest::newRow("save") << "save" << QStringList{"merge.out", "CR LF"};
    }

    void topicsName() {
        QFETCH(QString, topic);
        QFETCH(QStringList, words);
        const QString text = HelpText();
        const qsizetype start = text.indexOf("name=\"" + topic + "\"");
        QVERIFY(start >= 0);
        // A topic's section runs from its anchor to the next h3 tag, so the anchor has to stand
        // inside or after its own heading's opening tag. The last topic has no following heading:
        // indexOf gives -1, and mid with -1 takes the rest of the page.
        const qsizetype end = text.indexOf("<h3>", start);
        const QString section = text.mid(start, end < 0 ? -1 : end - start);
        for (const QString& word : words) {
            QVERIFY2(section.contains(word), qPrintable(topic + ": " + word));
        }
    }

    // Every command of the menus and the toolbar has a What's This text.
    void whatsThisCoversTheCommands() {
        const int ids[] = {ID_DIFF,
                           ID_MERGE,
                           ID_NEXT_DIFF,
                           ID_NEXT_CONFLICT,
                           ID_INCLUDE_EXCLUDE,
                           ID_EDIT_SELECTION,
                           ID_SAVE_EDITS,
                           ID_DISCARD_EDITS,
                           ID_SETUP,
                           ID_SHOW_EXCLUSIONS,
                           ID_COLOR_BY_TYPE,
                           ID_FILE_SAVE,
                           ID_FILE_SAVE_AS,
                           ID_EDIT_CLEAR,
                           ID_EDIT_COPY,
                           ID_EDIT_CUT,
                           ID_EDIT_FIND,
                           ID_EDIT_PASTE,
                           ID_EDIT_UNDO,
                           ID_APP_ABOUT,
                           ID_APP_EXIT,
                           ID_HELP_INDEX,
                           ID_HELP_USING,
                           ID_VIEW_TOOLBAR,
                           ID_VIEW_STATUS_BAR};
        for (int id : ids) {
            QVERIFY2(!WhatsThisText(id).isEmpty(), qPrintable(QString::number(id)));
        }
        // An id without a text gives an empty string, not some general text.
        QVERIFY(WhatsThisText(IDD_DIFF_FILES).isEmpty());
        QVERIFY(WhatsThisText(ID_SETUP).startsWith("Setup..."));
    }

    // One window, shown at the topic asked for.
    void windowShowsTheTopic() {
        CHelpWindow* window = ShowHelpWindow("index");
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Quorlex Help"));
        // With this attribute off, a help window left open does not keep the application running
        // after its other windows have closed.
        QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(window->toPlainText().contains("Setting up Quorlex"));
        QCOMPARE(window->verticalScrollBar()->value(), 0);
        QCOMPARE(ShowHelpWindow("using"), window);
        const int atUsing = window->verticalScrollBar()->value();
        QVERIFY(atUsing > 0);
        ShowHelpWindow("merge");
        const int atMerge = window->verticalScrollBar()->value();
        QVERIFY(atMerge > 0 && atMerge < atUsing);
        window->close();
        // Closing must only hide the window. If it were deleted on close, the pointer kept here
        // would dangle.
        QCOMPARE(ShowHelpWindow("index"), window);
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(CHelpWindowTest)
#include "HelpWindowTest.moc"
