# tw-render ui over a new 64 city (seed 1) in English: the city window's HUD
# at rest, the budget window, the graph window (its histories all zero),
# the ordinance window (the first advisor's page), the advice window (the
# budget advisor's default advice) and the advisors window (the first one),
# each against its golden ui_city_NAME.png in FIXTURES (tests/fixtures/game/cityui).
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<tests/fixtures/game/cityui>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(city --city 64 --seed 1 --lang en)
foreach(run "hud;cityscreen.gvf;--frames;10" "budget;budgetscreen.gvf;--frames;4" "graph;graphscreen.gvf;--frames;4"
    "ordinances;ordinancescreen.gvf;--frames;4" "advisors;advisorscreen.gvf;--frames;4"
    "advice;advicescreen.gvf;--frames;4"
    "zone;cityscreen.gvf;--input;${FIXTURES}/ui_city_zone.input;--frames;10"
    "catalogue;cityscreen.gvf;--input;${FIXTURES}/ui_city_catalogue.input;--frames;60"
    "query;cityscreen.gvf;--input;${FIXTURES}/ui_city_query.input;--frames;30"
    "mapdata;cityscreen.gvf;--input;${FIXTURES}/ui_city_mapdata.input;--frames;30")
  list(POP_FRONT run name layout)
  tw_render_run(ui_city_${name} ui ${FIXTURES}/${layout} ${city} ${run})
  tw_render_golden(ui_city_${name} "" "picture")
endforeach()
