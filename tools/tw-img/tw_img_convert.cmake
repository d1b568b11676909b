# tw-img convert: grey and palette images become RGB JPEGs (the texture
# converter gives them alpha, which JPEG cannot hold), and the image inputs
# that once crashed the converters are refused with a clear error.
# Run with -DTWIMG=<tw-img binary> -DFIXTURES=<tests/fixtures> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run expect_ok)
  execute_process(COMMAND ${TWIMG} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "tw-img ${ARGN} failed (${rc}): ${out}${err}")
  elseif(NOT expect_ok AND NOT rc EQUAL 1)
    message(FATAL_ERROR "tw-img ${ARGN} should have refused its input with exit 1, gave ${rc}: ${out}${err}")
  endif()
  set(last_out "${out}" PARENT_SCOPE)
endfunction()

foreach(name grey palette)
  run(TRUE convert ${FIXTURES}/img/${name}.png ${WORK}/${name}.jpg --pow2 --mips)
  run(TRUE info ${WORK}/${name}.jpg)
  if(NOT last_out MATCHES "format   FMT_R8G8B8\n" OR NOT last_out MATCHES "size     8 x 8")
    message(FATAL_ERROR "${name}.jpg is not an 8 x 8 RGB JPEG: ${last_out}")
  endif()
  if(NOT EXISTS ${WORK}/${name}.mip3.jpg)
    message(FATAL_ERROR "the last level of ${name}.jpg was not written")
  endif()
endforeach()

foreach(name img_tga-wide-zero-height img_tga-zero-height-mipmap-converter img_tga-zero-height-texture-converter
             img_png-2gb-text-chunk)
  file(GLOB input ${FIXTURES}/fuzz/${name}.*)
  run(FALSE convert ${input} ${WORK}/${name}.png --pow2 --square --mips)
endforeach()

# tw-img diff --skip: the city screen at rest and with the overlay chooser
# open differ; skipping the top bar alone leaves them different, skipping
# the whole picture in two rectangles makes them match; a malformed
# rectangle is refused (2).
set(hud ${FIXTURES}/game/cityui/ui_city_hud.png)
set(mapdata ${FIXTURES}/game/cityui/ui_city_mapdata.png)
run(FALSE diff ${hud} ${mapdata} --tolerance 8 --max-pixels 3000)
run(FALSE diff ${hud} ${mapdata} --tolerance 8 --max-pixels 3000 --skip 0,0,480,20)
run(TRUE diff ${hud} ${mapdata} --tolerance 8 --max-pixels 3000 --skip 0,0,480,20 --skip 0,20,480,300)
execute_process(COMMAND ${TWIMG} diff ${hud} ${hud} --skip 1,2,3 RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "tw-img diff took the rectangle 1,2,3 (${rc})")
endif()
