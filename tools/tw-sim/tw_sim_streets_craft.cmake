# tw-sim streets on the craft fixtures (an airport with runway and taxiway,
# a harbour with pier, berth and a water path to the edge, a lake with a
# marina, helicopter dispatches and their recalls), seed 1: each log and
# trail map matches its golden byte for byte. Run with -DTWSIM=<tw-sim>
# -DFIXTURES=<tests/fixtures/street_sim/craft> -DWORK=<scratch>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(run airport:2700 harbour:12000 marina:2700 dispatch:1800)
  string(REPLACE ":" ";" parts ${run})
  list(GET parts 0 name)
  list(GET parts 1 frames)
  execute_process(COMMAND ${TWSIM} streets --script ${FIXTURES}/${name}.txt --view 0 0 31 31 --zoom 8.5
                          --frames ${frames} --seed 1 --map ${WORK}/${name}.png
                  RESULT_VARIABLE rc OUTPUT_FILE ${WORK}/${name}.log ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tw-sim streets ${name} failed (${rc}): ${err}")
  endif()
  foreach(ext log png)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name}.${ext} ${FIXTURES}/${name}.${ext}
                    RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "${WORK}/${name}.${ext} differs from the golden ${FIXTURES}/${name}.${ext}")
    endif()
  endforeach()
endforeach()
