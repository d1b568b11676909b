# Shared by the content tests: the starter cities tw-content lists, one row
# each, and a row's fields as variables of the caller.

# content_starters(OUT): the rows of "tw-content --starters ${SOURCE}".
function(content_starters out)
  execute_process(COMMAND ${CONTENT} --starters ${SOURCE} RESULT_VARIABLE rc OUTPUT_VARIABLE rows ERROR_VARIABLE err)
  string(REGEX REPLACE "\n$" "" rows "${rows}")
  string(REPLACE "\n" ";" rows "${rows}")
  if(NOT rc EQUAL 0 OR NOT rows)
    message(FATAL_ERROR "tw-content lists no starter cities (${rc}): ${err}")
  endif()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# content_starter(ROW): sets id, size, seed, days, script and save.
macro(content_starter row)
  string(REPLACE " " ";" _fields "${row}")
  list(GET _fields 0 id)
  list(GET _fields 1 size)
  list(GET _fields 2 seed)
  list(GET _fields 3 days)
  list(GET _fields 4 script)
  list(GET _fields 5 save)
endmacro()
