# The city tools played through the real window, under Xvfb (llvmpipe) at
# fixed steps with seed 1 (tools.input): the windows' buttons grey while the
# query tool is on; the raise tool on ground at its height plays nothing and
# shows its note; the speed chosen while a tool is on runs the calendar once
# the tool is left (the script waits for day 3); a refused placement shows
# its note; a tap moves the building preview, and the plant is built twice;
# the preview's handle, half over the warning button, takes the finger there.
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/cityui>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)
tw_game_run(tools.input 3000)

# note_shown(BEFORE AFTER WHAT): the note strip over the city changed from
# BEFORE to AFTER (a note came up for WHAT).
function(note_shown before after what)
  differing(${before} ${after} 110 44 260 22)
  if(count LESS 500)
    message(FATAL_ERROR "no note over the city for ${what} (${count} pixels differ)")
  endif()
endfunction()

# The windows' buttons at the bottom: greyed with the query tool on.
differing(query_on.png query_off.png 2 294 232 24)
if(count LESS 1000)
  message(FATAL_ERROR "the windows' buttons look the same with the query tool on (${count} pixels differ)")
endif()

# Raising ground that is already as high as the tool raises it: no sound,
# and the note over the city.
string(REGEX MATCHALL "sound kRaroUiLayTrees" raised "${trace}")
list(LENGTH raised raised)
if(NOT raised EQUAL 0)
  message(FATAL_ERROR "the raise tool sounded ${raised} times on ground it did not raise")
endif()
note_shown(raise_before.png raised.png "the raise tool")

# The placement refused on the plant itself: its error sound and its note.
if(NOT trace MATCHES "sound kRaroUiError\n")
  message(FATAL_ERROR "the refused placement played no error sound")
endif()
note_shown(placed.png refused.png "the refused placement")

# The plant built, then built again where the tap moved its preview.
string(REGEX MATCHALL "City: day [0-9]+ \\([0-9-]+\\), funds -?[0-9]+" reports "${out}")
list(LENGTH reports n)
if(NOT n EQUAL 3)
  message(FATAL_ERROR "the run reported ${n} times, not 3:\n${out}")
endif()
set(funds)
foreach(r ${reports})
  string(REGEX MATCH "funds (-?[0-9]+)" m "${r}")
  list(APPEND funds ${CMAKE_MATCH_1})
endforeach()
list(GET funds 0 f0)
list(GET funds 1 f1)
list(GET funds 2 f2)
if(NOT f1 LESS f0 OR NOT f2 LESS f1)
  message(FATAL_ERROR "the plant was not built twice: funds ${f0}, ${f1}, ${f2}")
endif()

# The handle over the warning button took the drag: the preview left its
# place beside the disaster buttons.
differing(handle_before.png handle_after.png 10 215 40 30)
if(count LESS 300)
  message(FATAL_ERROR "the handle over the warning button did not move the preview (${count} pixels differ)")
endif()
