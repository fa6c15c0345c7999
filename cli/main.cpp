// quorlex-cli: the comparison document driven from a terminal or a script.
#include "CliOptions.h"
#include "DiffFiles.h"
#include "MessageSink.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

class CStderrSink : public CMessageSink {
public:
    void ShowMessage(const std::string& text) override { std::cerr << text << '\n'; }
};

// Writes a store's text to standard output as it is, block by block.
bool WriteStore(const CTextStore& store) {
    for (int b = 0; b < store.BlockCount(); ++b) {
        std::size_t n = static_cast<std::size_t>(store.BlockEnd(b) - store.BlockStart(b));
        if (n && std::fwrite(store.BlockStart(b), 1, n, stdout) != n) {
            return false;
        }
    }
    return std::fflush(stdout) == 0;
}

int RunDiffText(const SCliOptions& options) {
    CStderrSink sink;
    CDiffText text;
    if (!DiffFiles(options.m_files[0], options.m_files[1], text, options.m_bIgnoreWhiteSpace,
                   options.m_bWorkHarder, options.m_nLineWindow, &sink)) {
        sink.ShowMessage("Diff failed");
        return 2;
    }
    if (!WriteStore(text.m_text)) {
        sink.ShowMessage("Unable to write the output");
        return 2;
    }
    bool differ = false;
    for (std::uint8_t mark : text.m_lineMarks) {
        if (mark != DL_CONTENT) {
            differ = true;
            break;
        }
    }
    return differ ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    SCliOptions options;
    std::string error;
    if (!ParseCliOptions(argc, argv, options, error)) {
        std::cerr << "quorlex-cli: " << error << '\n' << kCliUsage;
        return 2;
    }
    if (options.m_bHelp) {
        std::cout << kCliUsage;
        return 0;
    }
    if (options.m_bVersion) {
        std::cout << "quorlex-cli 1.0\n";
        return 0;
    }
    switch (options.m_mode) {
    case ECliMode::DiffText:
        return RunDiffText(options);
    default:
        std::cerr << "quorlex-cli: this output is not available yet\n";
        return 2;
    }
}
