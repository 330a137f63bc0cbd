# SPDX-License-Identifier: Zlib
# What `cmake --install` puts where, the CMake package that lets another project link the toolkit
# (find_package(Zorv), Zorv::zorvkit), and the packages that tools/package.sh makes with CPack.
#
# Two components: "programs" (zorv, the tools and the sample pictures), which the Debian packages
# and the Windows zip hold, and "development" (the libraries, headers and CMake package).
# The documentation's folder is named after the package: /usr/share/doc/zorv.
set(CMAKE_INSTALL_DOCDIR share/doc/zorv CACHE PATH "Documentation (share/doc/zorv)")
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CPACK_PACKAGE_NAME zorv)
set(CPACK_PACKAGE_VENDOR "Zorv")
set(CPACK_PACKAGE_CONTACT "Zorv's developers <zorv@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A background lit by a light map in a window, on a small SDL2 toolkit")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)

# The web page is one folder for any static web server: the page, its script, its program and
# the sample pictures.
if(EMSCRIPTEN)
    install(FILES ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/zorv.js ${CMAKE_BINARY_DIR}/zorv.wasm
        ${CMAKE_BINARY_DIR}/zorv.data DESTINATION . COMPONENT programs)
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
    set(ZORV_DOCS_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS zorv make_samples RUNTIME DESTINATION ${ZORV_PROGRAMS_DIR} COMPONENT programs)
if(TARGET tga_convert)
    install(TARGETS tga_convert RUNTIME DESTINATION ${ZORV_PROGRAMS_DIR} COMPONENT programs)
endif()
install(FILES ${CMAKE_BINARY_DIR}/background.tga ${CMAKE_BINARY_DIR}/light.tga DESTINATION ${ZORV_SAMPLES_DIR}
    COMPONENT programs)
install(FILES README.md DESTINATION ${ZORV_DOCS_DIR} COMPONENT programs)
if(TARGET docs)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/docs/html DESTINATION ${ZORV_DOCS_DIR} COMPONENT programs)
endif()
if(WIN32)
    install(FILES $<TARGET_FILE:SDL2::SDL2> DESTINATION ${ZORV_PROGRAMS_DIR} COMPONENT programs)
endif()

install(TARGETS zorvkit zorvapp EXPORT ZorvTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT development)
install(FILES ${ZORV_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorv COMPONENT development)
set(ZORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zorv)
install(EXPORT ZorvTargets NAMESPACE Zorv:: DESTINATION ${ZORV_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/ZorvConfig.cmake.in ${CMAKE_BINARY_DIR}/ZorvConfig.cmake
    INSTALL_DESTINATION ${ZORV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZorvConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZorvConfig.cmake ${CMAKE_BINARY_DIR}/ZorvConfigVersion.cmake
    DESTINATION ${ZORV_CMAKE_DIR} COMPONENT development)

# For a build that is not CMake's: pkg-config zorv, wherever the tree was installed.
file(RELATIVE_PATH ZORV_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZORV_PC_TO_PREFIX "${ZORV_PC_TO_PREFIX}")
configure_file(cmake/zorv.pc.in ${CMAKE_BINARY_DIR}/zorv.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zorv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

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
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.26), libstdc++6 (>= 12), libc6 (>= 2.36)")
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_FILE_NAME zorv_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
endif()
include(CPack)
