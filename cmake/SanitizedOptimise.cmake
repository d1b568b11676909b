# The sanitised builds (Debug, with TW_SANITIZE or TW_TSAN) compile the
# libraries the tests spend their time in at -O1: the address, undefined-
# behaviour and thread checks run at that level as at -O0 (every check stays,
# frame pointers stay, reports still name function, file and line), at a
# fraction of -O0's run time. The test programs' own sources stay at the
# build type's level.
# tw_sanitized_optimise(targets...)
function(tw_sanitized_optimise)
  if(NOT (TW_SANITIZE OR TW_TSAN) OR NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  foreach(t ${ARGN})
    target_compile_options(${t} PRIVATE -O1 -fno-omit-frame-pointer)
  endforeach()
endfunction()
