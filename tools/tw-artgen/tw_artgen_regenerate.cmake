# The committed art is what the tables give, byte for byte (tw-artgen --check
# draws every picture and compares), and the interface gallery that same run
# writes (the layout of every icon and frame kind) drawn by tw-render ui
# against its golden (per-pixel tolerance). TW_UPDATE_GOLDENS=1 rewrites the
# golden. Run with -DTWRENDER=<tw-render> -DARTGEN=<tw-artgen>
# -DROOT=<source folder> -DWORK=<scratch>.
include(${ROOT}/tools/tw-render/tw_render_common.cmake)
set(FIXTURES ${ROOT}/tests/fixtures/art)
set(TW_RENDER_CWD ${ROOT})
set(ENV{TARNWICK_DATA} ${ROOT}/data)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

execute_process(COMMAND ${ARTGEN} --check --gallery ${WORK}/gallery.gvf ${ROOT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-artgen --check failed (${rc}):\n${out}${err}")
endif()
tw_render_run(ui_gallery ui ${WORK}/gallery.gvf)
tw_render_golden(ui_gallery "" "picture")
