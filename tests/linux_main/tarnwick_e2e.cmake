# The game from its first start to a grown, saved and reloaded city, under
# Xvfb (llvmpipe) at fixed steps with seed 1: the player's input (city.input)
# taps past the first-run notice, from the main menu through the city
# settings (64, medium) and the land generation to the city window, each
# screen waited for before it is tapped; it zones, builds and runs the city to day 120 and saves, quits and loads it. The
# script's reports say: the city is paused until the top speed is chosen;
# at day 120 people live there and zone buildings stand; the reloaded city
# has the date, funds, population and buildings it was saved with. The save
# is on disk; the menu, the city at day 120, the budget, the load list
# (the city unnamed, with its date and population) and the reloaded city
# match their goldens; the date lights up on the first new month. A second
# run starts the tutorial from the starter list and goes through its first
# steps (tutorial.input), the residential button it guides to first
# flashing, and keeps its
# usage events (the start, the first run, the tutorial, the exit) on the
# machine, in step order; a third plays each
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
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)

# reports(OUT VAR): the city reports of a log, in order.
function(reports out var)
  string(REGEX MATCHALL "City: day [0-9]+ \\([0-9-]+\\), funds -?[0-9]+, population [0-9]+, zone buildings [0-9]+"
         found "${out}")
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

if(NOT RUNS)
  set(RUNS "city;tutorial")
endif()
# golden(IMAGE PIXELS): the screenshot against FIXTURES/e2e_IMAGE; up to
# PIXELS pixels may differ (the menu's cars and the city's waves).
function(golden image pixels)
  tw_game_golden(${image} e2e_${image} ${pixels})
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
tw_game_run(city.input 9000)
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
# The date on the first of February lit by the new month, against the date
# on day 120 (30 April, a month's pulse long over): the year's four digits
# (426,298 36 x 14), the same in both, differ in colour.
differing(date_pulse.png city.png 426 298 36 14)
if(count LESS 100)
  message(FATAL_ERROR "the date does not light up on a new month (${count} pixels of the year differ)")
endif()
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
tw_game_run(tutorial.input 9000)
reports("${out}" reports)
list(LENGTH reports count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the tutorial run made ${count} city reports, not 4:\n${out}")
endif()
list(GET reports 3 r)
figures("${r}" tutorial)
if(NOT tutorial_funds LESS 49500 OR tutorial_funds LESS 48000 OR tutorial_population LESS 20)
  message(FATAL_ERROR "the tutorial did not end with its city built and settled: ${r}")
endif()
golden(tutorial_power.png 3000)
golden(tutorial.png 3000)
# The residential button (2,26 34 x 34), the first control the tutorial
# guides to, flashes: its two pictures a quarter of a second apart differ;
# the commercial button beside it (40,26) stays as it is.
differing(tutorial_flash_a.png tutorial_flash_b.png 2 26 34 34)
if(count LESS 300)
  message(FATAL_ERROR "the residential button does not flash (${count} pixels differ)")
endif()
differing(tutorial_flash_a.png tutorial_flash_b.png 40 26 34 34)
if(NOT count EQUAL 0)
  message(FATAL_ERROR "the button beside the residential one changes as well (${count} pixels differ)")
endif()
# The speed step guides through the speed menu's button (408,0 34 x 22),
# which flashes before its menu is open.
differing(tutorial_speed_a.png tutorial_speed_b.png 408 0 34 22)
if(count LESS 100)
  message(FATAL_ERROR "the speed menu's button does not flash (${count} pixels differ)")
endif()
# The run's usage events stay on the machine: the start, the first run, the
# tutorial's start and the exit, in one session in step order.
execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/usage_events.py ${WORK}/home/tarnwick
                        10000 10002 1303 826 20000
                RESULT_VARIABLE rc OUTPUT_VARIABLE usage ERROR_VARIABLE usage)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tutorial run's usage events: ${usage}")
endif()
endif()

# A year of the city the city run builds, at the top speed: the funds at
# the year's end are above the funds once built, and the budget shows taxes
# from homes, shops and industry alike.
if("year" IN_LIST RUNS)
  tw_game_run(year.input 9000)
  reports("${out}" reports)
  list(LENGTH reports count)
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "the year run made ${count} city reports, not 3:\n${out}")
  endif()
  list(GET reports 1 r1)
  list(GET reports 2 r2)
  figures("${r1}" built)
  figures("${r2}" year)
  # The taxes of the last report (its year's, since January still holds them).
  string(REGEX MATCHALL "taxes [0-9]+ [0-9]+ [0-9]+" taxes "${out}")
  list(GET taxes -1 m)
  string(REGEX MATCH "taxes ([0-9]+) ([0-9]+) ([0-9]+)" m "${m}")
  if(year_day LESS 366 OR NOT year_funds GREATER built_funds)
    message(FATAL_ERROR "the city did not pay its way in its first year:\n${r1}\n${r2}")
  endif()
  if(NOT m OR CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_3 EQUAL 0)
    message(FATAL_ERROR "the year's taxes do not come from all three kinds of zone: ${m}\n${out}")
  endif()
  message("built: ${r1}\na year on: ${m}")
endif()

# Every scenario from the scenario pages: its goals panel shows its
# objective lines and deadline.
if("scenario" IN_LIST RUNS)
  tw_game_run(scenario.input 9000)
  foreach(n RANGE 1 7)
    golden(goals_${n}.png 3000)
  endforeach()
endif()
