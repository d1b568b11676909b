# tw-render city --overlay on two saved cities: the starter city Greystone
# (zones, power, crime, pollution, density and land values) and the traffic
# city of the windowed traffic run, made here by tw-sim streets from its
# script (its zones grown for 302 days).
# On each, every overlay of the table draws a picture that differs from the
# city without an overlay, as the game's overlay colours the city's zoned
# cells and its simulated values.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<data/scenarios>
# -DTWSIM=<tw-sim binary> -DTRAFFIC=<tests/fixtures/game/traffic> -DDATA=<the bundle's data folder>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

set(ENV{TARNWICK_DATA} ${DATA})
execute_process(COMMAND ${TWSIM} streets --script ${TRAFFIC}/city.txt --size 64 --view 21 18 39 36 --zoom 9
                        --frames 30 --seed 2 --save ${WORK}/traffic.sav
                WORKING_DIRECTORY ${DATA}/.. RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-sim could not make the traffic city (${rc}): ${err}")
endif()

set(overlays OVERLAY_ZONES OVERLAY_POWER OVERLAY_WATER OVERLAY_CRIME OVERLAY_AIR_POLLUTION OVERLAY_DENSITY
    OVERLAY_LAND_VALUE)
set(runs)
foreach(city greystone traffic)
  if(city STREQUAL "greystone")
    set(save ${FIXTURES}/greystone.sav)
  else()
    # Over the zoned blocks north of the road loop, the factories and the airport.
    set(save ${WORK}/traffic.sav --zoom 2 --centre 36,18)
  endif()
  set(${city}_none_args ${save})
  list(APPEND runs ${city}_none)
  foreach(overlay ${overlays})
    set(${city}_${overlay}_args ${save} --overlay ${overlay})
    list(APPEND runs ${city}_${overlay})
  endforeach()
endforeach()
tw_render_runs(city ${runs})
foreach(city greystone traffic)
  foreach(overlay ${overlays})
    execute_process(COMMAND ${TWRENDER} compare ${WORK}/${city}_${overlay}.png ${WORK}/${city}_none.png --tolerance 8
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc EQUAL 0)
      message(FATAL_ERROR "${overlay} draws the same picture as no overlay on ${city}:\n${out}${err}")
    endif()
  endforeach()
endforeach()
