# tw-render ui: a text entry whose slice is scrolled to its end, with a
# selection dragged inside the slice by the mouse (entry/selection.input),
# against its image golden (per-pixel tolerance): caret, highlight and the
# selected glyphs in "HighlightTextColor". A typed text without its closing
# quote is refused. Entries holding texts in the monospaced test font
# (entry/mono.gvf) against their image golden. With TW_UPDATE_GOLDENS=1 the golden is rewritten first
# (look at it before committing).
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<tests/fixtures/ui/entry>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

tw_render_run(ui_selection ui ${FIXTURES}/selection.gvf --input ${FIXTURES}/selection.input --frames 3)
tw_render_golden(ui_selection "" "image")
# Entries holding texts in the monospaced test font: every glyph the
# character it stands for, against the golden's pixels.
tw_render_run(ui_mono ui ${FIXTURES}/mono.gvf --frames 3)
tw_render_golden(ui_mono "" "image")

file(WRITE ${WORK}/bad.input "2 type \"no end\n")
execute_process(COMMAND ${TWRENDER} ui ${FIXTURES}/selection.gvf --input ${WORK}/bad.input --out ${WORK}/bad.png
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR EXISTS ${WORK}/bad.png OR NOT err MATCHES "line 1")
  message(FATAL_ERROR "tw-render ran a typed text without its closing quote (${rc}): ${err}")
endif()
