/*
 * Reports source files that change on disk after being handed to Watch, which notes a stamp for
 * each. A notice about a file or its folder leads to Check, which compares every stamp afresh
 * instead of relying on the path in the notice. A file is signalled once and stays in ChangedFiles
 * until the next Watch starts a new list.
 */
#include "SourceWatcher.h"

#include <QFileInfo>

#include <sys/stat.h>

CSourceWatcher::CSourceWatcher(QObject* parent) : QObject(parent) {
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CSourceWatcher::Check);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CSourceWatcher::Check);
}

// When stat fails the default stamp comes back, so a file vanishing or appearing shows as a
// changed stamp.
CSourceWatcher::SStamp CSourceWatcher::StampOf(const QString& path) {
    SStamp stamp;
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0) {
        return stamp;
    }
    stamp.m_bExists = true;
    stamp.m_nSize = static_cast<qint64>(st.st_size);
    // Whole milliseconds: 12 s and 345678901 ns give 12345.
    stamp.m_nModified =
        static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    stamp.m_nInode = static_cast<quint64>(st.st_ino);
    return stamp;
}

void CSourceWatcher::Watch(const QStringList& files) {
    // Qt warns when removePaths gets an empty list, hence the checks.
    if (!m_watcher.files().isEmpty()) {
        m_watcher.removePaths(m_watcher.files());
    }
    if (!m_watcher.directories().isEmpty()) {
        m_watcher.removePaths(m_watcher.directories());
    }
    m_files.clear();
    for (const QString& file : files) {
        const QString path = QFileInfo(file).absoluteFilePath();
        m_files.push_back({path, StampOf(path), false});
    }
    Rearm();
}

void CSourceWatcher::Rearm() {
    // Each file and its folder; a file replaced by a rename has lost its watch and gets
    // it back here, once a file of its name exists again.
    QStringList wanted;
    for (const SFile& file : m_files) {
        const QFileInfo info(file.m_strPath);
        if (info.exists() && !m_watcher.files().contains(file.m_strPath)) {
            wanted << file.m_strPath;
        }
        const QString folder = info.absolutePath();
        // Looking in wanted too keeps a folder shared by several files from being added twice.
        if (!m_watcher.directories().contains(folder) && !wanted.contains(folder) &&
            QFileInfo(folder).isDir()) {
            wanted << folder;
        }
    }
    if (!wanted.isEmpty()) {
        m_watcher.addPaths(wanted);
    }
}

void CSourceWatcher::Check() {
    for (SFile& file : m_files) {
        const SStamp now = StampOf(file.m_strPath);
        if (now == file.m_stamp) {
            continue;
        }
        // The stamp follows later changes too, though only the first is signalled.
        file.m_stamp = now;
        if (!file.m_bChanged) {
            file.m_bChanged = true;
            emit SourceChanged(file.m_strPath);
        }
    }
    Rearm();
}

QStringList CSourceWatcher::ChangedFiles() const {
    QStringList changed;
    for (const SFile& file : m_files) {
        if (file.m_bChanged) {
            changed << file.m_strPath;
        }
    }
    return changed;
}
