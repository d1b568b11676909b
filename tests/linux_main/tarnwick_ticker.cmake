# The news ticker in the game under Xvfb (llvmpipe) on its own bundle, driven
# by an input script at fixed steps with seed 1 and tracing the city into a
# file: the starter city Greystone, paused, runs its paused notice and its
# advisors' advice along the strip under the top bar, line after line; the
# advice "the city needs schools" tapped opens its advice dialog; a tornado
# started from the disaster menu posts its warning line, which blinks the
# warning sign as it passes the middle of the strip;
# its line tapped moves the view to the tornado. The advice dialog and the
# blinking warning match their goldens (up to 3,000 pixels: the lake's
# waves).
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/cityui>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)
tw_game_run(ticker.input 20000)

# The city stayed paused: both reports give the same day.
string(REGEX MATCHALL "City: day [0-9]+" days "${out}")
list(LENGTH days count)
list(REMOVE_DUPLICATES days)
list(LENGTH days distinct)
if(NOT count EQUAL 2 OR NOT distinct EQUAL 1)
  message(FATAL_ERROR "the paused city's reports: ${days}\n${out}")
endif()
# The strip ran line after line: the paused notice and advice in turn.
string(REGEX MATCHALL "ticker shows [0-9A-F]+ [0-9]+" shown "${trace}")
list(LENGTH shown count)
if(count LESS 6 OR NOT trace MATCHES "ticker shows 42C1ED2D 761" OR NOT trace MATCHES "ticker shows C25B11C3 [0-9]+")
  message(FATAL_ERROR "the strip showed ${count} lines:\n${trace}")
endif()
# The advice line took the tap (its dialog is in advice.png).
if(NOT trace MATCHES "ticker tap C25B11C3 [0-9]+")
  message(FATAL_ERROR "no advice line was tapped:\n${trace}")
endif()
# The tornado's line: shown, blinking (with the alert), tapped, the view moved.
if(NOT trace MATCHES "ticker shows 42C1ED2D 60[5-7]\n(day [^\n]*\n)*day [0-9]+ ticker warns 42C1ED2D 60[5-7]")
  message(FATAL_ERROR "the tornado's warning line did not blink:\n${trace}")
endif()
if(NOT trace MATCHES "ticker tap 42C1ED2D 60[5-7]\n(day [^\n]*\n)*day [0-9]+ view centre [0-9]+,[0-9]+")
  message(FATAL_ERROR "tapping the tornado's line did not move the view:\n${trace}")
endif()

function(golden image)
  set(golden ${FIXTURES}/ticker_${image})
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    file(COPY_FILE ${WORK}/${image} ${golden})
  endif()
  execute_process(COMMAND ${TWIMG} diff ${WORK}/${image} ${golden} --tolerance 8 --max-pixels 3000
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${image} differs from its golden: ${out}")
  endif()
endfunction()
golden(advice.png)
golden(warning.png)
