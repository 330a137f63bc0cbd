# SPDX-License-Identifier: Zlib
# The licences of what a package ships beside Zorv's own, into its licenses folder: SDL2 and the
# libraries that scripts/source-build.sh builds for Windows and the web (libpng, libjpeg-turbo,
# libwebp, giflib, zlib), the compilers' runtimes linked in (mingw-w64's, Emscripten's). A Debian package ships
# none: it depends on Debian's own packages, which carry theirs.
if(NOT WIN32 AND NOT EMSCRIPTEN)
    return()
endif()

# The licence file goes into the package's licenses folder under the name.
function(zorv_shipped_license file name)
    if(EXISTS ${file})
        install(FILES ${file} DESTINATION licenses RENAME ${name} COMPONENT programs)
    else()
        message(WARNING "The licence of what the package ships, ${name}, is not at ${file}: the package lacks it")
    endif()
endfunction()

# scripts/source-build.sh keeps each library's licences beside its headers; SDL2's own install puts
# its licence under share/licenses.
get_filename_component(sdl2 "${SDL2_DIR}/../../.." ABSOLUTE)
zorv_shipped_license(${sdl2}/share/licenses/SDL2/LICENSE.txt SDL2.txt)
if(TARGET zorv_codecs)
    get_filename_component(png "${PNG_PNG_INCLUDE_DIR}/.." ABSOLUTE)
    zorv_shipped_license(${png}/share/licenses/libpng/LICENSE libpng.txt)
    get_filename_component(jpeg "${JPEG_INCLUDE_DIR}/.." ABSOLUTE)
    zorv_shipped_license(${jpeg}/share/licenses/libjpeg-turbo/LICENSE.md libjpeg-turbo.txt)
    zorv_shipped_license(${jpeg}/share/licenses/libjpeg-turbo/README.ijg libjpeg-ijg.txt)
    # The optional readers' libraries, where the build has them.
    if("WEBP" IN_LIST ZORV_CODECS_OPTIONAL)
        get_filename_component(webp "${WebP_INCLUDE_DIR}/.." ABSOLUTE)
        zorv_shipped_license(${webp}/share/licenses/libwebp/COPYING libwebp.txt)
        zorv_shipped_license(${webp}/share/licenses/libwebp/PATENTS libwebp-patents.txt)
    endif()
    if("GIF" IN_LIST ZORV_CODECS_OPTIONAL)
        get_filename_component(gif "${GIF_INCLUDE_DIR}/.." ABSOLUTE)
        zorv_shipped_license(${gif}/share/licenses/giflib/COPYING giflib.txt)
    endif()
endif()
if(EMSCRIPTEN)
    # The web's zlib is built from Debian's source too.
    get_filename_component(zlib "${ZLIB_INCLUDE_DIR}/.." ABSOLUTE)
    zorv_shipped_license(${zlib}/share/licenses/zlib/LICENSE zlib.txt)
    zorv_shipped_license(/usr/share/doc/emscripten/copyright emscripten.txt)
else()
    # Debian's zlib for mingw-w64.
    if(TARGET zorv_codecs)
        zorv_shipped_license(/usr/share/doc/libz-mingw-w64-dev/copyright zlib.txt)
    endif()
    zorv_shipped_license(/usr/share/doc/mingw-w64-x86-64-dev/copyright mingw-w64.txt)
endif()
