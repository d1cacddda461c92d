// SPDX-License-Identifier: GPL-3.0-or-later
// Whether this test was built with AddressSanitizer, which keeps freed memory in quarantine (up to 256 MB)
// and adds shadow memory: resident or peak memory says nothing about the program there.
#pragma once

namespace zrv::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool AddressSanitizer = true;
#else
inline constexpr bool AddressSanitizer = false;
#endif
#else
inline constexpr bool AddressSanitizer = false;
#endif

} // namespace zrv::test
