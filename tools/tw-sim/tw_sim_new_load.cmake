# tw-sim new then load --verify: a new city through the state functions, a
# year at the fastest speed, a save, and a load that compares the city bytes.
# Run with -DTWSIM=<tw-sim binary> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWSIM} new --size 64 --years 1 --save ${WORK}/s.sav
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/s.sav)
  message(FATAL_ERROR "tw-sim new failed (${rc}): ${out} ${err}")
endif()
execute_process(COMMAND ${TWSIM} load ${WORK}/s.sav --verify
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "verified")
  message(FATAL_ERROR "tw-sim load --verify failed (${rc}): ${out} ${err}")
endif()
