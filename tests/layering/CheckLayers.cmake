# Fails when an include crosses the layers: a folder including a folder it may not, Qt SQL
# anywhere in the program (only bench/ and tests/ may use it, as a client of their own), the
# platform's private SQL part outside its data layer, or an include that does not name its
# folder from the project's root.
# Run as: cmake -DROOT=<source folder> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}/platform")
  message(FATAL_ERROR "ROOT must name the project's source folder")
endif()

set(project_folders platform host module categories experts query extensions forms desk tests bench)
# What each folder may include of the project, by the first folder of the included path.
set(may_platform platform)
set(may_host platform host)
set(may_module platform host module categories experts query extensions)
# They include their generated ui_ headers.
set(form_folders categories experts query extensions)
set(part_folders categories experts query)
# The forms may name the module's form variables and nothing else of it: the module's entry
# includes the forms, so any other way back would close a loop.
set(form_variables module/FormVariables.h)
set(may_categories platform host categories experts query)
set(may_experts ${may_categories})
set(may_query ${may_categories})
set(may_extensions platform host categories experts query extensions)
# The windows that were there before the extensions learn of them only through the switch, so
# that each asks it before doing anything more.
set(extension_switch extensions/ExtensionSwitch.h)
set(may_desk platform host desk)

set(qt_sql "^(QtSql|QtSql/.*|QSql[A-Za-z]*|qsql[a-z_]*\\.h)$")
set(private_part "^platform/data/sql/")

set(problems "")
macro(refuse file include why)
  string(APPEND problems "\n  ${file} includes ${include}: ${why}")
endmacro()

set(checked 0)
foreach(folder platform host module categories experts query extensions desk)
  # Every source there is, so a new file cannot slip past.
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    set(public_header FALSE)
    if(folder STREQUAL "platform" AND file MATCHES "\\.h$" AND NOT file MATCHES "${private_part}")
      set(public_header TRUE)
    endif()
    file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(quote "${CMAKE_MATCH_1}")
      set(include "${CMAKE_MATCH_2}")
      string(REGEX MATCH "^[^/]+" first "${include}")

      if(include MATCHES "${qt_sql}")
        refuse("${file}" "<${include}>" "the program reaches the databases through their own client libraries, never Qt SQL")
      elseif(include MATCHES "${private_part}")
        if(NOT file MATCHES "^platform/data/" OR public_header)
          refuse("${file}" "\"${include}\"" "the platform's SQL part is private to its data layer")
        endif()
      elseif(include MATCHES "(^|/)\\.\\.(/|$)")
        refuse("${file}" "\"${include}\"" "includes name their folder from the project's root")
      elseif(include STREQUAL form_variables AND folder IN_LIST form_folders)
        # allowed by name
      elseif(include STREQUAL extension_switch AND folder IN_LIST part_folders)
        # allowed by name
      elseif(first IN_LIST project_folders AND NOT include STREQUAL first)
        if(first STREQUAL "module" AND folder IN_LIST form_folders)
          refuse("${file}" "\"${include}\"" "a form may include of module/ only ${form_variables}")
        elseif(first STREQUAL "extensions" AND folder IN_LIST part_folders)
          refuse("${file}" "\"${include}\"" "${folder}/ may include of extensions/ only ${extension_switch}")
        elseif(NOT first IN_LIST may_${folder})
          list(JOIN may_${folder} "/, " allowed)
          refuse("${file}" "\"${include}\"" "${folder}/ may include only ${allowed}/")
        endif()
      elseif(quote STREQUAL "\"" AND include MATCHES "^ui_")
        if(NOT folder IN_LIST form_folders)
          refuse("${file}" "\"${include}\"" "only a form's own unit includes its layout")
        endif()
      elseif(quote STREQUAL "\"")
        refuse("${file}" "\"${include}\"" "includes name their folder from the project's root")
      endif()
    endforeach()
  endforeach()
endforeach()

# The desk's sub-folders, in order: each may include itself and those before it, so that the
# session and the database know no window and no window knows the start-up. A desk source
# outside them, or in a new sub-folder, has no rule and is refused until it gets one.
set(desk_parts session database printing window app)
file(GLOB_RECURSE desk_files RELATIVE "${ROOT}" "${ROOT}/desk/*.h" "${ROOT}/desk/*.cpp")
foreach(file IN LISTS desk_files)
  string(REGEX MATCH "^desk/([^/]+)/" part_dir "${file}")
  list(FIND desk_parts "${CMAKE_MATCH_1}" rank)
  if(NOT part_dir OR rank LESS 0)
    list(JOIN desk_parts "/, desk/" parts)
    string(APPEND problems "\n  ${file}: a desk source lives in desk/${parts}/")
    continue()
  endif()
  math(EXPR last "${rank} + 1")
  list(SUBLIST desk_parts 0 ${last} allowed_parts)
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]desk/")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "desk/[^>\"]+" include "${line}")
    if(NOT include MATCHES "^desk/([^/]+)/")
      refuse("${file}" "\"${include}\"" "includes name the desk's sub-folder")
    elseif(NOT CMAKE_MATCH_1 IN_LIST allowed_parts)
      list(GET desk_parts ${rank} part)
      list(JOIN allowed_parts "/, desk/" allowed)
      refuse("${file}" "\"${include}\"" "desk/${part}/ may include only desk/${allowed}/")
    endif()
  endforeach()
endforeach()

# Nor does the program link Qt SQL: only the benchmarks and the tests may.
foreach(folder platform host module categories experts query desk)
  file(GLOB_RECURSE lists RELATIVE "${ROOT}" "${ROOT}/${folder}/CMakeLists.txt")
  foreach(list IN LISTS lists)
    file(STRINGS "${ROOT}/${list}" links REGEX "Qt6::Sql|Qt::Sql")
    if(links)
      string(APPEND problems "\n  ${list} links Qt SQL: the program reaches the databases through their own client libraries")
    endif()
  endforeach()
endforeach()

if(checked LESS 50)
  message(FATAL_ERROR "only ${checked} sources found under ${ROOT}: the check would prove nothing")
endif()
if(problems)
  message(FATAL_ERROR "includes that cross the layers:${problems}")
endif()
message(STATUS "${checked} sources checked: every include keeps to its layer")
