# tw-render --frames 3: exit code, capability log, presented frames and a PNG
# on disk; bad arguments give the usage and write nothing.
# Run with -DTWRENDER=<tw-render binary> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TWRENDER} --frames 3 --out ${WORK}/frame.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 3)
  message(FATAL_ERROR "${err}")  # no headless OpenGL ES context: skipped
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-render --frames 3 failed (${rc}):\n${err}")
endif()
set(expected
    "OpenGL ES Version: [^\n]*1\\.1"
    "GL_IMG_texture_compression_pvrtc: Disabled"
    "Allow 8 Bit Indexed: +true")
foreach(e ${expected})
  if(NOT err MATCHES "${e}")
    message(FATAL_ERROR "tw-render's log lacks '${e}':\n${err}")
  endif()
endforeach()
if(NOT out MATCHES "presented 3 frames")
  message(FATAL_ERROR "tw-render did not present 3 frames:\n${out}")
endif()
file(READ ${WORK}/frame.png magic LIMIT 8 HEX)
if(NOT magic STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "tw-render wrote no PNG (${magic})")
endif()

foreach(args "--frames;0;--out;${WORK}/bad.png" "--frames;x;--out;${WORK}/bad.png" "--frames;3" "--out;${WORK}/bad.png")
  execute_process(COMMAND ${TWRENDER} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: tw-render" OR EXISTS ${WORK}/bad.png)
    message(FATAL_ERROR "tw-render accepted '${args}' (${rc}): ${err}")
  endif()
endforeach()

# The usage names every sub-command that main dispatches, and each answers
# --help with its own usage on standard output and exit code 0.
file(READ ${CMAKE_CURRENT_LIST_DIR}/main.cpp main_source)
string(REGEX MATCHALL "{\"[a-z]+\", &twRender" dispatch "${main_source}")
if(NOT dispatch)
  message(FATAL_ERROR "no sub-command table found in main.cpp")
endif()
foreach(entry ${dispatch})
  string(REGEX MATCH "\"([a-z]+)\"" name "${entry}")
  set(sub ${CMAKE_MATCH_1})
  if(NOT err MATCHES "[ |]${sub}[ |]")
    message(FATAL_ERROR "tw-render's usage does not list '${sub}':\n${err}")
  endif()
  execute_process(COMMAND ${TWRENDER} ${sub} --help RESULT_VARIABLE rc OUTPUT_VARIABLE hout ERROR_VARIABLE herr)
  if(NOT rc EQUAL 0 OR NOT hout MATCHES "usage: tw-render ${sub}")
    message(FATAL_ERROR "tw-render ${sub} --help answered ${rc}:\n${hout}${herr}")
  endif()
endforeach()
