# Refuses an include that names its header through "..": "../loader/loader_codes.h" is found
# beside the including file before any include directory is searched, so it reaches a floor that
# the target does not link and slips past the floors. Every include names its header from the top,
# by its floor ("loader/loader_codes.h").
# Usage: cmake -DCASES=<dir> -DCONTROL=<dir> -DROOTS=<dir;...> -P check_relative_includes.cmake
# First the check proves itself: every file in CASES holds one climbing include and must be refused,
# every file in CONTROL includes properly and must pass. Then no source under ROOTS may climb.

# "#include", any spacing, quotes or angle brackets, ".." as any component of the path.
set(climb "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*[/\\\\])?\\.\\.[/\\\\]")

# The climbing includes of the given files and of the sources under the given folders, one
# "file: line" each.
function(climbing_includes out)
  set(found)
  foreach(root ${ARGN})
    if(IS_DIRECTORY ${root})
      file(GLOB_RECURSE sources ${root}/*.h ${root}/*.cpp ${root}/*.hpp ${root}/*.cc ${root}/*.in)
    else()
      set(sources ${root})
    endif()
    foreach(source ${sources})
      file(STRINGS ${source} lines REGEX "${climb}")
      foreach(line ${lines})
        string(STRIP "${line}" line)
        list(APPEND found "${source}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

file(GLOB cases ${CASES}/*)
if(NOT cases)
  message(FATAL_ERROR "no climbing case in ${CASES}")
endif()
foreach(case ${cases})
  file(READ ${case} text)
  climbing_includes(found ${case})
  if(NOT found)
    message(FATAL_ERROR "not refused: ${text}")
  endif()
endforeach()
climbing_includes(found ${CONTROL})
if(found)
  message(FATAL_ERROR "the control cases were refused: ${found}")
endif()

climbing_includes(found ${ROOTS})
if(found)
  string(REPLACE ";" "\n  " text "${found}")
  message(FATAL_ERROR "includes that climb through \"..\" (name the header by its floor):\n  ${text}")
endif()
list(LENGTH cases count)
message(STATUS "${count} climbing cases refused; no source includes through \"..\"")
