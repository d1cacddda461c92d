# SPDX-License-Identifier: GPL-3.0-or-later
# The update check of the Windows program: the appcast, version and signature checks shared in update/shared/
# (standard library, libxml2 and libsodium, no Qt) and the Windows parts here (download, question, install).
add_library(zrv_mingw_sodium STATIC IMPORTED GLOBAL)
set_target_properties(zrv_mingw_sodium PROPERTIES IMPORTED_LOCATION ${ZRV_MINGW_LIBS}/lib/libsodium.a
    INTERFACE_INCLUDE_DIRECTORIES ${ZRV_MINGW_LIBS}/include
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
    INTERFACE_LINK_LIBRARIES advapi32)
set(ZRV_UPDATE_XML zrv_mingw_libxml2)
set(ZRV_UPDATE_SODIUM zrv_mingw_sodium)
add_subdirectory(${PROJECT_SOURCE_DIR}/update/shared ${CMAKE_CURRENT_BINARY_DIR}/update_shared)

target_sources(zrv_win_window PRIVATE
    AutoUpgrader.cpp AutoUpgrader.h
    ProgramReplace.cpp ProgramReplace.h
    UpdateProgress.cpp UpdateProgress.h)
target_link_libraries(zrv_win_window PUBLIC zrv_update_shared shlwapi)
