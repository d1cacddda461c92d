# SPDX-License-Identifier: GPL-3.0-or-later
# The maker's sites, for both front ends. The defaults lie under the reserved .example domain, which never
# answers, so that a build nobody configured contacts no stranger's server; README.md says how to set the real
# ones.
set(ZRV_HOME_URL "https://www.zorvat.example" CACHE STRING "The maker's home site: help, home and donation pages")
set(ZRV_WEB_URL "https://web.zorvat.example" CACHE STRING "The maker's web site: the notice page")
set(ZRV_UPDATE_URL "https://update.zorvat.example" CACHE STRING "The maker's update site")
include(${CMAKE_CURRENT_LIST_DIR}/MakerUrl.cmake)
foreach(variable ZRV_HOME_URL ZRV_WEB_URL ZRV_UPDATE_URL)
    zrv_require_maker_url(${variable})
endforeach()
