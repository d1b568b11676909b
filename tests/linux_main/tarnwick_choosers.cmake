# The scenario pages and the on/off switches played through the real window
# under Xvfb (llvmpipe) at fixed steps with seed 1, each from a first start:
# - scenarios.input: a swipe turns the scenario pages and lights the page's
#   dot; Play starts the scenario of the page on show (the second), not the
#   first;
# - newcity.input: the options' dimming switch and the New City switches
#   take taps; Easy turns automatic power lines on and Medium off again; a
#   second visit of New City shows the switches at their defaults; the easy
#   city founded starts with the easy funds and its power-line button grey.
# The screens match their goldens (looked at). With TW_UPDATE_GOLDENS=1 the
# goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/choosers>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)

# The scenario of the second page ("Impending Rubbish" in Greystone): the
# population of its saved city, not the first page's (Riverside).
set(SECOND_PAGE_POPULATION 14680)
tw_game_run(scenarios.input 3000)
string(REGEX MATCH "City: day [0-9]+ [^\n]*population ([0-9]+)" report "${out}")
if(NOT report)
  message(FATAL_ERROR "no scenario was started:\n${out}")
endif()
set(population ${CMAKE_MATCH_1})
if(NOT population EQUAL SECOND_PAGE_POPULATION)
  message(FATAL_ERROR "Play started a scenario of ${population} people, not the second page's "
                     "(${SECOND_PAGE_POPULATION}):\n${report}")
endif()
tw_game_golden(page_1.png choosers_page_1.png 200)
tw_game_golden(page_2.png choosers_page_2.png 200)
tw_game_golden(scenario.png choosers_scenario.png 3000)

tw_game_run(newcity.input 3000)
string(REGEX MATCH "City: day [0-9]+ [^\n]*funds ([0-9]+)" report "${out}")
if(NOT report OR NOT CMAKE_MATCH_1 GREATER 45000)
  message(FATAL_ERROR "the easy city did not start with the easy funds:\n${out}")
endif()
foreach(image options_dim defaults easy medium revisit)
  tw_game_golden(${image}.png choosers_${image}.png 200)
endforeach()
tw_game_golden(city.png choosers_city.png 3000)
