# tw-sim grow on the shipped content: every zone type and a farm must stand
# at the end. Run with -DTWSIM=<tw-sim binary> -DWORK=<scratch> -DSCRIPT=<script>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWSIM} grow --size 64 --days 400 --seed 3 --script ${SCRIPT} --map ${WORK}/grow.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-sim grow failed (${rc}): ${err}")
endif()
string(REGEX REPLACE ".*at the end" "" last "${out}")
# Each kind occupied somewhere (class names "Tarnwick::ResLowDLowLV", ...).
foreach(kind ResLowD ResMedD ResHighD ComLowD ComMedD ComHighD
        "Ind(Dirty|Clean)LowD" "Ind(Dirty|Clean)MedD" "Ind(Dirty|Clean)HighD" IndAgriculture)
  if(NOT last MATCHES "::${kind}[A-Za-z]* [a-z: 0-9]*occupied:[1-9]")
    message(FATAL_ERROR "tw-sim grow grew no occupied ${kind}:\n${last}")
  endif()
endforeach()
if(NOT EXISTS ${WORK}/grow.png)
  message(FATAL_ERROR "tw-sim grow drew no occupancy map")
endif()
