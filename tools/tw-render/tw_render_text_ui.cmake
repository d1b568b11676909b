# tw-render ui: the text and visual fixtures against their image goldens
# (per-pixel tolerance): markup colours, an inline sprite and a shadow layer
# (text/ui_markup.png); wrapped and justified text in English, French and
# Japanese, translated through the fixture string tables under text/locale/
# (text/ui_wrap_LANG.png; Japanese is drawn by the system font); nine-part
# backgrounds at three sizes and a bar (visuals/ui_backgrounds.png); a sprite
# line along a spline (visuals/ui_spriteline.png). With TW_UPDATE_GOLDENS=1
# the goldens are rewritten first (look at them before committing).
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder> -DFIXTURES=<tests/fixtures/ui>.
include(${CMAKE_CURRENT_LIST_DIR}/tw_render_common.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(UI_FIXTURES ${FIXTURES})

# check_golden(FOLDER NAME ARGS...): tw-render ui FOLDER/ARGS... run in FOLDER
# against FOLDER/NAME.png.
function(check_golden folder name)
  set(FIXTURES ${UI_FIXTURES}/${folder})
  set(TW_RENDER_CWD ${FIXTURES})
  tw_render_run(${name} ui ${ARGN} --frames 2)
  tw_render_golden(${name} "" "image")
endfunction()

check_golden(text ui_markup markup.gvf)
foreach(lang en fr ja)
  check_golden(text ui_wrap_${lang} wrap.gvf --lang ${lang})
endforeach()
check_golden(visuals ui_backgrounds backgrounds.gvf)
check_golden(visuals ui_spriteline spriteline.gvf)
