#pragma once

#include <functional>
#include <string>

// What the command-line parser needs from the program: it runs without a window, so
// tests hand in recorders and the application hands in the document and a message box.
struct SCommandLineOps {
    std::function<bool(const std::string& name)> Exists;
    std::function<void(const std::string& text)> ShowMessage;
    std::function<void(bool ignoreWhiteSpace, const std::string& first, const std::string& second)>
        RunDiff;
    std::function<void(bool ignoreWhiteSpace, const std::string& predecessor,
                       const std::string& first, const std::string& second)>
        RunMerge;
};

// Parses the text after the program's name: tokens split at spaces only, "-b..." sets
// the ignore-white-space flag, any other "-" token is refused, two names start a Diff and
// three a Merge (predecessor first). Ends in exactly one RunDiff, one RunMerge or one
// message.
void ParseCommandLine(const std::string& text, const SCommandLineOps& ops);

// The command line as one text: the arguments after the program's name joined by
// single spaces.
std::string JoinArguments(int argc, char** argv);
