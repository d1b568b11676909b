# The network tools played through the real window, under Xvfb (llvmpipe) at
# fixed steps with seed 1: the player's input (networks.input) founds a new
# city (64, medium) from the first start, as the e2e run does, lays a road
# and drags its end handle further before confirming, builds a highway from the Transport menu and a
# subway line in the subway view, reporting the city after each. The
# reports say: the handle lengthened the road from 6 cells to 16, paid at
# the road's price; the highway is 2 x 8 pieces; the subway 8; each
# charged. The end handle, the highway and the subway match their goldens.
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/e2e>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)
tw_game_run(networks.input 4000)

string(REGEX MATCHALL "City: day [^\n]*subways [0-9]+" reports "${out}")
list(LENGTH reports count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "the run reported ${count} times, not 4:\n${out}")
endif()
set(fields funds roads highways subways)
foreach(i 0 1 2 3)
  list(GET reports ${i} report)
  string(REGEX MATCH "funds (-?[0-9]+), .*roads ([0-9]+), highways ([0-9]+), subways ([0-9]+)" m "${report}")
  set(funds_${i} ${CMAKE_MATCH_1})
  set(roads_${i} ${CMAKE_MATCH_2})
  set(highways_${i} ${CMAKE_MATCH_3})
  set(subways_${i} ${CMAKE_MATCH_4})
endforeach()
# The end handle lengthened the 6-cell run to 15,37..15,52 before it was
# confirmed: 16 road pieces at 4 each, the cost its preview showed.
math(EXPR roads_laid "${roads_1} - ${roads_0}")
math(EXPR roads_paid "${funds_0} - ${funds_1}")
if(NOT roads_laid EQUAL 16 OR NOT roads_paid EQUAL 64)
  message(FATAL_ERROR "the road and its end handle: ${roads_laid} pieces laid for ${roads_paid}\n${reports}")
endif()
# A highway two cells wide along 8 cells, paid for.
if(NOT highways_2 EQUAL 16 OR NOT funds_2 LESS funds_1)
  message(FATAL_ERROR "the highway: ${highways_2} pieces\n${reports}")
endif()
# A subway line of 8 cells, paid for.
if(NOT subways_3 EQUAL 8 OR NOT funds_3 LESS funds_2)
  message(FATAL_ERROR "the subway: ${subways_3} pieces\n${reports}")
endif()

# Up to 3,000 pixels may differ (the shore waves).
foreach(image road_handle highway subway)
  tw_game_golden(${image}.png e2e_networks_${image}.png 3000)
endforeach()
