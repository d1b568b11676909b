# tw-render text: exit code and a 480 x 320 PNG on disk for the test font
# (its pixels are compared with the golden in TextGoldenTest); a missing
# font file fails; missing arguments give the usage and write nothing.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder>.
get_filename_component(FIXTURES ${CMAKE_CURRENT_LIST_DIR}/../../tests/fixtures/gfx/sprite-draw ABSOLUTE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWRENDER} text ${FIXTURES}/text.fnt "TOXLDQ" --out ${WORK}/text.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 3)
  message(FATAL_ERROR "${err}")  # no headless OpenGL ES context: skipped
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-render text failed (${rc}):\n${err}")
endif()
if(NOT out MATCHES "wrote [^\n]*text\\.png \\(480 x 320\\)")
  message(FATAL_ERROR "tw-render text wrote no 480 x 320 image:\n${out}")
endif()
file(READ ${WORK}/text.png magic LIMIT 8 HEX)
if(NOT magic STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "tw-render text wrote no PNG (${magic})")
endif()

execute_process(COMMAND ${TWRENDER} text ${WORK}/missing.fnt "T" --out ${WORK}/missing.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR EXISTS ${WORK}/missing.png)
  message(FATAL_ERROR "tw-render text drew a missing font (${rc}): ${err}")
endif()
foreach(args "text;${FIXTURES}/text.fnt;--out;${WORK}/bad.png" "text;${FIXTURES}/text.fnt;T"
             "text;--out;${WORK}/bad.png" "text;${FIXTURES}/text.fnt;T;extra;--out;${WORK}/bad.png")
  execute_process(COMMAND ${TWRENDER} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: tw-render text" OR EXISTS ${WORK}/bad.png)
    message(FATAL_ERROR "tw-render accepted '${args}' (${rc}): ${err}")
  endif()
endforeach()
