#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

// Watches the source files of the listing on the screen and says when one of them
// changes on disk. Editors often save by writing a new file and renaming it over the
// old one, which ends the system's watch on the old file; the watcher then follows the
// name, also through the moment when no file of that name exists, by watching the
// folders too. A change is a change of what the file is (its size, time of last
// modification, identity or existence), so that touching a neighbour in the same folder
// says nothing.
class CSourceWatcher : public QObject {
    Q_OBJECT
public:
    explicit CSourceWatcher(QObject* parent = nullptr);

    // Watches these files from now on, in place of any watched before; an empty list
    // stops watching.
    void Watch(const QStringList& files);
    // The files of the last Watch that have changed since; they stay changed until the
    // next Watch.
    QStringList ChangedFiles() const;

signals:
    // A watched file changed for the first time since Watch.
    void SourceChanged(const QString& file);

private:
    struct SStamp {
        bool m_bExists = false;
        qint64 m_nSize = -1;
        qint64 m_nModified = 0; // milliseconds since the epoch
        quint64 m_nInode = 0;
        bool operator==(const SStamp&) const = default;
    };
    struct SFile {
        QString m_strPath;
        SStamp m_stamp;
        bool m_bChanged = false;
    };
    static SStamp StampOf(const QString& path);
    void Check();
    void Rearm();

    QFileSystemWatcher m_watcher;
    std::vector<SFile> m_files;
};
