# Round trip of strc: source -> table -> dump -> table, and refused inputs.
# Run with -DSTRC=<strc binary> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# run(<should succeed> args...): runs strc; the standard error lands in last_err.
function(run expect_ok)
  execute_process(COMMAND ${STRC} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "strc ${ARGN} failed (${rc}): ${err}")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "strc ${ARGN} should have failed")
  endif()
  set(last_err "${err}" PARENT_SCOPE)
endfunction()

function(expect_message text)
  if(NOT last_err MATCHES "${text}")
    message(FATAL_ERROR "expected '${text}' in: ${last_err}")
  endif()
endfunction()

string(ASCII 9 TAB)
string(ASCII 195 LEAD_BYTE)

file(WRITE ${WORK}/menu.txt
  "# menu texts\n"
  "New Game${TAB}Nouvelle partie\n"
  "Quit${TAB}Quitter\n"
  "\\#1${TAB}line\\nbreak\\u20AC\n"
  "Empty${TAB}\n")
run(TRUE ${WORK}/menu.txt ${WORK}/a.str)
run(TRUE -d ${WORK}/a.str ${WORK}/dump.txt)
run(TRUE ${WORK}/dump.txt ${WORK}/b.str)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a.str ${WORK}/b.str RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "the recompiled dump differs from the first table")
endif()

file(WRITE ${WORK}/dup.txt "a${TAB}b\na${TAB}c\n")
run(FALSE ${WORK}/dup.txt ${WORK}/dup.str)
expect_message("line 2: duplicate key")

# Several sources make one table; a key given again in a later source is
# refused with both places named.
file(WRITE ${WORK}/front.txt "Play${TAB}Jouer\n")
run(TRUE ${WORK}/menu.txt ${WORK}/front.txt ${WORK}/two.str)
run(TRUE -d ${WORK}/two.str ${WORK}/two.txt)
file(READ ${WORK}/two.txt two)
if(NOT two MATCHES "Quit${TAB}Quitter\n.*Play${TAB}Jouer\n")
  message(FATAL_ERROR "the second source's entries are missing or out of order: ${two}")
endif()
file(WRITE ${WORK}/again.txt "\n\nQuit${TAB}Sortir\n")
run(FALSE ${WORK}/menu.txt ${WORK}/again.txt ${WORK}/again.str)
expect_message("again.txt: line 3: duplicate key \\(first in .*menu.txt, line 3\\)")

file(WRITE ${WORK}/bad.txt "a${TAB}b${LEAD_BYTE}\n")
run(FALSE ${WORK}/bad.txt ${WORK}/bad.str)
expect_message("line 1, column 4: invalid UTF-8")
if(EXISTS ${WORK}/bad.str)
  message(FATAL_ERROR "a refused source left a table behind")
endif()

# A count far beyond the file's size.
file(WRITE ${WORK}/corrupt.str "hxstr0001zzzz")
run(FALSE -d ${WORK}/corrupt.str)
expect_message("not a loadable string table")

run(FALSE -d ${WORK}/missing.str)
run(FALSE)
