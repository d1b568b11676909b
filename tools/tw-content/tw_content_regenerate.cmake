# The committed content is what the table gives: tw-content --check finds no
# file to change, and every starter city rebuilt by tw-sim grow loads as the
# same city as the committed save (saves carry a unique id, so they are
# compared by loading, never by bytes). Run with -DCONTENT=<tw-content>
# -DTWSIM=<tw-sim> -DSOURCE=<source folder> -DWORK=<scratch>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CONTENT} --check ${SOURCE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the generated content differs from the table (run scripts/content.sh):\n${out}${err}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/tw_content_starters.cmake)
content_starters(list)
foreach(row ${list})
  content_starter("${row}")
  execute_process(COMMAND ${TWSIM} grow --size ${size} --seed ${seed} --days ${days} --script ${script}
                          --save ${WORK}/${id}.sav
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "starter ${id} could not be rebuilt (${rc}): ${err}")
  endif()
  execute_process(COMMAND ${TWSIM} load ${save} --verify --against ${WORK}/${id}.sav
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "starter ${id}: the rebuilt city is not the committed one (run scripts/content.sh):\n${out}${err}")
  endif()
endforeach()
# The comparison sees a different city: two starters never load as the same.
list(GET list 0 first)
list(GET list 1 second)
content_starter("${first}")
set(one ${save})
content_starter("${second}")
execute_process(COMMAND ${TWSIM} load ${one} --verify --against ${save} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "differs from")
  message(FATAL_ERROR "'${one}' and '${save}' were taken for the same city (${rc}): ${err}")
endif()
