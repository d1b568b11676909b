# tw-render ui over the widget gallery (tests/fixtures/ui/widgets/gallery):
# each layout NAME.gvf drawn at rest after 10 frames against ui_NAME.png and,
# when it has an input script NAME.input, drawn 3 frames after the script's
# last line (a press held, a menu open, a list still flinging) against
# ui_NAME_input.png, with its --log lines against ui_NAME_input.txt; per-pixel
# tolerance as every tw-render golden. With TW_UPDATE_GOLDENS=1 the goldens
# are rewritten first (look at them before committing).
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<the gallery folder>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
tw_render_fixtures(fixtures "widget gallery")

foreach(fixture ${fixtures})
  get_filename_component(name ${fixture} NAME_WE)
  tw_render_run(ui_${name} ui ${fixture} --frames 10)
  tw_render_golden(ui_${name} "" "image")
  set(script ${FIXTURES}/${name}.input)
  if(EXISTS ${script})
    tw_render_run(ui_${name}_input ui ${fixture} --input ${script} --frames 3 --log)
    tw_render_golden(ui_${name}_input "${ui_${name}_input_out}" "--log lines" ALWAYS)
  endif()
endforeach()
