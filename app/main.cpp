#include "CommandLine.h"
#include "FirstScreenProbe.h"
#include "MainFrame.h"
#include "PreparedComparison.h"
#include "Profile.h"
#include "ProfileRules.h"
#include "QuorlexApp.h"
#include "QuorlexDoc.h"

#include <QApplication>

#include <cstdio>

namespace {

// The comparison the command line asks for, started at once on a thread of its own so
// that the files are read and compared while Qt and the window are set up. The options
// are the profile's as the document will read them; should they differ by then, the
// document runs the comparison afresh.
std::unique_ptr<CPreparedComparison> PrepareComparison(const SCommandLine& commandLine) {
    CProfile profile(ProfilePath());
    CProfileSettings settings = ReadProfileSettings(profile, 0);
    if (commandLine.m_bRefine) {
        settings.m_bRefine = true;
    }
    auto prepared = std::make_unique<CPreparedComparison>(CPreparedComparison::SRequest{
        commandLine.m_names,
        CQuorlexDoc::ComparisonOptions(settings, commandLine.m_bIgnoreWhiteSpace)});
    return prepared->Started() ? std::move(prepared) : nullptr;
}

} // namespace

int main(int argc, char** argv) {
    FirstScreenProbe::MarkProgramStart();
    // Qt takes its own options (-reverse, -style, -platform ...) out of argv when the
    // application object is made; the command line is what the user typed.
    const std::vector<std::string> args = ArgumentsOf(argc, argv);

    // Help, the version and a clean --auto merge need no window, so they are done before
    // anything of Qt is set up.
    SCommandLine commandLine;
    std::string message;
    std::unique_ptr<CPreparedComparison> prepared;
    switch (ReadCommandLine(args, commandLine, message)) {
    case ECommandLineRead::Help:
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    case ECommandLineRead::Version:
        std::fputs(kVersionLine, stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    case ECommandLineRead::Run:
        if (commandLine.m_bAuto && RunAutoMerge(commandLine)) {
            return 0;
        }
        prepared = PrepareComparison(commandLine);
        break;
    case ECommandLineRead::Refused:
        break; // the window shows why
    }

    QApplication application(argc, argv);
    CQuorlexApp app;
    app.SetPrepared(std::move(prepared));
    app.InitInstance(args);
    FirstScreenProbe::Watch(*app.MainFrame().View());
    application.exec();
    app.ExitInstance();
    return app.ExitStatus();
}
