# tw-render physics: the falling fixture (spheres landing on a static box)
# stepped on the calling thread and drawn, against its golden
# physics_falling.png (per-pixel tolerance; TW_UPDATE_GOLDENS=1 rewrites it
# first: look at it before committing); the same run on two worker threads
# gives the same events and picture; the touching pair's events enter once
# then intersect every frame; the runner leaving the bounds is reported each
# frame; bad arguments and files write nothing.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<tests/fixtures/phy>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Runs tw-render physics FIXTURE ARGS..., writing NAME.png; the output in
# the variable NAME_out.
function(physics name fixture)
  tw_render_run(${name} physics ${FIXTURES}/${fixture} ${ARGN} --events)
  set(${name}_out "${${name}_out}" PARENT_SCOPE)
endfunction()

# 22 frames: the first sphere touches the floor (red contact circles).
physics(falling falling.gvf --frames 22 --dt 0.0333333)
if(NOT falling_out MATCHES "frame 20: enter Ball1 Floor\n" OR falling_out MATCHES "Ball2"
   OR NOT falling_out MATCHES "22 frames, [1-9][0-9]* lines")
  message(FATAL_ERROR "falling: unexpected events:\n${falling_out}")
endif()
set(golden ${FIXTURES}/physics_falling.png)
if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
  file(COPY_FILE ${WORK}/falling.png ${golden})
endif()
tw_render_compare(${WORK}/falling.png ${golden})

physics(falling_workers falling.gvf --frames 22 --dt 0.0333333 --workers 2)
if(NOT falling_workers_out STREQUAL falling_out)
  message(FATAL_ERROR "two workers give other events:\n${falling_workers_out}\nthan none:\n${falling_out}")
endif()
tw_render_compare(${WORK}/falling_workers.png ${golden})

# Entered once (an event to each actor), then an intersection every sub-frame
# (eight a frame) to the first actor only.
physics(touching touching.gvf --frames 3)
string(REGEX MATCHALL "frame [0-9]+: [^\n]*" events "${touching_out}")
string(REGEX MATCHALL "intersect A B" hits "${touching_out}")
list(LENGTH hits hits)
list(REMOVE_DUPLICATES events)
set(expected "frame 1: enter B A;frame 1: enter A B;frame 1: intersect A B;frame 2: intersect A B;frame 3: intersect A B")
if(NOT events STREQUAL expected OR NOT hits EQUAL 24)
  message(FATAL_ERROR "touching: events\n${events}\nexpected\n${expected}")
endif()

physics(leaving leaving.gvf --frames 4)
string(REGEX MATCHALL "frame [0-9]+: out-of-bounds Runner" out "${leaving_out}")
list(LENGTH out n)
if(n LESS 2)
  message(FATAL_ERROR "leaving: the runner left unreported:\n${leaving_out}")
endif()

foreach(args "physics" "physics;${FIXTURES}/falling.gvf" "physics;${FIXTURES}/falling.gvf;--frames;0;--out;${WORK}/bad.png"
             "physics;${FIXTURES}/falling.gvf;--dt;0;--out;${WORK}/bad.png"
             "physics;${FIXTURES}/falling.gvf;--dt;nan;--out;${WORK}/bad.png"
             "physics;${FIXTURES}/falling.gvf;--workers;17;--out;${WORK}/bad.png"
             "physics;${FIXTURES}/falling.gvf;--bogus;--out;${WORK}/bad.png")
  tw_render_refused(physics "${args}")
endforeach()
# A broken file and a file without a physics scene: an error, nothing written.
file(WRITE ${WORK}/broken.gvf "phy::Scene S { Gravity = [0.0, ")
file(WRITE ${WORK}/noscene.gvf "enSceneXform A { }\n")
foreach(bad broken noscene)
  execute_process(COMMAND ${TWRENDER} physics ${WORK}/${bad}.gvf --out ${WORK}/bad.png RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR EXISTS ${WORK}/bad.png)
    message(FATAL_ERROR "tw-render drew ${bad}.gvf (${rc}): ${err}")
  endif()
endforeach()
