# SPDX-License-Identifier: Zlib
# How the project's targets are made: their warnings, the toolkit's libraries and public headers,
# and programs that open a window.

# The project's own targets warn, in each compiler's words; the libraries built with them (such as
# GoogleTest for another platform) keep their own settings.
function(zorv_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /permissive- $<$<BOOL:${ZORV_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${ZORV_WERROR}>:-Werror>)
    endif()
endfunction()

# The toolkit's public face: the headers a program of its own includes as <zorv/CTga.h> and the
# like. They live beside their sources; the build gives them that name in include/zorv (links, or
# copies that follow the sources where the system has no links), and the project's own code
# includes them so, as any other program does. The other headers stay the sources' own, included
# by their room's path ("io/FileBuffer.h").
set(ZORV_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${ZORV_INCLUDE_DIR}/zorv)

# zorv_library(target name): one of the toolkit's static libraries, exported as Zorv::<name>; the
# rooms of src/ add its sources and public headers.
function(zorv_library target name)
    add_library(${target} STATIC)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${ZORV_INCLUDE_DIR}> $<INSTALL_INTERFACE:include>
        PRIVATE ${PROJECT_SOURCE_DIR}/src)
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
    add_library(Zorv::${name} ALIAS ${target})
    zorv_warnings(${target})
endfunction()

# zorv_public_headers(target header...): headers of this room that are part of the library's public
# face, installed into include/zorv. The global property ZORV_PUBLIC_HEADERS_<target> lists them,
# for the install and the API reference.
function(zorv_public_headers target)
    foreach(header ${ARGN})
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${ZORV_INCLUDE_DIR}/zorv/${name} SYMBOLIC COPY_ON_ERROR)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
        set_property(GLOBAL APPEND PROPERTY ZORV_PUBLIC_HEADERS_${target} ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    endforeach()
endfunction()

# On Windows a program that uses SDL finds SDL2.dll beside it.
function(zorv_runtime target)
    if(WIN32)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:SDL2::SDL2> $<TARGET_FILE_DIR:${target}>)
    endif()
endfunction()

# A program that opens a window, whose main sees SDL's headers: where the platform's entry point is
# not main, SDL's shim calls it.
function(zorv_program target)
    zorv_warnings(${target})
    if(TARGET SDL2::SDL2main AND (WIN32 OR APPLE OR ANDROID))
        target_link_libraries(${target} PRIVATE SDL2::SDL2main)
    endif()
    zorv_runtime(${target})
endfunction()
