#pragma once
#include <QString>

#include <optional>

namespace testsupport {

// While it lives, file modes bind the thread that made it even when the test runs as root: the
// thread gives up the right to override them (which would let it write anyway). Other threads
// keep theirs. Undone when it ends.
class FileModesBind {
public:
    FileModesBind();
    ~FileModesBind();
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;

private:
    bool dropped_ = false;
};

// While it lives, no file can be made or removed in the folder by the thread that made it: the
// folder's mode becomes 0555, and file modes bind the thread (FileModesBind). Files already in
// the folder stay writable, as on a read-only folder a person set up by hand. Undone when it ends.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QString folder_;
    unsigned oldMode_ = 0;
    std::optional<FileModesBind> binds_;
};

}  // namespace testsupport
