#include "testsupport/env/ReadOnlyFolder.h"

#include <QFile>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The thread's capability sets (the kernel's own interface: capabilities belong to threads).
bool GetThreadCaps(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetThreadCaps(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Takes the mode-overriding capabilities out of (or back into) the thread's effective set; the
// permitted set keeps them, so they can come back.
bool SetModeOverride(bool on)
{
    __user_cap_data_struct data[2] {};
    if (!GetThreadCaps(data))
        return false;
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    data[0].effective = on ? (data[0].effective | (bits & data[0].permitted)) : (data[0].effective & ~bits);
    return SetThreadCaps(data);
}

}  // namespace

FileModesBind::FileModesBind()
{
    if (::geteuid() == 0)
        dropped_ = SetModeOverride(false);
}

FileModesBind::~FileModesBind()
{
    if (dropped_)
        SetModeOverride(true);
}

ReadOnlyFolder::ReadOnlyFolder(const QString& folder) : folder_(folder)
{
    struct stat st {};
    const QByteArray path = QFile::encodeName(folder_);
    if (::stat(path.constData(), &st) == 0)
        oldMode_ = st.st_mode & 07777;
    ::chmod(path.constData(), 0555);
    binds_.emplace();
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    binds_.reset();  // the rights come back before the folder's mode is put back
    ::chmod(QFile::encodeName(folder_).constData(), oldMode_ ? oldMode_ : 0700);
}

}  // namespace testsupport
