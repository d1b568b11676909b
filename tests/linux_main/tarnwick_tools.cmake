# The city tools played through the real window, under Xvfb (llvmpipe) at
# fixed steps with seed 1 (tools.input): the windows' buttons grey while the
# query tool is on; the raise tool on ground at its height plays nothing and
# shows its note; the speed chosen while a tool is on runs the calendar once
# the tool is left (the script waits for day 3); three taps of the lower tool
# dig a dip into the plain that three taps of the raise tool fill again; a
# refused placement shows its note; a tap moves the building preview, and the
# plant is built twice; the preview's handle, half over the warning button,
# takes the finger there, and dragged through the edge bands it moves the
# preview and not the view, which pans only while the handle is held in a band.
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
# and the note over the city. Then three taps of the lower tool and three of
# the raise tool on one cell of the plain each move its ground and sound:
# the cell (209,122 to 229,132 in the picture) shows a dip, and is as it
# was once raised again.
string(REGEX MATCHALL "sound kRaroUiLayTrees" sounded "${trace}")
list(LENGTH sounded sounded)
if(NOT sounded EQUAL 6)
  message(FATAL_ERROR "the ground tools sounded ${sounded} times, not 6 (none on ground the raise tool did not raise, "
                      "once for each of three lowering and three raising taps)")
endif()
note_shown(raise_before.png raised.png "the raise tool")
differing(lower_before.png lowered.png 200 115 40 25)
if(count LESS 30)
  message(FATAL_ERROR "three taps of the lower tool left no dip in the plain (${count} pixels differ)")
endif()
differing(lower_before.png raised_again.png 200 115 40 25)
if(count GREATER 5)
  message(FATAL_ERROR "three taps of the raise tool did not fill the dip again (${count} pixels differ)")
endif()

# The placement refused on the plant itself: its error sound, the trace's
# line naming the tool and the note's reason, and the note.
if(NOT trace MATCHES "sound kRaroUiError\n")
  message(FATAL_ERROR "the refused placement played no error sound")
endif()
if(NOT trace MATCHES "day [0-9]+ tool Tarnwick::CityTool_PlaceBuilding refused TOOL_REFUSED_OCCUPIED\n")
  message(FATAL_ERROR "the trace does not say why the placement was refused")
endif()
note_shown(placed.png refused.png "the refused placement")

# The plant built, then built again where the tap moved its preview.
string(REGEX MATCHALL "City: day [0-9]+ \\([0-9-]+\\), funds -?[0-9]+[^\n]*, view -?[0-9.]+ -?[0-9.]+" reports
       "${out}")
list(LENGTH reports n)
if(NOT n EQUAL 6)
  message(FATAL_ERROR "the run reported ${n} times, not 6:\n${out}")
endif()
set(funds)
foreach(r ${reports})
  string(REGEX MATCH "funds (-?[0-9]+)" m "${r}")
  list(APPEND funds ${CMAKE_MATCH_1})
endforeach()
list(SUBLIST funds 0 3 funds)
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

# The view's position reported before the drag through the edge bands, after
# it, and after the handle was held in the bottom band.
set(views)
foreach(r ${reports})
  string(REGEX MATCH "view (-?[0-9.]+ -?[0-9.]+)$" m "${r}")
  list(APPEND views "${CMAKE_MATCH_1}")
endforeach()
list(GET views 3 v0)
list(GET views 4 v1)
list(GET views 5 v2)
if(NOT v1 STREQUAL v0)
  message(FATAL_ERROR "dragging the preview by its handle moved the view from ${v0} to ${v1}")
endif()
if(v2 STREQUAL v1)
  message(FATAL_ERROR "the handle held in the bottom band did not pan the view (${v1})")
endif()
