# The saved fuzz inputs of the image decoders read within a few MiB: tw-img
# info on each must refuse it cleanly (exit code 1, the decoder naming the
# chunk) while no allocation may
# pass 16 MiB. Under the sanitizers an allocation above that limit ends the
# program; in other builds the address space is limited to 512 MiB.
# Run with -DTWIMG=<tw-img binary> -DFIXTURES=<tests/fixtures> -DSANITIZED=ON|OFF.
foreach(name img_png-2gb-text-chunk.png)
  set(file ${FIXTURES}/fuzz/${name})
  if(SANITIZED)
    set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:max_allocation_size_mb=16:allocator_may_return_null=0:exitcode=77")
    execute_process(COMMAND ${TWIMG} info ${file} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  else()
    execute_process(COMMAND bash -c "ulimit -v 524288 && exec \"$0\" info \"$1\"" ${TWIMG} ${file}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  endif()
  if(NOT rc EQUAL 1 OR NOT out MATCHES "'tEXt' chunk data is too large" OR out MATCHES "Sanitizer|bad_alloc")
    message(FATAL_ERROR "tw-img info ${name} under a memory limit answered ${rc}:\n${out}")
  endif()
endforeach()
