# Damaged saves in Load City, under Xvfb at fixed steps with seed 1, made
# from a real save of tw-sim: a copy cut to half its size and an empty file
# are listed as damaged, Load refuses each with a message naming what is
# wrong and the file, and Delete removes them (damaged.input); a copy whose
# city data fails its checksum lists as a city, and loading it ends on a
# message naming the save (payload.input, its picture compared); a damaged
# profile is set aside and the player told once (profile_reset.input).
# Run with -DTARNWICK=<program> -DTWIMG=<tw-img> -DTWSIM=<tw-sim> -DWORK=<scratch>
# -DFIXTURES=<tests/fixtures/game/saves> -DDATA=<the bundle's data folder>
# -DXVFB=<xvfb-run, empty when absent>.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)

tw_sim_made("a city" new --size 32 --years 0 --seed 1 --save ${WORK}_city/city.sav)
set(city ${made}/city.sav)
file(SIZE ${city} size)

# The cut copy and the empty file.
math(EXPR half "${size} / 2")
file(COPY_FILE ${city} ${made}/cut.sav)
execute_process(COMMAND truncate -s ${half} ${made}/cut.sav RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not cut the save")
endif()
set(saves ${WORK}/home/tarnwick/savegames/Player)
set(cut ${saves}/tarnwick_1c0a3b2d-5e4f-4a6b-8c7d-9e0f1a2b3c4d.sav)
set(empty ${saves}/tarnwick_2d1b4c3e-6f5a-4b7c-9d8e-0f1a2b3c4d5e.sav)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${saves})
file(COPY_FILE ${made}/cut.sav ${cut})
file(TOUCH ${empty})
tw_game_run(damaged.input 400 KEEP)
# The pictures are kept beside the city for a look (the next run empties WORK).
foreach(image load_damaged.png load_error_1.png load_error_2.png load_emptied.png)
  file(COPY_FILE ${WORK}/${image} ${made}/${image})
endforeach()
foreach(gone ${cut} ${empty})
  if(EXISTS ${gone})
    message(FATAL_ERROR "Delete left the damaged save ${gone}:\n${out}")
  endif()
endforeach()

# The profile that run wrote, cut inside its head: it is set aside, the
# player is told once (profile_reset.input), and the next start goes
# straight to the menu (menu.input).
set(profile ${WORK}/home/tarnwick/profile_Player.dat)
if(NOT EXISTS ${profile})
  message(FATAL_ERROR "the run wrote no profile")
endif()
execute_process(COMMAND truncate -s 6 ${profile} RESULT_VARIABLE rc)
tw_game_run(profile_reset.input 200 KEEP)
file(COPY_FILE ${WORK}/profile_reset.png ${made}/profile_reset.png)
if(NOT EXISTS ${profile}.bad)
  message(FATAL_ERROR "the damaged profile was not kept aside:\n${out}")
endif()
tw_game_run(menu.input 100 KEEP)

# The checksummed copy: its last 16 bytes (in the city data) overwritten.
file(COPY_FILE ${city} ${made}/payload.sav)
math(EXPR tail "${size} - 16")
execute_process(COMMAND sh -c "printf 'XXXXXXXXXXXXXXXX' | dd of='${made}/payload.sav' bs=1 seek=${tail} conv=notrunc"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not damage the save's city data")
endif()
tw_game_run(payload.input 300 SAVE ${made}/payload.sav)
tw_game_golden(save_error.png saves_save_error.png 40)
