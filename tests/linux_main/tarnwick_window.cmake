# The program in a window under Xvfb (llvmpipe): the host's test bundle (two
# windows) run at scales 1, 2 and 3 and full screen with the same input
# script, every screenshot against one golden (a tap turns a toggle green; a
# drag leaves the picture and still ends); the text field opened, typed in,
# its golden, then Return sets the entry; the frame-time log a line a
# frame; bad options and script lines
# refused with exit code 2; no display refused clearly; SIGTERM, SIGINT and
# SIGUSR2 end the program cleanly through the termination path, also while
# its input script waits, and so does the end of its parent process.
# With TW_UPDATE_GOLDENS=1 the goldens are rewritten first (look at them).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DWORK=<scratch> -DFIXTURES=<tests/fixtures>
# -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bundle/data/ui/widgets ${WORK}/bundle/data/gfx)
file(COPY ${FIXTURES}/host/bundle/data/ DESTINATION ${WORK}/bundle/data)
file(COPY ${FIXTURES}/ui/visuals ${FIXTURES}/ui/text ${FIXTURES}/ui/entry DESTINATION ${WORK}/bundle/data/ui)
file(COPY ${FIXTURES}/ui/widgets/fx DESTINATION ${WORK}/bundle/data/ui/widgets)
file(COPY ${FIXTURES}/gfx/font DESTINATION ${WORK}/bundle/data/gfx)
set(ENV{TARNWICK_DATA} ${WORK}/bundle/data)
set(ENV{XDG_DATA_HOME} ${WORK}/home/data)
set(ENV{XDG_CACHE_HOME} ${WORK}/home/cache)
set(ENV{TARNWICK_LOG} info)
set(screen "-screen 0 1280x1024x24")

# run(NAME ARGS...): the program under Xvfb; its exit code in NAME_rc, its
# output in NAME_out.
function(run name)
  execute_process(COMMAND ${XVFB} -a -s ${screen} ${TARNWICK} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
  set(${name}_rc ${rc} PARENT_SCOPE)
  set(${name}_out "${out}" PARENT_SCOPE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tarnwick ${ARGN} failed (${rc}):\n${out}")
  endif()
endfunction()

# golden(IMAGE GOLDEN TOLERANCE PIXELS)
function(golden image name tolerance pixels)
  set(golden ${FIXTURES}/host/${name})
  if("$ENV{TW_UPDATE_GOLDENS}" STREQUAL "1" AND NOT EXISTS ${golden}.updated)
    file(COPY_FILE ${image} ${golden})
    file(TOUCH ${golden}.updated)
  endif()
  execute_process(COMMAND ${TWIMG} diff ${image} ${golden} --tolerance ${tolerance} --max-pixels ${pixels}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${image} differs from ${name}: ${out}")
  endif()
endfunction()

# One picture at every size: whole scales exactly (nearest), full screen
# (2.67 times with bars above and below, linear) within a tolerance.
foreach(size 1 2 3 full)
  if(size STREQUAL "full")
    set(args --fullscreen)
  else()
    set(args --scale ${size})
  endif()
  run(tap_${size} ${args} --fixed-step --frames 14 --input ${FIXTURES}/host/tap.input
      --screenshot 14:${WORK}/tap_${size}.png --frame-log ${WORK}/frames_${size}.txt)
  # The frame-time log: a line a frame, in order, no city shown (day 0),
  # with the processor time of the frame and the screens of pixels it filled.
  file(STRINGS ${WORK}/frames_${size}.txt frames)
  list(LENGTH frames count)
  list(GET frames 13 last)
  if(NOT count EQUAL 14 OR NOT last MATCHES "^frame 14 [0-9]+\\.[0-9][0-9] ms day 0 cpu [0-9]+\\.[0-9][0-9] ms fill [0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "the frame log of 14 frames holds ${count} lines, the last '${last}'")
  endif()
  if(size STREQUAL "full")
    golden(${WORK}/tap_${size}.png host_tap.png 12 2500)
  else()
    golden(${WORK}/tap_${size}.png host_tap.png 2 0)
  endif()
endforeach()
foreach(dir ${FIXTURES}/host)
  file(REMOVE ${dir}/host_tap.png.updated ${dir}/host_field.png.updated ${dir}/host_field_done.png.updated)
endforeach()

# tw-img diff itself: different pictures fail (1); a missing file or bad
# arguments are errors (2).
foreach(check "1;${FIXTURES}/host/host_tap.png;${FIXTURES}/host/host_field.png;--tolerance;2"
              "2;${FIXTURES}/host/host_tap.png;${WORK}/missing.png" "2;${FIXTURES}/host/host_tap.png"
              "2;${FIXTURES}/host/host_tap.png;${FIXTURES}/host/host_tap.png;--tolerance;256")
  list(POP_FRONT check expected)
  execute_process(COMMAND ${TWIMG} diff ${check} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL expected)
    message(FATAL_ERROR "tw-img diff ${check} gave ${rc}, not ${expected}")
  endif()
endforeach()

# The text field: open with the typed text (golden), then the entry's text.
string(REPLACE "FIELD" "${WORK}/field.png" field_script "")
file(READ ${FIXTURES}/host/field.input field_script)
string(REPLACE "FIELD" "${WORK}/field.png" field_script "${field_script}")
file(WRITE ${WORK}/field.input "${field_script}")
run(field --scale 1 --fixed-step --frames 16 --input ${WORK}/field.input --screenshot 16:${WORK}/field_done.png)
golden(${WORK}/field.png host_field.png 2 0)
golden(${WORK}/field_done.png host_field_done.png 2 0)
file(REMOVE ${FIXTURES}/host/host_field.png.updated ${FIXTURES}/host/host_field_done.png.updated)

# An autoplay robot attached to the main context runs with it; a file that
# holds none ends the program with an error.
run(robot --scale 1 --fixed-step --frames 10 --autoplay ${FIXTURES}/host/robot.gvf)
execute_process(COMMAND ${XVFB} -a -s ${screen} ${TARNWICK} --scale 1 --frames 10 --autoplay ${FIXTURES}/host/tap.input
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
if(NOT rc EQUAL 1 OR NOT out MATCHES "holds no autoplay robot")
  message(FATAL_ERROR "an autoplay file without a robot was taken (${rc}):\n${out}")
endif()

# Bad options and script lines: usage or the line's fault, exit code 2,
# before any window opens.
file(WRITE ${WORK}/bad.input "3 touch sideways 1 2\n")
foreach(args "--scale;0" "--scale;9" "--scale;x" "--frames;-1" "--frames" "--seed;4294967296" "--bogus"
             "--screenshot;0:a.png" "--screenshot;5" "--input;${WORK}/missing.input" "--input;${WORK}/bad.input"
             "--autoplay;${WORK}/missing.gvf" "--trace" "--trace;${WORK}/no_folder/trace.txt" "--frame-log"
             "--frame-log;${WORK}/no_folder/frames.txt")
  execute_process(COMMAND ${TARNWICK} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "tarnwick ${args} was not refused (${rc}): ${out}")
  endif()
endforeach()
# Asked for help: the usage on standard output, nothing on standard error,
# exit code 0.
execute_process(COMMAND ${TARNWICK} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: tarnwick" OR NOT err STREQUAL "")
  message(FATAL_ERROR "tarnwick --help answered ${rc}:\n${out}\nerrors: ${err}")
endif()
execute_process(COMMAND ${TARNWICK} --input ${WORK}/bad.input RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT err MATCHES "bad.input:1: touch phase")
  message(FATAL_ERROR "the bad script line was not named: ${err}")
endif()

# No display: a clear message, exit code 1.
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY ${TARNWICK} --frames 1 RESULT_VARIABLE rc
                ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT rc EQUAL 1 OR NOT err MATCHES "run under a desktop or xvfb-run")
  message(FATAL_ERROR "without a display (${rc}): ${err}")
endif()

# Signals: each ends the program through the device's termination path, which
# writes the profile, runs the terminate step twice and exits 0. SIGUSR2
# first: the urgent memory warning is reported.
foreach(signals "TERM" "INT" "USR2+TERM")
  set(kills "")
  string(REPLACE "+" ";" each "${signals}")
  foreach(s ${each})
    string(APPEND kills "kill -${s} $pid; sleep 0.5; ")
    if(s STREQUAL "USR2")
      # The warning is read by a frame: the next signal waits until it is
      # reported (a busy machine's frames can take longer than the pause).
      string(APPEND kills "for i in $(seq 600); do grep -q 'Low Memory Warning' ${WORK}/signal.log && break; sleep 0.1; done; ")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${WORK}/home)
  execute_process(COMMAND ${XVFB} -a -s ${screen} bash -c
                          "${TARNWICK} --scale 1 > ${WORK}/signal.log 2>&1 & pid=$!; for i in $(seq 600); do grep -q 'iPhoneAccelerometer' ${WORK}/signal.log && break; sleep 0.1; done; sleep 0.5; ${kills} wait $pid; s=$?; cat ${WORK}/signal.log; exit $s"
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 120)
  string(REGEX MATCHALL "Terminating\\[ MainThread \\]: Success" terminated "${out}")
  list(LENGTH terminated count)
  file(GLOB profiles ${WORK}/home/data/tarnwick/profile_*.dat)
  if(NOT rc EQUAL 0 OR NOT count EQUAL 2 OR NOT profiles)
    message(FATAL_ERROR "SIG${signals}: exit ${rc}, terminated ${count} times, profile '${profiles}':\n${out}")
  endif()
  if(signals MATCHES "USR2" AND NOT out MATCHES "CRITICAL: Low Memory Warning")
    message(FATAL_ERROR "SIGUSR2 gave no urgent memory warning:\n${out}")
  endif()
endforeach()

# A scripted run waiting in its script for a screen that never comes: SIGTERM
# ends it as cleanly, naming the script line it stood at; so does the end of
# the process that started it (a shell killed outright, as a timeout kills a
# wrapper), which must not leave the program running on its own.
file(WRITE ${WORK}/wait.input "1 wait screen Never\n2 quit\n")
set(start "for i in $(seq 600); do grep -q 'iPhoneAccelerometer' ${WORK}/signal.log && break; sleep 0.1; done; sleep 0.5")
set(program "${TARNWICK} --scale 1 --input ${WORK}/wait.input > ${WORK}/signal.log 2>&1")
foreach(ending "TERM" "parent")
  file(REMOVE_RECURSE ${WORK}/home)
  if(ending STREQUAL "TERM")
    set(command "${program} & pid=$!; ${start}; kill -TERM $pid; wait $pid; s=$?; cat ${WORK}/signal.log; exit $s")
  else()
    set(command "sh -c '${program}; true' & sh=$!; ${start}; pid=$(pgrep -P $sh); kill -KILL $sh; for i in $(seq 1200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; cat ${WORK}/signal.log; ! kill -0 $pid 2>/dev/null")
  endif()
  execute_process(COMMAND ${XVFB} -a -s ${screen} bash -c "${command}"
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 300)
  string(REGEX MATCHALL "Terminating\\[ MainThread \\]: Success" terminated "${out}")
  list(LENGTH terminated count)
  if(NOT rc EQUAL 0 OR NOT count EQUAL 2 OR NOT out MATCHES "a signal ended the run at line 1 of the input script"
     OR out MATCHES "the run ended at line")
    message(FATAL_ERROR "a waiting run ended by ${ending}: exit ${rc}, terminated ${count} times:\n${out}")
  endif()
endforeach()
