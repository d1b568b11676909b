# A fire started from the menu on each starter city, nobody fighting it:
# with several seeds every fire is out within 9,000 frames of 1/30 s (five
# minutes of game-run time). Prints the frame each run ended at.
# Run with -DTWSIM=<tw-sim> -DCITIES=<list of saved cities> -DSEEDS=<list>.
set(slowest 0)
foreach(city ${CITIES})
  get_filename_component(name ${city} NAME_WE)
  foreach(seed ${SEEDS})
    execute_process(COMMAND ${TWSIM} disaster fire --load ${city} --seed ${seed} --seconds 300 --until-over
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "tw-sim disaster fire on ${name} seed ${seed} failed (${rc}): ${err}")
    endif()
    if(NOT out MATCHES "start fire from the menu\n")
      message(FATAL_ERROR "no fire started on ${name} seed ${seed}:\n${out}")
    endif()
    if(NOT out MATCHES "\nframe ([0-9]+) over\n")
      string(REGEX MATCHALL "change 0 fire" fires "${out}")
      list(LENGTH fires count)
      message(FATAL_ERROR "${name} seed ${seed}: fires still burn after 9,000 frames (${count} set)")
    endif()
    set(frame ${CMAKE_MATCH_1})
    message("${name} seed ${seed}: the last fire went out at frame ${frame}")
    if(frame GREATER slowest)
      set(slowest ${frame})
    endif()
  endforeach()
endforeach()
message("the slowest fire went out at frame ${slowest}")
