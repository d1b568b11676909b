# The network tools played through the real window, under Xvfb (llvmpipe) at
# fixed steps with seed 1: the e2e robot founds a new city (64, medium) and
# the player's input (networks.input) lays a road and drags its end handle
# further before confirming, builds a highway from the Transport menu and a
# subway line in the subway view, reporting the city after each. The
# reports say: the handle lengthened the road beyond its 6 cells; the
# highway is 2 x 8 pieces; the subway 8; each charged. The end handle, the
# highway and the subway match their goldens.
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/e2e>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/shots)
set(ENV{TARNWICK_DATA} ${DATA})
set(ENV{XDG_DATA_HOME} ${WORK}/home)
set(ENV{XDG_CACHE_HOME} ${WORK}/cache)
file(READ ${FIXTURES}/networks.input script)
string(REGEX REPLACE "screenshot ([a-z_0-9]+\\.png)" "screenshot ${WORK}/shots/\\1" script "${script}")
file(WRITE ${WORK}/networks.input "${script}")
execute_process(COMMAND ${XVFB} -a -s "-screen 0 1024x768x24" ${TARNWICK} --scale 1 --fixed-step --seed 1
                        --frames 4000 --autoplay ${FIXTURES}/robot.gvf --input ${WORK}/networks.input
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 900)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the networks run failed (${rc}):\n${out}")
endif()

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
# The end handle lengthened the 6-cell run before it was confirmed.
math(EXPR roads_laid "${roads_1} - ${roads_0}")
if(NOT roads_laid GREATER 6 OR NOT funds_1 LESS funds_0)
  message(FATAL_ERROR "the road and its end handle: ${roads_laid} pieces laid\n${reports}")
endif()
# A highway two cells wide along 8 cells, paid for.
if(NOT highways_2 EQUAL 16 OR NOT funds_2 LESS funds_1)
  message(FATAL_ERROR "the highway: ${highways_2} pieces\n${reports}")
endif()
# A subway line of 8 cells, paid for.
if(NOT subways_3 EQUAL 8 OR NOT funds_3 LESS funds_2)
  message(FATAL_ERROR "the subway: ${subways_3} pieces\n${reports}")
endif()

# The news ticker's strip under the top bar (78,24 364 x 18) is not
# compared (its lines scroll as the loader threads decide); up to 3,000
# pixels may differ (the shore waves).
foreach(image road_handle highway subway)
  set(golden ${FIXTURES}/e2e_networks_${image}.png)
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    file(COPY_FILE ${WORK}/shots/${image}.png ${golden})
  endif()
  execute_process(COMMAND ${TWIMG} diff ${WORK}/shots/${image}.png ${golden} --tolerance 8 --max-pixels 3000
                          --skip 78,24,364,18 RESULT_VARIABLE rc OUTPUT_VARIABLE diff ERROR_VARIABLE diff)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${image}.png differs from its golden: ${diff}")
  endif()
endforeach()
