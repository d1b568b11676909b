# tw-sim streets runs the 32 x 32 fixture (road loop, crossroads, rail from
# map edge to map edge with a loop, level crossings) for 10,000 frames, seed
# 1: its own checks pass (no entry onto a path whose crossing path is held,
# no gap under 28, two-sided links, the view followed in every rotation, a
# pan filling only the new columns, zoom 5.9 clearing all and 6.0 bringing
# both back, the pipe view clearing the cars and keeping the trains), and
# the log and the map are the goldens someone looked at, byte for byte.
# Run with -DTWSIM=<tw-sim> -DFIXTURE=<folder> -DWORK=<scratch>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWSIM} streets --script ${FIXTURE}/streets32.txt --view 5 2 24 25 --zoom 6
                        --frames 10000 --seed 1 --map ${WORK}/streets32.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(WRITE ${WORK}/streets32.log "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-sim streets failed (${rc}): ${err}\n${out}")
endif()
foreach(want "frame 5500 view 7 2 26 25 zoom 6.0 rotation 0 mode 2: [^\n]* road off trains on road vehicles 0 "
             "frame 4000 [^\n]* road off trains off road vehicles 0 \\(0 new\\) rail 0\n"
             "frame 3000 [^\n]* filled 27,0..28,27 emptied 3,0..4,27 "
             "end after 10000 frames: 0 checks failed")
  if(NOT out MATCHES "${want}")
    message(FATAL_ERROR "tw-sim streets' log has no line matching '${want}'")
  endif()
endforeach()
foreach(f streets32.log streets32.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${f} ${FIXTURE}/${f} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${WORK}/${f} differs from the golden ${FIXTURE}/${f}")
  endif()
endforeach()
# A bad script line (an unknown verb, a verb with too few arguments, a
# value out of range) stops the run before it starts, naming the line.
foreach(bad "0 fly 1 2" "0 view 1 2 3" "10 zoom 99")
  file(WRITE ${WORK}/bad.txt "0 lay road 4 4 27 4\n${bad}\n")
  execute_process(COMMAND ${TWSIM} streets --script ${WORK}/bad.txt --view 0 0 31 31 --zoom 6 --frames 20
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "tw-sim streets: (line 2|frame 10: zoom)")
    message(FATAL_ERROR "tw-sim streets ran '${bad}' (${rc}): ${err}")
  endif()
endforeach()
