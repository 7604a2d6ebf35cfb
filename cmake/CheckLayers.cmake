cmake_minimum_required(VERSION 3.25)
# Fails when a source includes a header of a folder it must not use: includes
# run one way, down the table below. Argument: ROOT (the source tree).
#
# Only includes naming one of our folders count ("model/PointD.h" or
# <model/PointD.h>); system and library headers are ignored. tests/, bench/
# and scripts/ are not checked; every other top-level folder holding sources
# must be in the table.

# The table: a folder, then what it may include besides itself. The core
# folders are the rows without a slash, host and app aside, first to last.
#   <X>  stands for X and everything X may include;
#   *    for every folder in the table.
set(layer_table
  "platform     :"
  "model        : platform"
  "orientation  : platform model"
  "calibration  : platform model orientation"
  "shapes       : platform model orientation calibration"
  "document     : platform model orientation calibration shapes"
  "exports      : platform model orientation calibration shapes document"
  # Peers: neither includes the other.
  "fragments    : platform model orientation calibration shapes document exports"
  "crater       : platform model orientation calibration shapes document exports"
  "platform/ui  : platform"
  # Shared dialog parts: the tool-dialog base, dialog help, the host interface.
  "host         : platform platform/ui model"
  # Every X/ui of a core folder X other than platform: never app/, never
  # another folder's ui/, never a core folder after X.
  "X/ui         : <X> platform/ui host"
  "app          : *")
# Not part of the program: their files are not checked.
set(unchecked tests bench scripts)

if(NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "No source tree at '${ROOT}'")
endif()

# Read the table into allowed_<folder>.
set(layers "")
foreach(row IN LISTS layer_table)
  string(REGEX MATCH "^([^ :]+) *:(.*)$" _ "${row}")
  set(name "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" uses)
  string(REGEX REPLACE " +" ";" uses "${uses}")
  string(MAKE_C_IDENTIFIER "${name}" id)
  set(allowed_${id} ${uses})
  list(APPEND layers "${name}")
endforeach()
set(core_order ${layers})
list(FILTER core_order EXCLUDE REGEX "/|^host$|^app$")
list(REMOVE_ITEM layers "X/ui")
set(feature_ui "")
foreach(core IN LISTS core_order)
  if(NOT "${core}/ui" IN_LIST layers)
    list(APPEND feature_ui "${core}/ui")
    set(uses "")
    foreach(u IN LISTS allowed_X_ui)
      if(u STREQUAL "<X>")
        list(APPEND uses ${core} ${allowed_${core}})
      else()
        list(APPEND uses ${u})
      endif()
    endforeach()
    string(MAKE_C_IDENTIFIER "${core}/ui" id)
    set(allowed_${id} ${uses})
  endif()
endforeach()
list(APPEND layers ${feature_ui})
set(allowed_app ${layers})
# First names of our folders: includes starting with them count.
set(tops "")
foreach(l IN LISTS layers)
  string(REGEX REPLACE "/.*" "" t "${l}")
  list(APPEND tops ${t})
endforeach()
list(REMOVE_DUPLICATES tops)

# Why FROM may not include TO, in a few words.
function(layer_reason from to out)
  string(MAKE_C_IDENTIFIER "${from}" id)
  string(REPLACE ";" ", " may "${allowed_${id}}")
  set(from_core FALSE)
  if(from IN_LIST core_order)
    set(from_core TRUE)
  endif()
  if(to STREQUAL "app")
    set(r "only app/ includes app/, it is the top")
  elseif(from_core AND to MATCHES "/ui$")
    set(r "a core folder never includes a ui/ folder")
  elseif(from_core AND to STREQUAL "host")
    set(r "a core folder never includes host/, the shared dialog parts")
  elseif(from_core AND to IN_LIST core_order AND NOT from IN_LIST allowed_${to})
    set(r "${from} and ${to} are peers: neither includes the other")
  elseif(from_core AND to IN_LIST core_order)
    set(r "${to} comes after ${from} in the folder order")
  elseif(from MATCHES "/ui$" AND to MATCHES "/ui$")
    set(r "a ui/ folder includes no other folder's ui/ but platform/ui")
  elseif(from MATCHES "^(.*)/ui$" AND to IN_LIST core_order)
    set(r "${to} comes after ${CMAKE_MATCH_1} in the folder order")
  else()
    set(r "${from} sits below ${to}")
  endif()
  if(may)
    set(may "itself and ${may}")
  else()
    set(may "only itself")
  endif()
  set(${out} "${r} (${from} may include ${may})" PARENT_SCOPE)
endfunction()

set(bad "")
set(unknown "")
set(checked 0)
file(GLOB entries RELATIVE "${ROOT}" "${ROOT}/*")
list(SORT entries)
foreach(top IN LISTS entries)
  if(NOT IS_DIRECTORY "${ROOT}/${top}" OR top MATCHES "^\\." OR top IN_LIST unchecked
     OR EXISTS "${ROOT}/${top}/CMakeCache.txt")
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE "${ROOT}"
    "${ROOT}/${top}/*.h" "${ROOT}/${top}/*.hpp" "${ROOT}/${top}/*.cpp" "${ROOT}/${top}/*.cc")
  list(SORT files)
  foreach(f IN LISTS files)
    get_filename_component(layer "${f}" DIRECTORY)
    if(NOT layer IN_LIST layers)
      if(NOT layer IN_LIST unknown)
        list(APPEND unknown "${layer}")
        list(APPEND bad "${f}: the folder ${layer}/ is not in the layer table: add it to the table in cmake/CheckLayers.cmake")
      endif()
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    string(MAKE_C_IDENTIFIER "${layer}" id)
    file(STRINGS "${ROOT}/${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]" _ "${line}")
      set(quote "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_2}")
      if(NOT header MATCHES "^([^/]+)/")
        continue()
      endif()
      set(htop "${CMAKE_MATCH_1}")
      if(quote STREQUAL "<")
        set(shown "<${header}>")
      else()
        set(shown "\"${header}\"")
      endif()
      if(NOT htop IN_LIST tops)
        # A quoted include of another folder of the tree (tests/, a new one).
        if(quote STREQUAL "\"" AND IS_DIRECTORY "${ROOT}/${htop}")
          list(APPEND bad "${f}: includes ${shown}: ${htop}/ is not a folder of the layer table, the program never includes it")
        endif()
        continue()
      endif()
      get_filename_component(to "${header}" DIRECTORY)
      if(NOT to IN_LIST layers)
        list(APPEND bad "${f}: includes ${shown}: the folder ${to}/ is not in the layer table: add it to the table in cmake/CheckLayers.cmake")
      elseif(NOT to STREQUAL layer AND NOT to IN_LIST allowed_${id})
        layer_reason("${layer}" "${to}" why)
        list(APPEND bad "${f}: includes ${shown}: ${why}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0 AND NOT bad)
  message(FATAL_ERROR "No sources to check in '${ROOT}'")
endif()
if(bad)
  list(LENGTH bad count)
  string(REPLACE ";" "\n  " text "${bad}")
  message(FATAL_ERROR "Includes must run down the folder order of the table in "
    "cmake/CheckLayers.cmake. ${count} problem(s):\n  ${text}")
endif()
message(STATUS "Includes follow the folder order: ${checked} files checked")
