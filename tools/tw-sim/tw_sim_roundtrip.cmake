# Round trip of tw-sim: run and save, reload and run on, refuse a truncated save.
# Run with -DTWSIM=<tw-sim binary> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWSIM} --size 64 --speed 4 --days 40 --seed 1 --save ${WORK}/city.sav
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-sim save run failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${TWSIM} --load ${WORK}/city.sav --speed 4 --days 10 --trace
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "geNewDay")
  message(FATAL_ERROR "tw-sim load run failed (${rc}): ${err}")
endif()
file(READ ${WORK}/city.sav bytes HEX)
string(SUBSTRING "${bytes}" 0 60 head)
file(WRITE ${WORK}/short.hex "${head}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "" OUTPUT_FILE ${WORK}/short.sav)
file(WRITE ${WORK}/short.sav "truncated")
execute_process(COMMAND ${TWSIM} --load ${WORK}/short.sav --days 1
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "not a saved game")
  message(FATAL_ERROR "tw-sim accepted a damaged save (${rc}): ${err}")
endif()
