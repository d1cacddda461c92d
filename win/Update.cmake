# SPDX-License-Identifier: GPL-3.0-or-later
# The update check of the Windows program: the appcast, version and signature checks shared in update/shared/
# (standard library, libxml2 and libsodium, no Qt) and the Windows parts here (download, question, install).
add_library(zrv_mingw_sodium STATIC IMPORTED GLOBAL)
set_target_properties(zrv_mingw_sodium PROPERTIES IMPORTED_LOCATION ${ZRV_MINGW_LIBS}/lib/libsodium.a
    INTERFACE_INCLUDE_DIRECTORIES ${ZRV_MINGW_LIBS}/include
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
    INTERFACE_LINK_LIBRARIES advapi32)
set(shared ${PROJECT_SOURCE_DIR}/update/shared)
add_library(zrv_update_shared STATIC
    ${shared}/AppcastReader.cpp ${shared}/AppcastReader.h
    ${shared}/SignatureCheck.cpp ${shared}/SignatureCheck.h
    ${shared}/VersionNumber.cpp ${shared}/VersionNumber.h)
target_include_directories(zrv_update_shared PUBLIC ${shared})
target_link_libraries(zrv_update_shared PRIVATE zrv_mingw_libxml2 zrv_mingw_sodium)

target_sources(zrv_win_window PRIVATE
    AutoUpgrader.cpp AutoUpgrader.h
    ProgramReplace.cpp ProgramReplace.h
    UpdateProgress.cpp UpdateProgress.h)
target_link_libraries(zrv_win_window PUBLIC zrv_update_shared shlwapi)
