// The command-line parser with recorders in place of the document and the message box.
#include "CommandLine.h"
#include "AppTestSupport.h"

#include <QDir>
#include <QtTest>

#include <set>

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void existenceIsTestedInOrderAfterAllTokens();
    void argumentsJoinWithSingleSpaces();
};

void CommandLineTest::parse_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("expected");

    const QString tooFew = "message Too few file names on command line, at least 2 required";
    QTest::newRow("spaces only") << "   " << tooFew;
    QTest::newRow("option alone") << "-b" << tooFew;
    QTest::newRow("one name") << "a.c" << tooFew;
    QTest::newRow("tab joins two names into one") << "a.c\tb.c" << tooFew;

    QTest::newRow("two names") << "a.c b.c"
                               << "diff 0 a.c b.c";
    QTest::newRow("runs of spaces") << "  a.c    b.c  "
                                    << "diff 0 a.c b.c";
    QTest::newRow("-b first") << "-b a.c b.c"
                              << "diff 1 a.c b.c";
    QTest::newRow("-b between") << "a.c -b b.c"
                                << "diff 1 a.c b.c";
    QTest::newRow("-b last") << "a.c b.c -b"
                             << "diff 1 a.c b.c";
    QTest::newRow("-b twice") << "-b -b a.c b.c"
                              << "diff 1 a.c b.c";
    QTest::newRow("-bx") << "-bx a.c b.c"
                         << "diff 1 a.c b.c";
    QTest::newRow("-bogus") << "-bogus a.c b.c"
                            << "diff 1 a.c b.c";

    QTest::newRow("three names") << "base.c mine.c theirs.c"
                                 << "merge 0 base.c mine.c theirs.c";
    QTest::newRow("three names, -b") << "base.c -b mine.c theirs.c"
                                     << "merge 1 base.c mine.c theirs.c";

    QTest::newRow("four missing names") << "one two three four"
                                        << "message Too many file names on command line";
    QTest::newRow("option before the fourth name") << "-x one two three four"
                                                   << "message Illegal command line option: -x";
    QTest::newRow("fourth name before the option") << "one two three four -x"
                                                   << "message Too many file names on command line";
    QTest::newRow("-x") << "-x a.c b.c"
                        << "message Illegal command line option: -x";
    QTest::newRow("dash alone") << "a.c b.c -"
                                << "message Illegal command line option: -";
    QTest::newRow("-B") << "-B a.c b.c"
                        << "message Illegal command line option: -B";
    QTest::newRow("-xb whole token") << "-xb a.c b.c"
                                     << "message Illegal command line option: -xb";

    QTest::newRow("second missing") << "a.c missing.c"
                                    << "message File name (missing.c) does not exist";
    QTest::newRow("both missing: first reported") << "gone1 gone2"
                                                  << "message File name (gone1) does not exist";
    QTest::newRow("predecessor missing") << "gone.c mine.c theirs.c"
                                         << "message File name (gone.c) does not exist";
    QTest::newRow("names as typed") << "./a.c B.C"
                                    << "message File name (B.C) does not exist";
}

// The existing names: everything the rows use except those with "missing" or "gone",
// and B.C (case matters).
static bool Exists(const std::string& name) {
    static const std::set<std::string> existing = {"a.c",    "b.c",      "./a.c",   "base.c",
                                                   "mine.c", "theirs.c", "a.c\tb.c"};
    return existing.count(name) != 0;
}

static SCommandLineOps Recorder(QStringList& calls) {
    SCommandLineOps ops;
    ops.Exists = Exists;
    ops.ShowMessage = [&calls](const std::string& text) {
        calls << "message " + QString::fromStdString(text);
    };
    ops.RunDiff = [&calls](bool ignore, const std::string& a, const std::string& b) {
        calls << QString("diff %1 %2 %3")
                     .arg(ignore ? 1 : 0)
                     .arg(QString::fromStdString(a), QString::fromStdString(b));
    };
    ops.RunMerge = [&calls](bool ignore, const std::string& p, const std::string& a,
                            const std::string& b) {
        calls << QString("merge %1 %2 %3 %4")
                     .arg(ignore ? 1 : 0)
                     .arg(QString::fromStdString(p), QString::fromStdString(a),
                          QString::fromStdString(b));
    };
    return ops;
}

void CommandLineTest::parse() {
    QFETCH(QString, commandLine);
    QFETCH(QString, expected);
    QStringList calls;
    ParseCommandLine(commandLine.toStdString(), Recorder(calls));
    // Exactly one outcome, whatever it is.
    QCOMPARE(calls, QStringList{expected});
}

void CommandLineTest::existenceIsTestedInOrderAfterAllTokens() {
    QStringList tested;
    QStringList calls;
    SCommandLineOps ops = Recorder(calls);
    ops.Exists = [&tested](const std::string& name) {
        tested << QString::fromStdString(name);
        return name != "mine.c";
    };
    ParseCommandLine("base.c mine.c theirs.c", ops);
    QCOMPARE(tested, (QStringList{"base.c", "mine.c"}));
    QCOMPARE(calls, QStringList{"message File name (mine.c) does not exist"});

    tested.clear();
    calls.clear();
    ParseCommandLine("base.c mine.c -q", ops);
    QVERIFY(tested.isEmpty());
    QCOMPARE(calls, QStringList{"message Illegal command line option: -q"});
}

void CommandLineTest::argumentsJoinWithSingleSpaces() {
    char program[] = "quorlex";
    char b[] = "-b";
    char first[] = "one.c";
    char second[] = "two.c";
    char* argv[] = {program, b, first, second, nullptr};
    QCOMPARE(JoinArguments(4, argv), std::string("-b one.c two.c"));
    QCOMPARE(JoinArguments(1, argv), std::string());
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
