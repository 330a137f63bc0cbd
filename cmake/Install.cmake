# SPDX-License-Identifier: Zlib
# What `cmake --install` puts where, in three components: "programs" (zorv, the tools, the sample
# pictures and their documents), which the packages hold; "debian", what only a Debian package
# needs (its lintian overrides and doc-base entry), which CPack takes and `cmake --install` leaves
# out; and "development": the libraries, their headers, the CMake package that lets another
# project link them (find_package(Zorv): Zorv::image, Zorv::codecs and Zorv::window) and the
# pkg-config files (zorv-image, zorv-codecs, zorv).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The web page is one folder for any static web server: the page, its script, its program and
# the sample pictures, and a README of its own.
if(EMSCRIPTEN)
    install(FILES ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/zorv.js ${CMAKE_BINARY_DIR}/zorv.wasm
        ${CMAKE_BINARY_DIR}/zorv.data DESTINATION . COMPONENT programs)
    configure_file(cmake/package/README-web.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/README.txt LICENSE.txt DESTINATION . COMPONENT programs)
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

# The programs and the manual pages of those this build has.
set(ZORV_PROGRAMS)
foreach(program zorv zorv-samples tga_convert zorv-preview)
    if(TARGET ${program})
        list(APPEND ZORV_PROGRAMS ${program})
    endif()
endforeach()
install(TARGETS ${ZORV_PROGRAMS} RUNTIME DESTINATION ${ZORV_PROGRAMS_DIR} COMPONENT programs)
install(FILES ${CMAKE_BINARY_DIR}/background.tga ${CMAKE_BINARY_DIR}/light.tga DESTINATION ${ZORV_SAMPLES_DIR}
    COMPONENT programs)
if(TARGET docs)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/docs/html DESTINATION ${ZORV_DOCS_DIR} COMPONENT programs)
endif()

if(WIN32)
    # For Windows users: a README of their own with Windows line ends, the licence, and SDL2.dll.
    configure_file(cmake/package/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
    configure_file(LICENSE.txt ${CMAKE_BINARY_DIR}/LICENSE.txt NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION . COMPONENT programs)
    if(TARGET SDL2::SDL2)
        install(FILES $<TARGET_FILE:SDL2::SDL2> DESTINATION ${ZORV_PROGRAMS_DIR} COMPONENT programs)
    endif()
else()
    # The installed tree's own documents, laid out as a Debian package has them: a README written
    # for it (the source's speaks of the source), whose parts about a program, between
    # "<!-- zorv -->" (or tga_convert) and "<!-- end -->", stay where the build has the program;
    # the copyright file; the changelog and the manual pages, compressed.
    file(READ cmake/package/README.md readme)
    foreach(program zorv tga_convert)
        if(TARGET ${program})
            string(REGEX REPLACE "<!-- ${program} -->\n([^<]*)<!-- end -->\n" "\\1" readme "${readme}")
        else()
            string(REGEX REPLACE "<!-- ${program} -->\n[^<]*<!-- end -->\n" "" readme "${readme}")
        endif()
    endforeach()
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
    foreach(page ${ZORV_PROGRAMS})
        configure_file(docs/man/${page}.1 ${CMAKE_BINARY_DIR}/package/${page}.1 COPYONLY)
        list(APPEND compressed ${CMAKE_BINARY_DIR}/package/${page}.1.gz)
    endforeach()
    foreach(file ${compressed})
        string(REGEX REPLACE "\\.gz$" "" plain ${file})
        add_custom_command(OUTPUT ${file} COMMAND gzip -9nc ${plain} > ${file} DEPENDS ${plain} VERBATIM)
    endforeach()
    add_custom_target(package_files ALL DEPENDS ${compressed})
    install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${ZORV_DOCS_DIR} COMPONENT programs)
    foreach(page ${ZORV_PROGRAMS})
        install(FILES ${CMAKE_BINARY_DIR}/package/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT programs)
    endforeach()
endif()

# The toolkit for other projects: the library without SDL2 and the one on it, each with its own
# export, so that a project that reads and writes images alone needs no SDL2 to find the package.
set(ZORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zorv)
function(zorv_install_library target export)
    install(TARGETS ${target} EXPORT ${export} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    get_property(headers GLOBAL PROPERTY ZORV_PUBLIC_HEADERS_${target})
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorv COMPONENT development)
    install(EXPORT ${export} NAMESPACE Zorv:: DESTINATION ${ZORV_CMAKE_DIR} COMPONENT development)
endfunction()
zorv_install_library(zorv_image ZorvImageTargets)
if(TARGET zorv_codecs)
    zorv_install_library(zorv_codecs ZorvCodecsTargets)
    # How a project of its own finds libwebp, which installs no CMake package on Debian.
    if("WEBP" IN_LIST ZORV_CODECS_OPTIONAL)
        install(FILES cmake/FindWebP.cmake DESTINATION ${ZORV_CMAKE_DIR} COMPONENT development)
    endif()
endif()
if(TARGET zorv_window)
    zorv_install_library(zorv_window ZorvWindowTargets)
endif()
configure_package_config_file(cmake/ZorvConfig.cmake.in ${CMAKE_BINARY_DIR}/ZorvConfig.cmake
    INSTALL_DESTINATION ${ZORV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZorvConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZorvConfig.cmake ${CMAKE_BINARY_DIR}/ZorvConfigVersion.cmake
    DESTINATION ${ZORV_CMAKE_DIR} COMPONENT development)

# For a build that is not CMake's: pkg-config zorv-image, or zorv for the window too, wherever the
# tree was installed.
file(RELATIVE_PATH ZORV_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZORV_PC_TO_PREFIX "${ZORV_PC_TO_PREFIX}")
set(pcs zorv-image)
if(TARGET zorv_codecs)
    list(APPEND pcs zorv-codecs)
endif()
if(TARGET zorv_window)
    list(APPEND pcs zorv)
endif()
# The optional readers' libraries, for zorv-codecs: Debian's libwebp and libheif have pkg-config
# files; giflib is named to the linker.
set(ZORV_CODECS_PC_REQUIRES "")
set(ZORV_CODECS_PC_LIBS "")
if("WEBP" IN_LIST ZORV_CODECS_OPTIONAL)
    string(APPEND ZORV_CODECS_PC_REQUIRES " libwebpdemux libwebp")
endif()
if("HEIF" IN_LIST ZORV_CODECS_OPTIONAL)
    string(APPEND ZORV_CODECS_PC_REQUIRES " libheif")
endif()
if("GIF" IN_LIST ZORV_CODECS_OPTIONAL)
    string(APPEND ZORV_CODECS_PC_LIBS " -lgif")
endif()
foreach(pc ${pcs})
    configure_file(cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()

# `cmake --build build --target uninstall` undoes the last `cmake --install` of this build, from
# the manifest that the install wrote (cmake/Uninstall.cmake).
set(own ${CMAKE_INSTALL_INCLUDEDIR}/zorv ${ZORV_CMAKE_DIR})
if(NOT WIN32)
    list(APPEND own ${ZORV_SAMPLES_DIR} ${ZORV_DOCS_DIR})
endif()
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt "-DFOLDERS=${own}"
        -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
    COMMENT "Removing what cmake --install installed"
    VERBATIM)
