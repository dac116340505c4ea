# Fails when the configure step found GoogleTest in what the kit, the bench or the fuzzers link.
if(FOUND)
  string(REPLACE ";" "\n  " lines "${FOUND}")
  message(FATAL_ERROR "linked with a test framework (target:library):\n  ${lines}")
endif()
message(STATUS "the test kit, the bench and the fuzz harnesses link no test framework")
