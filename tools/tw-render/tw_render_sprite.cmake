# tw-render sprite: exit code and a 480 x 320 PNG on disk for the fixture
# sprite (its pixels are compared with the golden in SpriteDrawGL); a
# missing sprite file fails; missing arguments give the usage and write
# nothing. Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder>.
get_filename_component(FIXTURES ${CMAKE_CURRENT_LIST_DIR}/../../tests/fixtures/gfx/sprite ABSOLUTE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWRENDER} sprite ${FIXTURES}/sheet.spr --out ${WORK}/sheet.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 3)
  message(FATAL_ERROR "${err}")  # no headless OpenGL ES context: skipped
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-render sprite failed (${rc}):\n${err}")
endif()
if(NOT out MATCHES "wrote [^\n]*sheet\\.png \\(480 x 320\\)")
  message(FATAL_ERROR "tw-render sprite wrote no 480 x 320 image:\n${out}")
endif()
file(READ ${WORK}/sheet.png magic LIMIT 8 HEX)
if(NOT magic STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "tw-render sprite wrote no PNG (${magic})")
endif()

execute_process(COMMAND ${TWRENDER} sprite ${WORK}/missing.spr --out ${WORK}/missing.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR EXISTS ${WORK}/missing.png)
  message(FATAL_ERROR "tw-render sprite drew a missing sprite (${rc}): ${err}")
endif()
foreach(args "sprite;${FIXTURES}/sheet.spr" "sprite;--out;${WORK}/bad.png"
             "sprite;${FIXTURES}/sheet.spr;extra;--out;${WORK}/bad.png")
  execute_process(COMMAND ${TWRENDER} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: tw-render sprite" OR EXISTS ${WORK}/bad.png)
    message(FATAL_ERROR "tw-render accepted '${args}' (${rc}): ${err}")
  endif()
endforeach()
