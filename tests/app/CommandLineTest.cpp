// The command-line parser with recorders in place of the document and the message box.
#include "CommandLine.h"
#include "AppTestSupport.h"

#include <QDir>
#include <QtTest>

#include <set>

// Each _data slot fills the table for the slot of the same name, which Qt Test then runs once per
// row. parse() feeds one text through SplitCommandLine, while arguments() passes a ready list;
// both compare the recorded calls with one expected text. The remaining slots check the
// lower-level functions directly, or replace the recorder's Exists to watch the order of the file
// tests.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void arguments_data();
    void arguments();
    void existenceIsTestedInOrderAfterAllTokens();
    void helpAndVersionEndTheRead_data();
    void helpAndVersionEndTheRead();
    void outputFileIsSeenInRefusedCommandLines();
    void argumentsKeepTheirSpaces();
};

void CommandLineTest::parse_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("expected");

    const QString tooFew = "message Too few file names on command line, at least 2 required";
    QTest::newRow("spaces only") << "   " << tooFew;
    QTest::newRow("option alone") << "-b" << tooFew;
    QTest::newRow("one name") << "a.c" << tooFew;
    // Only spaces divide the text, so the tab stays inside a single name and the count is one, not
    // two.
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
    // A single-dash token counts as -b as soon as its first letter is b, whatever follows: -bx and
    // -bogus both switch the flag on. The letter has to come first, so -xb further down is
    // refused, and the message quotes the whole token.
    QTest::newRow("-bx") << "-bx a.c b.c"
                         << "diff 1 a.c b.c";
    QTest::newRow("-bogus") << "-bogus a.c b.c"
                            << "diff 1 a.c b.c";

    QTest::newRow("three names") << "base.c mine.c theirs.c"
                                 << "merge 0 base.c mine.c theirs.c";
    QTest::newRow("three names, -b") << "base.c -b mine.c theirs.c"
                                     << "merge 1 base.c mine.c theirs.c";

    // None of these four names is in the existing set, yet the message is about their number: the
    // count is refused before a file is looked for.
    QTest::newRow("four missing names") << "one two three four"
                                        << "message Too many file names on command line";
    // This row and the next hold the same kinds of fault in a different order. Tokens are read
    // from left to right and the first fault ends the read: here -x is met as token one, there the
    // fourth name is met before -x.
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
    // The set holds b.c but not B.C, so a comparison that ignored case would start a diff here.
    // The message has to repeat the name exactly as it was typed.
    QTest::newRow("names as typed") << "./a.c B.C"
                                    << "message File name (B.C) does not exist";
}

// The existing names: everything the rows use except those with "missing" or "gone",
// and B.C (case matters).
static bool Exists(const std::string& name) {
    // The tab name and the lone dash are listed as existing on purpose: the rows that use them
    // must be refused for their count or as an option, and not because a file is missing.
    static const std::set<std::string> existing = {
        "a.c",    "b.c",      "./a.c",    "base.c",     "mine.c",
        "theirs.c", "a.c\tb.c", "my file.c", "-", "file with  two spaces.c"};
    return existing.count(name) != 0;
}

// An empty QString stays an element of the list, which the row with the empty argument relies on:
// it has to reach the parser as a name.
static std::vector<std::string> ToArguments(const QStringList& args) {
    std::vector<std::string> list;
    for (const QString& arg : args) {
        list.push_back(arg.toStdString());
    }
    return list;
}

// Turns each callback into one line of text, so that a whole outcome can be compared as a string:
// "-b a.c b.c" gives "diff 1 a.c b.c", the digit being the white-space flag. The optional parts
// are appended in a fixed order (out, labels, auto, refine, ends), independent of their order on
// the command line. The callbacks hold a reference to calls, so the list must outlive the returned
// operations.
static SCommandLineOps Recorder(QStringList& calls) {
    SCommandLineOps ops;
    ops.Exists = Exists;
    ops.ShowMessage = [&calls](const std::string& text) {
        calls << "message " + QString::fromStdString(text);
    };
    ops.Run = [&calls](const SCommandLine& cl) {
        // Any count other than two is written as a merge; the names appended below show how many
        // there really were.
        QString call = cl.m_names.size() == 2 ? "diff" : "merge";
        call += cl.m_bIgnoreWhiteSpace ? " 1" : " 0";
        for (const std::string& name : cl.m_names) {
            call += " " + QString::fromStdString(name);
        }
        if (cl.m_output) {
            call += " out=" + QString::fromStdString(*cl.m_output);
        }
        // The labels are indexed from 0 but numbered from 1 in the options, so m_labels[0] is
        // printed as L1. A label that was not given leaves no trace in the text.
        for (int n = 0; n < 3; ++n) {
            if (cl.m_labels[n]) {
                call += QString(" L%1=").arg(n + 1) + QString::fromStdString(*cl.m_labels[n]);
            }
        }
        if (cl.m_bAuto) {
            call += " auto";
        }
        if (cl.m_bRefine) {
            call += " refine";
        }
        if (cl.m_lineEnds) {
            // The words must stay in the order of the ELineEnds enumerators, CrLf, Lf, Source,
            // because the value itself is the index.
            static const char* const kEnds[] = {"crlf", "lf", "source"};
            call += QString(" ends=") + kEnds[static_cast<int>(*cl.m_lineEnds)];
        }
        calls << call;
    };
    return ops;
}

// Names with spaces cannot be expressed on this path, since the split would cut them apart; those
// cases belong to arguments().
void CommandLineTest::parse() {
    QFETCH(QString, commandLine);
    QFETCH(QString, expected);
    QStringList calls;
    // The command line as one text, split at spaces the way a single text is read.
    ParseCommandLine(SplitCommandLine(commandLine.toStdString()), Recorder(calls));
    // Exactly one outcome, whatever it is.
    QCOMPARE(calls, QStringList{expected});
}

// The arguments as the system hands them over: one argument is one name or one option,
// whatever it holds.
void CommandLineTest::arguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    const QString illegal = "message Illegal command line option: ";
    struct SRow {
        const char* name;
        QStringList args;
        const char* expected;
    };
    // An option that takes a value consumes the next argument unseen: in "-o -x a.c b.c" the -x is
    // the output name and not an illegal option. A missing value and an empty one get the same
    // message. The long form may also carry its value after "=", the short -o may not. With
    // --auto, two names or a missing -o lead to the same refusal. Unknown options, Qt's own
    // included, are refused with their full text.
    const SRow rows[] = {
        {"a name with a space", {"my file.c", "b.c"}, "diff 0 my file.c b.c"},
        {"a name with two spaces", {"file with  two spaces.c", "a.c", "b.c"},
         "merge 0 file with  two spaces.c a.c b.c"},
        {"a missing name with a space", {"a.c", "no such.c"},
         "message File name (no such.c) does not exist"},
        {"an empty argument is a name", {"", "b.c"}, "message File name () does not exist"},
        {"-o FILE", {"-o", "out.c", "a.c", "b.c"}, "diff 0 a.c b.c out=out.c"},
        {"--output FILE", {"a.c", "--output", "out.c", "b.c"}, "diff 0 a.c b.c out=out.c"},
        {"--output=FILE", {"a.c", "b.c", "--output=out file.c"}, "diff 0 a.c b.c out=out file.c"},
        {"the value of -o may begin with a dash", {"-o", "-x", "a.c", "b.c"},
         "diff 0 a.c b.c out=-x"},
        {"-o last without its value", {"a.c", "b.c", "-o"},
         "message Command line option -o needs a value"},
        {"--output= empty", {"--output=", "a.c", "b.c"},
         "message Command line option --output needs a value"},
        {"-o empty", {"-o", "", "a.c", "b.c"}, "message Command line option -o needs a value"},
        {"-o=FILE is no form of -o", {"-o=out.c", "a.c", "b.c"},
         "message Illegal command line option: -o=out.c"},
        {"-ofile is no form of -o", {"-oout.c", "a.c", "b.c"},
         "message Illegal command line option: -oout.c"},
        {"labels", {"--L1", "base (BASE)", "--L2", "ours", "--L3", "theirs", "base.c", "mine.c",
                    "theirs.c"},
         "merge 0 base.c mine.c theirs.c L1=base (BASE) L2=ours L3=theirs"},
        {"a label with =", {"--L2=mine, edited", "a.c", "b.c"}, "diff 0 a.c b.c L2=mine, edited"},
        {"a label that begins with a dash", {"--L1", "-b", "a.c", "b.c"}, "diff 0 a.c b.c L1=-b"},
        {"a label given twice: the last counts", {"--L1", "x", "--L1", "y", "a.c", "b.c"},
         "diff 0 a.c b.c L1=y"},
        {"--L3 last without its value", {"a.c", "b.c", "--L3"},
         "message Command line option --L3 needs a value"},
        {"--L4", {"--L4", "x", "a.c", "b.c"}, "message Illegal command line option: --L4"},
        {"--l1 in lower case", {"--l1", "x", "a.c", "b.c"},
         "message Illegal command line option: --l1"},
        {"--auto", {"--auto", "-o", "m.c", "base.c", "mine.c", "theirs.c"},
         "merge 0 base.c mine.c theirs.c out=m.c auto"},
        {"--auto with two names", {"--auto", "-o", "m.c", "a.c", "b.c"},
         "message The option --auto needs three file names and -o"},
        {"--auto without -o", {"--auto", "base.c", "mine.c", "theirs.c"},
         "message The option --auto needs three file names and -o"},
        {"--auto=1", {"--auto=1", "a.c", "b.c"}, "message Illegal command line option: --auto=1"},
        {"--line-ends=lf", {"--line-ends=lf", "a.c", "b.c"}, "diff 0 a.c b.c ends=lf"},
        {"--refine", {"a.c", "--refine", "b.c"}, "diff 0 a.c b.c refine"},
        {"--refine=1", {"--refine=1", "a.c", "b.c"},
         "message Illegal command line option: --refine=1"},
        {"--line-ends=crlf", {"--line-ends=crlf", "a.c", "b.c"}, "diff 0 a.c b.c ends=crlf"},
        {"--line-ends source", {"--line-ends", "source", "a.c", "b.c"},
         "diff 0 a.c b.c ends=source"},
        {"--line-ends=cr", {"a.c", "b.c", "--line-ends=cr"},
         "message Illegal command line option: --line-ends=cr"},
        {"--line-ends last without its value", {"a.c", "b.c", "--line-ends"},
         "message Command line option --line-ends needs a value"},
        {"Qt's -reverse is ours to refuse", {"-reverse", "a.c", "b.c"},
         "message Illegal command line option: -reverse"},
        {"Qt's -style", {"-style", "fusion", "a.c", "b.c"},
         "message Illegal command line option: -style"},
        {"Qt's -platform", {"a.c", "b.c", "-platform", "offscreen"},
         "message Illegal command line option: -platform"},
        {"--", {"--", "a.c", "b.c"}, "message Illegal command line option: --"},
        {"--bogus", {"--bogus", "a.c", "b.c"}, "message Illegal command line option: --bogus"},
        {"--b is not -b", {"--b", "a.c", "b.c"}, "message Illegal command line option: --b"},
        {"a fourth name with -o", {"-o", "m.c", "one", "two", "three", "four"},
         "message Too many file names on command line"},
        {"an option met before a bad value", {"-x", "--line-ends=cr", "a.c", "b.c"},
         "message Illegal command line option: -x"},
        {"a name that begins with a dash is an option", {"-", "b.c"},
         "message Illegal command line option: -"},
        {"everything at once", {"-b", "--L1=P", "--line-ends=source", "base.c", "--L3", "T",
                                "mine.c", "-o", "out.c", "--auto", "theirs.c"},
         "merge 1 base.c mine.c theirs.c out=out.c L1=P L3=T auto ends=source"},
    };
    // The last row mixes both value forms with names in between: L2 was not given and is absent
    // from the expected text, while L1 and L3 keep their own numbers.
    for (const SRow& row : rows) {
        QTest::newRow(row.name) << row.args << QString(row.expected);
    }
}

// The list goes to the parser without SplitCommandLine, so "my file.c" remains one name.
void CommandLineTest::arguments() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const std::vector<std::string> list = ToArguments(args);
    QStringList calls;
    ParseCommandLine(list, Recorder(calls));
    QCOMPARE(calls, QStringList{expected});
}

void CommandLineTest::helpAndVersionEndTheRead_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("expected");
    QTest::newRow("--help alone") << QStringList{"--help"} << int(ECommandLineRead::Help);
    // The names around --help neither add up to a valid command line nor exist, but the read ends
    // at --help before either could matter.
    QTest::newRow("--help among names")
        << QStringList{"a.c", "--help", "missing"} << int(ECommandLineRead::Help);
    QTest::newRow("--version") << QStringList{"--version"} << int(ECommandLineRead::Version);
    QTest::newRow("the first of the two counts")
        << QStringList{"--version", "--help"} << int(ECommandLineRead::Version);
    QTest::newRow("an illegal option before --help")
        << QStringList{"-x", "--help"} << int(ECommandLineRead::Refused);
    // The fourth name is refused on the spot, so the --help after it is not reached.
    QTest::newRow("a fourth name before --help")
        << QStringList{"1", "2", "3", "4", "--help"} << int(ECommandLineRead::Refused);
    QTest::newRow("-h is not --help") << QStringList{"-h"} << int(ECommandLineRead::Refused);
    QTest::newRow("--help=x") << QStringList{"--help=x"} << int(ECommandLineRead::Refused);
    // ReadCommandLine is given no Exists callback, so two names are enough for Run; whether the
    // files are there is a separate, later step.
    QTest::newRow("names only") << QStringList{"a", "b"} << int(ECommandLineRead::Run);
}

void CommandLineTest::helpAndVersionEndTheRead() {
    QFETCH(QStringList, args);
    QFETCH(int, expected);
    const std::vector<std::string> list = ToArguments(args);
    SCommandLine cl;
    std::string message;
    QCOMPARE(int(ReadCommandLine(list, cl, message)), expected);
    // The message is filled exactly when the line is refused. Help, Version and Run must leave it
    // empty.
    QCOMPARE(message.empty(), expected != int(ECommandLineRead::Refused));
}

void CommandLineTest::outputFileIsSeenInRefusedCommandLines() {
    struct SCase {
        std::vector<std::string> args;
        bool named;
    };
    // The answer depends on the arguments alone: the first case is true although -x makes the line
    // illegal. The option has to match as -o, --output or --output=; longer spellings such as -oo
    // and --outputs do not count.
    const SCase cases[] = {
        {{"-x", "-o", "m", "a", "b"}, true},
        {{"a", "b", "--output", "m"}, true},
        {{"--output=m", "a"}, true},
        {{"a", "b"}, false},
        {{"-oo", "a", "b"}, false},
        {{"--outputs", "a", "b"}, false},
    };
    for (const SCase& c : cases) {
        // QCOMPARE returns from the function on a mismatch, so the cases after a failing one are
        // not tried.
        QCOMPARE(NamesOutputFile(c.args), c.named);
    }
}

void CommandLineTest::argumentsKeepTheirSpaces() {
    // Writable arrays, because argv is an array of char* and string literals cannot be bound to
    // that.
    char program[] = "quorlex";
    char b[] = "-b";
    char first[] = "one file.c";
    char second[] = " two.c ";
    char* argv[] = {program, b, first, second, nullptr};
    // The program name is dropped: a count of 4 gives three arguments, and a count of 1 gives an
    // empty list. The blanks around " two.c " survive here, whereas SplitCommandLine below
    // discards runs of spaces and yields no empty tokens.
    QCOMPARE(ArgumentsOf(4, argv), (std::vector<std::string>{"-b", "one file.c", " two.c "}));
    QCOMPARE(ArgumentsOf(1, argv), std::vector<std::string>());
    QCOMPARE(SplitCommandLine("  -b one  two "), (std::vector<std::string>{"-b", "one", "two"}));
}

void CommandLineTest::existenceIsTestedInOrderAfterAllTokens() {
    QStringList tested;
    QStringList calls;
    SCommandLineOps ops = Recorder(calls);
    // Only the file test is exchanged; messages and runs still go to calls. Everything but mine.c
    // is said to exist.
    ops.Exists = [&tested](const std::string& name) {
        tested << QString::fromStdString(name);
        return name != "mine.c";
    };
    ParseCommandLine({"base.c", "mine.c", "theirs.c"}, ops);
    // The search stops at the first missing name, so theirs.c is not asked about.
    QCOMPARE(tested, (QStringList{"base.c", "mine.c"}));
    QCOMPARE(calls, QStringList{"message File name (mine.c) does not exist"});

    // Both lists are emptied and not replaced, since the callbacks in ops refer to these very
    // objects.
    tested.clear();
    calls.clear();
    ParseCommandLine({"base.c", "mine.c", "-q"}, ops);
    // The illegal -q comes last, yet no file has been tested by then: all tokens are read first,
    // and the missing mine.c goes unreported.
    QVERIFY(tested.isEmpty());
    QCOMPARE(calls, QStringList{"message Illegal command line option: -q"});
}

// Creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
