# Fails when a C++ source or header of the tree is not as clang-format writes it, under the
# .clang-format at the root. Build folders and hidden folders are not the tree's.
# Run as: cmake -DROOT=<source folder> [-DMIN=<fewest sources>] -P CheckFormat.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT EXISTS "${ROOT}/.clang-format")
  message(FATAL_ERROR "ROOT must name a folder with a .clang-format")
endif()
if(NOT DEFINED MIN)
  set(MIN 100)
endif()

find_program(clang_format clang-format)
if(NOT clang_format)
  # The test's skip expression matches this line.
  message("clang-format is missing: scripts/setup installs it")
  return()
endif()

file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/*.cpp" "${ROOT}/*.h")
list(FILTER files EXCLUDE REGEX "^(build[^/]*|\\.[^/]*)/")
list(LENGTH files count)
if(count LESS MIN)
  message(FATAL_ERROR "only ${count} sources found under ${ROOT}: the check would prove nothing")
endif()

execute_process(COMMAND "${clang_format}" --dry-run --Werror --style=file:${ROOT}/.clang-format ${files}
                WORKING_DIRECTORY "${ROOT}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message("${output}")
  # One line per file that differs, after the details.
  string(REGEX MATCHALL "[^\n]+: error: code should be clang-formatted" lines "${output}")
  set(unformatted "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" file "${line}")
    list(APPEND unformatted "${file}")
  endforeach()
  list(REMOVE_DUPLICATES unformatted)
  foreach(file IN LISTS unformatted)
    message("not formatted: ${file}")
  endforeach()
  message(FATAL_ERROR "sources differ from clang-format's writing: run clang-format -i on them")
endif()
message(STATUS "${count} sources checked: every one is formatted")
