# SPDX-License-Identifier: Zlib
# What `cmake --install` puts where, the CMake package that lets another project link the toolkit
# (find_package(Zorv), Zorv::image and Zorv::window), the pkg-config files (zorv-image, zorv), and
# the packages that scripts/package.sh makes with CPack.
#
# Three components: "programs" (zorv, the tools and the sample pictures), which the Debian packages
# and the Windows zip hold; "debian", what only a Debian package needs (its lintian overrides and
# doc-base entry), which CPack takes and `cmake --install` leaves out; and "development" (the
# libraries, headers and CMake package).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CPACK_PACKAGE_NAME zorv)
set(CPACK_PACKAGE_VENDOR "The Zorv authors")
set(CPACK_PACKAGE_CONTACT "The Zorv authors <zorv@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "background lit by a light map in a window, on a small SDL2 toolkit")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE.txt)
# Binaries go into the packages stripped of their symbols.
set(CPACK_STRIP_FILES ON)

# The licence of what a package ships beside Zorv's own: the file goes into the package's
# licenses folder under the name.
function(zorv_shipped_license file name)
    if(EXISTS ${file})
        install(FILES ${file} DESTINATION licenses RENAME ${name} COMPONENT programs)
    else()
        message(WARNING "The licence of what the package ships, ${name}, is not at ${file}: the package lacks it")
    endif()
endfunction()
# The licences of libpng and libjpeg-turbo, which scripts/source-build.sh builds for Windows and the
# web and keeps beside their headers.
function(zorv_source_built_licenses)
    get_filename_component(png "${PNG_PNG_INCLUDE_DIR}/.." ABSOLUTE)
    zorv_shipped_license(${png}/share/licenses/libpng/LICENSE libpng.txt)
    get_filename_component(jpeg "${JPEG_INCLUDE_DIR}/.." ABSOLUTE)
    zorv_shipped_license(${jpeg}/share/licenses/libjpeg-turbo/LICENSE.md libjpeg-turbo.txt)
    zorv_shipped_license(${jpeg}/share/licenses/libjpeg-turbo/README.ijg libjpeg-ijg.txt)
endfunction()
# The text's words in lines of at most width characters.
function(zorv_wrap text width out)
    string(REGEX REPLACE "[ \n]+" ";" words "${text}")
    set(lines "")
    set(line "")
    foreach(word ${words})
        string(LENGTH "${line} ${word}" length)
        if(line STREQUAL "")
            set(line "${word}")
        elseif(length GREATER width)
            string(APPEND lines "${line}\n")
            set(line "${word}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    set(${out} "${lines}${line}" PARENT_SCOPE)
endfunction()
# SDL2's own install puts its licence under share/licenses.
get_filename_component(ZORV_SDL2_PREFIX "${SDL2_DIR}/../../.." ABSOLUTE)

# The web page is one folder for any static web server: the page, its script, its program and
# the sample pictures, a README of its own, and the licences of what the program has compiled in:
# SDL2, libpng, zlib, libjpeg-turbo and Emscripten's runtime.
if(EMSCRIPTEN)
    install(FILES ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/zorv.js ${CMAKE_BINARY_DIR}/zorv.wasm
        ${CMAKE_BINARY_DIR}/zorv.data DESTINATION . COMPONENT programs)
    configure_file(cmake/package/README-web.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/README.txt LICENSE.txt DESTINATION . COMPONENT programs)
    zorv_shipped_license(${ZORV_SDL2_PREFIX}/share/licenses/SDL2/LICENSE.txt SDL2.txt)
    zorv_source_built_licenses()
    # The web's zlib is built from Debian's source too.
    get_filename_component(ZORV_ZLIB_PREFIX "${ZLIB_INCLUDE_DIR}/.." ABSOLUTE)
    zorv_shipped_license(${ZORV_ZLIB_PREFIX}/share/licenses/zlib/LICENSE zlib.txt)
    zorv_shipped_license(/usr/share/doc/emscripten/copyright emscripten.txt)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_COMPONENTS_ALL programs)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_PACKAGE_FILE_NAME zorv-${PROJECT_VERSION}-web)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    include(CPack)
    return()
endif()

if(WIN32)
    # The zip is one folder: the programs, SDL2.dll and the pictures side by side, as zorv.exe
    # reads its pictures from the folder it runs in.
    set(ZORV_PROGRAMS_DIR .)
    set(ZORV_SAMPLES_DIR .)
    set(ZORV_DOCS_DIR .)
else()
    set(ZORV_PROGRAMS_DIR ${CMAKE_INSTALL_BINDIR})
    set(ZORV_SAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/zorv)
    # Named after the package, as Debian has it: /usr/share/doc/zorv.
    set(ZORV_DOCS_DIR ${CMAKE_INSTALL_DATADIR}/doc/zorv)
endif()

install(TARGETS zorv zorv-samples RUNTIME DESTINATION ${ZORV_PROGRAMS_DIR} COMPONENT programs)
if(TARGET tga_convert)
    install(TARGETS tga_convert RUNTIME DESTINATION ${ZORV_PROGRAMS_DIR} COMPONENT programs)
endif()
install(FILES ${CMAKE_BINARY_DIR}/background.tga ${CMAKE_BINARY_DIR}/light.tga DESTINATION ${ZORV_SAMPLES_DIR}
    COMPONENT programs)
if(TARGET docs)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/docs/html DESTINATION ${ZORV_DOCS_DIR} COMPONENT programs)
endif()

if(WIN32)
    # For Windows users: a README of their own with Windows line ends, the licences, and SDL2.dll.
    configure_file(cmake/package/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
    configure_file(LICENSE.txt ${CMAKE_BINARY_DIR}/LICENSE.txt NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION . COMPONENT programs)
    install(FILES $<TARGET_FILE:SDL2::SDL2> DESTINATION ${ZORV_PROGRAMS_DIR} COMPONENT programs)
    zorv_shipped_license(${ZORV_SDL2_PREFIX}/share/licenses/SDL2/LICENSE.txt SDL2.txt)
    if(TARGET tga_convert)
        zorv_source_built_licenses()
        # Debian's zlib for mingw-w64.
        zorv_shipped_license(/usr/share/doc/libz-mingw-w64-dev/copyright zlib.txt)
    endif()
    zorv_shipped_license(/usr/share/doc/mingw-w64-x86-64-dev/copyright mingw-w64.txt)
else()
    # The installed tree's own documents, laid out as a Debian package has them: a README written
    # for it (the source's speaks of the source), whose parts about tga_convert, between
    # "<!-- tga_convert -->" and "<!-- end -->", stay where the build has it; the copyright file;
    # the changelog and the manual pages, compressed.
    file(READ cmake/package/README.md readme)
    if(TARGET tga_convert)
        string(REGEX REPLACE "<!-- (tga_convert|end) -->\n" "" readme "${readme}")
    else()
        string(REGEX REPLACE "<!-- tga_convert -->\n[^<]*<!-- end -->\n" "" readme "${readme}")
    endif()
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package/README.md CONTENT "${readme}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS cmake/package/README.md)
    install(FILES ${CMAKE_BINARY_DIR}/package/README.md DESTINATION ${ZORV_DOCS_DIR} COMPONENT programs)
    install(FILES cmake/package/copyright DESTINATION ${ZORV_DOCS_DIR} COMPONENT programs)
    install(FILES cmake/package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zorv
        COMPONENT debian EXCLUDE_FROM_ALL)
    if(TARGET docs)
        install(FILES cmake/package/doc-base DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base RENAME zorv
            COMPONENT debian EXCLUDE_FROM_ALL)
    endif()
    configure_file(cmake/package/changelog ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
    set(compressed ${CMAKE_BINARY_DIR}/package/changelog.gz)
    set(pages zorv zorv-samples)
    if(TARGET tga_convert)
        list(APPEND pages tga_convert)
    endif()
    foreach(page ${pages})
        configure_file(docs/man/${page}.1 ${CMAKE_BINARY_DIR}/package/${page}.1 @ONLY)
        list(APPEND compressed ${CMAKE_BINARY_DIR}/package/${page}.1.gz)
    endforeach()
    foreach(file ${compressed})
        string(REGEX REPLACE "\\.gz$" "" plain ${file})
        add_custom_command(OUTPUT ${file} COMMAND gzip -9nc ${plain} > ${file} DEPENDS ${plain} VERBATIM)
    endforeach()
    add_custom_target(package_files ALL DEPENDS ${compressed})
    install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${ZORV_DOCS_DIR} COMPONENT programs)
    foreach(page ${pages})
        install(FILES ${CMAKE_BINARY_DIR}/package/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT programs)
    endforeach()
endif()

# The toolkit for other projects: the library without SDL2 and the one on it, each with its own
# export, so that a project that reads and writes pictures alone needs no SDL2 to find the package.
install(TARGETS zorv_image EXPORT ZorvImageTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS zorv_window EXPORT ZorvWindowTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT development)
install(FILES ${ZORV_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorv COMPONENT development)
set(ZORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zorv)
install(EXPORT ZorvImageTargets NAMESPACE Zorv:: DESTINATION ${ZORV_CMAKE_DIR} COMPONENT development)
install(EXPORT ZorvWindowTargets NAMESPACE Zorv:: DESTINATION ${ZORV_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/ZorvConfig.cmake.in ${CMAKE_BINARY_DIR}/ZorvConfig.cmake
    INSTALL_DESTINATION ${ZORV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZorvConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZorvConfig.cmake ${CMAKE_BINARY_DIR}/ZorvConfigVersion.cmake
    DESTINATION ${ZORV_CMAKE_DIR} COMPONENT development)

# For a build that is not CMake's: pkg-config zorv-image, or zorv for the window too, wherever the
# tree was installed.
file(RELATIVE_PATH ZORV_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZORV_PC_TO_PREFIX "${ZORV_PC_TO_PREFIX}")
foreach(pc zorv-image zorv)
    configure_file(cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()

set(CPACK_COMPONENTS_ALL programs)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_PACKAGE_FILE_NAME zorv-${PROJECT_VERSION}-windows-x86_64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    else()
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    endif()
    set(CPACK_COMPONENTS_ALL programs debian)
    # The libraries the programs link come from the programs themselves, through dpkg-shlibdeps,
    # which takes a cross-built program's from the packages of its own architecture (arm64's under
    # multiarch). OpenGL is what no program links: SDL loads it when it makes zorv's accelerated
    # renderer, and needs the GL loader, a GLX vendor and Mesa's drivers, which a bare system
    # lacks.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libglx-mesa0 | libglx-vendor, libgl1-mesa-dri")
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY, which CPack puts first. What each program
    # does is what its manual page's NAME says, which the tests hold against its --help.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Zorv opens a 640 x 480 window and, frame after frame, lights a background
picture with the red channel of a light map, both TGA files from the folder it
runs in; sample pictures are in /usr/share/zorv.")
    foreach(page ${pages})
        file(READ docs/man/${page}.1 text)
        string(REGEX MATCH "\n\\.SH NAME\n[^ ]+ \\\\- ([^\n]*)" name "${text}")
        string(REPLACE "\\-" "-" summary "${CMAKE_MATCH_1}")
        zorv_wrap("${page}: ${summary}." 79 paragraph)
        string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "\n.\n${paragraph}")
    endforeach()
    set(CPACK_DEBIAN_FILE_NAME zorv_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
endif()
include(CPack)
