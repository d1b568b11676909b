# tw-sim streets blocks draws every traffic block kind of the bundle in its
# four rotations: the picture is the golden someone looked at, byte for
# byte, and every kind is listed. Run with -DTWSIM=<tw-sim> -DGOLDEN=<png>
# -DWORK=<scratch>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWSIM} streets blocks --map ${WORK}/blocks.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-sim streets blocks failed (${rc}): ${err}")
endif()
if(NOT out MATCHES "kind 1d: 2 paths, altitude offsets 0 0 0 0" OR NOT out MATCHES "kind 06: 2 paths, altitude offsets 1 1 0 0")
  message(FATAL_ERROR "tw-sim streets blocks listed other kinds:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/blocks.png ${GOLDEN} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the blocks' picture ${WORK}/blocks.png differs from the golden ${GOLDEN}")
endif()
