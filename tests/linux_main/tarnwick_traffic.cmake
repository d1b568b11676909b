# Traffic in the game under Xvfb (llvmpipe) at fixed steps with seed 1: the
# traffic city (tests/fixtures/game/traffic/city.txt: an airport, roads
# crossing a rail line that runs from edge to edge, a seaport and a marina
# on the sea, a lake with a marina, a fire and a police station, and zones
# grown to real residents), built and saved by tw-sim streets with seed 5,
# is opened from Load City (paused: its traffic holds) and zoomed in to 9,
# and set going at the slow speed from the speed menu after the first
# picture (traffic.input). The city's trace counts each kind
# every second: cars on the roads, trains on the rail, planes landing and
# taxiing, boats and the seaport's ships. The script frames each picture by
# dragging the view and waits for the vehicle it shows to stand in the
# middle of the picture: the ship resting off the seaport's pier when the
# city begins (the marina behind it), a train beside the road traffic
# (twice, a second apart: they differ where the vehicles moved; then paused
# from the speed menu, twice more a second apart: nothing moves), a plane on
# its landing legs and then on the taxiway, the lake's boat cruising by its
# marina. A fire started from the disaster menu, the view taken to it, the
# fire crew dispatched to it with the dispatch tool from the services menu:
# the fire station's helicopter flies out to it (traced, and pictured on
# its way).
# Zoomed out below 6 the cars and trains are gone. The traffic holds from
# the city's start until the view's first picture and while the view
# refreshes, and every fixed-step frame runs the same steps: the pictures
# of the vehicles are also compared with goldens.
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DTWSIM=<tw-sim> -DWORK=<scratch>
# -DFIXTURES=<tests/fixtures/game/traffic> -DDATA=<the bundle's data folder>
# -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)

# The city, saved where Load City lists it.
tw_sim_made("the traffic city" streets --script ${FIXTURES}/city.txt --size 64 --view 21 18 39 36 --zoom 9
            --frames 30 --seed 5 --save ${WORK}_city/city.sav)
tw_game_run(traffic.input 30000 SAVE ${made}/city.sav)

# The city's lines a second: "streets road R trains T cars C planes P
# helicopters H boats B ships S" and, per runway, the stage of the plane
# holding it and the planes on its taxiway.
if(NOT trace MATCHES "streets view zoom 9\\.00 mode 1")
  message(FATAL_ERROR "the view was not zoomed in to 9:\n${trace}")
endif()
foreach(kind road trains planes boats ships)
  if(NOT trace MATCHES "streets [^\n]*${kind} [1-9]")
    message(FATAL_ERROR "no ${kind} in the city's lines:\n${trace}")
  endif()
endforeach()
# A plane on its landing legs holds the runway, then taxis.
string(FIND "${trace}" "holder stage 4 " landing)
string(FIND "${trace}" "taxiing 1" taxiing)
if(landing EQUAL -1 OR taxiing LESS landing)
  message(FATAL_ERROR "no plane landed and taxied:\n${trace}")
endif()
# The fire, started from the menu; the crew dispatched to its cell with a
# helicopter, which flies out to it (and home again once the fire is out).
if(NOT trace MATCHES "disaster 621CDA33 change 0")
  message(FATAL_ERROR "no fire started from the disaster menu:\n${trace}")
endif()
if(NOT trace MATCHES "dispatch goFireLayer to ([0-9]+),([0-9]+) from [0-9]+,[0-9]+ helicopter 1")
  message(FATAL_ERROR "no fire crew was dispatched with a helicopter:\n${trace}")
endif()
set(target "${CMAKE_MATCH_1},${CMAKE_MATCH_2}")
string(FIND "${trace}" "dispatch goFireLayer" dispatched)
string(FIND "${trace}" "streets helicopter approaching at" flying)
if(flying LESS dispatched)
  message(FATAL_ERROR "the helicopter sent to ${target} never flew out:\n${trace}")
endif()
# The street traffic is told of the cells the screen shows: zoomed in to 8
# or more, under 25 cells a side (a tool's choice once sent a rectangle
# measured with the altitude range reset, 16,20..63,63 at 8.5).
string(REGEX MATCHALL "streets view zoom [0-9.]+ mode [0-9]+ cells [0-9]+,[0-9]+\\.\\.[0-9]+,[0-9]+" views "${trace}")
foreach(view ${views})
  string(REGEX MATCH "zoom ([0-9.]+) mode [0-9]+ cells ([0-9]+),([0-9]+)\\.\\.([0-9]+),([0-9]+)" parts "${view}")
  math(EXPR across "${CMAKE_MATCH_4} - ${CMAKE_MATCH_2}")
  math(EXPR down "${CMAKE_MATCH_5} - ${CMAKE_MATCH_3}")
  if(CMAKE_MATCH_1 GREATER_EQUAL 8 AND (across GREATER 24 OR down GREATER 24))
    message(FATAL_ERROR "the street traffic was told of more than the screen shows: ${view}")
  endif()
endforeach()
# Zoomed out below 6: no cars and no trains.
string(REGEX MATCHALL "streets road [0-9]+ trains [0-9]+" counts "${trace}")
list(GET counts -1 last)
if(NOT last STREQUAL "streets road 0 trains 0")
  message(FATAL_ERROR "zoomed out, the last line counts ${last}")
endif()

# The two pictures a second apart: the vehicles moved (the map between the
# HUD's bars and columns; the ticker runs on under the top bar).
execute_process(COMMAND ${TWIMG} diff ${WORK}/moving_a.png ${WORK}/moving_b.png --tolerance 8 --max-pixels 0
                        --skip 0,0,480,44 --skip 0,290,480,30 --skip 0,0,80,320 --skip 436,0,44,320
                OUTPUT_VARIABLE diff ERROR_VARIABLE diff)
if(NOT diff MATCHES "([0-9]+) pixels differ")
  message(FATAL_ERROR "the two pictures do not compare: ${diff}")
endif()
if(CMAKE_MATCH_1 LESS 500)
  message(FATAL_ERROR "a second later only ${CMAKE_MATCH_1} pixels moved")
endif()
# Paused, the two pictures a second apart are the same: no vehicle moves.
execute_process(COMMAND ${TWIMG} diff ${WORK}/paused_a.png ${WORK}/paused_b.png --tolerance 8 --max-pixels 0
                        --skip 0,0,480,44 --skip 0,290,480,30 --skip 0,0,80,320 --skip 436,0,44,320
                RESULT_VARIABLE rc OUTPUT_VARIABLE diff ERROR_VARIABLE diff)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "paused, the picture moved in a second: ${diff}")
endif()
# The pictures against their goldens: the ship resting off the pier; the
# train and the cars and trucks on the road beside it; the plane over the
# runway's end and on the taxiway; the boat on the lake beside its marina;
# the helicopter on its way to the fire. The resting ship's sea comes out
# in one of two shades from run to run (about 350 pixels, at most 14 apart
# in a channel), so its picture allows 400 pixels.
tw_game_golden(ship_resting.png traffic_ship_resting.png 400)
foreach(picture moving_a moving_b plane_landing plane_taxiing boat_cruising helicopter_flying)
  tw_game_golden(${picture}.png traffic_${picture}.png 200)
endforeach()
