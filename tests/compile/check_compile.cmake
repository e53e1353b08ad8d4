# Compiles element_type_calls.cpp with -fsyntax-only twice: the call CALL
# with the supported element type GOOD must compile, and with BAD it must
# fail with a message naming the concept EXPECT.
# Variables: CXX, SOURCE_DIR (the include root), CALL, GOOD, BAD, EXPECT.
set(src ${CMAKE_CURRENT_LIST_DIR}/element_type_calls.cpp)
set(cmd ${CXX} -std=c++20 -fsyntax-only -I${SOURCE_DIR} -DCALL=${CALL})

execute_process(COMMAND ${cmd} -DELEMENT=${GOOD} ${src} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "call ${CALL} with ${GOOD} should compile:\n${err}")
endif()

execute_process(COMMAND ${cmd} -DELEMENT=${BAD} ${src} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "call ${CALL} with ${BAD} compiled; it should be refused")
endif()
if(NOT err MATCHES "${EXPECT}")
  message(FATAL_ERROR "call ${CALL} with ${BAD} failed without naming ${EXPECT}:\n${err}")
endif()
message(STATUS "call ${CALL}: ${GOOD} compiles, ${BAD} is refused by ${EXPECT}")
