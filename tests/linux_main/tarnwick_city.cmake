# The game under Xvfb (llvmpipe) on its own bundle, driven by input scripts
# at fixed steps with seed 1: a new small city founded from the menu, its
# budget opened and closed, a residential zone dragged out and confirmed, the
# city saved ("The city is saved."), the game quit to the menu, the load list
# showing the city and the city loaded again with the same date, funds and
# population; then, with the documents folder
# gone, the save failing into its error dialog and the city going on (its
# budget still opens, its calendar runs at the top speed). Each screenshot
# against its golden.
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/cityui>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)

# The news ticker's strip under the top bar is not compared (the ticker's
# own run, tarnwick_ticker, checks the strip).
# golden(IMAGE): the screenshot against FIXTURES/city_IMAGE. The shore
# waves draw from their own random stream, seeded with --seed, from the
# moment the new city is made, and its land is generated on a worker thread
# for as many frames as that takes, so the waves in the first picture of the
# city have run for more or fewer frames (about 400 pixels along the shores):
# up to 3,000 pixels (2 % of the screen, the waves' share) may differ; a
# missing layer differs far more.
function(golden image)
  tw_game_golden(${image} city_${image} 3000)
endfunction()

tw_game_run(city_save.input 20000)
foreach(image city.png budget.png zone.png saved.png load.png reloaded.png)
  golden(${image})
endforeach()

# The documents folder gone: a file stands where it would be.
tw_game_run(city_save_error.input 20000 DOCUMENTS_FILE)
# Without a documents folder the log page is not written at all (the game
# runs from the bundle folder: nothing may land there).
file(GLOB stray ${DATA}/../*.html ${WORK}/*.html)
if(stray)
  message(FATAL_ERROR "the game wrote its log page outside the documents folder: ${stray}")
endif()
foreach(image save_error.png save_error_budget.png save_error_running.png)
  golden(${image})
endforeach()
