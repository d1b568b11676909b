# The windowed game run the game-run scripts share: the program under Xvfb on
# its own bundle, a fresh scratch folder WORK as its home, the input script
# FIXTURES/<input> (its screenshots written into WORK) at fixed steps with
# seed 1 for `frames` frames, the city traced into WORK/trace.txt. Sets `out`
# (the program's output) and `trace` in the caller; fails the run when the
# program does. The caller skips the run when XVFB is empty. A third
# argument names a robot (an enAutoplay file) that plays the menus first.
function(tw_game_run input frames)
  set(robot)
  if(ARGC GREATER 2)
    set(robot --autoplay ${ARGV2})
  endif()
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK}/home)
  set(ENV{TARNWICK_DATA} ${DATA})
  set(ENV{XDG_CACHE_HOME} ${WORK}/cache)
  set(ENV{XDG_DATA_HOME} ${WORK}/home)
  file(READ ${FIXTURES}/${input} script)
  string(REGEX REPLACE "screenshot ([a-z0-9_]+\\.png)" "screenshot ${WORK}/\\1" script "${script}")
  file(WRITE ${WORK}/${input} "${script}")
  execute_process(COMMAND ${XVFB} -a -s "-screen 0 1024x768x24" ${TARNWICK} --scale 1 --fixed-step --seed 1
                          --frames ${frames} ${robot} --input ${WORK}/${input} --trace ${WORK}/trace.txt
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE run_out ERROR_VARIABLE run_out
                  TIMEOUT 600)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tarnwick failed (${rc}):\n${run_out}")
  endif()
  file(READ ${WORK}/trace.txt run_trace)
  set(out "${run_out}" PARENT_SCOPE)
  set(trace "${run_trace}" PARENT_SCOPE)
endfunction()
