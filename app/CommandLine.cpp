#include "CommandLine.h"

void ParseCommandLine(const std::string& text, const SCommandLineOps& ops) {
    std::string names[3];
    int count = 0;
    bool ignoreWhiteSpace = false;

    std::size_t pos = 0;
    const std::size_t end = text.size();
    for (;;) {
        while (pos < end && text[pos] == ' ') {
            ++pos;
        }
        if (pos == end) {
            break;
        }
        std::size_t stop = text.find(' ', pos);
        if (stop == std::string::npos) {
            stop = end;
        }
        std::string token = text.substr(pos, stop - pos);
        pos = stop;

        if (token[0] == '-') {
            // Only the letter after the dash counts: -b, -bx and -blank all set the flag.
            if (token.size() > 1 && token[1] == 'b') {
                ignoreWhiteSpace = true;
                continue;
            }
            ops.ShowMessage("Illegal command line option: " + token);
            return;
        }
        if (count == 3) {
            ops.ShowMessage("Too many file names on command line");
            return;
        }
        names[count++] = std::move(token);
    }

    if (count < 2) {
        ops.ShowMessage("Too few file names on command line, at least 2 required");
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (!ops.Exists(names[i])) {
            ops.ShowMessage("File name (" + names[i] + ") does not exist");
            return;
        }
    }
    if (count == 2) {
        ops.RunDiff(ignoreWhiteSpace, names[0], names[1]);
    } else {
        ops.RunMerge(ignoreWhiteSpace, names[0], names[1], names[2]);
    }
}

std::string JoinArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text += ' ';
        }
        text += argv[i];
    }
    return text;
}
