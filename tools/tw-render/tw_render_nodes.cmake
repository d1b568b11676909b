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
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
tw_render_fixtures(fixtures scene)
foreach(fixture ${fixtures})
  get_filename_component(name ${fixture} NAME_WE)
  tw_render_run(nodes_${name} nodes ${fixture} --frames 2 ${ARGS} --dump)
  tw_render_golden(nodes_${name} "${nodes_${name}_out}" "--dump rows")
endforeach()

# The argument and broken-file checks run once, in the plain (scene) run.
if(ARGS)
  return()
endif()
foreach(args "nodes" "nodes;${FIXTURES}/sprites.gvf" "nodes;${FIXTURES}/sprites.gvf;--frames;0;--out;${WORK}/bad.png"
             "nodes;${FIXTURES}/sprites.gvf;--frames;x;--out;${WORK}/bad.png"
             "nodes;${FIXTURES}/sprites.gvf;--bogus;--out;${WORK}/bad.png")
  tw_render_refused(nodes "${args}")
endforeach()
# A file that is no data file: an error, nothing written.
file(WRITE ${WORK}/broken.gvf "enSceneXform A { Position = [1.0, ")
execute_process(COMMAND ${TWRENDER} nodes ${WORK}/broken.gvf --out ${WORK}/bad.png RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR EXISTS ${WORK}/bad.png)
  message(FATAL_ERROR "tw-render drew a broken file (${rc}): ${err}")
endif()
