# SPDX-License-Identifier: Zlib
# The packages that scripts/package.sh makes with CPack, into packages/ of the build folder: a
# Debian package on Linux, a zip for Windows and one for the web. Each holds the "programs"
# component of cmake/Install.cmake (a Debian package "debian" too) and the licences of what it
# ships (cmake/Licenses.cmake).
include(cmake/Licenses.cmake)

set(CPACK_PACKAGE_NAME zorv)
set(CPACK_PACKAGE_VENDOR "The Zorv authors")
set(CPACK_PACKAGE_CONTACT "The Zorv authors <zorv@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "background lit by a light map in a window, on a small SDL2 toolkit")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE.txt)
# Binaries go into the packages stripped of their symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL programs)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

if(EMSCRIPTEN OR WIN32)
    # A zip of one folder, named as the zip is, which unpacks beside what the user has.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    if(EMSCRIPTEN)
        set(CPACK_PACKAGE_FILE_NAME zorv-${PROJECT_VERSION}-web)
    else()
        set(CPACK_PACKAGE_FILE_NAME zorv-${PROJECT_VERSION}-windows-x86_64)
    endif()
    include(CPack)
    return()
endif()

# The synopsis's words in lines of at most width characters, as a Debian description has them.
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

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
set(CPACK_COMPONENTS_ALL programs debian)
# The libraries the programs link come from the programs themselves, through dpkg-shlibdeps,
# which takes a cross-built program's from the packages of its own architecture (arm64's under
# multiarch). OpenGL is what no program links: SDL loads it when it makes zorv's accelerated
# renderer, and needs the GL loader, a GLX vendor and Mesa's drivers, which a bare system lacks.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET zorv)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libglx-mesa0 | libglx-vendor, libgl1-mesa-dri")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY, which CPack puts first. What each program
# does is what its manual page's NAME says, which the tests hold against its --help.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Zorv opens a 640 x 480 window and, frame after frame, lights a background
picture with the red channel of a light map, both TGA files from the folder it
runs in; sample pictures are in /usr/share/zorv.")
foreach(page ${ZORV_PROGRAMS})
    file(READ docs/man/${page}.1 text)
    string(REGEX MATCH "\n\\.SH NAME\n[^ ]+ \\\\- ([^\n]*)" name "${text}")
    string(REPLACE "\\-" "-" summary "${CMAKE_MATCH_1}")
    zorv_wrap("${page}: ${summary}." 79 paragraph)
    string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "\n.\n${paragraph}")
endforeach()
set(CPACK_DEBIAN_FILE_NAME zorv_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
include(CPack)
