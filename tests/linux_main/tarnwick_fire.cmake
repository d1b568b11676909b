# A fire in the game under Xvfb (llvmpipe) at fixed steps with seed 1
# (fire.input): the starter city Greystone at the top speed, a fire started
# from the disaster menu, the view taken to it and zoomed in all the way.
# While it burns, the speed menu looks disabled and the go-to-disaster
# button is seen and flashes. The view zoomed out a step and in again draws
# its new picture in bands behind the one shown while the flames change it
# every frame: each of the eight frames after shows every occupant the one
# before showed (a band drawn empty would take a third of the buildings and
# roads from one frame to the next). The fire crew dispatched with the
# services menu's tool puts the fire out within two minutes of game time.
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/cityui>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)
tw_game_run(fire.input 30000)

if(NOT trace MATCHES "disaster 621CDA33 change 0")
  message(FATAL_ERROR "no fire started from the disaster menu:\n${trace}")
endif()

# expect(A B X Y W H LOW HIGH WHAT): between LOW and HIGH pixels of that
# rectangle differ between WORK/A and WORK/B, else the run fails saying WHAT.
function(expect a b x y w h low high what)
  differing(${a} ${b} ${x} ${y} ${w} ${h})
  if(count LESS low OR count GREATER high)
    message(FATAL_ERROR "${what} (${count} pixels differ between ${a} and ${b})")
  endif()
endfunction()

# The speed menu (408,0 34 x 22) at the top speed before the fire and while
# it burns: greyed and faded, then as before once the fire is out. The
# go-to-disaster button (40,216 34 x 34): absent before the fire, seen while
# it burns, and flashing (of three pictures four frames apart, two differ).
expect(calm.png hud_a.png 408 0 34 22 100 100000 "the speed menu looks the same while the fire burns")
expect(calm.png out.png 408 0 34 22 0 20 "the speed menu still looks disabled after the fire")
expect(calm.png hud_a.png 40 216 34 34 200 100000 "the go-to-disaster button is not seen while the fire burns")
differing(hud_a.png hud_b.png 40 216 34 34)
set(flash ${count})
differing(hud_b.png hud_c.png 40 216 34 34)
if(count GREATER flash)
  set(flash ${count})
endif()
if(flash LESS 100)
  message(FATAL_ERROR "the go-to-disaster button does not flash (${flash} pixels differ)")
endif()

# Each frame after a zoom against the one before, the map between the HUD's
# columns and bars (80..436 x 44..290, the ticker above it): the flames and
# the cars move by a few hundred pixels; a band of the city lost or come
# back differs by more than ten thousand.
foreach(round 0 1)
  foreach(i RANGE 6)
    math(EXPR next "${i} + 1")
    expect(round${round}_${i}.png round${round}_${next}.png 80 44 356 246 0 4000
           "round ${round}: frame ${next} after the zoom misses a part of the city frame ${i} shows, or shows one it missed")
  endforeach()
endforeach()

# The crew dispatched from the tool: from the frame of the tap to the last
# frame a fire burns, at most 3,600 frames (two minutes of game time).
string(FIND "${trace}" "dispatch goFireLayer to" dispatched)
if(dispatched EQUAL -1)
  message(FATAL_ERROR "no fire crew was dispatched:\n${trace}")
endif()
string(SUBSTRING "${trace}" 0 ${dispatched} before)
string(REGEX MATCHALL "touch began frame [0-9]+" taps "${before}")
list(GET taps -1 tap)
string(REGEX REPLACE "touch began frame " "" tapFrame "${tap}")
string(REGEX MATCHALL "frame [0-9]+ [^\n]*disasters [^\n]*Fire" burning "${frame_log}")
list(GET burning -1 last)
string(REGEX MATCH "^frame ([0-9]+)" last "${last}")
set(lastFrame ${CMAKE_MATCH_1})
math(EXPR took "${lastFrame} - ${tapFrame}")
message("the fire burnt ${took} frames after the crew was dispatched (frame ${tapFrame})")
if(took GREATER 3600)
  message(FATAL_ERROR "the fire burnt ${took} frames after the crew was dispatched")
endif()
