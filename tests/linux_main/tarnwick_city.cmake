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
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{TARNWICK_DATA} ${DATA})
set(ENV{XDG_CACHE_HOME} ${WORK}/cache)

# play(NAME FRAMES): the input script NAME.input with its screenshots written
# into WORK/NAME/. The script waits for each screen and quits at its end;
# FRAMES only bounds a run that stalls (it then fails naming the script line
# it stopped at).
function(play name frames)
  file(MAKE_DIRECTORY ${WORK}/${name})
  file(READ ${FIXTURES}/${name}.input script)
  string(REGEX REPLACE "screenshot ([a-z_]+\\.png)" "screenshot ${WORK}/${name}/\\1" script "${script}")
  file(WRITE ${WORK}/${name}/${name}.input "${script}")
  execute_process(COMMAND ${XVFB} -a -s "-screen 0 1024x768x24" ${TARNWICK} --scale 1 --fixed-step --seed 1
                          --frames ${frames} --input ${WORK}/${name}/${name}.input
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 600)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tarnwick ${name} failed (${rc}):\n${out}")
  endif()
endfunction()

# The news ticker's strip under the top bar (78,24 364 x 18) is not
# compared: its lines have scrolled as far as the frames since the city
# window came up, which the loader threads decide (the ticker's own run,
# tarnwick_ticker, checks the strip).
# golden(RUN IMAGE): the screenshot against FIXTURES/city_IMAGE. The shore
# waves draw from their own random stream, seeded with --seed, from the
# moment the new city is made, and its land is generated on a worker thread
# for as many frames as that takes, so the waves in the first picture of the
# city have run for more or fewer frames (about 400 pixels along the shores):
# up to 3,000 pixels (2 % of the screen, the waves' share) may differ; a
# missing layer differs far more.
function(golden run image)
  set(golden ${FIXTURES}/city_${image})
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    file(COPY_FILE ${WORK}/${run}/${image} ${golden})
  endif()
  execute_process(COMMAND ${TWIMG} diff ${WORK}/${run}/${image} ${golden} --tolerance 8 --max-pixels 3000 --skip 78,24,364,18
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${run}: ${image} differs from its golden: ${out}")
  endif()
endfunction()

set(ENV{XDG_DATA_HOME} ${WORK}/home)
play(city_save 20000)
foreach(image city.png budget.png zone.png saved.png load.png reloaded.png)
  golden(city_save ${image})
endforeach()

# The documents folder gone: a file stands where it would be.
file(MAKE_DIRECTORY ${WORK}/gone)
file(WRITE ${WORK}/gone/tarnwick "not a folder")
set(ENV{XDG_DATA_HOME} ${WORK}/gone)
play(city_save_error 20000)
# Without a documents folder the log page is not written at all (the game
# runs from the bundle folder: nothing may land there).
file(GLOB stray ${DATA}/../*.html ${WORK}/*.html)
if(stray)
  message(FATAL_ERROR "the game wrote its log page outside the documents folder: ${stray}")
endif()
foreach(image save_error.png save_error_budget.png save_error_running.png)
  golden(city_save_error ${image})
endforeach()
