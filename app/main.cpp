#include "CommandLine.h"
#include "QuorlexApp.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // Qt takes its own options (-reverse, -style, -platform ...) out of argv when the
    // application object is made; the command line is what the user typed.
    const std::vector<std::string> args = ArgumentsOf(argc, argv);

    // Help, the version and a clean --auto merge need no window, so they are done before
    // anything of Qt is set up.
    SCommandLine commandLine;
    std::string message;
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
        break;
    case ECommandLineRead::Refused:
        break; // the window shows why
    }

    QApplication application(argc, argv);
    CQuorlexApp app;
    app.InitInstance(args);
    application.exec();
    app.ExitInstance();
    return app.ExitStatus();
}
