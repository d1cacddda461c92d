# SPDX-License-Identifier: GPL-3.0-or-later
# The maker's sites and the update key, for both front ends. The defaults lie under the reserved .example domain, which never
# answers, so that a build nobody configured contacts no stranger's server; README.md says how to set the real
# ones.
set(ZRV_HOME_URL "https://www.zorvat.example" CACHE STRING "The maker's home site: help, home and donation pages")
set(ZRV_WEB_URL "https://web.zorvat.example" CACHE STRING "The maker's web site: the notice page")
set(ZRV_UPDATE_URL "https://update.zorvat.example" CACHE STRING "The maker's update site")
include(${CMAKE_CURRENT_LIST_DIR}/MakerUrl.cmake)
foreach(variable ZRV_HOME_URL ZRV_WEB_URL ZRV_UPDATE_URL)
    zrv_require_maker_url(${variable})
endforeach()
set(ZRV_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key that update information and files are signed with (base64 of its 32 bytes); empty: never install")
if(ZRV_UPDATE_PUBLIC_KEY AND NOT ZRV_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=?=?$")
    message(FATAL_ERROR "ZRV_UPDATE_PUBLIC_KEY must be the base64 of a 32-byte Ed25519 public key")
endif()
# The Windows program gives up a download of a new version that brings less than 4 KiB/s over a window of this
# length (after the first); the tests' loopback copy shortens it, so that a stalled server ends in seconds.
set(ZRV_UPDATE_RATE_WINDOW_MS 30000 CACHE INTERNAL "")
