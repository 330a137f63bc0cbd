# SPDX-License-Identifier: Zlib
# libwebp's decoder and its demuxer (Debian: libwebp-dev; for Windows and the web, the static
# libraries that scripts/source-build.sh builds). Sets WebP_FOUND and makes WebP::webp and
# WebP::webpdemux, the demuxer on the decoder. Debian's libwebp installs no CMake package of its
# own, and a static libwebp built with threads needs the system's.
find_path(WebP_INCLUDE_DIR webp/decode.h)
find_library(WebP_LIBRARY NAMES webp libwebp)
find_library(WebP_DEMUX_LIBRARY NAMES webpdemux libwebpdemux)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(WebP REQUIRED_VARS WebP_LIBRARY WebP_DEMUX_LIBRARY WebP_INCLUDE_DIR)
mark_as_advanced(WebP_INCLUDE_DIR WebP_LIBRARY WebP_DEMUX_LIBRARY)
if(WebP_FOUND AND NOT TARGET WebP::webp)
    add_library(WebP::webp UNKNOWN IMPORTED)
    set_target_properties(WebP::webp PROPERTIES IMPORTED_LOCATION ${WebP_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${WebP_INCLUDE_DIR})
    if(WebP_LIBRARY MATCHES "\\.a$" AND NOT WIN32 AND NOT EMSCRIPTEN)
        find_package(Threads REQUIRED)
        set_property(TARGET WebP::webp PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads)
    endif()
    add_library(WebP::webpdemux UNKNOWN IMPORTED)
    set_target_properties(WebP::webpdemux PROPERTIES IMPORTED_LOCATION ${WebP_DEMUX_LIBRARY}
        INTERFACE_LINK_LIBRARIES WebP::webp)
endif()
