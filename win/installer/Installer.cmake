# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer, made with NSIS's makensis from zrv_shutdown.nsi around the program built here.
find_program(ZRV_MAKENSIS makensis)

# zrv_add_installer(TARGET VERSION MAJOR.MINOR OUTPUT FILE [ALL]): a target that makes the installer FILE of
# the program built here, saying that it is version VERSION.
function(zrv_add_installer target)
    cmake_parse_arguments(arg "ALL" "VERSION;OUTPUT" "" ${ARGN})
    if(NOT ZRV_MAKENSIS)
        message(FATAL_ERROR "The Windows installer is made with NSIS: install Debian's nsis (scripts/deps.sh windows)")
    endif()
    set(script ${PROJECT_SOURCE_DIR}/win/installer/zrv_shutdown.nsi)
    # makensis reads a script without a byte-order mark in the ANSI code page unless told otherwise.
    add_custom_command(OUTPUT ${arg_OUTPUT}
        COMMAND ${ZRV_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${arg_VERSION}
                -DPROGRAM=$<TARGET_FILE:zrv_shutdown> -DICON=${CMAKE_BINARY_DIR}/win/zrv_shutdown.ico
                -DOUTFILE=${arg_OUTPUT} ${script}
        DEPENDS zrv_shutdown zrv_win_icon ${script} VERBATIM)
    if(arg_ALL)
        add_custom_target(${target} ALL DEPENDS ${arg_OUTPUT})
    else()
        add_custom_target(${target} DEPENDS ${arg_OUTPUT})
    endif()
endfunction()

if(ZRV_MAKENSIS)
    zrv_add_installer(zrv_shutdown_setup VERSION ${PROJECT_VERSION}
        OUTPUT ${CMAKE_BINARY_DIR}/zrv_shutdown-${PROJECT_VERSION}-setup.exe)
endif()
