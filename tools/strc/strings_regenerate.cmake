# Compiles the English string sources as scripts/strings.sh does and compares
# the table with the committed data/translations.str.
# Run with -DSTRC=<strc> -DROOT=<source folder> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env STRC=${STRC} bash ${ROOT}/scripts/strings.sh ${WORK}/translations.str
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the string sources do not compile: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/translations.str ${ROOT}/data/translations.str
                RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "data/translations.str differs from its sources: run bash scripts/strings.sh")
endif()
