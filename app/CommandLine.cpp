/*
 * Turns the program's arguments into an SCommandLine and from there into a run or a message.
 * ReadCommandLine does the parsing in one pass; ParseCommandLine calls it, checks that the named
 * files exist and hands the outcome to the callbacks it was given. The list of arguments can come
 * from ArgumentsOf or, for a command line held as one text, from SplitCommandLine. NamesOutputFile
 * works on the raw arguments by itself, so it has an answer even where ReadCommandLine refuses
 * them.
 */
#include "CommandLine.h"

// Nothing ties this text to the branches in ReadCommandLine, so an option added or changed there
// has to be changed here by hand.
const char kUsage[] =
    "Usage: quorlex [OPTION]... FIRST SECOND                 two-way comparison\n"
    "       quorlex [OPTION]... PREDECESSOR FIRST SECOND     three-way merge\n"
    "  -b                      ignore leading and trailing blanks and tabs when comparing\n"
    "  -o FILE, --output FILE, --output=FILE\n"
    "                          the merge result's file: Save writes there without asking\n"
    "  --L1 NAME, --L2 NAME, --L3 NAME\n"
    "                          the names shown for the first, second and third file named\n"
    "  --auto                  with three files and -o: when no line is in a conflict, write\n"
    "                          the result and exit without a window\n"
    "  --line-ends=crlf|lf|source\n"
    "                          the line ends of the saved result (default: the profile's\n"
    "                          Main/LineEnds, else crlf); source: what most lines of the\n"
    "                          files end with, LF on a tie\n"
    "  --refine                search each change again past the line window, so that\n"
    "                          moved blocks pair up (default: the profile's Diff/Refine)\n"
    "  --help                  show this help\n"
    "  --version               show the version\n"
    "Exit status with -o: 0 when the result was written to FILE after the last change and\n"
    "no conflict was left untouched, 1 otherwise, 2 when the command line was refused or a\n"
    "file could not be read. Without -o: 0.\n";

const char kVersionLine[] = "quorlex 1.0\n";

namespace {

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// --output=x passes, --outputs does not.
bool IsOutputOption(const std::string& arg) {
    return arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0;
}

// The result is the index into SCommandLine::m_labels, so --L1 gives 0 and --L3 gives 2; -1 means
// that the option sets no label.
int LabelIndex(const std::string& option) {
    if (option == "--L1") {
        return 0;
    }
    if (option == "--L2") {
        return 1;
    }
    if (option == "--L3") {
        return 2;
    }
    return -1;
}

} // namespace

// Stops at the first problem; cl then holds what was read up to that point. The checks that
// concern the whole line, the least number of names and what --auto needs, come after the loop
// because options may follow the names.
ECommandLineRead ReadCommandLine(const std::vector<std::string>& args, SCommandLine& cl,
                                 std::string& message) {
    const std::size_t count = args.size();
    for (std::size_t n = 0; n < count; ++n) {
        const std::string& arg = args[n];
        // An empty argument counts as a name. A lone "-" does not: it falls through to the last
        // branch below and is refused.
        if (arg.empty() || arg[0] != '-') {
            if (cl.m_names.size() == 3) {
                message = "Too many file names on command line";
                return ECommandLineRead::Refused;
            }
            cl.m_names.push_back(arg);
            continue;
        }

        // An option with a value takes it from "=VALUE" or from the next argument, which
        // may itself begin with "-" (a label such as "-" or a file called "-x").
        std::string option = arg;
        std::string value;
        bool hasValue = false;
        // Only arguments with two dashes are split, and at the first "=": --L1=a=b gives the
        // option --L1 with the value a=b, while -o=x stays whole and is refused.
        if (arg.rfind("--", 0) == 0) {
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                option = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                hasValue = true;
            }
        }
        // Moves n on to the argument it takes, so that the loop does not read the value again as a
        // name or option: in "-o -b" the output file is "-b" and no flag is set. A value after "="
        // is already in place, even an empty one. When this returns false, message is set.
        auto takeValue = [&]() {
            if (!hasValue) {
                if (n + 1 >= count) {
                    message = "Command line option " + option + " needs a value";
                    return false;
                }
                value = args[++n];
            }
            return true;
        };

        const int label = LabelIndex(option);
        if (option == "-o" || option == "--output") {
            if (!takeValue()) {
                return ECommandLineRead::Refused;
            }
            // Catches both "--output=" and an empty argument after -o.
            if (value.empty()) {
                message = "Command line option " + option + " needs a value";
                return ECommandLineRead::Refused;
            }
            cl.m_output = value;
        } else if (label >= 0) {
            if (!takeValue()) {
                return ECommandLineRead::Refused;
            }
            // Unlike the output name, a label may be empty: it still counts as given, and
            // DisplayName returns the empty text instead of the file's name.
            cl.m_labels[label] = value;
        } else if (option == "--line-ends") {
            if (!takeValue()) {
                return ECommandLineRead::Refused;
            }
            // Parsed into a local first, so m_lineEnds stays unset unless a valid value was given.
            ELineEnds ends;
            if (!ParseLineEnds(value, ends)) {
                message = "Illegal command line option: " + option + "=" + value;
                return ECommandLineRead::Refused;
            }
            cl.m_lineEnds = ends;
        } else if (arg == "--auto") {
            // This branch and those after it compare the whole argument, not the part before "=",
            // so --auto=yes is refused.
            cl.m_bAuto = true;
        } else if (arg == "--refine") {
            cl.m_bRefine = true;
        } else if (arg == "--help") {
            cl.m_bHelp = true;
            // Ends the reading at once: later arguments are not looked at and the names are not
            // counted. A problem further left has already led to a refusal.
            return ECommandLineRead::Help;
        } else if (arg == "--version") {
            cl.m_bVersion = true;
            return ECommandLineRead::Version;
        } else if (arg.size() > 1 && arg[1] == 'b') {
            // Only the letter after the dash counts: -b, -bx and -blank all set the flag.
            cl.m_bIgnoreWhiteSpace = true;
        } else {
            message = "Illegal command line option: " + arg;
            return ECommandLineRead::Refused;
        }
    }
    if (cl.m_names.size() < 2) {
        message = "Too few file names on command line, at least 2 required";
        return ECommandLineRead::Refused;
    }
    // Both conditions must hold: "--auto A B C" is refused for want of -o, and "--auto -o R A B"
    // for having two names.
    if (cl.m_bAuto && (cl.m_names.size() != 3 || !cl.m_output)) {
        message = "The option --auto needs three file names and -o";
        return ECommandLineRead::Refused;
    }
    return ECommandLineRead::Run;
}

void ParseCommandLine(const std::vector<std::string>& args, const SCommandLineOps& ops) {
    SCommandLine cl;
    std::string message;
    const ECommandLineRead read = ReadCommandLine(args, cl, message);
    if (read == ECommandLineRead::Refused) {
        ops.ShowMessage(message);
        return;
    }
    if (read != ECommandLineRead::Run) {
        return;
    }
    // Only the compared files are tested, by their names and not their labels. The first one
    // missing ends the call, so no second message follows.
    for (const std::string& name : cl.m_names) {
        if (!ops.Exists(name)) {
            ops.ShowMessage("File name (" + name + ") does not exist");
            return;
        }
    }
    ops.Run(cl);
}

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    const std::size_t end = text.size();
    for (;;) {
        while (pos < end && text[pos] == ' ') {
            ++pos;
        }
        if (pos == end) {
            return tokens;
        }
        // text[pos] is not a space here, so stop lies beyond pos and no token is empty: "a  b "
        // gives "a" and "b". A tab or a quote stays part of its token.
        std::size_t stop = text.find(' ', pos);
        if (stop == std::string::npos) {
            stop = end;
        }
        tokens.push_back(text.substr(pos, stop - pos));
        pos = stop;
    }
}

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return args;
}

bool NamesOutputFile(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (IsOutputOption(arg)) {
            return true;
        }
    }
    return false;
}
