# What the tw-render check scripts share. TWRENDER, WORK and FIXTURES are the
# including script's.

# tw_render_run(NAME COMMAND ARGS...): tw-render COMMAND ARGS... --out
# WORK/NAME.png; stops the script (skipped) without a headless context, fails
# unless it wrote a 480 x 320 NAME.png. Its output, less the "wrote" line, in
# NAME_out; its log (standard error) in NAME_err. It runs in TW_RENDER_CWD when the including script sets it (the
# folder --lang finds locale/ in), else in the current folder.
function(tw_render_run name command)
  set(cwd ${CMAKE_CURRENT_BINARY_DIR})
  if(TW_RENDER_CWD)
    set(cwd ${TW_RENDER_CWD})
  endif()
  execute_process(COMMAND ${TWRENDER} ${command} ${ARGN} --out ${WORK}/${name}.png WORKING_DIRECTORY ${cwd}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 3)
    message(FATAL_ERROR "${err}")  # no headless OpenGL ES context: skipped
  endif()
  if(NOT rc EQUAL 0 OR NOT out MATCHES "wrote [^\n]*${name}\\.png \\(480 x 320\\)")
    message(FATAL_ERROR "tw-render ${command} ${ARGN} failed (${rc}):\n${out}\n${err}")
  endif()
  string(REGEX REPLACE "tw-render: wrote [^\n]*\n" "" out "${out}")
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
endfunction()

# tw_render_runs(COMMAND NAMES...): the runs NAME of tw-render COMMAND
# ${NAME_args} --out WORK/NAME.png in one start (joined by --and), each as
# tw_render_run checks it; each run's output (what it printed before its
# "wrote" line) in NAME_out.
function(tw_render_runs command)
  set(cwd ${CMAKE_CURRENT_BINARY_DIR})
  if(TW_RENDER_CWD)
    set(cwd ${TW_RENDER_CWD})
  endif()
  set(args)
  foreach(name ${ARGN})
    if(args)
      list(APPEND args --and)
    endif()
    list(APPEND args ${${name}_args} --out ${WORK}/${name}.png)
  endforeach()
  execute_process(COMMAND ${TWRENDER} ${command} ${args} WORKING_DIRECTORY ${cwd}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 3)
    message(FATAL_ERROR "${err}")  # no headless OpenGL ES context: skipped
  endif()
  foreach(name ${ARGN})
    string(FIND "${out}" "tw-render: wrote ${WORK}/${name}.png (480 x 320)\n" at)
    if(NOT rc EQUAL 0 OR at LESS 0)
      message(FATAL_ERROR "tw-render ${command} ${${name}_args} failed (${rc}):\n${out}\n${err}")
    endif()
    string(SUBSTRING "${out}" 0 ${at} run_out)
    string(LENGTH "tw-render: wrote ${WORK}/${name}.png (480 x 320)\n" wrote)
    math(EXPR at "${at} + ${wrote}")
    string(SUBSTRING "${out}" ${at} -1 out)
    set(${name}_out "${run_out}" PARENT_SCOPE)
  endforeach()
endfunction()

# tw_render_compare(A B): the two images within the per-pixel tolerance.
function(tw_render_compare a b)
  execute_process(COMMAND ${TWRENDER} compare ${a} ${b} --tolerance 8 RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${a} differs from ${b}:\n${out}${err}")
  endif()
endfunction()

# tw_render_golden(NAME TEXT WHAT [ALWAYS]): TEXT against FIXTURES/NAME.txt and
# WORK/NAME.png against FIXTURES/NAME.png, each when its golden exists. With
# TW_UPDATE_GOLDENS=1 the goldens are rewritten first (the text golden only
# when it exists, unless ALWAYS).
function(tw_render_golden name text what)
  set(text_golden ${FIXTURES}/${name}.txt)
  set(golden ${FIXTURES}/${name}.png)
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    if(EXISTS ${text_golden} OR "${ARGN}" STREQUAL "ALWAYS")
      file(WRITE ${text_golden} "${text}")
    endif()
    file(COPY_FILE ${WORK}/${name}.png ${golden})
  endif()
  if(EXISTS ${text_golden})
    file(READ ${text_golden} expected)
    if(NOT text STREQUAL expected)
      message(FATAL_ERROR "the ${what} of ${name} differ from ${name}.txt:\n${text}")
    endif()
  endif()
  if(EXISTS ${golden})
    tw_render_compare(${WORK}/${name}.png ${golden})
  endif()
endfunction()

# tw_render_refused(COMMAND ARGS): tw-render ARGS gives the usage of COMMAND
# and writes nothing.
function(tw_render_refused command args)
  execute_process(COMMAND ${TWRENDER} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: tw-render ${command}" OR EXISTS ${WORK}/bad.png)
    message(FATAL_ERROR "tw-render accepted '${args}' (${rc}): ${err}")
  endif()
endfunction()

# tw_render_fixtures(VAR WHAT): the data files in FIXTURES, in VAR; a folder
# without any is an error naming WHAT.
function(tw_render_fixtures var what)
  file(GLOB fixtures ${FIXTURES}/*.gvf)
  if(NOT fixtures)
    message(FATAL_ERROR "no ${what} fixtures in ${FIXTURES}")
  endif()
  set(${var} "${fixtures}" PARENT_SCOPE)
endfunction()
