# SPDX-License-Identifier: Zlib
# The stb single-file libraries (Debian: libstb-dev; elsewhere any folder with stb_image.h and
# stb_image_write.h in CMAKE_PREFIX_PATH or Stb_INCLUDE_DIR). Sets Stb_FOUND and Stb_INCLUDE_DIR.
# Headers alone, the same for every platform: a cross build may take the build machine's.
find_path(Stb_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb)
if(NOT Stb_INCLUDE_DIR AND CMAKE_CROSSCOMPILING)
    find_path(Stb_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb NO_CMAKE_FIND_ROOT_PATH)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Stb REQUIRED_VARS Stb_INCLUDE_DIR)
mark_as_advanced(Stb_INCLUDE_DIR)
