#pragma once

#include "ProfileRules.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the command line asks for, once read.
struct SCommandLine {
    bool m_bIgnoreWhiteSpace = false;
    std::vector<std::string> m_names; // two for a Diff, three for a Merge (predecessor first)
    std::optional<std::string> m_output;     // -o FILE
    std::optional<std::string> m_labels[3];  // --L1, --L2, --L3
    bool m_bAuto = false;
    bool m_bRefine = false; // --refine
    std::optional<ELineEnds> m_lineEnds;
    bool m_bHelp = false;
    bool m_bVersion = false;

    // The name shown for the n-th file named (0-based): its label, else its name.
    const std::string& DisplayName(int n) const {
        return m_labels[n] ? *m_labels[n] : m_names[n];
    }
};

// What the command-line parser needs from the program: it runs without a window, so
// tests hand in recorders and the application hands in the document and a message box.
struct SCommandLineOps {
    std::function<bool(const std::string& name)> Exists;
    std::function<void(const std::string& text)> ShowMessage;
    // Two names run a Diff, three a Merge.
    std::function<void(const SCommandLine& commandLine)> Run;
};

// The outcome of reading the arguments.
enum class ECommandLineRead { Run, Refused, Help, Version };

// Reads the arguments as the system handed them over (one argument a name or an option,
// spaces and all). Options and names stand in any order; problems are found in argument
// order. "-b..." sets the ignore-white-space flag; -o/--output, --L1..--L3, --auto,
// --line-ends, --help and --version are read as documented in kUsage; any other "-"
// argument is refused. Refused: message holds the text to show. No file is looked at.
ECommandLineRead ReadCommandLine(const std::vector<std::string>& args, SCommandLine& commandLine,
                                 std::string& message);

// Reads the arguments, tests the names for existence in order, and ends in exactly one
// Run or one message. --help and --version end in neither: the caller handles them before.
void ParseCommandLine(const std::vector<std::string>& args, const SCommandLineOps& ops);

// The old single-text form of a command line: tokens separated by spaces only, no quoting.
// Kept for callers that build a command line as one text; the program itself takes the
// arguments as given.
std::vector<std::string> SplitCommandLine(const std::string& text);

// The arguments after the program's name, as given.
std::vector<std::string> ArgumentsOf(int argc, char** argv);

// True when the arguments name an output file (-o, --output, --output=...), whether or
// not the rest of the command line is accepted: the exit status depends on it.
bool NamesOutputFile(const std::vector<std::string>& args);

// The windowed program's --help text and --version line.
extern const char kUsage[];
extern const char kVersionLine[];
