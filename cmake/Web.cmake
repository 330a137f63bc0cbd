# SPDX-License-Identifier: Zlib
# The demo as a web page, built with Emscripten: index.html loads zorv.js, which runs zorv.wasm
# with the sample pictures from zorv.data in its own file system, in a 640 x 480 canvas.
#
# The frame loop is the same as everywhere: with Asyncify, SDL_Delay hands the browser its turn
# for 16 ms. One program runs for the whole visit: in those turns the page hands it the pictures
# chosen there (src/app/web/DemoImages.cpp).
target_sources(zorv PRIVATE ${PROJECT_SOURCE_DIR}/src/app/web/DemoImages.cpp)
# The pictures chosen on the page are read by tga_convert's readers, on libpng, libjpeg-turbo and
# zlib built for the web (scripts/source-build.sh), so that they light as on the desktop.
if(NOT TARGET zorv_codecs)
    message(FATAL_ERROR "The web build reads PNG and JPEG with libpng and libjpeg-turbo built for the web: "
                        "name their folders and zlib's in CMAKE_FIND_ROOT_PATH (scripts/cross.sh web does)")
endif()
target_link_libraries(zorv PRIVATE zorv_codecs)
target_link_options(zorv PRIVATE
    -sASYNCIFY
    # A fatal line's exit(1) ends the program, and the page hears of it.
    -sEXIT_RUNTIME=1
    # One factory, Zorv(settings), which the page calls once.
    -sMODULARIZE=1 -sEXPORT_NAME=Zorv
    # The page hands the program a file's bytes in memory it takes with malloc, and reads the lines.
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=ENV,UTF8ToString,stringToUTF8,lengthBytesUTF8
    # Pictures of any size the reader accepts, up to what the browser gives: 2 GB, which the page
    # names where a picture needs more (src/app/web/index.html).
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB
    "SHELL:--preload-file ${CMAKE_BINARY_DIR}/background.tga@/background.tga"
    "SHELL:--preload-file ${CMAKE_BINARY_DIR}/light.tga@/light.tga")
add_dependencies(zorv samples)
set_property(TARGET zorv APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_BINARY_DIR}/background.tga ${CMAKE_BINARY_DIR}/light.tga)
configure_file(${PROJECT_SOURCE_DIR}/src/app/web/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)

# The sample maker runs at build time under node, writing the pictures into the real build folder
# with the permissions any program gives new files. Its WebAssembly is inside its script: a node
# with fetch would take the .wasm's path for a URL.
target_link_options(zorv-samples PRIVATE -sNODERAWFS=1 -sSINGLE_FILE=1 -sEXPORTED_FUNCTIONS=_main,_umask
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/cmake/node-umask.js")
set_property(TARGET zorv-samples APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/node-umask.js)
