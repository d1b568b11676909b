# tw-sim advise on a fixture script (low funds, no hospital, no roads, an
# answer, a deal cheat) gives its golden log, and the same seed the same log.
# Run with -DTWSIM=<tw-sim binary> -DSCRIPT=<script> -DGOLDEN=<log>.
foreach(run 1 2)
  execute_process(COMMAND ${TWSIM} advise --size 64 --months 36 --seed 1 --script ${SCRIPT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out${run} ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tw-sim advise failed (${rc}): ${err}")
  endif()
endforeach()
if(NOT out1 STREQUAL out2)
  message(FATAL_ERROR "tw-sim advise: two runs of one seed differ")
endif()
file(READ ${GOLDEN} golden)
if(NOT out1 STREQUAL golden)
  message(FATAL_ERROR "tw-sim advise: the log differs from ${GOLDEN}:\n${out1}")
endif()
