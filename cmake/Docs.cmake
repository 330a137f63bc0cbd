# SPDX-License-Identifier: Zlib
# The API reference: Doxygen's HTML of the public headers, in docs/html of the build folder, built
# with everything else. Every public name has its comment: a name left without one is a warning,
# which is an error where warnings are (ZORV_WERROR).
find_package(Doxygen)
if(NOT DOXYGEN_FOUND)
    message(STATUS "Doxygen not found (Debian: doxygen): no API reference")
    return()
endif()
set(DOXYGEN_PROJECT_NAME Zorv)
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "A small toolkit on SDL2: checked files, TGA images, a framebuffer screen")
set(DOXYGEN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/docs)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_FULL_PATH_NAMES YES)
set(DOXYGEN_STRIP_FROM_PATH ${ZORV_INCLUDE_DIR})
set(DOXYGEN_STRIP_FROM_INC_PATH ${ZORV_INCLUDE_DIR})
set(DOXYGEN_SHOW_INCLUDE_FILES YES)
# A comment's first sentence is its summary in the lists.
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_EXTRACT_PRIVATE NO)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
# A parameter whose name says it all needs no line of its own; a comment that names some of them
# need not name all.
set(DOXYGEN_WARN_NO_PARAMDOC NO)
if(DOXYGEN_VERSION VERSION_GREATER_EQUAL 1.9.4)
    set(DOXYGEN_WARN_IF_INCOMPLETE_DOC NO)
endif()
set(DOXYGEN_QUIET YES)
if(ZORV_WERROR)
    set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
endif()
# The examples are the reference's own: its pages show them whole, and the main page one of them.
set(DOXYGEN_EXAMPLE_PATH ${PROJECT_SOURCE_DIR}/examples)
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/reference.md)
set(DOXYGEN_EXCLUDE_SYMBOLS filesystem)
set(headers)
foreach(header ${ZORV_PUBLIC_HEADERS})
    get_filename_component(name ${header} NAME)
    list(APPEND headers ${ZORV_INCLUDE_DIR}/zorv/${name})
endforeach()
doxygen_add_docs(docs ${headers} ${PROJECT_SOURCE_DIR}/docs/reference.md ALL COMMENT "Writing the API reference")
