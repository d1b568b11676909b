# tw-render effect: the effect fixtures (tests/fixtures/effects) played with a
# seed and compared with their goldens effect_NAME.png by tw-render compare
# (per-pixel tolerance): the fountain (blending additively), the spheroid burst, the streaks and the
# file scene item on a node, the element-relative emitter on a layout's
# panel, and the word fade half-way through a word. The fountain's particle
# dump replays byte for byte from the same seed and differs under another.
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them
# before committing); bad arguments give the usage and write nothing.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<tests/fixtures/effects>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# check(NAME ARGS...): tw-render effect ARGS... against effect_NAME.png.
function(check name)
  tw_render_run(effect_${name} effect ${ARGN})
  tw_render_golden(effect_${name} "" "image")
  set(effect_${name}_err "${effect_${name}_err}" PARENT_SCOPE)
endfunction()

check(fountain ${FIXTURES}/fountain.gvf --seed 7 --frames 45)
# The fountain blends additively: its file loads without a refused value.
if(effect_fountain_err MATCHES "\\[ (Warning|Error) \\]")
  message(FATAL_ERROR "the fountain logged a warning or an error:\n${effect_fountain_err}")
endif()
check(burst ${FIXTURES}/burst.gvf --seed 3 --frames 20)
check(streaks ${FIXTURES}/streaks.gvf --seed 5 --frames 40)
check(scene ${FIXTURES}/scene.gvf --seed 2 --frames 20)
check(element ${FIXTURES}/element.gvf --target ${FIXTURES}/panel.gvf --seed 4 --frames 30)
check(fade ${FIXTURES}/fade.gvf --target ${FIXTURES}/words.gvf --frames 36)

# The same seed replays the same particles; another seed does not.
tw_render_run(replay_a effect ${FIXTURES}/fountain.gvf --seed 7 --frames 300 --dump)
tw_render_run(replay_b effect ${FIXTURES}/fountain.gvf --seed 7 --frames 300 --dump)
tw_render_run(replay_c effect ${FIXTURES}/fountain.gvf --seed 8 --frames 300 --dump)
if(NOT replay_a_out MATCHES "^1 Fountain 0: ")
  message(FATAL_ERROR "the fountain's dump holds no particles:\n${replay_a_out}")
endif()
if(NOT replay_a_out STREQUAL replay_b_out)
  message(FATAL_ERROR "the fountain did not replay from seed 7")
endif()
if(replay_a_out STREQUAL replay_c_out)
  message(FATAL_ERROR "seeds 7 and 8 gave the same fountain")
endif()

foreach(args "effect" "effect;${FIXTURES}/fountain.gvf" "effect;${FIXTURES}/fountain.gvf;--seed;x;--out;${WORK}/bad.png"
             "effect;${FIXTURES}/fountain.gvf;--dt;-1;--out;${WORK}/bad.png"
             "effect;${FIXTURES}/fountain.gvf;--bogus;--out;${WORK}/bad.png")
  tw_render_refused(effect "${args}")
endforeach()
# A file that holds no effect: an error, nothing written.
execute_process(COMMAND ${TWRENDER} effect ${FIXTURES}/piece.gvf --out ${WORK}/bad.png RESULT_VARIABLE rc
                ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR EXISTS ${WORK}/bad.png)
  message(FATAL_ERROR "tw-render played a file without an effect (${rc}): ${err}")
endif()
