# The windowed game run the game-run scripts share: the program under Xvfb on
# its own bundle, a fresh scratch folder WORK as its home, the input script
# FIXTURES/<input> (its screenshots written into WORK, where the program
# runs: a relative path is taken from there) at fixed steps with
# seed 1, the city traced into WORK/trace.txt and its frames logged into
# WORK/frames.txt (--frame-log). The script waits for the
# game's screens and quits at its end; ten times `frames` only bounds a run
# that stalls (it then fails naming the script line it stopped at): the
# frames no picture is taken of run in well under a millisecond, so while
# the game waits on work done off its frames (a city opening, the
# simulation's days) many more of them pass than were drawn. Sets `out`
# (the program's output), `trace` and `frame_log` in the caller; fails the run when the
# program does. The caller skips the run when XVFB is empty. A third
# argument names a robot (an enAutoplay file) that plays the menus first;
# DOCUMENTS_FILE puts a file where the documents folder would be
# (WORK/home/tarnwick), so that every save fails; SAVE FILE puts a saved
# city there that Load City lists; KEEP starts the program again on what the
# last run left in WORK (its documents: a restart).
function(tw_game_run input frames)
  cmake_parse_arguments(A "DOCUMENTS_FILE;KEEP" "SAVE" "" ${ARGN})
  set(robot)
  if(A_UNPARSED_ARGUMENTS)
    set(robot --autoplay ${A_UNPARSED_ARGUMENTS})
  endif()
  if(NOT A_KEEP)
    file(REMOVE_RECURSE ${WORK})
  endif()
  file(MAKE_DIRECTORY ${WORK}/home)
  if(A_DOCUMENTS_FILE)
    file(WRITE ${WORK}/home/tarnwick "not a folder")
  endif()
  if(A_SAVE)
    file(MAKE_DIRECTORY ${WORK}/home/tarnwick/savegames/Player)
    file(COPY_FILE ${A_SAVE} ${WORK}/home/tarnwick/savegames/Player/tarnwick_6f1c2a9e-3b4d-4e8f-9a1b-2c3d4e5f6a7b.sav)
  endif()
  set(ENV{TARNWICK_DATA} ${DATA})
  set(ENV{XDG_CACHE_HOME} ${WORK}/cache)
  set(ENV{XDG_DATA_HOME} ${WORK}/home)
  math(EXPR bound "${frames} * 10")
  execute_process(COMMAND ${XVFB} -a -s "-screen 0 1024x768x24" ${TARNWICK} --scale 1 --fixed-step --seed 1
                          --frames ${bound} ${robot} --input ${FIXTURES}/${input} --trace ${WORK}/trace.txt
                          --frame-log ${WORK}/frames.txt
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE run_out ERROR_VARIABLE run_out
                  TIMEOUT 1500)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tarnwick failed (${rc}):\n${run_out}")
  endif()
  file(READ ${WORK}/trace.txt run_trace)
  file(READ ${WORK}/frames.txt run_frame_log)
  set(out "${run_out}" PARENT_SCOPE)
  set(trace "${run_trace}" PARENT_SCOPE)
  set(frame_log "${run_frame_log}" PARENT_SCOPE)
endfunction()

# tw_game_golden(IMAGE GOLDEN PIXELS): WORK/IMAGE against FIXTURES/GOLDEN
# within tolerance 8 on up to PIXELS pixels, the news ticker's strip under
# the top bar (78,24 364 x 18) left out: its lines have scrolled as far as
# the loader threads let the frames run. Each comparison's outcome is added
# to WORK/goldens.txt, so a passing run still shows how near each picture
# came to its bound. With TW_UPDATE_GOLDENS=1 the golden is rewritten first
# (look at it).
function(tw_game_golden image golden pixels)
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    file(COPY_FILE ${WORK}/${image} ${FIXTURES}/${golden})
  endif()
  execute_process(COMMAND ${TWIMG} diff ${WORK}/${image} ${FIXTURES}/${golden} --tolerance 8 --max-pixels ${pixels}
                          --skip 78,24,364,18
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(STRIP "${out}" summary)
  file(APPEND ${WORK}/goldens.txt "${image} ${golden}: ${summary}\n")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${image} differs from ${golden}: ${out}")
  endif()
endfunction()

# differing(A B X Y W H): the pixels of the rectangle X,Y W x H (480 x 320
# picture) that differ by more than 20 between WORK/A and WORK/B, in
# `count` (a tint an effect leaves within a few steps of its value aside).
function(differing a b x y w h)
  set(skips)
  if(y GREATER 0)
    list(APPEND skips --skip 0,0,480,${y})
  endif()
  math(EXPR below "${y} + ${h}")
  math(EXPR rest "320 - ${below}")
  if(rest GREATER 0)
    list(APPEND skips --skip 0,${below},480,${rest})
  endif()
  if(x GREATER 0)
    list(APPEND skips --skip 0,${y},${x},${h})
  endif()
  math(EXPR right "${x} + ${w}")
  math(EXPR rest "480 - ${right}")
  if(rest GREATER 0)
    list(APPEND skips --skip ${right},${y},${rest},${h})
  endif()
  execute_process(COMMAND ${TWIMG} diff ${WORK}/${a} ${WORK}/${b} --tolerance 20 --max-pixels 0 ${skips}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(out MATCHES "([0-9]+) pixels differ")
    set(count ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${a} and ${b} do not compare: ${out}")
  endif()
endfunction()

# tw_sim_made(WHAT ARGS...): tw-sim (TWSIM) run with ARGS on the bundle's
# data after a fresh folder WORK_city is made beside WORK (tw_game_run
# empties WORK first), for ARGS to write a city there. Sets `made` (the
# folder) and `made_out` (tw-sim's output) in the caller; fails naming WHAT
# when tw-sim does.
function(tw_sim_made what)
  set(folder ${WORK}_city)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  set(ENV{TARNWICK_DATA} ${DATA})
  execute_process(COMMAND ${TWSIM} ${ARGN} WORKING_DIRECTORY ${DATA}/..
                  RESULT_VARIABLE rc OUTPUT_VARIABLE sim_out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tw-sim could not make ${what} (${rc}): ${err}")
  endif()
  set(made ${folder} PARENT_SCOPE)
  set(made_out "${sim_out}" PARENT_SCOPE)
endfunction()
