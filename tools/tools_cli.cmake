# The tools as a user runs them: every tool and every tw-sim command answers
# --help with its usage on standard output and exit code 0, and a relative
# output path lands in the folder the command runs in. Run with
# -DBIN=<build folder> -DWORK=<scratch> -DSOURCE=<source folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(sim ${BIN}/tools/tw-sim/tw-sim)

function(expect_help)
  execute_process(COMMAND ${ARGN} --help WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "usage")
    message(FATAL_ERROR "'${ARGN} --help' answered ${rc}:\n${out}${err}")
  endif()
endfunction()

foreach(tool gvfconv/gvfconv hxzpack/hxzpack strc/strc tw-artgen/tw-artgen tw-content/tw-content tw-fontgen/tw-fontgen tw-img/tw-img
        tw-palettes/tw-palettes tw-render/tw-render tw-sim/tw-sim tw-snd/tw-snd tw-soundgen/tw-soundgen)
  expect_help(${BIN}/tools/${tool})
endforeach()
foreach(command economy grids scenario new load net grow power water netcity traffic trip plan soak
        check-data)
  expect_help(${sim} ${command})
endforeach()
expect_help(${sim} terrain edit)
expect_help(${sim} terrain gen)

# Relative outputs, from a folder that is not the bundle's; the timer lines
# stay out of the default log level.
function(expect_run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "'${ARGN}' failed (${rc}):\n${out}${err}")
  endif()
  if("${out}${err}" MATCHES "TIMER")
    message(FATAL_ERROR "'${ARGN}' printed timer lines at the default log level:\n${out}${err}")
  endif()
endfunction()
file(MAKE_DIRECTORY ${WORK}/out)
expect_run(${sim} grow --days 1 --map out/grow.png)
expect_run(${sim} grids --days 1 --dump crime --out out/crime.png --save out/grids.sav)
expect_run(${sim} plan --size 64 --out out/plan.sav)
expect_run(${sim} new --save out/new.sav)
expect_run(${sim} power --size 128 --months 0 --ppm out/power.ppm)
file(COPY ${SOURCE}/data/game/buildings/water/water_pump.gvf DESTINATION ${WORK})
expect_run(${BIN}/tools/gvfconv/gvfconv -b water_pump.gvf out/pump.gvf)
expect_run(${BIN}/tools/tw-snd/tw-snd tone --seconds 0.1 --output nrt-wav:out/tone.wav)
expect_run(${BIN}/tools/tw-snd/tw-snd graph out/graph.wav)
foreach(file grow.png crime.png grids.sav plan.sav new.sav power.ppm pump.gvf tone.wav graph.wav)
  if(NOT EXISTS ${WORK}/out/${file})
    message(FATAL_ERROR "out/${file} was not written in the working folder")
  endif()
endforeach()
