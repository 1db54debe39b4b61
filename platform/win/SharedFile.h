#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

namespace win::detail {

// A small file of the desktop folder that several processes read and change: every change runs
// under an exclusive lock of a companion ".lock" file and replaces the data file atomically, so a
// process killed half-way never leaves a torn table behind.
// True when the desktop folder is a folder of this user that nobody else may enter: a desktop
// that another user made or opened up is neither read nor served on.
bool DesktopIsPrivate(const QString& folder);

class SharedFile {
public:
    explicit SharedFile(const QString& name);

    // Reads the content under the lock, lets edit change it and writes it back when edit returns
    // true. False when the desktop folder cannot be used.
    bool Edit(const std::function<bool(QByteArray&)>& edit) const;
    // Reads the content under a shared lock.
    bool Read(QByteArray& out) const;

private:
    QString m_name;
};

}  // namespace win::detail
