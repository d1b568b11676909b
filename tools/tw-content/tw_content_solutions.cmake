# Every scenario can be won and needs the player: its starter city rebuilt
# with a player's moves (tests/fixtures/content/solutions/<starter>.txt after
# the starter's own script) runs the scenario to its deadline with the verdict
# win, and the committed starter city left alone loses it. A scenario whose
# disaster undoes the player's work has the moves made during it in
# <solutions>/<scenario>.moves (tw-sim script --moves). Run
# with -DCONTENT=<tw-content> -DTWSIM=<tw-sim> -DSOURCE=<source folder>
# -DSOLUTIONS=<folder> -DWORK=<scratch>.
cmake_policy(SET CMP0007 NEW)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(won 0)
include(${CMAKE_CURRENT_LIST_DIR}/tw_content_starters.cmake)
content_starters(list)
file(READ ${SOURCE}/data/scenarios/scenarios.gvf scenarios)
string(REPLACE ";" "," scenarios "${scenarios}")
string(REGEX MATCHALL "ScenarioFile = ~[^,]+,[^,]+ScriptFile = ~[^,]+," pairs "${scenarios}")
list(LENGTH pairs count)
if(NOT count EQUAL 7)
  message(FATAL_ERROR "scenarios.gvf names ${count} scenarios, not seven")
endif()
foreach(row ${list})
  content_starter("${row}")
  if(NOT EXISTS ${SOLUTIONS}/${id}.txt)
    continue()
  endif()
  file(READ ${script} moves)
  file(READ ${SOLUTIONS}/${id}.txt solution)
  file(WRITE ${WORK}/${id}.txt "${moves}${solution}")
  execute_process(COMMAND ${TWSIM} grow --size ${size} --seed ${seed} --days ${days} --script ${WORK}/${id}.txt
                          --save ${WORK}/${id}.sav
                  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the played ${id} could not be built (${rc}): ${err}")
  endif()
  foreach(pair ${pairs})
    if(NOT pair MATCHES "scenarios/${id}\\.sav,")
      continue()
    endif()
    string(REGEX MATCH "ScriptFile = ~([^,]+)," _ "${pair}")
    set(scenario ${CMAKE_MATCH_1})
    get_filename_component(name ${scenario} NAME_WE)
    set(moves "")
    if(EXISTS ${SOLUTIONS}/${name}.moves)
      set(moves --moves ${SOLUTIONS}/${name}.moves)
    endif()
    execute_process(COMMAND ${TWSIM} script ${SOURCE}/${scenario} --load ${WORK}/${id}.sav --days 2000 ${moves}
                    WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "verdict win")
      message(FATAL_ERROR "${scenario} is not won on the played ${id} (${rc}):\n${out}${err}")
    endif()
    execute_process(COMMAND ${TWSIM} script ${SOURCE}/${scenario} --load ${SOURCE}/data/scenarios/${id}.sav
                            --days 2000
                    WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "verdict lose")
      message(FATAL_ERROR "${scenario} is won on ${id} without the player (${rc}):\n${out}${err}")
    endif()
    math(EXPR won "${won} + 1")
  endforeach()
endforeach()
if(NOT won EQUAL 7)
  message(FATAL_ERROR "${won} of the seven scenarios were played")
endif()
