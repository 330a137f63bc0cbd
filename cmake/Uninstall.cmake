# SPDX-License-Identifier: Zlib
# Undoes `cmake --install`: removes every file that its manifest lists, then each folder of Zorv's
# own that is left empty (include/zorv, share/zorv and so on). Folders that other software shares,
# such as bin or share/man, stay. Run as `cmake --build build --target uninstall`, which passes:
#   MANIFEST  the build folder's install_manifest.txt, which the last `cmake --install` wrote
#   FOLDERS   Zorv's own folders, relative to the prefix
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing. `cmake --install` writes it.")
endif()
file(STRINGS "${MANIFEST}" files)
set(own)
foreach(file ${files})
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(STATUS "Removing ${file}")
        file(REMOVE "${file}")
    endif()
    # The own folder that holds the file, in the prefix that the install had.
    foreach(folder ${FOLDERS})
        string(FIND "${file}" "/${folder}/" at REVERSE)
        if(at GREATER -1)
            string(LENGTH "/${folder}" length)
            math(EXPR length "${at} + ${length}")
            string(SUBSTRING "${file}" 0 ${length} path)
            list(APPEND own "${path}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES own)
foreach(folder ${own})
    # Its empty subfolders, deepest first, then the folder itself where nothing else is left in it.
    file(GLOB_RECURSE inside LIST_DIRECTORIES true "${folder}/*")
    list(SORT inside ORDER DESCENDING)
    foreach(path ${inside} "${folder}")
        if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
            file(GLOB left "${path}/*" "${path}/.*")
            if(NOT left)
                message(STATUS "Removing ${path}/")
                file(REMOVE_RECURSE "${path}")
            endif()
        endif()
    endforeach()
endforeach()
