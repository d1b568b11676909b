# The game under Xvfb (llvmpipe) on its own bundle, driven by an input script
# at fixed steps with seed 1 and tracing the city into a file: the starter
# city Greystone with a few trees planted for the fire to take; from the
# landscape menu's disaster menu the ten disasters,
# one after another (each reported started by the disaster layer); the quake
# shaking the view and letting it go; the early-warning button sounding the
# siren; the go-to button moving the view from one running disaster to the
# next; the weather effects playing (screenshots against their goldens).
# Where the disasters strike is read from the trace, never from a picture:
# the goldens are the menu and the weather effects, full-screen. The
# storm, plague and blizzard are shot after the earlier weather disasters have
# acted, so the occupants' picture, patched where they struck, must keep the
# rest of the city.
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/cityui>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)
tw_game_run(disasters.input 20000)

# Each of the ten started from its button: the layer reports its change 0.
foreach(id 22963804 22963803 22963805 22963802 42963812 621CDA33 02963821 22963801 22963800 E2963828)
  if(NOT trace MATCHES "disaster ${id} change 0")
    message(FATAL_ERROR "the disaster ${id} did not start from the menu:\n${trace}")
  endif()
endforeach()
# The frame log names the kinds active in each frame: every one started
# from the menu strikes at once, so each is named on some frame.
foreach(kind HeatWave ElectricalStorm InsectPlague Blizzard Earthquake Fire Tornado Meteor ToxicCloud UFO)
  if(NOT frame_log MATCHES "day [0-9]+ cpu [0-9.]+ ms disasters ([A-Za-z]+,)*${kind}(,[A-Za-z]+)* fill ")
    message(FATAL_ERROR "no frame of the log names ${kind} active")
  endif()
endforeach()
if(NOT frame_log MATCHES "\nframe [0-9]+ [0-9.]+ ms day [0-9]+ cpu [0-9.]+ ms fill [0-9.]+\n")
  message(FATAL_ERROR "the frame log names a disaster on every frame, also before the first started")
endif()
# The quake shook the view, and the view came back to where it was.
string(REGEX MATCHALL "view shaken to [-0-9]+,[-0-9]+" shakes "${trace}")
list(LENGTH shakes count)
if(count LESS 10)
  message(FATAL_ERROR "the quake shook the view ${count} times:\n${trace}")
endif()
list(GET shakes -1 last)
if(NOT last STREQUAL "view shaken to 0,0")
  message(FATAL_ERROR "the view stayed shaken (${last})")
endif()
# The early-warning button sounded the siren.
if(NOT trace MATCHES "sound kRaroUiEarlyWarningSiren")
  message(FATAL_ERROR "the early warning sounded no siren:\n${trace}")
endif()
# The go-to button, tapped eight times: the view centred each time, on one
# running disaster after another (at least three different cells).
string(REGEX MATCHALL "view centre [0-9]+,[0-9]+" centres "${trace}")
list(LENGTH centres moves)
list(REMOVE_DUPLICATES centres)
list(LENGTH centres count)
if(moves LESS 8 OR count LESS 3)
  message(FATAL_ERROR "eight go-to taps moved the view ${moves} times to ${count} places:\n${trace}")
endif()

# The news ticker's strip under the top bar (78,24 364 x 18) is not
# compared: its lines have scrolled as far as the frames since the city
# window came up, which the loader threads decide (the ticker's own run,
# tarnwick_ticker, checks the strip).
# golden(IMAGE PIXELS): the screenshot against FIXTURES/disasters_IMAGE, with
# up to PIXELS differing: 3,000 (the shore waves) before any disaster acts;
# 12,000 (8 % of the screen) after the weather disasters' random strikes on
# pumps, power and homes. A city gone from the picture differs far more.
function(golden image pixels)
  set(golden ${FIXTURES}/disasters_${image})
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    file(COPY_FILE ${WORK}/${image} ${golden})
  endif()
  execute_process(COMMAND ${TWIMG} diff ${WORK}/${image} ${golden} --tolerance 8 --max-pixels ${pixels} --skip 78,24,364,18
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${image} differs from its golden: ${out}")
  endif()
endfunction()
golden(menu.png 3000)
golden(heatwave.png 3000)
foreach(image storm.png plague.png blizzard.png)
  golden(${image} 12000)
endforeach()
