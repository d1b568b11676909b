# tw-content on a small table and on copies with one damaged line each: the
# small table writes its files; every damaged copy fails with exit code 2 and
# names the table, the line and the reason. Run with -DCONTENT=<tw-content>
# -DFIXTURE=<small.tab> -DWORK=<scratch>.
cmake_policy(SET CMP0007 NEW)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${FIXTURE} good)

execute_process(COMMAND ${CONTENT} --table ${FIXTURE} ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/data/scenarios/race.gvf OR NOT EXISTS ${WORK}/data/strings/scenarios.txt)
  message(FATAL_ERROR "the small table did not write its files (${rc}):\n${out}${err}")
endif()
file(READ ${WORK}/data/strings/scenarios.txt strings)
if(NOT strings MATCHES "SCN_RACE_GOAL1\tCitizens\n" OR NOT strings MATCHES "SCN_LESSON_HOMES_BULLET1\tDrag over the cells.")
  message(FATAL_ERROR "the texts are not in the strings source:\n${strings}")
endif()

# name @ text replaced @ its replacement @ the message expected (lines of small.tab)
set(cases
  "unknown command@POPULATION - GE 100@PEOPLE - GE 100@small.tab:34: unknown command 'PEOPLE'"
  "item of a command@POPULATION - GE 100@BUILDINGS - GE 100@small.tab:34: '-' is not an item of BUILDINGS"
  "bad comparison@POPULATION - GE 100@POPULATION - GTE 100@small.tab:34: unknown comparison 'GTE'"
  "bad display@100 COUNTDOWN@100 BARS@small.tab:34: unknown display 'BARS'"
  "missing fail text@Citizens | Too few.@Citizens@small.tab:34: 'objective' takes 2 texts"
  "impossible date@deadline 1 1 2011@deadline 31 2 2011@small.tab:33: no such date"
  "unknown zone@kLowDensityResidential@kSuburban@small.tab:21: unknown zone type 'kSuburban'"
  "step arguments@1 1 2 2 ...Tool_Zone@1 1 2 ...Tool_Zone@small.tab:21: a zone step takes 6 words"
  "control path@...Tool_Zone@Tool_Zone@small.tab:21: a control path starts with '...'"
  "unknown starter@starter land\n  name | Olympics@starter sea\n  name | Olympics@small.tab:25: scenario 'race' names no starter"
  "city side@size 64@size 65@small.tab:6: a city side is a multiple of 32"
  "usage name@name | Olympics Incoming@name | Race@small.tab:25: scenario 'race' is page 0, which the usage events call 'Olympics Incoming'"
  "quote in a text@Well run.@Well \"run\".@small.tab:35: a text holds a control character"
  "field outside@defaults\n@  stray 1\ndefaults\n@small.tab:2: a field outside any block"
  "no deadline@  deadline 1 1 2011\n@@small.tab:25: scenario 'race' has no deadline"
  "no end step@  step End end\n@@small.tab:11: tutorial 'lesson' does not run from a start step to an end step")
foreach(c ${cases})
  string(REPLACE "@" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 from)
  list(GET parts 2 to)
  list(GET parts 3 expect)
  string(FIND "${good}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "case '${name}': '${from}' is not in the small table")
  endif()
  string(REPLACE "${from}" "${to}" bad "${good}")
  file(REMOVE_RECURSE ${WORK}/bad)
  file(MAKE_DIRECTORY ${WORK}/bad)
  file(WRITE ${WORK}/bad/small.tab "${bad}")
  execute_process(COMMAND ${CONTENT} --table ${WORK}/bad/small.tab ${WORK}/bad RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  string(FIND "${err}" "${expect}" found)
  if(NOT rc EQUAL 2 OR found EQUAL -1)
    message(FATAL_ERROR "case '${name}': expected exit 2 and '${expect}', got ${rc}:\n${out}${err}")
  endif()
  if(EXISTS ${WORK}/bad/data)
    message(FATAL_ERROR "case '${name}': a damaged table wrote files")
  endif()
endforeach()
