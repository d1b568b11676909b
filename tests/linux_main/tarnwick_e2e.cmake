# The game from its first start to a grown, saved and reloaded city, under
# Xvfb (llvmpipe) at fixed steps with seed 1: the robot (robot.gvf) goes from
# the main menu through the city settings (64, medium) and the land
# generation to the city window; the player's input (city.input) zones,
# builds and runs the city to day 120 and saves, quits and loads it. The
# script's reports say: the city is paused until the top speed is chosen;
# at day 120 people live there and zone buildings stand; the reloaded city
# has the date, funds, population and buildings it was saved with. The save
# is on disk; the menu, the city at day 120, the budget, the load list
# (the city unnamed, with its date and population) and the reloaded city
# match their goldens. A second run starts the tutorial from the starter
# list and goes through its first steps (tutorial.input); a third plays each
# scenario and shows its goals (scenario.input); a fourth builds the city
# run's city and runs it a year at the top speed (year.input). -DRUNS= names
# the runs (default "city;tutorial").
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/e2e>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent> [-DRUNS=<runs>].
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/shots)
set(ENV{TARNWICK_DATA} ${DATA})
set(ENV{XDG_DATA_HOME} ${WORK}/home)
set(ENV{XDG_CACHE_HOME} ${WORK}/cache)

# play(NAME ROBOT): the input script NAME.input with the robot ROBOT, its
# screenshots into WORK/shots; the log in NAME_out.
function(play name robot)
  file(READ ${FIXTURES}/${name}.input script)
  string(REGEX REPLACE "screenshot ([a-z_0-9]+\\.png)" "screenshot ${WORK}/shots/\\1" script "${script}")
  file(WRITE ${WORK}/${name}.input "${script}")
  execute_process(COMMAND ${XVFB} -a -s "-screen 0 1024x768x24" ${TARNWICK} --scale 1 --fixed-step --seed 1
                          --frames 9000 --autoplay ${FIXTURES}/${robot} --input ${WORK}/${name}.input
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 900)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ${name} run failed (${rc}):\n${out}")
  endif()
  set(${name}_out "${out}" PARENT_SCOPE)
endfunction()
# reports(OUT VAR): the city reports of a log, in order.
function(reports out var)
  string(REGEX MATCHALL "City: day [0-9]+ \\([0-9-]+\\), funds -?[0-9]+, population [0-9]+, zone buildings [0-9]+"
         found "${out}")
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

if(NOT RUNS)
  set(RUNS "city;tutorial")
endif()
# The news ticker's strip under the top bar (78,24 364 x 18) is not
# compared: its lines have scrolled as far as the frames since the city
# window came up, which the loader threads decide (the ticker's own run,
# tarnwick_ticker, checks the strip).
# golden(IMAGE PIXELS): the screenshot against FIXTURES/e2e_IMAGE; up to
# PIXELS pixels may differ (the menu's cars and the city's waves move with
# the frame their screen arrived on, which the loader threads decide).
function(golden image pixels)
  set(golden ${FIXTURES}/e2e_${image})
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    file(COPY_FILE ${WORK}/shots/${image} ${golden})
  endif()
  execute_process(COMMAND ${TWIMG} diff ${WORK}/shots/${image} ${golden} --tolerance 8 --max-pixels ${pixels} --skip 78,24,364,18
                  RESULT_VARIABLE rc OUTPUT_VARIABLE diff ERROR_VARIABLE diff)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${image} differs from its golden: ${diff}")
  endif()
endfunction()
function(figures report prefix)
  string(REGEX MATCH "day ([0-9]+) \\(([0-9-]+)\\), funds (-?[0-9]+), population ([0-9]+), zone buildings ([0-9]+)"
         m "${report}")
  set(${prefix}_day ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${prefix}_funds ${CMAKE_MATCH_3} PARENT_SCOPE)
  set(${prefix}_population ${CMAKE_MATCH_4} PARENT_SCOPE)
  set(${prefix}_buildings ${CMAKE_MATCH_5} PARENT_SCOPE)
endfunction()

if("city" IN_LIST RUNS)
play(city robot.gvf)
set(out "${city_out}")
# The reports in order: the new city, the city built (paused), day 120,
# before the save, reloaded.
reports("${out}" reports)
list(LENGTH reports count)
if(NOT count EQUAL 5)
  message(FATAL_ERROR "the run made ${count} city reports, not 5:\n${out}")
endif()
list(GET reports 0 r0)
list(GET reports 1 r1)
list(GET reports 2 r2)
list(GET reports 3 r3)
list(GET reports 4 r4)
figures("${r0}" new)
figures("${r1}" built)
figures("${r2}" grown)
if(NOT new_day EQUAL 1 OR NOT built_day EQUAL 1)
  message(FATAL_ERROR "the new city was not paused while it was built:\n${r0}\n${r1}")
endif()
if(NOT built_funds LESS new_funds)
  message(FATAL_ERROR "building the city cost nothing:\n${r0}\n${r1}")
endif()
if(grown_day LESS 120 OR grown_population EQUAL 0 OR grown_buildings EQUAL 0)
  message(FATAL_ERROR "the city did not grow by day 120: ${r2}")
endif()
if(NOT r3 STREQUAL r4)
  message(FATAL_ERROR "the reloaded city differs from the saved one:\n saved:    ${r3}\n reloaded: ${r4}")
endif()
file(GLOB saves ${WORK}/home/tarnwick/savegames/*/tarnwick_*.sav)
if(NOT saves)
  message(FATAL_ERROR "no save on disk:\n${out}")
endif()

golden(menu.png 3000)
golden(city.png 3000)
golden(budget.png 3000)
golden(load.png 3000)
golden(reloaded.png 3000)
endif()

# The tutorial from the starter list, played from its first lesson to its
# end, each lesson waited for by its step (a lesson that locks leaves the
# script waiting and the run fails): the zone, road, plant and power line
# were paid from its $50,000, the first citizens moved in, and the plant
# stood on its outlined cells before it was confirmed.
if("tutorial" IN_LIST RUNS)
file(REMOVE_RECURSE ${WORK}/home)
play(tutorial tutorial_robot.gvf)
reports("${tutorial_out}" reports)
list(LENGTH reports count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the tutorial run made ${count} city reports, not 4:\n${tutorial_out}")
endif()
list(GET reports 3 r)
figures("${r}" tutorial)
if(NOT tutorial_funds LESS 46000 OR tutorial_funds LESS 44000 OR tutorial_population LESS 20)
  message(FATAL_ERROR "the tutorial did not end with its city built and settled: ${r}")
endif()
golden(tutorial_power.png 3000)
golden(tutorial.png 3000)
endif()

# A year of the city the city run builds, at the top speed: the funds at
# the year's end are above the funds once built, and the budget shows taxes
# from homes, shops and industry alike.
if("year" IN_LIST RUNS)
  file(REMOVE_RECURSE ${WORK}/home)
  play(year robot.gvf)
  reports("${year_out}" reports)
  list(LENGTH reports count)
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "the year run made ${count} city reports, not 3:\n${year_out}")
  endif()
  list(GET reports 1 r1)
  list(GET reports 2 r2)
  figures("${r1}" built)
  figures("${r2}" year)
  # The taxes of the last report (its year's, since January still holds them).
  string(REGEX MATCHALL "taxes [0-9]+ [0-9]+ [0-9]+" taxes "${year_out}")
  list(GET taxes -1 m)
  string(REGEX MATCH "taxes ([0-9]+) ([0-9]+) ([0-9]+)" m "${m}")
  if(year_day LESS 366 OR NOT year_funds GREATER built_funds)
    message(FATAL_ERROR "the city did not pay its way in its first year:\n${r1}\n${r2}")
  endif()
  if(NOT m OR CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_3 EQUAL 0)
    message(FATAL_ERROR "the year's taxes do not come from all three kinds of zone: ${m}\n${year_out}")
  endif()
  message("built: ${r1}\na year on: ${m}")
endif()

# Every scenario from the scenario pages: its goals panel shows its
# objective lines and deadline.
if("scenario" IN_LIST RUNS)
  file(REMOVE_RECURSE ${WORK}/home)
  play(scenario scenario_robot.gvf)
  foreach(n RANGE 1 7)
    golden(goals_${n}.png 3000)
  endforeach()
endif()
