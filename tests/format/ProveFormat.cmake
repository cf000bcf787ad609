# Proves that CheckFormat.cmake sees an unformatted line: a copy of a few sources passes, then
# fails once one of them holds a line written by hand.
# Run as: cmake -DROOT=<source folder> -DWORK=<scratch folder> -P ProveFormat.cmake
cmake_minimum_required(VERSION 3.25)

find_program(clang_format clang-format)
if(NOT clang_format)
  message("clang-format is missing: scripts/setup installs it")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/host")
file(COPY "${ROOT}/.clang-format" DESTINATION "${WORK}")
file(COPY "${ROOT}/host/Userforms.h" "${ROOT}/host/Userforms.cpp" DESTINATION "${WORK}/host")

macro(check)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK} -DMIN=2 -P "${CMAKE_CURRENT_LIST_DIR}/CheckFormat.cmake"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
endmacro()

check()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the unchanged copy should pass:\n${output}")
endif()

file(APPEND "${WORK}/host/Userforms.cpp" "int  planted( ){return 0;}\n")
check()
if(result EQUAL 0)
  message(FATAL_ERROR "the planted line passed unseen:\n${output}")
endif()
if(NOT output MATCHES "\nnot formatted: host/Userforms.cpp\n" OR output MATCHES "not formatted: host/Userforms.h")
  message(FATAL_ERROR "the failure should name host/Userforms.cpp alone:\n${output}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the planted line was caught")
