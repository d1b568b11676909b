# The budget of a city built at full price, under Xvfb (llvmpipe) at fixed
# steps with seed 1: tw-sim's paid plan on a 64 city with seed 1 is saved in
# July of its third year and in the January after it; each save is opened
# from Load City and the budget's three forms are opened (budget.input).
# In July the city's taxes of the year so far come from homes, shops and
# industry alike, and this year's estimate is the year so far and six times
# next month's estimate; in January no month of the year has closed, so the
# year so far is empty (though the paid plan's year 3 booked income), and
# this year's estimate is twelve times next month's. The figures come from the city's trace; the
# pictures are the city's own (not compared with goldens).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DTWSIM=<tw-sim> -DWORK=<scratch>
# -DFIXTURES=<tests/fixtures/game/paid> -DDATA=<the bundle's data folder>
# -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)

# The paid city, saved every six months.
tw_sim_made("the paid city" soak --paid --size 64 --years 3 --seed 1 --save-every 6 --dir ${WORK}_city)
set(soak "${made_out}")
string(REGEX MATCH "year 3 [^\n]* income res ([0-9]+) com ([0-9]+) ind ([0-9]+) other ([0-9]+) relief ([0-9]+)"
       m "${soak}")
if(NOT m)
  message(FATAL_ERROR "the paid soak printed no year 3:\n${soak}")
endif()
math(EXPR year3 "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2} + ${CMAKE_MATCH_3} + ${CMAKE_MATCH_4} + ${CMAKE_MATCH_5}")

# budget(PERIOD VAR_INCOME VAR_EXPENSES): the last budget of that form in
# the trace.
function(budget period income expenses)
  string(REGEX MATCHALL "budget ${period} income -?[0-9]+ expenses -?[0-9]+" all "${trace}")
  if(NOT all)
    message(FATAL_ERROR "the budget's ${period} form was not computed:\n${trace}")
  endif()
  list(GET all -1 last)
  string(REGEX MATCH "income (-?[0-9]+) expenses (-?[0-9]+)" m "${last}")
  set(${income} ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${expenses} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

foreach(run "30;6" "36;12")
  list(GET run 0 month)
  list(GET run 1 open)
  tw_game_run(budget.input 3000 SAVE ${made}/paid_${month}.sav)
  foreach(image year.png month.png todate.png)
    file(COPY_FILE ${WORK}/${image} ${made}/month${month}_${image})
  endforeach()
  budget(year yearIncome yearExpenses)
  budget(month monthIncome monthExpenses)
  budget(todate dateIncome dateExpenses)
  if(open EQUAL 12)
    # January: nothing of the new year is booked yet; the closed year's
    # income is not this year's.
    set(sinceIncome 0)
    set(sinceExpenses 0)
    if(NOT dateIncome EQUAL 0 OR NOT dateExpenses EQUAL 0 OR NOT year3 GREATER 0)
      message(FATAL_ERROR "in January the year so far shows ${dateIncome} / ${dateExpenses}, not nothing "
                          "(year 3's income ${year3})")
    endif()
  else()
    set(sinceIncome ${dateIncome})
    set(sinceExpenses ${dateExpenses})
    string(REGEX MATCH "taxes ([0-9]+) ([0-9]+) ([0-9]+)" m "${out}")
    if(NOT m OR CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_3 EQUAL 0)
      message(FATAL_ERROR "the year's taxes do not come from all three kinds of zone: ${m}\n${out}")
    endif()
  endif()
  math(EXPR wantIncome "${sinceIncome} + ${open} * ${monthIncome}")
  math(EXPR wantExpenses "${sinceExpenses} + ${open} * ${monthExpenses}")
  if(NOT yearIncome EQUAL wantIncome OR NOT yearExpenses EQUAL wantExpenses)
    message(FATAL_ERROR "month ${month}: this year's estimate ${yearIncome} / ${yearExpenses}, not "
                        "${wantIncome} / ${wantExpenses} (year so far ${dateIncome} / ${dateExpenses}, "
                        "next month ${monthIncome} / ${monthExpenses})")
  endif()
  if(NOT monthIncome GREATER monthExpenses)
    message(FATAL_ERROR "month ${month}: the paid city's next month does not pay (${monthIncome} / ${monthExpenses})")
  endif()
  message("month ${month}: year ${yearIncome} / ${yearExpenses}, next month ${monthIncome} / ${monthExpenses}, "
          "so far ${dateIncome} / ${dateExpenses}")
endforeach()
