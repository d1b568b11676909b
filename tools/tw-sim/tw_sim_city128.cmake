# The everything-city: tw-sim grow runs tw_sim_city128.txt and, after its
# days, tw_sim_city128_land.txt on a 128 city and saves it. Every building
# kind and network piece is laid by the script itself (a refused one fails
# the run); at the end each zone family must stand occupied and the save must
# exist. Run with -DTWSIM=<tw-sim> -DWORK=<scratch> -DSCRIPTS=<folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWSIM} grow --size 128 --days 1000 --seed 1 --script ${SCRIPTS}/tw_sim_city128.txt
                        --land ${SCRIPTS}/tw_sim_city128_land.txt --save ${WORK}/city128.sav
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-sim grow failed (${rc}): ${err}")
endif()
string(REGEX REPLACE ".*at the end" "" last "${out}")
foreach(kind ResLowD ResMedD ResHighD ComLowD "Ind(Dirty|Clean)LowD" "Ind(Dirty|Clean)MedD" Airport Seaport Landfill)
  if(NOT last MATCHES "::${kind}[A-Za-z]* [a-z: 0-9]*occupied:[1-9]")
    message(FATAL_ERROR "the everything-city grew no occupied ${kind}:\n${last}")
  endif()
endforeach()
if(NOT EXISTS ${WORK}/city128.sav)
  message(FATAL_ERROR "the everything-city was not saved")
endif()
