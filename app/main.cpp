#include "CommandLine.h"
#include "QuorlexApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CQuorlexApp app;
    // Qt has taken its own options out of argv by now.
    app.InitInstance(JoinArguments(argc, argv));
    const int status = application.exec();
    app.ExitInstance();
    return status;
}
