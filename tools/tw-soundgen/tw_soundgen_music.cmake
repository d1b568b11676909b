# tw-soundgen's music tables: each bad instrument or score row stops
# generation with the table, the line and the reason and writes nothing; a
# small good song compiles into an XM file over 64 KiB that the next check
# finds unchanged. Run with -DSOUNDGEN=<tw-soundgen> -DWORK=<scratch>.
file(REMOVE_RECURSE ${WORK})

set(inst "instrument pad C-4 2.0 0.9:1.95 vol=40 env=0:0,10:64 sus=1 osc=saw f=261.63 a=0.1 s=1 r=0\ninstrument tick C-4 0.1 - osc=noise d=0.02 s=0\n")
set(head "song s 125 6 2 0\nuse s 1 pad\nuse s 2 tick\npattern s 0 16\norder s 0\n")
# name | instrument table | song table | the reason expected on standard error
set(cases
  "note|${inst}|${head}notes s 0 0 0 4 1 40 C-4 H-4\n|s.tab:6: unknown note \"H-4\""
  "instrument|${inst}|${head}notes s 0 0 0 4 3 40 C-4\n|s.tab:6: unknown instrument \"3\""
  "used instrument|${inst}|song s 125 6 2 0\nuse s 1 organ\n|s.tab:2: unknown instrument \"organ\""
  "effect|${inst}|${head}fx s 0 1 3 Z01\n|s.tab:6: unknown effect \"Z01\""
  "past rows|${inst}|${head}notes s 0 0 8 4 1 40 C-4 D-4 E-4\n|s.tab:6: row 16 is past the pattern's 16 rows"
  "drums past rows|${inst}|${head}drums s 0 1 10 2 40 x.x.x.x\n|s.tab:6: row 16 is past the pattern's 16 rows"
  "channel|${inst}|${head}notes s 0 2 0 4 1 40 C-4\n|s.tab:6: channel \"2\" is not 0 to 1"
  "unknown song|${inst}|notes t 0 0 0 4 1 40 C-4\n|s.tab:1: unknown song \"t\""
  "instrument note|instrument pad Q-4 1 - osc=sine\n|${head}|i.tab:1: unknown note \"Q-4\""
  "envelope|instrument pad C-4 1 - env=0:10,0:20 osc=sine\n|${head}|i.tab:1: bad envelope"
  "small song|${inst}|song s 125 6 2 0\nuse s 1 tick\npattern s 0 16\norder s 0\n|s.tab:1: the song comes to .+ bytes. the game streams only files over 64 KiB"
)
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 itext)
  list(GET parts 2 stext)
  list(GET parts 3 reason)
  string(REPLACE "\\n" "\n" itext "${itext}")
  string(REPLACE "\\n" "\n" stext "${stext}")
  set(dir ${WORK}/${name})
  file(MAKE_DIRECTORY ${dir}/tables/songs)
  file(WRITE ${dir}/tables/i.tab "${itext}")
  file(WRITE ${dir}/tables/songs/s.tab "${stext}")
  execute_process(COMMAND ${SOUNDGEN} --tables ${dir}/tables ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "${reason}")
    message(FATAL_ERROR "${name}: expected failure with '${reason}', got ${rc}:\n${out}${err}")
  endif()
  if(EXISTS ${dir}/data)
    message(FATAL_ERROR "${name}: a refused table wrote files")
  endif()
endforeach()

set(dir ${WORK}/good)
file(MAKE_DIRECTORY ${dir}/tables/songs)
file(WRITE ${dir}/tables/i.tab "${inst}")
file(WRITE ${dir}/tables/songs/s.tab "${head}notes s 0 0 0 4 1 40 C-4 E-4 G-4 off\ndrums s 0 1 0 2 50 x.x.o.x.\nfx s 0 0 2 A04\n")
execute_process(COMMAND ${SOUNDGEN} --tables ${dir}/tables ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "missing: data/sound/music/s.caf")
  message(FATAL_ERROR "the good song: ${rc}:\n${out}${err}")
endif()
file(READ ${dir}/data/sound/music/s.caf head LIMIT 17 HEX)
file(SIZE ${dir}/data/sound/music/s.caf size)
if(NOT head STREQUAL "457874656e646564204d6f64756c653a20" OR size LESS_EQUAL 65536)  # "Extended Module: "
  message(FATAL_ERROR "the song is not an XM file over 64 KiB (${size} bytes)")
endif()
execute_process(COMMAND ${SOUNDGEN} --check --tables ${dir}/tables ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a second run found changes:\n${out}")
endif()
