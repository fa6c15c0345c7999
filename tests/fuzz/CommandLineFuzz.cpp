// The windowed program's command-line parser on any arguments (the input split at NUL
// bytes): every command line ends in exactly one Diff, one Merge or one message; a Diff
// or a Merge gets the names as they were typed, in order, each of them there.
#include "CommandLine.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qfuzz::CInput in(data, size);
    // Names whose length is a multiple of 5 do not exist.
    std::vector<std::string> args = {"quorlex"};
    while (!in.Rest().empty() && args.size() < 16) {
        args.emplace_back(in.Until(std::string_view("\0", 1)));
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const std::string text = JoinArguments(static_cast<int>(args.size()), argv.data());
    const std::string detail = "command line: " + qfuzz::Escape(text);

    int outcomes = 0;
    std::vector<std::string> names;
    SCommandLineOps ops;
    ops.Exists = [&](const std::string& name) {
        FUZZ_CHECK(!name.empty() && name.find(' ') == std::string::npos, detail);
        return name.size() % 5 != 0;
    };
    ops.ShowMessage = [&](const std::string&) { ++outcomes; };
    ops.RunDiff = [&](bool, const std::string& a, const std::string& b) {
        ++outcomes;
        names = {a, b};
    };
    ops.RunMerge = [&](bool, const std::string& p, const std::string& a, const std::string& b) {
        ++outcomes;
        names = {p, a, b};
    };
    ParseCommandLine(text, ops);
    FUZZ_CHECK(outcomes == 1, detail + "\noutcomes: " + std::to_string(outcomes));
    if (names.empty()) {
        return 0;
    }
    // The words of the line that are not options, as typed.
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = text.find(' ', at);
        const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        if (!word.empty() && word[0] != '-') {
            words.push_back(word);
        }
    }
    FUZZ_CHECK(names == words, detail);
    for (const std::string& n : names) {
        FUZZ_CHECK(n.size() % 5 != 0, detail + "\na missing file was taken: " + qfuzz::Escape(n));
    }
    return 0;
}
