# Reading the scheme manifest (bbm/schemes.cmake).
#
# nand_scheme(ROW ID "DISPLAY NAME" CLASS [SOURCE]) records one row of the
# registry table. The rows must come in registry order (ROW 1, 2, 3 ...), each
# unique id once; SOURCE is the scheme's source relative to the project root,
# left out while the scheme is not built. After the manifest has been read:
#
#   NAND_SCHEME_COUNT        rows read
#   NAND_SCHEME_ROW_<i>      for i = 1 .. count: row number
#   NAND_SCHEME_ID_<i>       unique id (decimal)
#   NAND_SCHEME_NAME_<i>     display name
#   NAND_SCHEME_CLASS_<i>    class
#   NAND_SCHEME_SOURCE_<i>   source, empty when not built
#   NAND_SCHEME_BUILT        the built sources, relative, in registry order
#
# Works in a project and in script mode (cmake -P); NAND_ROOT is the project
# root, taken from this file's place.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
get_filename_component(NAND_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(NAND_SCHEME_COUNT 0)
set(NAND_SCHEME_BUILT "")
set(NAND_SCHEME_SEEN_IDS "")

macro(nand_scheme row id name class)
  math(EXPR _nand_next "${NAND_SCHEME_COUNT} + 1")
  if(NOT "${row}" STREQUAL "${_nand_next}")
    message(FATAL_ERROR "bbm/schemes.cmake: row ${row} (\"${name}\") where row ${_nand_next} belongs: rows go in registry order, one line each")
  endif()
  if(NOT "${id}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "bbm/schemes.cmake: row ${row}: unique id \"${id}\" is not a decimal number")
  endif()
  if("${id}" IN_LIST NAND_SCHEME_SEEN_IDS)
    message(FATAL_ERROR "bbm/schemes.cmake: row ${row}: unique id ${id} is already taken by an earlier row")
  endif()
  if("${name}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "bbm/schemes.cmake: row ${row}: the display name may hold no double quote or backslash")
  endif()
  set(_nand_src "${ARGN}")
  list(LENGTH _nand_src _nand_nsrc)
  if(_nand_nsrc GREATER 1)
    message(FATAL_ERROR "bbm/schemes.cmake: row ${row}: one source at most")
  endif()
  if(NOT _nand_src STREQUAL "" AND NOT EXISTS "${NAND_ROOT}/${_nand_src}")
    message(FATAL_ERROR "bbm/schemes.cmake: row ${row}: source ${_nand_src} does not exist")
  endif()
  set(NAND_SCHEME_COUNT ${_nand_next})
  list(APPEND NAND_SCHEME_SEEN_IDS "${id}")
  set(NAND_SCHEME_ROW_${row} "${row}")
  set(NAND_SCHEME_ID_${row} "${id}")
  set(NAND_SCHEME_NAME_${row} "${name}")
  set(NAND_SCHEME_CLASS_${row} "${class}")
  set(NAND_SCHEME_SOURCE_${row} "${_nand_src}")
  if(NOT _nand_src STREQUAL "")
    list(APPEND NAND_SCHEME_BUILT "${_nand_src}")
  endif()
endmacro()

include("${NAND_ROOT}/bbm/schemes.cmake")

# The registry table has 112 rows; a manifest with fewer lost some.
if(NOT NAND_SCHEME_COUNT EQUAL 112)
  message(FATAL_ERROR "bbm/schemes.cmake: ${NAND_SCHEME_COUNT} rows, the registry has 112")
endif()

# The README's section on the built schemes, between its two marker lines,
# as the manifest gives it.
set(NAND_README_BEGIN "<!-- built schemes: written from bbm/schemes.cmake at configure time -->")
set(NAND_README_END "<!-- end of built schemes -->")

function(nand_readme_scheme_block out)
  list(LENGTH NAND_SCHEME_BUILT nbuilt)
  set(text "${NAND_README_BEGIN}\n")
  string(APPEND text "${nbuilt} of the ${NAND_SCHEME_COUNT} schemes are built, in registry order:\n\n")
  string(APPEND text "| row | unique id | display name | class | source |\n|---|---|---|---|---|\n")
  foreach(i RANGE 1 ${NAND_SCHEME_COUNT})
    if(NOT NAND_SCHEME_SOURCE_${i} STREQUAL "")
      string(APPEND text "| ${i} | ${NAND_SCHEME_ID_${i}} | \"${NAND_SCHEME_NAME_${i}}\" | `${NAND_SCHEME_CLASS_${i}}` | `${NAND_SCHEME_SOURCE_${i}}` |\n")
    endif()
  endforeach()
  string(APPEND text "${NAND_README_END}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The README's text with its section replaced by the manifest's; an error
# when the marker lines are missing.
function(nand_readme_with_schemes readme out)
  file(READ "${readme}" old)
  string(FIND "${old}" "${NAND_README_BEGIN}" b)
  string(FIND "${old}" "${NAND_README_END}" e)
  if(b LESS 0 OR e LESS b)
    message(FATAL_ERROR "README.md: the built-schemes section's marker lines are missing")
  endif()
  string(LENGTH "${NAND_README_END}" elen)
  math(EXPR tail "${e} + ${elen}")
  string(SUBSTRING "${old}" 0 ${b} head)
  string(SUBSTRING "${old}" ${tail} -1 rest)
  nand_readme_scheme_block(block)
  set(${out} "${head}${block}${rest}" PARENT_SCOPE)
endfunction()

# Script mode: cmake -P cmake/scheme_manifest.cmake checks that README.md
# shows the manifest's list (the test readme_scheme_list).
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  nand_readme_with_schemes("${NAND_ROOT}/README.md" want)
  file(READ "${NAND_ROOT}/README.md" have)
  if(NOT have STREQUAL want)
    message(FATAL_ERROR "README.md: the list of built schemes differs from bbm/schemes.cmake; configuring the project rewrites it")
  endif()
endif()
