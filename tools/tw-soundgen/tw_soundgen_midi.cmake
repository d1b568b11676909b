# tw-soundgen --midi: the music's instruments as a DLS collection and each
# song as a MIDI file; tw-snd plays the city tune through the collection
# twice, and both renders are the same six seconds of sound.
# Run with -DSOUNDGEN=<tw-soundgen> -DTWSND=<tw-snd> -DROOT=<root> -DWORK=<scratch>.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${SOUNDGEN} --midi ${WORK} ${ROOT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tw-soundgen --midi failed (${rc}): ${err}")
endif()
foreach(f instruments.dls city.mid menu.mid)
  if(NOT EXISTS ${WORK}/${f})
    message(FATAL_ERROR "tw-soundgen --midi wrote no ${f}: ${out}")
  endif()
endforeach()
foreach(run a b)
  execute_process(COMMAND ${TWSND} play ${WORK}/city.mid --dls ${WORK}/instruments.dls --seconds 6
                          --output nrt-wav:${WORK}/city_${run}.wav
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "still playing: yes")
    message(FATAL_ERROR "tw-snd play of the city tune failed (${rc}): ${out}${err}")
  endif()
endforeach()
file(SIZE ${WORK}/city_a.wav size)
if(size LESS 1000000)
  message(FATAL_ERROR "the render holds ${size} bytes, less than six seconds")
endif()
file(SHA256 ${WORK}/city_a.wav a)
file(SHA256 ${WORK}/city_b.wav b)
if(NOT a STREQUAL b)
  message(FATAL_ERROR "two renders of the city tune differ")
endif()
