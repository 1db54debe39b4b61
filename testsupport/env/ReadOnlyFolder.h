#pragma once
#include <QString>

namespace testsupport {

// While it lives, no file can be made or removed in the folder by the thread that made it: the
// folder's mode becomes 0555, and a test running as root gives up, on this thread only, the right
// to override file modes (which would let it write anyway). Files already in the folder stay
// writable, as on a read-only folder a person set up by hand. Undone when it ends.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QString folder_;
    unsigned oldMode_ = 0;
    bool capsDropped_ = false;
};

}  // namespace testsupport
