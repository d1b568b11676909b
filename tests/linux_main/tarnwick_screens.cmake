# The shipped screens under Xvfb, over a scratch documents folder: a first
# start shows the first-run notice, the next start the main menu (golden);
# the robot then goes from the menu through the new city's settings and land
# generation to the city window and back to the menu (golden), the program
# ending cleanly under the sanitizers.
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DDATA=<data folder>
# -DFIXTURES=<tests/fixtures> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{TARNWICK_DATA} ${DATA})
set(ENV{XDG_DATA_HOME} ${WORK}/home/data)
set(ENV{XDG_CACHE_HOME} ${WORK}/home/cache)
set(ENV{TARNWICK_LOG} info)

function(run name)
  execute_process(COMMAND ${XVFB} -a ${TARNWICK} --fixed-step --seed 1 ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 600)
  set(${name}_out "${out}" PARENT_SCOPE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tarnwick ${ARGN} failed (${rc}):\n${out}")
  endif()
  if(out MATCHES "ERROR|Failed to find")
    message(FATAL_ERROR "tarnwick ${ARGN} logged an error:\n${out}")
  endif()
endfunction()

function(golden image name)
  set(golden ${FIXTURES}/game/screens/${name})
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    file(COPY_FILE ${image} ${golden})
  endif()
  execute_process(COMMAND ${TWIMG} diff ${image} ${golden} --tolerance 2 --max-pixels 0
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${image} differs from ${name}: ${out}")
  endif()
endfunction()

run(first --frames 60 --screenshot 50:${WORK}/first.png)
golden(${WORK}/first.png screens_firstrun.png)
run(menu --frames 60 --screenshot 50:${WORK}/menu.png)
golden(${WORK}/menu.png screens_menu.png)

run(city --frames 900 --autoplay ${FIXTURES}/game/screens/newcity_and_back.gvf --screenshot 899:${WORK}/back.png)
if(NOT city_out MATCHES "Terrain Generation")
  message(FATAL_ERROR "the robot did not reach the land generation:\n${city_out}")
endif()
golden(${WORK}/back.png screens_menu.png)
