# The game as heard: a windowed run under Xvfb with SDL's disk audio driver
# writing what the device played into WORK/audio.raw, then checked by
# sound_run.py against the trace's input lines (each with the frames the
# device had played when it was pushed). RUN names the run:
#   effects  clicks answering the buttons' taps, each within 100 ms (the
#            music slider at 0 first), the road built, the bulldozer,
#            the heat wave; silence for the taps after the options' Back
#            stored the effects slider at 0
#   music    the menu theme from the game's start, the city
#            tune once the starter city opens, the theme again after quitting
#            it (each told from the other by a render of both songs), and
#            silence once the music slider goes to 0, before the finger lifts
#            (the effects slider at 0 first)
#   oal      the game started with TARNWICK_SOUND_DRIVER=oal on OpenAL Soft's
#            wave-writing backend: the menu theme (tracker music the sound
#            library decodes for it) heard, then with the music slider at 0
#            a click for each of the eight buttons tapped
#   stall    the menu theme through a frame held 1.4 s (a load on a slow
#            machine): it plays on through it, and nothing after the long
#            frame repeats what played before it
#   picker   the player's own music: a music folder (a WAV tone, an Ogg tone
#            in a subfolder, the city tune as an XM file and a text file)
#            listed by the options' music picker, the three chosen and heard
#            in turn while the game's theme is paused; a restart plays the
#            choice again, the picker's question then brings the theme back;
#            a folder with nothing playable says so, and its Cancel brings
#            the paused theme back
#   sigterm  SIGTERM while the menu theme streams: the program ends cleanly,
#            the sound module (and the library under it) terminated before the
#            memory's last report, whose sound category holds nothing
# Spectrograms of the recording are written into WORK when sox is there.
# Run with -DTARNWICK=<program> -DTWSND=<tw-snd> -DWORK=<scratch>
# -DFIXTURES=<tests/fixtures/game/sound> -DDATA=<data> -DXVFB=<xvfb-run, empty when absent> -DRUN=effects|music|stall|oal|picker|sigterm.
if(NOT XVFB)
  message("SKIP: xvfb-run is not installed: no windowed run")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/game_run.cmake)
set(ENV{SDL_AUDIODRIVER} disk)
set(ENV{SDL_DISKAUDIOFILE} ${WORK}/audio.raw)
if(RUN STREQUAL "sigterm")
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK}/home)
  file(WRITE ${WORK}/wait.input "1 wait screen FirstRun\n2 wait screen Never\n3 quit\n")
  set(ENV{TARNWICK_DATA} ${DATA})
  set(ENV{XDG_CACHE_HOME} ${WORK}/cache)
  set(ENV{XDG_DATA_HOME} ${WORK}/home)
  set(ENV{TARNWICK_LOG} info)
  # Once the first-run notice is up (the theme streaming for a second
  # more), SIGTERM.
  set(command "${TARNWICK} --scale 1 --input ${WORK}/wait.input --trace ${WORK}/trace.txt > ${WORK}/run.log 2>&1 & pid=$!;
               for i in $(seq 1200); do grep -q FirstRun ${WORK}/trace.txt 2>/dev/null && break; sleep 0.1; done;
               sleep 1.5; kill -TERM $pid; wait $pid; s=$?; cat ${WORK}/run.log; exit $s")
  execute_process(COMMAND ${XVFB} -a -s "-screen 0 1024x768x24" bash -c "${command}" WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 600)
  string(FIND "${out}" "Terminating[ SoundModule ]: Success" sound_end)
  string(FIND "${out}" "Memory Status:" memory_report REVERSE)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "a signal ended the run at line 2 of the input script" OR sound_end EQUAL -1
     OR memory_report LESS sound_end OR NOT out MATCHES "HEAP\\[ __SND___ \\]\\[  0.00 ")
    message(FATAL_ERROR "SIGTERM while the theme streamed: exit ${rc}:\n${out}")
  endif()
  set(checks heard:1:1:0.5)
elseif(RUN STREQUAL "picker")
  # The folder, made by our own tools: two 4 s tones (tw-snd; the higher
  # encoded as Ogg Vorbis), the game's city tune (tw-soundgen's XM) and a note.
  set(music ${WORK}-music)
  file(REMOVE_RECURSE ${music} ${WORK}-empty)
  file(MAKE_DIRECTORY "${music}/2 more" ${WORK}-empty)
  foreach(tone "523.25;${music}/1 low tone.wav" "784;${WORK}-high.wav")
    list(GET tone 0 hz)
    list(GET tone 1 path)
    execute_process(COMMAND ${TWSND} tone --freq ${hz} --seconds 4 --output nrt-wav:${path}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE made ERROR_VARIABLE made)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "tw-snd could not write ${path} (${rc}):\n${made}")
    endif()
  endforeach()
  execute_process(COMMAND oggenc -Q -q 4 -o "${music}/2 more/high tone.ogg" ${WORK}-high.wav RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "oggenc could not encode the Ogg tone (${rc})")
  endif()
  file(COPY_FILE ${DATA}/sound/music/city.caf "${music}/3 city tune.xm")
  file(WRITE ${music}/notes.txt "Not music: the picker leaves this out.\n")
  file(WRITE ${WORK}-empty/notes.txt "Nothing here plays.\n")
  set(refs)
  foreach(song menu city)
    execute_process(COMMAND ${TWSND} play ${DATA}/sound/music/${song}.caf --seconds 30
                            --output nrt-wav:${WORK}-${song}.wav
                    RESULT_VARIABLE rc OUTPUT_VARIABLE render_out ERROR_VARIABLE render_out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "tw-snd could not render ${song}.caf (${rc}):\n${render_out}")
    endif()
    list(APPEND refs --ref ${song}=${WORK}-${song}.wav)
  endforeach()
  function(picker_checks label)
    execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/sound_run.py ${WORK}/audio.raw ${WORK}/trace.txt
                            ${refs} ${ARGN}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
    message("${label}:\n${checked}")
    find_program(SOX sox)
    if(SOX)
      execute_process(COMMAND ${SOX} -t raw -r 24000 -e signed -b 16 -c 2 ${WORK}/audio.raw -n remix 1,2
                              spectrogram -x 1600 -y 300 -o ${WORK}-${label}.png)
    endif()
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "the ${label} run did not sound as it should (${rc}):\n${checked}\n${trace}")
    endif()
  endfunction()
  set(ENV{XDG_MUSIC_DIR} ${music})
  # The picker shows the folder below the home as "~/...": the same on any
  # machine.
  get_filename_component(home ${WORK} DIRECTORY)
  set(ENV{HOME} ${home})
  # Script lines (of picker.input): the theme heard before the options (line
  # 11); Play tapped at line 21 (the first row's track first): the low tone
  # from 0.5 s, the high tone (the next file) from 4.7 s, the city tune (the
  # last) from 9 s.
  tw_game_run(picker.input 12000)
  tw_game_golden(picker.png picker.png 400)
  tw_game_golden(confirm.png picker_confirm.png 400)
  tw_game_golden(options_own.png picker_options_own.png 400)
  picker_checks(choice start:11 tone:21:523.25:0.5:3 tone:21:784:4.7:3 tune:21:city:9)
  # The same documents again (picker_restart.input): the choice plays from
  # the start (the low tone is the first sound heard); in a starter
  # city the settings offer the picker, whose question's Yes brings the
  # game's music back: the menu plays its theme after the city (line 32).
  tw_game_run(picker_restart.input 12000 KEEP)
  tw_game_golden(settings_own.png picker_settings_own.png 3000)
  tw_game_golden(restart_confirm.png picker_game_confirm.png 3000)
  picker_checks(restart tone:first:523.25:0.2:2 tune:32:menu:1.5)
  # A folder with a note only: the picker says so, "Play" greyed out; its
  # Cancel brings the theme back (line 20).
  set(ENV{XDG_MUSIC_DIR} ${WORK}-empty)
  tw_game_run(picker_empty.input 12000)
  tw_game_golden(picker_empty.png picker_empty.png 400)
  picker_checks(cancel tune:20:menu:1.5)
  # A long list (picker_list.input): 24 one-second tones, the 6th an
  # octave higher, named in Latin, Greek and Cyrillic letters and one with a
  # byte that is not UTF-8 (shown with a replacement mark), beside an empty
  # file, a letter and a WAV cut short (left out, a line says 3). The list
  # scrolls by drag within its frame; the row tapped then (line 27) is the
  # high tone, which plays first.
  set(long ${WORK}-long)
  file(REMOVE_RECURSE ${long})
  file(MAKE_DIRECTORY ${long})
  foreach(hz 440 880)
    execute_process(COMMAND ${TWSND} tone --freq ${hz} --seconds 1 --output nrt-wav:${WORK}-${hz}.wav
                    RESULT_VARIABLE rc OUTPUT_VARIABLE made ERROR_VARIABLE made)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "tw-snd could not write a ${hz} Hz tone (${rc}):\n${made}")
    endif()
  endforeach()
  set(names "Fjörður - Jól" "Rósa - Hljóðið" "Börn - Ást" "Ærøskøbing Båd" "Çà et là"
            "Kraków" "Песня о дружбе" "Třeboň - Largo" "Łódź nocą" "Fiancée" "Smörgåsbord"
            "Straße" "Ünïcödé" "Ça va" "Niño" "Señorita" "Żuraw" "Québec" "Grüße" "Mañana" "Øresund"
            "Ísland" "Élan")
  set(n 0)
  foreach(name ${names})
    math(EXPR n "${n} + 1")
    string(LENGTH "${n}" digits)
    if(digits EQUAL 1)
      set(n "0${n}")
    endif()
    if(n STREQUAL "06")
      file(COPY_FILE ${WORK}-880.wav "${long}/${n} ${name}.wav")
    else()
      file(COPY_FILE ${WORK}-440.wav "${long}/${n} ${name}.wav")
    endif()
  endforeach()
  file(WRITE "${long}/25 empty.mp3" "")
  file(WRITE "${long}/26 letter.mp3" "Dear Sir, this is a letter.\n")
  execute_process(COMMAND head -c 3000 ${WORK}-440.wav OUTPUT_FILE "${long}/27 cut short.wav" RESULT_VARIABLE rc)
  execute_process(COMMAND bash -c "cp \"$0\" \"$1/00 Caf$(printf '\\351') Latin-1.wav\"" ${WORK}-440.wav ${long}
                  RESULT_VARIABLE latin1)
  if(NOT rc EQUAL 0 OR NOT latin1 EQUAL 0)
    message(FATAL_ERROR "the long music folder could not be made (${rc}, ${latin1})")
  endif()
  set(ENV{XDG_MUSIC_DIR} ${long})
  tw_game_run(picker_list.input 12000)
  tw_game_golden(picker_list.png picker_list.png 400)
  tw_game_golden(picker_scrolled.png picker_scrolled.png 400)
  picker_checks(list tone:30:880:0.2:0.7)
  return()
elseif(RUN STREQUAL "oal")
  # The backend's settings and its mix sit beside WORK (which the run
  # empties first).
  file(WRITE ${WORK}-alsoft.conf "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                                 "hrtf = false\n[wave]\nfile = ${WORK}-oal.wav\n")
  file(REMOVE ${WORK}-oal.wav)
  set(ENV{ALSOFT_CONF} ${WORK}-alsoft.conf)
  set(ENV{ALSOFT_DRIVERS} wave)
  set(ENV{TARNWICK_SOUND_DRIVER} oal)
  set(ENV{TARNWICK_LOG} info)
  tw_game_run(oal.input 12000)
  if(NOT out MATCHES "Initialization\\[ OpenAL \\]: Success" OR out MATCHES "could not start")
    message(FATAL_ERROR "the game did not play through the 3D-audio driver:\n${out}")
  endif()
  execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/sound_run.py --wav ${WORK}-oal.wav music:2 clicks:8
                  RESULT_VARIABLE rc OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
  message("${checked}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the 3D-audio driver's mix did not sound as it should (${rc}):\n${checked}")
  endif()
  return()
else()
  tw_game_run(${RUN}.input 12000)
endif()

set(refs)
if(RUN STREQUAL "effects")
  # Script lines (of effects.input): the clicks of buttons tapped with the
  # music at 0 (Back, Starter Cities, Start, the road tool, its confirm and
  # back, the bulldozer, its confirm and back, the landscape menu, the
  # disaster menu, the heat wave); the road and the bulldozer at their
  # confirm taps, longer than a click; the heat wave's sound; silence at
  # the menu, once the options' Back has stored the effects slider at 0 and
  # the sound device has played a second more (the Back button's own click,
  # at the volume before, has played by then however late a loaded machine
  # plays it), to the end (three taps there).
  set(checks click:24 click:29 click:34 click:40 click:43 click:47 click:52 click:55 click:59 click:62 click:65
             heard:40:5:0.1 heard:52:5:0.2 heard:65:10:1 silent:91:101)
  # The trace names the sounds the city played.
  foreach(sound kRaroUiLayRoad kRaroUiBulldoze)
    if(NOT trace MATCHES "sound ${sound}")
      message(FATAL_ERROR "the city played no ${sound}:\n${trace}")
    endif()
  endforeach()
elseif(RUN STREQUAL "music")
  foreach(song menu city)
    execute_process(COMMAND ${TWSND} play ${DATA}/sound/music/${song}.caf --seconds 30
                            --output nrt-wav:${WORK}/${song}.wav
                    RESULT_VARIABLE rc OUTPUT_VARIABLE render_out ERROR_VARIABLE render_out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "tw-snd could not render ${song}.caf (${rc}):\n${render_out}")
    endif()
    list(APPEND refs --ref ${song}=${WORK}/${song}.wav)
  endforeach()
  # Script lines (of music.input): the theme playing before the first-run
  # notice is up, and at it (the script
  # waits at the main menu until those 5 s have played); the city tune 1.5 s
  # after the city came on screen (its fade over); the theme 1.5 s after the
  # menu came back; silence while the finger still holds the music slider at
  # 0 (from a second after it got there to the lift), and once the sound
  # device has played a second more at the menu, to the end.
  set(checks start:6 tune:6:menu:0 tune:29:city:1.5 tune:41:menu:1.5 silent:51:54 silent:58:60)
elseif(RUN STREQUAL "stall")
  # Script lines (of stall.input): the theme heard after the long frame of
  # line 6, and nothing from its start to 1 s after it that repeats the 2 s
  # before it.
  set(checks heard:6:1:2 norepeat:6:1.4:1)
endif()
execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/sound_run.py ${WORK}/audio.raw ${WORK}/trace.txt ${refs} ${checks}
                RESULT_VARIABLE rc OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
message("${checked}")
find_program(SOX sox)
if(SOX)
  execute_process(COMMAND ${SOX} -t raw -r 24000 -e signed -b 16 -c 2 ${WORK}/audio.raw -n remix 1,2
                          spectrogram -x 1600 -y 300 -t "${RUN}" -o ${WORK}/spectrogram.png)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the run did not sound as it should (${rc}):\n${checked}\n${trace}")
endif()
