#include "testsupport/env/HeapInUse.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime exports its allocation count; GCC ships the runtime but not
// the header that declares it, so it is declared here.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace testsupport {

std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // Small blocks in the arena, and large ones that were given pages of their own.
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace testsupport
