#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>

class CQuorlexApp;

// What a message box showed before the catcher closed it.
struct SCaughtMessage {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QColor background;
};

// Closes every modal message box that comes up while it lives, with OK, and records it.
class CMessageCatcher : public QObject {
    Q_OBJECT
public:
    CMessageCatcher();
    QList<SCaughtMessage> m_messages;

private:
    void Poll();
    QTimer m_timer;
};

// A private profile directory and a place for the fixtures of one test program.
class CTestEnvironment {
public:
    CTestEnvironment();
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    std::string PathStd(const QString& name) const { return Path(name).toStdString(); }
    void WriteFile(const QString& name, const QByteArray& bytes) const;
    // first.txt and second.txt for a Diff (rows 0-2 common, 3-4 change-from, 5 change-to,
    // 6-7 common, 8 deleted, 9-10 common, 11 added); base.txt, mine.txt and theirs.txt for
    // a Merge with one conflict.
    void WriteSmallComparisons() const;
    // Writes QUORLEX.INI into the configuration directory.
    void WriteProfile(const QByteArray& text) const;
    void RemoveProfile() const;

private:
    QTemporaryDir m_dir;
};

// Starts the program as main() does, with the given command line.
std::unique_ptr<CQuorlexApp> StartApp(const std::string& commandLine);
