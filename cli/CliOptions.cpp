/*
 * Turns the command line of the comparison and merge program into an SCliOptions, or into one line
 * of text saying why it cannot be accepted. A single pass over argv sorts file names from options
 * and stores each option as it is met. Checks that need the whole line, such as the number of
 * files against the mode, wait until that pass is over. Parsing stops at the first error, and
 * nothing is printed or opened here: the help text is only defined, and the caller acts on the
 * help and version flags.
 */
#include "CliOptions.h"

#include <charconv>
#include <climits>
#include <cstring>

// The extern declaration in the header gives this array external linkage; a const at namespace
// scope would otherwise be private to this file. The parser does not read the text, so a changed
// option or default has to be changed here too.
const char kCliUsage[] =
    "Usage: quorlex-cli [OPTION]... FIRST SECOND                 two-way comparison\n"
    "       quorlex-cli [OPTION]... PREDECESSOR FIRST SECOND     three-way merge\n"
    "  -b, --ignore-space    ignore leading and trailing blanks and tabs when comparing lines\n"
    "      --work-harder     harder search (default: the profile's Diff/WorkHarder)\n"
    "      --line-window=N   line window (default: the profile's Diff/LineWindow, at least 100)\n"
    "      --refine          search each change again past the line window, so that moved\n"
    "                        blocks pair up (default: the profile's Diff/Refine)\n"
    "      --listing         the listing as the view shows it (default)\n"
    "      --codes           each display line as its code in two hex digits, a space, its text\n"
    "      --difftext        the difference text of the engine (two files only)\n"
    "      --result          the merge result: the included lines, each ending in CR LF\n"
    "                        (or as --line-ends says)\n"
    "      --line-ends=crlf|lf|source\n"
    "                        the line ends of --result and -o (default: the profile's\n"
    "                        Main/LineEnds, else crlf); source: what most lines of the\n"
    "                        files end with, LF on a tie\n"
    "      --conflict-markers  with --result or -o: each conflict between <<<<<<< NAME2,\n"
    "                        ======= and >>>>>>> NAME3 (its lines of the first file, then\n"
    "                        those of the second)\n"
    "      --L1 NAME, --L2 NAME, --L3 NAME\n"
    "                        the names shown for the first, second and third file named\n"
    "                        (--info, conflict markers)\n"
    "      --info            the five fields of the file-information bar\n"
    "  -o, --output=FILE     also write the merge result to FILE, as Save does\n"
    "      --color=WHEN      colour the listing: auto, always, never\n"
    "  -h, --help            show this help\n"
    "      --version         show the version\n"
    "A file named - is the file of that name; to read standard input, name /dev/stdin.\n"
    "Exit status: 0 no differences (no conflicts for a merge), 1 differences (conflicts),\n"
    "2 trouble.\n";

namespace {

// Takes the whole text as one decimal number and writes value only on success. Empty text, a
// leading blank or plus sign, and trailing characters as in "12x" all fail.
bool ParseInt(const std::string& text, int& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    long long v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    // The number is read as long long so that one too big for int is still seen: 3000000000
    // parses, then fails against INT_MAX. Text too long even for long long comes back as an error
    // in ec.
    if (ec != std::errc() || ptr != last || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

} // namespace

// Options are written as they are read, so after a false return they may be partly filled. The
// error is set only when the result is false. A repeated option overrides its earlier value,
// except that two different modes are refused.
bool ParseCliOptions(int argc, char** argv, SCliOptions& options, std::string& error) {
    bool modeGiven = false;
    // The flag tells a mode that was asked for from the Listing default: --codes alone replaces
    // the default, --listing --codes is an error, and --codes twice is accepted.
    auto setMode = [&](ECliMode mode) {
        if (modeGiven && options.m_mode != mode) {
            error = "only one of --listing, --codes, --difftext, --result, --info may be given";
            return false;
        }
        options.m_mode = mode;
        modeGiven = true;
        return true;
    };
    bool onlyFiles = false;
    for (int n = 1; n < argc; ++n) {
        std::string arg = argv[n];
        // After "--" even "-b" is a file name. An empty argument and a lone "-" count as files
        // everywhere.
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            options.m_files.push_back(arg);
            continue;
        }
        std::string value;
        bool hasValue = false;
        // Only long options are split at "=", so "-o=x" stays whole and ends as an unknown option.
        // The split is at the first "=": --output=a=b gives the value "a=b".
        if (arg.rfind("--", 0) == 0) {
            auto eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
        }
        // Without "=", the next argument is the value even if it begins with a dash, and moving n
        // on keeps the loop from reading it again. "--L1=" counts as given, with an empty value.
        auto takeValue = [&]() {
            if (hasValue) {
                return true;
            }
            if (n + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = argv[++n];
            return true;
        };
        auto noValue = [&]() {
            if (hasValue) {
                error = "option " + arg + " takes no value";
                return false;
            }
            return true;
        };
        if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "-b" || arg == "--ignore-space") {
            if (!noValue()) {
                return false;
            }
            options.m_bIgnoreWhiteSpace = true;
        } else if (arg == "--work-harder") {
            if (!noValue()) {
                return false;
            }
            options.m_bWorkHarder = true;
            // The separate flag records that the option was on the command line, which the value
            // alone cannot show.
            options.m_bWorkHarderGiven = true;
        } else if (arg == "--refine") {
            if (!noValue()) {
                return false;
            }
            options.m_bRefine = true;
            options.m_bRefineGiven = true;
        } else if (arg == "--line-window") {
            if (!takeValue()) {
                return false;
            }
            if (!ParseInt(value, options.m_nLineWindow) || options.m_nLineWindow < 0) {
                error = "--line-window needs a whole number of 0 or more, not '" + value + "'";
                return false;
            }
            options.m_bLineWindowGiven = true;
        } else if (arg == "--listing" || arg == "--codes" || arg == "--difftext" ||
                   arg == "--result" || arg == "--info") {
            if (!noValue()) {
                return false;
            }
            // Info is what remains after the other four, so a further mode needs its name both in
            // the condition above and here.
            ECliMode mode = arg == "--listing"    ? ECliMode::Listing
                            : arg == "--codes"    ? ECliMode::Codes
                            : arg == "--difftext" ? ECliMode::DiffText
                            : arg == "--result"   ? ECliMode::Result
                                                  : ECliMode::Info;
            if (!setMode(mode)) {
                return false;
            }
        } else if (arg == "-o" || arg == "--output") {
            if (!takeValue()) {
                return false;
            }
            // An empty m_strOutput means that no output was asked for, as the checks after the
            // loop rely on.
            if (value.empty()) {
                error = "--output needs a file name";
                return false;
            }
            options.m_strOutput = value;
        } else if (arg == "--line-ends") {
            if (!takeValue()) {
                return false;
            }
            ELineEnds lineEnds;
            if (!ParseLineEnds(value, lineEnds)) {
                error = "--line-ends must be crlf, lf or source";
                return false;
            }
            options.m_lineEnds = lineEnds;
        } else if (arg == "--conflict-markers") {
            if (!noValue()) {
                return false;
            }
            options.m_bConflictMarkers = true;
        } else if (arg == "--L1" || arg == "--L2" || arg == "--L3") {
            if (!takeValue()) {
                return false;
            }
            // The digit picks the slot: for "--L2", '2' - '1' is 1, the second label.
            options.m_labels[arg[3] - '1'] = value;
        } else if (arg == "--color") {
            if (!takeValue()) {
                return false;
            }
            if (value == "auto") {
                options.m_color = EColorWhen::Auto;
            } else if (value == "always") {
                options.m_color = EColorWhen::Always;
            } else if (value == "never") {
                options.m_color = EColorWhen::Never;
            } else {
                error = "--color must be auto, always or never";
                return false;
            }
        } else if (arg == "-h" || arg == "--help") {
            options.m_bHelp = true;
        } else if (arg == "--version") {
            options.m_bVersion = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    // Help and version need no files, so the checks below are skipped; an error met during the
    // pass has already returned false.
    if (options.m_bHelp || options.m_bVersion) {
        return true;
    }
    std::size_t count = options.m_files.size();
    // Tested before the general count, so that three files with --difftext get the more exact
    // message.
    if (options.m_mode == ECliMode::DiffText && count != 2) {
        error = "--difftext compares exactly two files";
        return false;
    }
    if (options.m_mode == ECliMode::DiffText && !options.m_strOutput.empty()) {
        error = "--output cannot be used with --difftext, which makes no merge result";
        return false;
    }
    if (count != 2 && count != 3) {
        error = "give two files to compare or three to merge";
        return false;
    }
    // Either way of getting a merge result is enough: --listing with -o accepts the markers too.
    if (options.m_bConflictMarkers && options.m_mode != ECliMode::Result &&
        options.m_strOutput.empty()) {
        error = "--conflict-markers goes with --result or -o";
        return false;
    }
    return true;
}
