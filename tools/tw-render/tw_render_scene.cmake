# tw-render scene quads: exit code, a 480 x 320 PNG on disk; an unknown or
# missing scene name, a missing --out or --frames with a scene give the
# usage and write nothing.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWRENDER} scene quads --out ${WORK}/quads.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 3)
  message(FATAL_ERROR "${err}")  # no headless OpenGL ES context: skipped
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-render scene quads failed (${rc}):\n${err}")
endif()
if(NOT out MATCHES "wrote [^\n]*quads\\.png \\(480 x 320\\)")
  message(FATAL_ERROR "tw-render scene quads wrote no 480 x 320 image:\n${out}")
endif()
file(READ ${WORK}/quads.png magic LIMIT 8 HEX)
if(NOT magic STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "tw-render scene quads wrote no PNG (${magic})")
endif()

foreach(args "scene;cubes;--out;${WORK}/bad.png" "scene;--out;${WORK}/bad.png" "scene;quads"
             "scene;quads;--frames;3;--out;${WORK}/bad.png" "--out;${WORK}/bad.png;scene;quads")
  execute_process(COMMAND ${TWRENDER} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: tw-render" OR EXISTS ${WORK}/bad.png)
    message(FATAL_ERROR "tw-render accepted '${args}' (${rc}): ${err}")
  endif()
endforeach()
