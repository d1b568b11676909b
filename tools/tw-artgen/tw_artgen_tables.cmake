# tw-artgen's table checks: each bad table stops generation with the table,
# the line and the reason, and writes nothing; a good table generates, a
# second run finds nothing to change, and a file edited on disk is reported
# (and restored on a write, never kept). Run with -DARTGEN=<tw-artgen>
# -DWORK=<scratch>.
file(REMOVE_RECURSE ${WORK})

set(good "building  shop  zone/shops  com  1 1 2  flat  2  -  -  4\nbuilding  hall  buildings/civic/civic  reward  2 2 2  dome  1  -  star  4\npicture  dusk  ui/menu/dusk  loading  winter  48  32\nvehicle  van  3a  van  E8E8E4  88\n")
# name | table text | the reason expected on standard error
set(cases
  "class|building  a  s/s  com  1 1 1  flat  1  -  -  4\nhouse  b  s/s  com  1 1 1  flat  1  -  -  4\n|t.tab:2: unknown class \"house\""
  "family|building  a  s/s  rez  1 1 1  flat  1  -  -  4\n|t.tab:1: unknown family \"rez\""
  "zero footprint|building  a  s/s  com  0 1 1  flat  1  -  -  4\n|t.tab:1: the footprint must be whole cells above zero"
  "negative height|building  a  s/s  com  1 1 -2  flat  1  -  -  4\n|t.tab:1: the height must be whole cells above zero"
  "missing direction|building  a  s/s  com  1 1 1  flat  1  -  -\n|t.tab:1: missing direction"
  "bad direction|network  a  s/s  road  corner  2\n|t.tab:1: the directions must be 1 or 4"
  "wide label|building  a  s/s  com  1 1 1  flat  1  LIBRARY1  book  4\n|t.tab:1: the label \"LIBRARY1\" .* is wider than its sprite"
  "duplicate|flora  a  s/s  pine  2\n\n# again\nflora  a  s/t  palm  3\n|t.tab:4: duplicate output \"s/visuals/a\" \\(first at .*t.tab:1\\)"
  "unknown shape|network  a  s/s  rail  zigzag  4\n|t.tab:1: unknown shape \"zigzag\""
  "icon content|icon  a  ui/i  fire  pic:flame\n|t.tab:1: unknown icon content \"pic:flame\""
  "icon text|icon  a  ui/i  fire  txt:FIRE\n|t.tab:1: the label \"FIRE\" .* is wider than its sprite"
  "frame style|frame  a  ui/f  bevel\n|t.tab:1: unknown frame style \"bevel\""
  "picture style|picture  a  ui/a  glow  -  8  8\n|t.tab:1: unknown picture style \"glow\""
  "picture season|picture  a  ui/a  skyline  -  8  8\n|t.tab:1: the style \"skyline\" takes a season, not \"-\""
  "picture size|picture  a  ui/a  fog  -  0  8\n|t.tab:1: the size must be 1 to 1024 pixels a side"
  "effect sheet|picture  a  e/a  tornado  -  40  400\n|t.tab:1: the frames of a need more than a 2048 texel sheet"
  "mixed sheet|frame  a  s/s  panel\nflora  b  s/s  pine  1\n|t.tab:2: sheet s/s mixes interface pictures and occupants"
  "vehicle style|vehicle  a  0c  tram  C0C0C0  72\n|t.tab:1: unknown vehicle style \"tram\""
  "vehicle colour|vehicle  a  0c  car  red  72\n|t.tab:1: the colour must be six hexadecimal digits"
  "vehicle length|vehicle  a  0c  car  C0C0C0  73\n|t.tab:1: the length must be an even number of micro units from 32 to 240"
  "vehicle sprite|vehicle  a  0C  car  C0C0C0  72\n|t.tab:1: the sprite id must be 1 to 8 lower-case hexadecimal digits"
  "vehicle twice|vehicle  a  c  car  C0C0C0  72\nvehicle  b  0c  bus  C0C0C0  160\n|t.tab:2: duplicate output \"vehicles/sprites/0000000c.png\""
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
  execute_process(COMMAND ${ARTGEN} --tables ${dir}/tables ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "${reason}")
    message(FATAL_ERROR "${name}: expected failure with '${reason}', got ${rc}:\n${out}${err}")
  endif()
  if(EXISTS ${dir}/data)
    message(FATAL_ERROR "${name}: a refused table wrote files")
  endif()
endforeach()

# A good table: written, then nothing differs; an edited output is reported
# by --check (exit 1) and rewritten by a plain run.
set(dir ${WORK}/good)
file(MAKE_DIRECTORY ${dir}/tables)
file(WRITE ${dir}/tables/t.tab "${good}")
function(run expect_rc expect_out)
  execute_process(COMMAND ${ARTGEN} ${ARGN} --tables ${dir}/tables ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc OR NOT out MATCHES "${expect_out}")
    message(FATAL_ERROR "tw-artgen ${ARGN}: expected ${expect_rc} and '${expect_out}', got ${rc}:\n${out}${err}")
  endif()
endfunction()
run(0 "missing: data/game/zone/visuals/shop.gvf")
run(0 " 0 written")
run(0 " 0 differ" --check)
# The look at every vehicle is written where asked, outside the data.
run(0 " 0 differ" --check --vehicles ${WORK}/vehicles.png)
if(NOT EXISTS ${WORK}/vehicles.png)
  message(FATAL_ERROR "--vehicles wrote no picture")
endif()
file(READ ${dir}/data/game/zone/visuals/shop.gvf visual)
if(NOT visual MATCHES "Tarnwick::OccupantSprite shop" OR NOT visual MATCHES "Sprite = ~data/game/zone/shops.spr;")
  message(FATAL_ERROR "unexpected visual file:\n${visual}")
endif()
# A catalogue building gets its preview beside its occupant file; a zone
# building none; a picture is its PNG alone.
foreach(f buildings/civic/previews/hall.png ui/menu/dusk.png)
  if(NOT EXISTS ${dir}/data/game/${f})
    message(FATAL_ERROR "${f} was not written")
  endif()
endforeach()
# A vehicle is its sprite file and one page: 48 sub-animations, no visual.
file(READ ${dir}/data/game/vehicles/sprites/0000003a.spr vehicle)
string(REGEX MATCHALL "gfxSprite::SubAnim" subs "${vehicle}")
list(LENGTH subs count)
if(NOT count EQUAL 48 OR NOT EXISTS ${dir}/data/game/vehicles/sprites/0000003a.png OR EXISTS ${dir}/data/game/vehicles/visuals)
  message(FATAL_ERROR "the vehicle's sprite holds ${count} sub-animations, or its page or a visual is amiss")
endif()
if(EXISTS ${dir}/data/game/zone/previews OR EXISTS ${dir}/data/game/ui/menu/dusk.spr)
  message(FATAL_ERROR "a zone preview or a picture's sprite file was written")
endif()
# A page the sheet no longer has is reported, then removed.
file(WRITE ${dir}/data/game/zone/shops_7.png "old page")
run(1 "stale: data/game/zone/shops_7.png" --check)
run(0 "stale: data/game/zone/shops_7.png")
if(EXISTS ${dir}/data/game/zone/shops_7.png)
  message(FATAL_ERROR "a stale page was kept")
endif()
file(APPEND ${dir}/data/game/zone/visuals/shop.gvf "// edited\n")
run(1 "differs: data/game/zone/visuals/shop.gvf" --check)
run(0 "differs: data/game/zone/visuals/shop.gvf")
run(0 " 0 differ" --check)
