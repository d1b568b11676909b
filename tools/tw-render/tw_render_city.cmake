# tw-render city: the hill-and-lake fixture city with its occupants on the
# generated sprites, against its goldens city_NAME.png by tw-render compare
# (per-pixel tolerance): the four rotations, season 2 with the land value
# overlay, the plumbing view, the low-memory terrain, the ghosted and a
# seasonal view; the occupant table of a turned view against its text
# golden; and the cached pictures moved by a gesture of pans, or scaled by a
# zoom, against a full redraw at the same camera (a pan leaves the strip it
# uncovers black, a zoom magnifies the cached texels); a new city on the land
# the game generates for it; a camera reached by pans, zooms and a turn
# against the same camera reached directly; pans drawn as moved pictures
# with their uncovered strips, and zooms drawn in bands with the camera
# moved or buildings changed between the bands, and many buildings
# demolished at once drawn in bands (and while the last band is due), and a tool chosen over a tool's cursor
# colours, against every layer drawn whole. With
# TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them before
# committing); bad arguments give the usage and write nothing.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<tests/fixtures/game/view/city>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Every picture below is drawn in one start of tw-render city, the runs
# joined by --and, each as if started alone: NAME_args are a run's
# arguments, NAME_out what it printed. The sprite sheets it generates are
# drawn once and written again for the runs after.
set(runs)
# run(NAME ARGS...): a run of the start.
macro(run name)
  set(${name}_args ${ARGN})
  list(APPEND runs ${name})
endmacro()

# The goldens city_NAME.png. The low-memory terrain comes first: the run
# after it, unturned, draws the full terrain again.
set(goldens low_memory rotate0 rotate1 rotate2 rotate3 land_value plumbing ghost season1)
run(city_low_memory --low-memory)
foreach(r 0 1 2 3)
  run(city_rotate${r} --rotate ${r})
endforeach()
run(city_land_value --season 2 --overlay OVERLAY_LAND_VALUE)
run(city_plumbing --view plumbing)
run(city_ghost --ghost --rotate 1)
run(city_season1 --season 1)
# The occupant table of the turned view: sorter cells, anchors, directions.
run(city_dump --rotate 1 --dump-occupants)

# Pans of (12, -6) and (-4, 10) at zoom 2 uncover strips of 8 and 4 pixels:
# at most 8 x 320 + 4 x 480 pixels differ, where one pixel off would differ
# along every edge of the picture.
run(pan_cached --zoom 2 --cached --pan 12,-6 --pan -4,10)
run(pan_redrawn --zoom 2 --pan 12,-6 --pan -4,10)
# A zoom to 2 shows the cached picture magnified about the screen's centre.
run(zoom_cached --cached --zoom 2)
run(zoom_redrawn --zoom 2)
# Moved, zoomed in and turned, each move redrawn, the picture is the one the
# view draws when it comes to the same camera the short way: the ground's
# blocks drawn for each camera are those it shows. Only the shore waves,
# which move with the frames, may differ.
run(moved --zoom 2 --pan 150,-60 --zoom 3 --turn --centre 20,40 --pan 30,12)
run(moved_direct --rotate 1 --zoom 3 --centre 20,40 --pan 30,12)

# Pans of whole pixels move the kept occupant picture and draw only the
# strips they uncover; a zoom, a turn and a camera centred on a cell redraw
# it whole. The picture equals every layer drawn whole at the same camera
# (the last pan leaves the lake, whose waves move with the frames, off it).
set(strip_moves --pan 40,-20 --pan -7,13 --zoom 2 --pan 150,-60 --turn --pan -33,21 --centre 40,20 --pan 5,-90
                --pan -230,11)
run(strips ${strip_moves})
run(strips_redrawn ${strip_moves} --redraw)

# A zoom draws the occupant picture in bands behind the held one, shown
# scaled meanwhile; the picture shown at the end is the one drawn whole,
# zoomed in, zoomed out past the held picture's edges, and moved after (the
# first pan takes the lake, whose waves move with the frames, off the view).
set(band_cases)
foreach(bands "--pan;0,80;--zoom;2" "--pan;0,80;--zoom;3;--zoom;1.5" "--pan;0,80;--zoom;2;--pan;-7,13")
  string(REPLACE ";" "" name "${bands}")
  string(MAKE_C_IDENTIFIER "${name}" name)
  list(APPEND band_cases bands_${name})
  run(bands_${name} ${bands})
  run(bands_${name}_redrawn ${bands} --redraw)
endforeach()

# The camera moved or the city changed while those bands are drawn: each
# case's moves fall between its bands (the lines tw-render says), and the
# picture at the end is the one drawn whole. A pan in the second and in the
# last band, a second zoom in the second, and a building demolished in one
# band and another built on its ground in the next.
set(mid_pan2 "--pan;0,80;--zoom;2;--wait;4;--pan;-7,13")
set(mid_pan2_bands "move 4 in band 2 of 3\n")
set(mid_pan3 "--pan;0,80;--zoom;2;--wait;5;--pan;-7,13")
set(mid_pan3_bands "move 4 in band 3 of 3\n")
set(mid_zoom "--pan;0,80;--zoom;2;--wait;4;--zoom;3")
set(mid_zoom_bands "move 4 in band 2 of 3\n")
set(mid_rebuild "--pan;0,80;--zoom;2;--wait;4;--remove;30,22;--wait;1;--add;30,22")
set(mid_rebuild_bands "move 4 in band 2 of 3\nmove 6 in band 3 of 3\n")
# Many buildings demolished at once under a camera that stays (a disaster's
# day) are drawn in bands behind the picture shown, as after a zoom.
set(razed "--pan;0,80;--zoom;2;--raze;64,34;--wait;1;--pan;-7,13")
set(razed_bands "razed 167 buildings\nmove 5 in band 1 of 3\n")
# Buildings left ruins at once (a disaster's day): the ruins' sprites past
# a frame's budget are built in the frames after, a pan among them, and the
# picture at the end is the one drawn whole.
set(ruined "--pan;0,80;--zoom;2;--ruin;64,34;--wait;1;--pan;-7,13")
set(ruined_bands "ruined 167 buildings\n143 ruins wait\nmove 5 in band 1 of 3\n")
# The same many buildings demolished as the last band falls due: that band
# is drawn with the sprites under it (a band drawn without them only clears
# its part of the picture, and the picture shown once the bands are done
# misses the buildings and roads left there).
set(razed_in_band "--pan;0,80;--zoom;2;--wait;5;--raze;64,34;--wait;1")
set(razed_in_band_bands "move 4 in band 3 of 3\nrazed 167 buildings\n")
# Buildings demolished across the bands drawn before: the picture the bands
# leave is drawn whole again in the frames after, with nothing else asking.
set(razed_after_bands "--pan;0,40;--zoom;2;--wait;5;--raze;64,34;--wait;8")
set(razed_after_bands_bands "move 4 in band 3 of 3\nrazed 167 buildings\n")
set(mid_cases mid_pan2 mid_pan3 mid_zoom mid_rebuild razed ruined razed_in_band razed_after_bands)
foreach(case ${mid_cases})
  run(${case} ${${case}})
  run(${case}_redrawn ${${case}} --redraw)
endforeach()

# A tool chosen refreshes the ground's colours for it: the cursor colours a
# tool left on the ground go, buildings changed before stay changed, and the
# ghosted view stays ghosted; the picture is the one drawn whole.
set(tool_moves --pan 0,80 --zoom 2 --cursor 10,10 --cursor 11,10 --cursor 12,12 --cursor 20,5 --cursor 5,20
               --remove 30,22)
run(tool ${tool_moves} --tool)
run(tool_redrawn ${tool_moves} --redraw)
run(tool_ghost --ghost ${tool_moves} --tool)
run(tool_ghost_redrawn --ghost ${tool_moves} --redraw)
# The cursor colours show before the choice.
run(tool_cursor ${tool_moves})

# A new city is founded as the game founds one, on generated land: its trees
# stand in the occupant table (an ungenerated map has no occupant).
run(city_new --new 64 --seed 1 --dump-occupants)

tw_render_runs(city ${runs})

foreach(name ${goldens})
  tw_render_golden(city_${name} "" "image")
endforeach()

if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1")
  file(WRITE ${FIXTURES}/city_dump.txt "${city_dump_out}")
endif()
file(READ ${FIXTURES}/city_dump.txt expected)
if(NOT city_dump_out STREQUAL expected)
  message(FATAL_ERROR "the occupant table differs from city_dump.txt:\n${city_dump_out}")
endif()

# compare(A B TOLERANCE ALLOW): at most ALLOW pixels of A and B differ by more
# than TOLERANCE.
function(compare a b tolerance allow)
  execute_process(COMMAND ${TWRENDER} compare ${WORK}/${a}.png ${WORK}/${b}.png --tolerance ${tolerance}
                          --allow ${allow} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the cached ${a} is not the redrawn ${b}:\n${out}${err}")
  endif()
endfunction()
compare(pan_cached pan_redrawn 8 4480)
compare(zoom_cached zoom_redrawn 48 1000)
compare(moved moved_direct 8 400)
compare(strips strips_redrawn 8 0)
compare(tool tool_redrawn 8 0)
compare(tool_ghost tool_ghost_redrawn 8 0)
execute_process(COMMAND ${TWRENDER} compare ${WORK}/tool_cursor.png ${WORK}/tool_redrawn.png --tolerance 8
                        --allow 100 RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "the cursor colours do not show on the ground before the tool is chosen")
endif()
foreach(case ${band_cases})
  compare(${case} ${case}_redrawn 8 0)
endforeach()
foreach(case ${mid_cases})
  if(NOT ${case}_out STREQUAL "${${case}_bands}")
    message(FATAL_ERROR "${case}: the moves did not fall between the bands:\n${${case}_out}")
  endif()
  compare(${case} ${case}_redrawn 8 0)
endforeach()

string(REGEX MATCHALL "cell +[0-9]+ +[0-9]+ +anchor" trees "${city_new_out}")
list(LENGTH trees count)
if(count LESS 20)
  message(FATAL_ERROR "tw-render city --new drew land without its trees (${count}):\n${city_new_out}")
endif()

tw_render_refused(city "city;--overlay;OVERLAY_NOTHING;--out;${WORK}/bad.png")
tw_render_refused(city "city;--cached;--pan;1,1;--redraw;--out;${WORK}/bad.png")
tw_render_refused(city "city;--rotate;4;--out;${WORK}/bad.png")
tw_render_refused(city "city;--cached;--out;${WORK}/bad.png")
tw_render_refused(city "city;--wait;1;--out;${WORK}/bad.png")
tw_render_refused(city "city;--zoom;2;--wait;1;--wait;1;--out;${WORK}/bad.png")
tw_render_refused(city "city;--cached;--zoom;2;--wait;1;--pan;1,1;--out;${WORK}/bad.png")
tw_render_refused(city "city;--remove;1.5,2;--out;${WORK}/bad.png")
tw_render_refused(city "city;--raze;-1,2;--out;${WORK}/bad.png")
tw_render_refused(city "city;--new;100;--out;${WORK}/bad.png")
tw_render_refused(city "city;--new;160;--out;${WORK}/bad.png")
