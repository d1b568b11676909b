# tw-render grid: exit code and a 480 x 320 PNG for a rotation with a partial
# redraw (its pixels are compared with the goldens in GridGoldenTest); a bad
# rotation, an unknown option or a missing --out give the usage and write
# nothing.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWRENDER} grid --rotation 1 --partial --out ${WORK}/grid.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 3)
  message(FATAL_ERROR "${err}")  # no headless OpenGL ES context: skipped
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-render grid failed (${rc}):\n${err}")
endif()
if(NOT out MATCHES "wrote [^\n]*grid\\.png \\(480 x 320\\)")
  message(FATAL_ERROR "tw-render grid wrote no 480 x 320 image:\n${out}")
endif()
file(READ ${WORK}/grid.png magic LIMIT 8 HEX)
if(NOT magic STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "tw-render grid wrote no PNG (${magic})")
endif()

foreach(args "grid;--rotation;4;--out;${WORK}/bad.png" "grid;--rotation;--out;${WORK}/bad.png"
             "grid;--rotation;12;--out;${WORK}/bad.png" "grid;--partial" "grid;--frames;3;--out;${WORK}/bad.png")
  execute_process(COMMAND ${TWRENDER} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: tw-render grid" OR EXISTS ${WORK}/bad.png)
    message(FATAL_ERROR "tw-render accepted '${args}' (${rc}): ${err}")
  endif()
endforeach()
