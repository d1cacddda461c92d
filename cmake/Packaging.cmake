# SPDX-License-Identifier: GPL-3.0-or-later
# The files around the program that a desktop and a distribution expect (launcher, AppStream metadata,
# icons, manual page, Debian documentation), installed to the GNUInstallDirs places, and the Debian
# package that CPack makes of them (scripts/package.sh builds it).

set(ZRV_APP_ID com.zorvat.zrv_shutdown)
set(ZRV_PACKAGE_NAME zrv-shutdown) # Debian package names may not contain "_"
set(ZRV_PACKAGE_MAINTAINER "Zorvat <packages@zorvat.example>" CACHE STRING
    "The Maintainer field of the Debian package")

# A function, so that its working names stay out of the scope the tests are added from.
function(zrv_add_desktop_files)
    # The icon has one source, the SVG; every PNG size is drawn from it at build time.
    find_program(ZRV_RSVG_CONVERT rsvg-convert)
    if(NOT ZRV_RSVG_CONVERT)
        message(FATAL_ERROR "rsvg-convert draws the icons; install it with: scripts/deps.sh run (Debian's librsvg2-bin)")
    endif()
    find_program(ZRV_GZIP gzip REQUIRED)

    set(data ${PROJECT_SOURCE_DIR}/data)
    set(out ${PROJECT_BINARY_DIR}/data)
    set(generated)
    foreach(size 16 22 32 48 64 128 256)
        set(png ${out}/icons/${size}x${size}/${ZRV_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/icons/${size}x${size}
            COMMAND ${ZRV_RSVG_CONVERT} --width=${size} --height=${size} --format=png --output=${png}
                    ${data}/icons/zrv_shutdown.svg
            DEPENDS ${data}/icons/zrv_shutdown.svg
            COMMENT "Drawing the ${size} px icon" VERBATIM)
        list(APPEND generated ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()

    # Debian wants manual pages and changelogs compressed with gzip -9, and without the time stamp in the
    # header (-n) that would make each build of the same text differ.
    foreach(source zrv_shutdown.1 debian/changelog)
        get_filename_component(name ${source} NAME)
        add_custom_command(OUTPUT ${out}/${name}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${data}/${source} ${out}/${name}
            COMMAND ${ZRV_GZIP} -9nf ${out}/${name}
            DEPENDS ${data}/${source}
            VERBATIM)
        list(APPEND generated ${out}/${name}.gz)
    endforeach()
    add_custom_target(zrv_desktop_files ALL DEPENDS ${generated})

    # The home page is the one the program itself opens.
    configure_file(${data}/${ZRV_APP_ID}.metainfo.xml.in ${out}/${ZRV_APP_ID}.metainfo.xml @ONLY)

    install(FILES ${data}/${ZRV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${out}/${ZRV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${data}/icons/zrv_shutdown.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ZRV_APP_ID}.svg)
    install(FILES ${out}/zrv_shutdown.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    # In the build tree too, where the program and the tests look for it (see web/LocalHelp.cpp).
    configure_file(${data}/help/zrv_shutdown.html ${PROJECT_BINARY_DIR}/share/zrv_shutdown/zrv_shutdown.html COPYONLY)
    # The help that 使用帮助 opens when the build has no maker's site to send the user to.
    install(FILES ${data}/help/zrv_shutdown.html DESTINATION ${CMAKE_INSTALL_DATADIR}/zrv_shutdown)
    # Named after the package rather than the project, where Debian looks for them.
    install(FILES ${data}/debian/copyright ${out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZRV_PACKAGE_NAME})
endfunction()
zrv_add_desktop_files()

# The Debian package. Its file keeps the program's name; the package inside is called zrv-shutdown.
find_program(ZRV_DPKG dpkg)
if(ZRV_DPKG)
    execute_process(COMMAND ${ZRV_DPKG} --print-architecture
        OUTPUT_VARIABLE ZRV_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZRV_DEB_ARCHITECTURE})
    set(CPACK_DEBIAN_FILE_NAME ${PROJECT_NAME}_${PROJECT_VERSION}_${ZRV_DEB_ARCHITECTURE}.deb)
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_NAME ${ZRV_PACKAGE_NAME})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Whatever the builder's umask, directories in the package are rwxr-xr-x as Debian requires.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZRV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZRV_HOME_URL})
# The shared libraries give most of Depends; the program also loads Qt's own Chinese texts for the
# standard buttons, and powers off through logind.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "default-logind | logind")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "power the computer off at a chosen time of day")
# CPack keeps the line breaks: Debian wants them before 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [=[
Zorvat Timed Shutdown (Zorvat定时关机) is a small desktop utility: pick a time
of day and press Start, and a countdown with a shrinking bar runs; at that
second the computer is powered off through logind. The program stays in the
notification area while it counts down, and says plainly when the system
refuses to power off.

A countdown can also be armed, cancelled and queried from the command line or
over D-Bus, and tried safely with --dry-run.]=])
include(CPack)
