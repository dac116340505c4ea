# Fails when the configure step found a library of WHAT (GoogleTest unless named) in what the
# checked targets link.
if(NOT WHAT)
  set(WHAT "a test framework")
endif()
if(FOUND)
  string(REPLACE ";" "\n  " lines "${FOUND}")
  message(FATAL_ERROR "linked with ${WHAT} (target:library):\n  ${lines}")
endif()
message(STATUS "nothing checked links ${WHAT}")
