# Proves that CheckLayers.cmake refuses one include: a copy of the checked sources passes, then
# fails, naming the file and its reason, once FILE includes INCLUDE.
# Run as: cmake -DROOT=<source folder> -DWORK=<scratch folder> -DFILE=<source> -DINCLUDE=<path>
#         -DREASON=<text of the refusal> -P ProveLayers.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
foreach(folder platform host module categories experts query extensions desk)
  file(COPY "${ROOT}/${folder}" DESTINATION "${WORK}" FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
endforeach()
if(NOT EXISTS "${WORK}/${FILE}")
  message(FATAL_ERROR "${FILE} is not among the checked sources")
endif()

macro(check)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK} -P "${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
endmacro()

check()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the unchanged copy should pass:\n${output}")
endif()

file(APPEND "${WORK}/${FILE}" "#include \"${INCLUDE}\"\n")
check()
if(result EQUAL 0)
  message(FATAL_ERROR "${FILE} including ${INCLUDE} passed unseen:\n${output}")
endif()
string(REPLACE "\n" " " flat "${output}")
string(REGEX REPLACE "[ \t]+" " " flat "${flat}")
string(FIND "${flat}" "${FILE} includes \"${INCLUDE}\": ${REASON}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the refusal should name ${FILE}, ${INCLUDE} and \"${REASON}\":\n${output}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${FILE} including ${INCLUDE} was refused")
