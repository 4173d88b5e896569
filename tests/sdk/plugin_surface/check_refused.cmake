# Compiles refused.cpp with one host-only call and fails unless the compiler
# refuses it for being out of a plug-in's reach. Call with -DCOMPILER=...
# -DINCLUDE_DIR=... -DANNOTATIONS_DIR=... (the thread-safety header the SDK's
# headers use) -DSOURCE=... -DCALL=n (0 is the control, which must compile).
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE_DIR} -I${ANNOTATIONS_DIR} -DREFUSED_CALL=${CALL} ${SOURCE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(CALL EQUAL 0)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the plug-in headers do not compile on their own:\n${output}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "a plug-in can make host-only call ${CALL} of refused.cpp")
endif()
if(NOT output MATCHES "private|protected|inaccessible|has no member|no member named")
  message(FATAL_ERROR "host-only call ${CALL} of refused.cpp fails for another reason:\n${output}")
endif()
