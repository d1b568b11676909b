# The city view in the game under Xvfb (llvmpipe) on its own bundle, driven
# by an input script at fixed steps with seed 1 and tracing the city into a
# file: the starter city Greystone, built up and paused; the rotate-right
# arrow tapped once turns the view one quarter; the land value overlay
# chosen in the overlays window colours the built-up city with its colour
# key; the city run 90 days at the top speed, its ground recoloured as the
# summer turns to autumn; then, paused, the still screen a second later.
# Each picture against its golden (up to 3,000 pixels: the waves). The idle
# city's frame fills no more pixels than its picture needs. A second
# run has the e2e run's robot found a new city on generated land with its
# river (waves.input): paused, two pictures a second apart differ where the
# shore waves moved.
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/cityui>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)
tw_game_run(view.input 3400)

# One tap, one quarter turn.
string(REGEX MATCHALL "view turned from [0-3] to [0-3]" turns "${trace}")
if(NOT turns STREQUAL "view turned from 0 to 1")
  message(FATAL_ERROR "the rotate arrow turned the view: ${turns}\n${trace}")
endif()
if(NOT trace MATCHES "view overlay OVERLAY_LAND_VALUE")
  message(FATAL_ERROR "the land value overlay was not chosen:\n${trace}")
endif()
# 90 days passed and the ground took the autumn's colours on the way.
string(REGEX MATCHALL "City: day [0-9]+" days "${out}")
if(NOT days MATCHES "^City: day 241;City: day 33[1-3]$")  # the pause lands a day or two after
  message(FATAL_ERROR "the city's reports: ${days}\n${out}")
endif()
if(NOT trace MATCHES "view ground recoloured: season 2")
  message(FATAL_ERROR "the ground never took the autumn's colours:\n${trace}")
endif()

# The idle city fills what its picture needs: the terrain, cell colour and
# occupant pictures a screen each and the HUD's panels and buttons (0.63 of
# a screen); never the ground panel's centre under the opaque terrain
# picture, nor the data picture, every pixel transparent without an overlay
# (each a screen more). The fill of the frame start.png was taken of.
if(NOT trace MATCHES "input line [0-9]+ screenshot [^\n]*start[.]png frame ([0-9]+) ")
  message(FATAL_ERROR "no frame for start.png in the trace:\n${trace}")
endif()
set(start_frame ${CMAKE_MATCH_1})
if(NOT frame_log MATCHES "\nframe ${start_frame} [^\n]* fill ([0-9]+)[.]([0-9]+)\n")
  message(FATAL_ERROR "frame ${start_frame} has no fill in the frame log")
endif()
if(CMAKE_MATCH_1 GREATER 3 OR (CMAKE_MATCH_1 EQUAL 3 AND CMAKE_MATCH_2 GREATER 700))
  message(FATAL_ERROR "the idle city filled ${CMAKE_MATCH_1}.${CMAKE_MATCH_2} screens (at most 3.7 needed)")
endif()

# pixels(A B VAR [--skip X,Y,W,H]...): the pixels of A and B that differ
# (the ticker's strip and the rectangles given not compared).
function(pixels a b var)
  execute_process(COMMAND ${TWIMG} diff ${WORK}/${a} ${WORK}/${b} --tolerance 8 --max-pixels 0 --skip 78,24,364,18 ${ARGN}
                  OUTPUT_VARIABLE diff ERROR_VARIABLE diff)
  if(NOT diff MATCHES "([0-9]+) pixels differ")
    message(FATAL_ERROR "${a} and ${b} do not compare: ${diff}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
# The overlay shows over the built-up city: most of the picture changes.
pixels(rotated.png land_value.png overlay)
if(overlay LESS 30000)
  message(FATAL_ERROR "the land value overlay changed ${overlay} pixels of the city")
endif()
# The season shows on the still screen: the ground's colours changed.
pixels(rotated.png still_a.png season)
if(season LESS 30000)
  message(FATAL_ERROR "90 days later the city looks the same (${season} pixels differ)")
endif()
# The paused screen a second later: nothing but the shore waves moves (the
# starter city's shores give the wave builder no waves yet: the two pictures
# are the same).
pixels(still_a.png still_b.png waves)
if(waves GREATER 3000)
  message(FATAL_ERROR "the paused screen changed ${waves} pixels in a second")
endif()

function(golden image)
  set(golden ${FIXTURES}/view_${image})
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
    file(COPY_FILE ${WORK}/${image} ${golden})
  endif()
  execute_process(COMMAND ${TWIMG} diff ${WORK}/${image} ${golden} --tolerance 8 --max-pixels 3000 --skip 78,24,364,18
                  RESULT_VARIABLE rc OUTPUT_VARIABLE diff ERROR_VARIABLE diff)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${image} differs from its golden: ${diff}")
  endif()
endfunction()
foreach(image rotated.png land_value.png still_a.png)
  golden(${image})
endforeach()

# A new city on generated land, paused: its river's shore waves move on the
# still screen. Only the map between the HUD's bars and columns is compared
# (the ticker's line runs on under the top bar); nothing else moves there
# while the city is paused (about 3,000 pixels of the shores differ).
tw_game_run(waves.input 9000 ${FIXTURES}/../e2e/robot.gvf)
if(NOT out MATCHES "City: day 1 ")
  message(FATAL_ERROR "the new city did not come up:\n${out}")
endif()
pixels(waves_a.png waves_b.png waves --skip 0,0,480,44 --skip 0,290,480,30 --skip 0,0,80,320 --skip 436,0,44,320)
if(waves LESS 1000)
  message(FATAL_ERROR "the paused new city's waves stood still (${waves} pixels moved in a second)")
endif()
