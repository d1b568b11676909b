# tw-render ui: every hierarchy fixture (tests/fixtures/ui/hierarchy/NAME.gvf)
# run with its input script NAME.input when there is one, drawn with its
# outlines and compared with its golden ui_NAME.png by tw-render compare
# (per-pixel tolerance), its --log lines with ui_NAME.txt; a fixture with a
# NAME.before.input is also drawn before that script (ui_NAME_before.png).
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them
# before committing). Bad arguments give the usage and write nothing.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<tests/fixtures/ui/hierarchy>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB fixtures ${FIXTURES}/*.gvf)
if(NOT fixtures)
  message(FATAL_ERROR "no hierarchy fixtures in ${FIXTURES}")
endif()

function(check_golden name args)
  execute_process(COMMAND ${TWRENDER} ui ${args} --outline --log --out ${WORK}/ui_${name}.png
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 3)
    message(FATAL_ERROR "${err}")  # no headless OpenGL ES context: skipped
  endif()
  if(NOT rc EQUAL 0 OR NOT out MATCHES "wrote [^\n]*ui_${name}\\.png \\(480 x 320\\)")
    message(FATAL_ERROR "tw-render ui ${name} failed (${rc}):\n${out}\n${err}")
  endif()
  string(REGEX REPLACE "tw-render: wrote [^\n]*\n" "" log "${out}")
  set(log_golden ${FIXTURES}/ui_${name}.txt)
  set(golden ${FIXTURES}/ui_${name}.png)
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    file(WRITE ${log_golden} "${log}")
    file(COPY_FILE ${WORK}/ui_${name}.png ${golden})
  endif()
  if(EXISTS ${log_golden})
    file(READ ${log_golden} expected)
    if(NOT log STREQUAL expected)
      message(FATAL_ERROR "the --log lines of ${name} differ from ui_${name}.txt:\n${log}")
    endif()
  endif()
  if(EXISTS ${golden})
    execute_process(COMMAND ${TWRENDER} compare ${WORK}/ui_${name}.png ${golden} --tolerance 8
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "ui_${name}.png differs from its golden:\n${out}${err}")
    endif()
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
             "ui;${FIXTURES}/hierarchy.gvf;--bogus;--out;${WORK}/bad.png")
  execute_process(COMMAND ${TWRENDER} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: tw-render ui" OR EXISTS ${WORK}/bad.png)
    message(FATAL_ERROR "tw-render accepted '${args}' (${rc}): ${err}")
  endif()
endforeach()
# A script line that cannot be read: an error, nothing written.
file(WRITE ${WORK}/bad.input "3 touch sideways 1 2\n")
execute_process(COMMAND ${TWRENDER} ui ${FIXTURES}/hierarchy.gvf --input ${WORK}/bad.input --out ${WORK}/bad.png
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR EXISTS ${WORK}/bad.png OR NOT err MATCHES "line 1")
  message(FATAL_ERROR "tw-render ran a bad script (${rc}): ${err}")
endif()
