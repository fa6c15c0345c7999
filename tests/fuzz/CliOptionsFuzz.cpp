// The command-line tool's option parser on any arguments (the input split at NUL bytes):
// what it accepts is a request that can be carried out as asked (two or three files, a
// window of 0 or more, no result file for the difference text), and writing that request
// out as options and parsing it again gives the same request.
#include "CliOptions.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

bool Parse(std::vector<std::string> args, SCliOptions& options, std::string& error) {
    args.insert(args.begin(), "quorlex-cli");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return ParseCliOptions(static_cast<int>(args.size()), argv.data(), options, error);
}

// The request as the options that ask for it, the files last after "--".
std::vector<std::string> Render(const SCliOptions& o) {
    std::vector<std::string> args;
    static const char* const kModes[] = {"--listing", "--codes", "--difftext", "--result", "--info"};
    static const char* const kColors[] = {"--color=auto", "--color=always", "--color=never"};
    args.push_back(kModes[static_cast<int>(o.m_mode)]);
    args.push_back(kColors[static_cast<int>(o.m_color)]);
    if (o.m_bIgnoreWhiteSpace) {
        args.push_back("-b");
    }
    if (o.m_bWorkHarderGiven) {
        args.push_back("--work-harder");
    }
    if (o.m_bLineWindowGiven) {
        args.push_back("--line-window=" + std::to_string(o.m_nLineWindow));
    }
    if (!o.m_strOutput.empty()) {
        args.push_back("--output=" + o.m_strOutput);
    }
    args.push_back("--");
    args.insert(args.end(), o.m_files.begin(), o.m_files.end());
    return args;
}

bool Same(const SCliOptions& a, const SCliOptions& b) {
    return a.m_files == b.m_files && a.m_mode == b.m_mode &&
           a.m_bIgnoreWhiteSpace == b.m_bIgnoreWhiteSpace && a.m_bWorkHarder == b.m_bWorkHarder &&
           a.m_bWorkHarderGiven == b.m_bWorkHarderGiven &&
           a.m_bLineWindowGiven == b.m_bLineWindowGiven &&
           (!a.m_bLineWindowGiven || a.m_nLineWindow == b.m_nLineWindow) &&
           a.m_strOutput == b.m_strOutput && a.m_color == b.m_color;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qfuzz::CInput in(data, size);
    const std::vector<std::string> args = qfuzz::ArgumentsOf(in);
    const std::string detail = qfuzz::DescribeArguments(args);

    SCliOptions options;
    std::string error;
    if (!Parse(args, options, error)) {
        FUZZ_CHECK(!error.empty(), detail);
        return 0;
    }
    if (options.m_bHelp || options.m_bVersion) {
        return 0;
    }
    const std::size_t files = options.m_files.size();
    FUZZ_CHECK(files == 2 || files == 3, detail);
    FUZZ_CHECK(options.m_mode != ECliMode::DiffText || files == 2, detail);
    // Nothing is accepted that could not be honoured.
    FUZZ_CHECK(!options.m_bLineWindowGiven || options.m_nLineWindow >= 0, detail);
    FUZZ_CHECK(options.m_mode != ECliMode::DiffText || options.m_strOutput.empty(), detail);

    SCliOptions again;
    std::string againError;
    FUZZ_CHECK(Parse(Render(options), again, againError), detail + "\nwritten out, refused: " + againError);
    FUZZ_CHECK(Same(options, again), detail + "\nwritten out, read differently");
    return 0;
}
