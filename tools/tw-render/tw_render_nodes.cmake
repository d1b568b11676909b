# tw-render nodes: every scene fixture (tests/fixtures/scene/NAME.gvf) drawn
# for two frames and compared with its golden nodes_NAME.png by tw-render
# compare (per-pixel tolerance); with TW_UPDATE_GOLDENS=1 the goldens are
# rewritten first (look at them before committing). A fixture without a
# golden is drawn only. --dump prints a row per node; bad arguments give the
# usage and write nothing.
# A fixture with a nodes_NAME.txt beside it has its --dump table compared
# with that golden too (rewritten with TW_UPDATE_GOLDENS=1 as well).
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<tests/fixtures/scene>
# [-DARGS=<more options, such as --outline>].
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB fixtures ${FIXTURES}/*.gvf)
if(NOT fixtures)
  message(FATAL_ERROR "no scene fixtures in ${FIXTURES}")
endif()
foreach(fixture ${fixtures})
  get_filename_component(name ${fixture} NAME_WE)
  execute_process(COMMAND ${TWRENDER} nodes ${fixture} --frames 2 ${ARGS} --dump --out ${WORK}/nodes_${name}.png
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 3)
    message(FATAL_ERROR "${err}")  # no headless OpenGL ES context: skipped
  endif()
  if(NOT rc EQUAL 0 OR NOT out MATCHES "wrote [^\n]*nodes_${name}\\.png \\(480 x 320\\)")
    message(FATAL_ERROR "tw-render nodes ${name} failed (${rc}):\n${out}\n${err}")
  endif()
  string(REGEX REPLACE "tw-render: wrote [^\n]*\n" "" table "${out}")
  set(table_golden ${FIXTURES}/nodes_${name}.txt)
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1" AND EXISTS ${table_golden})
    file(WRITE ${table_golden} "${table}")
  endif()
  if(EXISTS ${table_golden})
    file(READ ${table_golden} expected)
    if(NOT table STREQUAL expected)
      message(FATAL_ERROR "the --dump table of ${name} differs from nodes_${name}.txt:\n${table}")
    endif()
  endif()
  set(golden ${FIXTURES}/nodes_${name}.png)
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    file(COPY_FILE ${WORK}/nodes_${name}.png ${golden})
  endif()
  if(EXISTS ${golden})
    execute_process(COMMAND ${TWRENDER} compare ${WORK}/nodes_${name}.png ${golden} --tolerance 8
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "nodes_${name}.png differs from its golden:\n${out}${err}")
    endif()
  endif()
endforeach()

# The argument and broken-file checks run once, in the plain (scene) run.
if(ARGS)
  return()
endif()
foreach(args "nodes" "nodes;${FIXTURES}/sprites.gvf" "nodes;${FIXTURES}/sprites.gvf;--frames;0;--out;${WORK}/bad.png"
             "nodes;${FIXTURES}/sprites.gvf;--frames;x;--out;${WORK}/bad.png"
             "nodes;${FIXTURES}/sprites.gvf;--bogus;--out;${WORK}/bad.png")
  execute_process(COMMAND ${TWRENDER} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: tw-render nodes" OR EXISTS ${WORK}/bad.png)
    message(FATAL_ERROR "tw-render accepted '${args}' (${rc}): ${err}")
  endif()
endforeach()
# A file that is no data file: an error, nothing written.
file(WRITE ${WORK}/broken.gvf "enSceneXform A { Position = [1.0, ")
execute_process(COMMAND ${TWRENDER} nodes ${WORK}/broken.gvf --out ${WORK}/bad.png RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR EXISTS ${WORK}/bad.png)
  message(FATAL_ERROR "tw-render drew a broken file (${rc}): ${err}")
endif()
