# The shipped screens under Xvfb, over a scratch documents folder: a first
# start shows the first-run notice, the next starts the main menu in each
# season (the seed draws it: 2 spring, 1 summer, 3 autumn, 5 winter); the
# load list with two saves made by tw-sim, the autosave marked, and a row
# tapped showing it chosen; the city settings on easy; then from the menu
# through the new city's settings and land generation to the city window
# and back to the menu, and from the starter list's Greystone to the city
# window and back, each screen waited for before it is tapped, the program
# ending cleanly under the sanitizers (every loader thread joined).
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DDATA=<data folder>
# -DFIXTURES=<tests/fixtures> -DTWSIM=<tw-sim> -DXVFB=<xvfb-run, empty when absent>.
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
  execute_process(COMMAND ${XVFB} -a ${TARNWICK} --fixed-step ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 600)
  set(${name}_out "${out}" PARENT_SCOPE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tarnwick ${ARGN} failed (${rc}):\n${out}")
  endif()
  if(out MATCHES "ERROR")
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

# Each run plays an input script from tests/fixtures/game/screens that waits
# for every screen before it taps or pictures it; the frame count only
# bounds a run that stalls (it then fails naming the script line it stopped
# at). The pictures land in WORK, where the program runs.
function(play name script)
  run(${name} ${ARGN} --frames 6000 --input ${FIXTURES}/game/screens/${script}.input)
  set(${name}_out "${${name}_out}" PARENT_SCOPE)
endfunction()

play(first first --seed 1)
golden(${WORK}/first.png screens_firstrun.png)
foreach(season "2;spring" "1;summer" "3;autumn" "5;winter")
  list(GET season 0 seed)
  list(GET season 1 name)
  play(menu menu --seed ${seed})
  file(RENAME ${WORK}/menu.png ${WORK}/menu_${name}.png)
  golden(${WORK}/menu_${name}.png screens_menu_${name}.png)
endforeach()

# Two saved cities, one of them the autosave (the all-zero id).
set(saves ${WORK}/home/data/tarnwick/savegames/Player)
file(MAKE_DIRECTORY ${saves})
execute_process(COMMAND ${TWSIM} new --size 32 --years 0 --seed 1 --save ${WORK}/city.sav
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-sim could not save a city: ${err}")
endif()
file(COPY_FILE ${WORK}/city.sav ${saves}/tarnwick_00000000-0000-0000-0000-000000000000.sav)
file(COPY_FILE ${WORK}/city.sav ${saves}/tarnwick_6f1c2a9e-3b4d-4e8f-9a1b-2c3d4e5f6a7b.sav)
play(load load --seed 1)
golden(${WORK}/load.png screens_load.png)
golden(${WORK}/load_chosen.png screens_load_chosen.png)
play(easy easy --seed 1)
golden(${WORK}/easy.png screens_settings_easy.png)

play(city newcity_and_back --seed 1)
if(NOT city_out MATCHES "Terrain Generation")
  message(FATAL_ERROR "the new city did not reach the land generation:\n${city_out}")
endif()
golden(${WORK}/back.png screens_menu_summer.png)

play(starter starter_and_back --seed 1)
if(NOT starter_out MATCHES "City: day [0-9]+ \\([0-9-]+\\), funds")
  message(FATAL_ERROR "the starter city did not reach the city window:\n${starter_out}")
endif()
golden(${WORK}/starter_back.png screens_menu_summer.png)
