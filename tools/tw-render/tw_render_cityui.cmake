# tw-render ui over a new 64 city (seed 1) in English: the city window's HUD
# at rest, the budget window, the graph window (its histories all zero),
# the ordinance window (the first advisor's page), the advice window (the
# budget advisor's default advice), the advisors window (the first one), the
# topics window (the budget advisor's headings),
# the bonds window after a loan taken through the loan window, the tutorial
# dialog with bullet points, open and minimised, and after their input
# scripts a zone preview with its handles, the fire catalogue, the query
# window of a road piece and the overlay chooser, and the handles of a road
# being drawn (--dump-tool),
# each against its golden ui_city_NAME.png in FIXTURES (tests/fixtures/game/cityui).
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<tests/fixtures/game/cityui>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(city --city 64 --seed 1 --lang en)
foreach(run "hud;cityscreen.gvf;--frames;10" "budget;budgetscreen.gvf;--frames;4" "graph;graphscreen.gvf;--frames;4"
    "ordinances;ordinancescreen.gvf;--frames;4" "advisors;advisorscreen.gvf;--frames;4"
    "advice;advicescreen.gvf;--frames;4" "topics;topicscreen.gvf;--frames;4"
    "zone;cityscreen.gvf;--input;${FIXTURES}/ui_city_zone.input;--frames;10"
    "catalogue;cityscreen.gvf;--input;${FIXTURES}/ui_city_catalogue.input;--frames;60"
    "query;cityscreen.gvf;--input;${FIXTURES}/ui_city_query.input;--frames;30"
    "mapdata;cityscreen.gvf;--input;${FIXTURES}/ui_city_mapdata.input;--frames;30")
  list(POP_FRONT run name layout)
  tw_render_run(ui_city_${name} ui ${FIXTURES}/${layout} ${city} ${run})
  tw_render_golden(ui_city_${name} "" "picture")
endforeach()
# Four series chosen in the graph window of a city 200 days old, by months:
# their legends with their titles.
tw_render_run(ui_city_graph4 ui ${FIXTURES}/graphscreen.gvf --city 64 --seed 1 --days 200 --lang en
              --input ${FIXTURES}/ui_city_graph4.input --frames 10)
tw_render_golden(ui_city_graph4 "" "picture")
# A road dragged out: the network tool's two end handles in their own style
# (the run's ends shown, the other two corners hidden), its move handle, the
# run's price.
tw_render_run(ui_city_road ui ${FIXTURES}/cityscreen.gvf ${city} --input ${FIXTURES}/ui_city_road.input --frames 4
              --dump-tool)
string(REGEX MATCHALL "handle Resize Button_Tool_Resize_Road styled 24 x 24 shown" ends "${ui_city_road_out}")
list(LENGTH ends count)
if(NOT count EQUAL 2 OR NOT ui_city_road_out MATCHES "tool [A-Za-z:]*CityTool_PlaceNetwork area [0-9]+,[0-9]+ [0-9]+,[0-9]+ cost [1-9]"
   OR NOT ui_city_road_out MATCHES "handle Move Button_Tool_Move styled 30 x 30 shown")
  message(FATAL_ERROR "the road's handles:\n${ui_city_road_out}")
endif()
# A bond borrowed through the loan window, shown on its page of the bonds
# window with its repayment slider half way.
tw_render_run(ui_city_bonds ui ${FIXTURES}/bondscreen.gvf ${city} --input ${FIXTURES}/bondscreen.input --frames 20)
tw_render_golden(ui_city_bonds "" "picture")
# The tutorial dialog of a fixture script with its bullet points, then
# minimised by Continue to the next step's bullet points.
set(script --script ${FIXTURES}/tutorialscript.gvf)
tw_render_run(ui_city_tutorial ui ${FIXTURES}/cityscreen.gvf ${city} ${script} --frames 20)
tw_render_golden(ui_city_tutorial "" "picture")
tw_render_run(ui_city_tutorial_minimized ui ${FIXTURES}/cityscreen.gvf ${city} ${script}
              --input ${FIXTURES}/tutorialscreen.input --frames 30)
tw_render_golden(ui_city_tutorial_minimized "" "picture")
