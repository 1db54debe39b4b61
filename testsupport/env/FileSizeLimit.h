#pragma once
#include <sys/resource.h>

#include <csignal>

namespace testsupport {

// While it lives, no file of this process may grow past bytes: a write beyond fails with EFBIG
// as it would on a full disk (the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_ {};
    struct sigaction oldAction_ {};
};

}  // namespace testsupport
