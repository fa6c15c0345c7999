// The windowed program's command-line parser on any arguments (the input split at NUL
// bytes): every command line ends in exactly one run or one message, unless it asks for
// help or the version; a run gets two or three names, each an argument as it was given,
// in the order given, each of them there.
#include "CommandLine.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qfuzz::CInput in(data, size);
    // Names whose length is a multiple of 5 do not exist.
    const std::vector<std::string> args = qfuzz::ArgumentsOf(in);
    const std::string detail = qfuzz::DescribeArguments(args);

    SCommandLine read;
    std::string message;
    const ECommandLineRead outcome = ReadCommandLine(args, read, message);
    FUZZ_CHECK((outcome == ECommandLineRead::Refused) == !message.empty(), detail);

    int outcomes = 0;
    std::vector<std::string> names;
    SCommandLineOps ops;
    ops.Exists = [&](const std::string& name) { return name.size() % 5 != 0; };
    ops.ShowMessage = [&](const std::string&) { ++outcomes; };
    ops.Run = [&](const SCommandLine& commandLine) {
        ++outcomes;
        names = commandLine.m_names;
    };
    ParseCommandLine(args, ops);
    if (outcome == ECommandLineRead::Help || outcome == ECommandLineRead::Version) {
        FUZZ_CHECK(outcomes == 0, detail);
        return 0;
    }
    FUZZ_CHECK(outcomes == 1, detail + "\noutcomes: " + std::to_string(outcomes));
    if (names.empty()) {
        return 0;
    }
    FUZZ_CHECK(names.size() == 2 || names.size() == 3, detail);
    // The names are arguments as given, in their order.
    std::size_t at = 0;
    for (const std::string& n : names) {
        while (at < args.size() && args[at] != n) {
            ++at;
        }
        FUZZ_CHECK(at < args.size(), detail + "\nnot an argument in order: " + qfuzz::Escape(n));
        ++at;
        FUZZ_CHECK(n.size() % 5 != 0, detail + "\na missing file was taken: " + qfuzz::Escape(n));
    }
    return 0;
}
