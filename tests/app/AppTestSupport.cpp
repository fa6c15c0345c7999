/*
 * Lets tests run the program without a person at the screen. A polling timer records and closes
 * modal message boxes, and a temporary directory holds the fixtures and the profile. The
 * environment must exist before StartApp, because its constructor points XDG_CONFIG_HOME at that
 * directory. The timer fires only in a running event loop; a modal box runs one itself, so a box
 * opened during InitInstance is caught too.
 */
#include "AppTestSupport.h"

#include "QuorlexApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>

CMessageCatcher::CMessageCatcher() {
    connect(&m_timer, &QTimer::timeout, this, &CMessageCatcher::Poll);
    m_timer.start(5);
}

void CMessageCatcher::Poll() {
    // The cast gives null both when no modal window is up and when it is another kind of dialog;
    // such a dialog stays open.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
        return;
    }
    SCaughtMessage message;
    message.text = box->text();
    message.caption = box->windowTitle();
    message.icon = box->icon();
    message.buttons = static_cast<int>(box->buttons().size());
    message.background = box->palette().color(QPalette::Window);
    m_messages.append(message);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
    } else {
        box->reject();
    }
}

CTestEnvironment::CTestEnvironment() {
    // Whatever the caller's environment says, the profile is looked for in here.
    QDir(m_dir.path()).mkpath("config");
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toLocal8Bit());
}

void CTestEnvironment::WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

void CTestEnvironment::WriteSmallComparisons() const {
    WriteFile("first.txt", "c0\nc1\nc2\nx1\nx2\nc3\nc4\nd1\nc5\nc6\n");
    WriteFile("second.txt", "c0\nc1\nc2\ny1\nc3\nc4\nc5\nc6\na1\n");
    WriteFile("base.txt", "c0\nc1\nc2\nc3\nc4\n");
    WriteFile("mine.txt", "c0\nm1\nc2\nc3\nc4\n");
    WriteFile("theirs.txt", "c0\nt1\nc2\nc3\nc4\nt9\n");
}

void CTestEnvironment::WriteProfile(const QByteArray& text) const {
    WriteFile("config/QUORLEX.INI", text);
}

void CTestEnvironment::RemoveProfile() const {
    QFile::remove(Path("config/QUORLEX.INI"));
}

std::unique_ptr<CQuorlexApp> StartApp(const std::string& commandLine) {
    auto app = std::make_unique<CQuorlexApp>();
    app->InitInstance(commandLine);
    return app;
}
