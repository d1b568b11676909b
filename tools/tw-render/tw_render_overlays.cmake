# tw-render city --overlay on the starter city Greystone (a saved city with
# zones, power, crime, pollution, density and land values): every overlay of
# the table draws a picture that differs from the city without an overlay,
# as the game's overlay colours the city's zoned cells.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<data/scenarios>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(overlays OVERLAY_ZONES OVERLAY_POWER OVERLAY_WATER OVERLAY_CRIME OVERLAY_AIR_POLLUTION OVERLAY_DENSITY
    OVERLAY_LAND_VALUE)
set(none_args ${FIXTURES}/greystone.sav)
set(runs none)
foreach(overlay ${overlays})
  set(${overlay}_args ${FIXTURES}/greystone.sav --overlay ${overlay})
  list(APPEND runs ${overlay})
endforeach()
tw_render_runs(city ${runs})
foreach(overlay ${overlays})
  execute_process(COMMAND ${TWRENDER} compare ${WORK}/${overlay}.png ${WORK}/none.png --tolerance 8
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${overlay} draws the same picture as no overlay:\n${out}${err}")
  endif()
endforeach()
