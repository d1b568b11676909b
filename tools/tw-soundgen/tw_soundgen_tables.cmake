# tw-soundgen's table checks: each bad table stops generation with the table,
# the line and the reason, and writes nothing; a good table generates, a
# second run finds nothing to change, and a file edited on disk is reported
# (and restored on a write). Run with -DSOUNDGEN=<tw-soundgen> -DWORK=<scratch>.
file(REMOVE_RECURSE ${WORK})

set(good "sound  ui/beep  0.2  -12  1  -  osc=sine f=880 d=0.1 s=0\n\n# a long loop: IMA ADPCM\nsound  amb/wind  3  -20  2  0.5:3  osc=pink lp=800 am=0.3:0.5\n")
# name | table text | the reason expected on standard error
set(cases
  "kind|sound  a  0.1  -12  1  -  osc=sine\nnoise  b  0.1\n|t.tab:2: unknown kind \"noise\""
  "recipe|sound  a  0.1  -12  1  -  osc=bell\n|t.tab:1: unknown source \"bell\""
  "setting|sound  a  0.1  -12  1  -  osc=sine wobble=3\n|t.tab:1: unknown setting \"wobble\""
  "no voice|sound  a  0.1  -12  1  -\n|t.tab:1: a sound needs FILE LENGTH LEVEL SEED LOOP and at least one voice"
  "voice first|sound  a  0.1  -12  1  -  f=440 osc=sine\n|t.tab:1: a voice starts with osc=SOURCE"
  "length|sound  a  31  -12  1  -  osc=sine\n|t.tab:1: the length must be 0.01 to 30 seconds \\(31\\)"
  "short|sound  a  0.001  -12  1  -  osc=sine\n|t.tab:1: the length must be 0.01 to 30 seconds"
  "level|sound  a  0.1  3  1  -  osc=sine\n|t.tab:1: the level must be -40 to -1 dB \\(3\\)"
  "level nan|sound  a  0.1  nan  1  -  osc=sine\n|t.tab:1: the level must be -40 to -1 dB"
  "loop outside|sound  a  1  -12  1  0.5:1.5  osc=sine\n|t.tab:1: the loop must lie within the sound"
  "loop reversed|sound  a  1  -12  1  0.8:0.2  osc=sine\n|t.tab:1: the loop must lie within the sound"
  "frequency|sound  a  1  -12  1  -  osc=sine f=20000\n|t.tab:1: bad value \"20000\" for f"
  "late voice|sound  a  1  -12  1  -  osc=sine at=2\n|t.tab:1: a voice starts after the sound ends"
  "duplicate|sound  a/b  0.1  -12  1  -  osc=sine\n\n# again\nsound  a/b  0.2  -12  2  -  osc=saw\n|t.tab:4: duplicate output \"data/sound/sfx/a/b.caf\" \\(first at .*t.tab:1\\)"
  "file name|sound  A/b  0.1  -12  1  -  osc=sine\n|t.tab:1: bad file name \"A/b\""
)
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 text)
  list(GET parts 2 reason)
  string(REPLACE "\\n" "\n" text "${text}")
  set(dir ${WORK}/${name})
  file(MAKE_DIRECTORY ${dir}/tables)
  file(WRITE ${dir}/tables/t.tab "${text}")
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
file(MAKE_DIRECTORY ${dir}/tables/more)
file(WRITE ${dir}/tables/more/t.tab "${good}")
function(run expect_rc expect_out)
  execute_process(COMMAND ${SOUNDGEN} ${ARGN} --tables ${dir}/tables ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc OR NOT out MATCHES "${expect_out}")
    message(FATAL_ERROR "tw-soundgen ${ARGN}: expected ${expect_rc} and '${expect_out}', got ${rc}:\n${out}${err}")
  endif()
endfunction()
run(0 "missing: data/sound/sfx/ui/beep.caf")
run(0 " 0 written")
run(0 " 0 differ" --check)
# The short sound is 16-bit PCM, the long one IMA ADPCM with its loop on
# block starts (1,017 frames a block: 0.5 s rounds to the start of block 11,
# frame 11,187; 3 s to the last frame of block 65, 66,104).
file(READ ${dir}/data/sound/sfx/ui/beep.caf beep HEX)
file(READ ${dir}/data/sound/sfx/amb/wind.caf wind HEX)
string(SUBSTRING "${beep}" 40 4 beepTag)
string(SUBSTRING "${wind}" 40 4 windTag)
if(NOT beepTag STREQUAL "0100" OR NOT windTag STREQUAL "1100")
  message(FATAL_ERROR "format tags ${beepTag} and ${windTag}, expected 0100 (PCM) and 1100 (IMA ADPCM)")
endif()
string(FIND "${wind}" "736d706c" smpl)  # "smpl"
math(EXPR startAt "${smpl} + 16 + 88")
string(SUBSTRING "${wind}" ${startAt} 16 loop)
if(NOT loop STREQUAL "b32b000038020100")  # 11,187 and 66,104 little-endian
  message(FATAL_ERROR "the loop reads ${loop}")
endif()
file(WRITE ${dir}/data/sound/sfx/old.caf "old")
run(1 "stale: data/sound/sfx/old.caf" --check)
run(0 "stale: data/sound/sfx/old.caf")
file(APPEND ${dir}/data/sound/sfx/ui/beep.caf "x")
run(1 "differs: data/sound/sfx/ui/beep.caf" --check)
run(0 "differs: data/sound/sfx/ui/beep.caf")
run(0 " 0 differ" --check)
