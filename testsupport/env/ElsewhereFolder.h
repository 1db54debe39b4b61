#pragma once
// A working directory that is not the program folder, as the programs meet it when a person starts
// them from anywhere (the editor command starts the editor from the checkout): while it lives the
// process works in a fresh empty folder, and Entries() tells what was made there, which should be
// nothing. The previous working directory comes back at its end.
#include "testsupport/env/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QStringList>

namespace testsupport {

class tElsewhereFolder {
public:
    tElsewhereFolder() : previous_(QDir::currentPath()), path_(MakeTempFolder(QStringLiteral("elsewhere")))
    {
        QDir::setCurrent(path_);
    }
    ~tElsewhereFolder() { QDir::setCurrent(previous_); }
    tElsewhereFolder(const tElsewhereFolder&) = delete;
    tElsewhereFolder& operator=(const tElsewhereFolder&) = delete;

    QString Path() const { return path_; }
    // Everything made in the folder, sub-folders' contents included, relative to it.
    QStringList Entries() const
    {
        QStringList found;
        const QDir root(path_);
        QDirIterator it(path_, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << root.relativeFilePath(it.next());
        found.sort();
        return found;
    }

private:
    QString previous_;
    QString path_;
};

}  // namespace testsupport
