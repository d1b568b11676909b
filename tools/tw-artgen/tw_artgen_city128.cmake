# The art on the everything-city:
# - tw-sim grows the 128 everything-city and saves it; tw-render city draws it
#   in the four rotations, the plumbing view, the four seasons and the land
#   value overlay, all in one start, each against its golden (per-pixel
#   tolerance);
# - tw-render sprite draws a contact sheet of every sprite sheet below
#   data/game into WORK/contact (kept for review, no goldens), all in one
#   start.
# TW_UPDATE_GOLDENS=1 rewrites the goldens. Run with -DTWSIM=<tw-sim>
# -DTWRENDER=<tw-render> -DROOT=<source folder> -DWORK=<scratch>.
include(${ROOT}/tools/tw-render/tw_render_common.cmake)
set(FIXTURES ${ROOT}/tests/fixtures/art)
set(TW_RENDER_CWD ${ROOT})
set(ENV{TARNWICK_DATA} ${ROOT}/data)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/contact)

execute_process(COMMAND ${TWSIM} grow --size 128 --days 1000 --seed 1 --script ${ROOT}/tools/tw-sim/tw_sim_city128.txt
                        --land ${ROOT}/tools/tw-sim/tw_sim_city128_land.txt --save ${WORK}/city128.sav
                WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-sim grow failed (${rc}): ${err}")
endif()

set(views "city128_rotate0|--rotate 0" "city128_rotate1|--rotate 1" "city128_rotate2|--rotate 2"
          "city128_rotate3|--rotate 3" "city128_plumbing|--view plumbing" "city128_spring|--season 0"
          "city128_summer|--season 1" "city128_autumn|--season 2" "city128_winter|--season 3"
          "city128_land_value|--overlay OVERLAY_LAND_VALUE")
# The views are drawn in one start (the runs joined by --and), which loads
# the graphics module and the game's data once instead of once a view.
set(names)
foreach(v ${views})
  string(REPLACE "|" ";" parts "${v}")
  list(GET parts 0 name)
  list(GET parts 1 args)
  separate_arguments(args)
  set(${name}_args ${WORK}/city128.sav ${args})
  list(APPEND names ${name})
endforeach()
tw_render_runs(city ${names})
foreach(name ${names})
  tw_render_golden(${name} "" "picture")
endforeach()

# The contact sheets, all in one start.
file(GLOB_RECURSE sheets RELATIVE ${ROOT} ${ROOT}/data/game/*.spr)
set(names)
foreach(s ${sheets})
  string(REGEX REPLACE "^data/game/|\\.spr$" "" name "${s}")
  string(REPLACE "/" "_" name "${name}")
  set(contact/${name}_args ${s})
  list(APPEND names contact/${name})
endforeach()
tw_render_runs(sprite ${names})

