# tw-render ui: every hierarchy fixture (tests/fixtures/ui/hierarchy/NAME.gvf)
# run with its input script NAME.input when there is one, drawn with its
# outlines and compared with its golden ui_NAME.png by tw-render compare
# (per-pixel tolerance), its --log lines with ui_NAME.txt, logging no error; a fixture with a
# NAME.before.input is also drawn before that script (ui_NAME_before.png).
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them
# before committing). Bad arguments give the usage and write nothing.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<tests/fixtures/ui/hierarchy>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
tw_render_fixtures(fixtures hierarchy)

function(check_golden name args)
  tw_render_run(ui_${name} ui ${args} --outline --log)
  tw_render_golden(ui_${name} "${ui_${name}_out}" "--log lines" ALWAYS)
  # The shipped fixtures run with every input their bindings name.
  if(ui_${name}_err MATCHES "\\[ ERROR \\]")
    message(FATAL_ERROR "tw-render ui ${name} logged an error:\n${ui_${name}_err}")
  endif()
endfunction()

foreach(fixture ${fixtures})
  get_filename_component(name ${fixture} NAME_WE)
  set(script ${FIXTURES}/${name}.input)
  if(EXISTS ${FIXTURES}/${name}.before.input)
    check_golden(${name}_before "${fixture};--input;${FIXTURES}/${name}.before.input;--frames;2")
  endif()
  if(EXISTS ${script})
    check_golden(${name} "${fixture};--input;${script};--frames;2")
  else()
    check_golden(${name} "${fixture};--frames;2")
  endif()
endforeach()

foreach(args "ui" "ui;${FIXTURES}/hierarchy.gvf" "ui;${FIXTURES}/hierarchy.gvf;--frames;0;--out;${WORK}/bad.png"
             "ui;${FIXTURES}/hierarchy.gvf;--bogus;--out;${WORK}/bad.png"
             "ui;${FIXTURES}/hierarchy.gvf;--lang;xx;--out;${WORK}/bad.png" "ui;${FIXTURES}/hierarchy.gvf;--lang")
  tw_render_refused(ui "${args}")
endforeach()
# A language without its locale files: an error, nothing written.
execute_process(COMMAND ${TWRENDER} ui ${FIXTURES}/hierarchy.gvf --lang de --out ${WORK}/bad.png
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR EXISTS ${WORK}/bad.png OR NOT err MATCHES "no locale/GERMAN")
  message(FATAL_ERROR "tw-render ran in a language it has no files for (${rc}): ${err}")
endif()
# A script line that cannot be read: an error, nothing written.
file(WRITE ${WORK}/bad.input "3 touch sideways 1 2\n")
execute_process(COMMAND ${TWRENDER} ui ${FIXTURES}/hierarchy.gvf --input ${WORK}/bad.input --out ${WORK}/bad.png
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR EXISTS ${WORK}/bad.png OR NOT err MATCHES "line 1")
  message(FATAL_ERROR "tw-render ran a bad script (${rc}): ${err}")
endif()
