# A bundle that cannot be used, under Xvfb: one holding an archive that
# cannot be read, and a data folder that is not there. Each start shows a
# window titled "Tarnwick cannot start" (held open until the run ends the
# program) and logs the text it shows, naming the archive.
# Run with -DTARNWICK=<program> -DWORK=<scratch> -DTW_ROOT=<source root>
# -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bundle/data ${WORK}/home ${WORK}/screen)
file(WRITE ${WORK}/bundle/broken.hxz "not an archive")
set(ENV{XDG_DATA_HOME} ${WORK}/home)
set(ENV{XDG_CACHE_HOME} ${WORK}/cache)

# box(NAME DATA): the program started on the data folder DATA shows the
# window; its output in `out`, the server's screen then in WORK/NAME.log.xwd.
function(box name data)
  execute_process(COMMAND ${XVFB} -a -s "-screen 0 640x480x24 -fbdir ${WORK}/screen"
                          sh ${TW_ROOT}/tests/linux_main/bundle_box.sh ${TARNWICK} ${data} ${WORK}/${name}.log
                          ${WORK}/screen/Xvfb_screen0
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
  file(READ ${WORK}/${name}.log run_out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: no window said the game cannot start (${rc}):\n${run_out}")
  endif()
  set(out "${run_out}" PARENT_SCOPE)
endfunction()

box(archive ${WORK}/bundle/data)
if(NOT out MATCHES "its archive \"broken.hxz\" cannot be read")
  message(FATAL_ERROR "the damaged archive's message does not name it:\n${out}")
endif()
box(missing ${WORK}/nothing/data)
if(NOT out MATCHES "data folder is missing")
  message(FATAL_ERROR "the missing bundle's message does not say so:\n${out}")
endif()
