#pragma once

namespace testsupport {

// The sanitizer build runs the same work several times slower than the plain one: a bound on how
// long a thing may take is stretched by this much there, and stays as it is in the plain build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 3;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

}  // namespace testsupport
