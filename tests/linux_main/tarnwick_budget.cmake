# The budget and the graphs in the game under Xvfb (llvmpipe), driven by an
# input script at fixed steps with seed 1 and tracing the city into a file:
# in the starter city Greystone, paused, the budget opens on this year's
# estimate; its residential tax row opens the adjust window, whose knob
# moves the rate from 7 % to 9 %, and OK brings the budget back with the
# new rate and a larger year's income; the next month's and the year so
# far's tabs show their own figures; a loan of $25,000 taken in the bonds
# window shows in the budget it returns to (funds and bond payments); the
# graphs show the funds over decades, then, Months tapped, over months;
# the advisors' window opens the petition list (none waiting).
# The windows match their goldens (up to 3,000 pixels: the city's water
# under the dimmed backdrop; the ticker's strip left out).
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures/game/cityui>
# -DDATA=<the bundle's data folder> -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)
tw_game_run(budget.input 20000)

# The budget's computations in order: "day D budget PERIOD income I
# expenses E funds F bonds B res R".
string(REGEX MATCHALL "budget [a-z]+ income -?[0-9]+ expenses -?[0-9]+ funds -?[0-9]+ bonds -?[0-9]+ res [0-9]+"
       budgets "${trace}")
list(LENGTH budgets count)
if(count LESS 5)
  message(FATAL_ERROR "the budget was computed ${count} times:\n${trace}")
endif()
function(field line name out)
  string(REGEX MATCH "${name} (-?[0-9]+)" m "${line}")
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
# The last year's budget at 7 % and the first at 9 %.
set(year7 "")
set(year9 "")
foreach(b ${budgets})
  if(b MATCHES "^budget year .* res 7$" AND NOT year9)
    set(year7 "${b}")
  elseif(b MATCHES "^budget year .* res 9$" AND NOT year9)
    set(year9 "${b}")
  endif()
endforeach()
if(NOT year7 OR NOT year9)
  message(FATAL_ERROR "the residential tax did not go from 7 % to 9 % in this year's budget:\n${budgets}")
endif()
field("${year7}" income income7)
field("${year9}" income income9)
if(NOT income9 GREATER income7)
  message(FATAL_ERROR "9 % brought no more income this year than 7 % (${income7}, ${income9})")
endif()
# Each tab computes its own period.
if(NOT trace MATCHES "budget month [^\n]* res 9\n([^\n]*\n)*day [0-9]+ budget todate ")
  message(FATAL_ERROR "the month and year-so-far tabs did not compute their budgets:\n${budgets}")
endif()
# Back from the loan: the budget is computed again with the new funds and
# the bond's payments.
list(GET budgets -1 after)
field("${after}" funds fundsAfter)
field("${year9}" funds fundsBefore)
field("${after}" bonds bondsAfter)
math(EXPR borrowed "${fundsAfter} - ${fundsBefore}")
if(NOT after MATCHES "^budget year " OR NOT borrowed EQUAL 25000 OR NOT bondsAfter GREATER 0)
  message(FATAL_ERROR "the budget after the loan shows ${borrowed} more and ${bondsAfter} of bonds:\n${budgets}")
endif()
# The graphs: one chart over decades, then over months.
if(NOT trace MATCHES "graphs span 2 shown 1\n([^\n]*\n)*day [0-9]+ graphs span 0 shown 1")
  message(FATAL_ERROR "Months did not redraw the chart:\n${trace}")
endif()
execute_process(COMMAND ${TWIMG} diff ${WORK}/graph_decades.png ${WORK}/graph_months.png --tolerance 8 --max-pixels 200
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "the chart looks the same over months as over decades (${rc})")
endif()

foreach(image year_9.png adjust_9.png month.png todate.png after_loan.png graph_months.png petitions.png)
  tw_game_golden(${image} budget_${image} 3000)
endforeach()
