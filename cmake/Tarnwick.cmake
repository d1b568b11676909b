# Build helpers: one target per library folder, tests and benchmarks that link
# the whole object closure of what they use (objects of OBJECT libraries do not
# travel transitively, so every executable links the closure explicitly).

set(TW_ROOT ${CMAKE_SOURCE_DIR})

# tw_source_check(target): with TW_SOURCE_CHECK, checks every C and C++ source
# of the target (library, tool or test program) compiled alone (parsed and
# checked, no code generated), with the target's own include folders and
# definitions, so that a source leaning on an include its unity batch
# happens to bring in fails the build.
# A check reads a precompiled prelude first, so that it parses only the
# source and the project headers it includes: the standard library's headers
# most sources use (cmake/SourceCheckPrelude.h), and for a test program's
# sources the test framework's too (cmake/SourceCheckTestPrelude.h). Each is
# compiled once in tw_source_check_prelude (tw_source_check_test_prelude)
# with the options every check shares: the checks leave out the options that
# only change the code generated (optimisation, sanitizers, debug
# information), which no syntax check needs and which would give each group
# of targets a prelude of its own. The feature macros some packages' flags
# define (-pthread's _REENTRANT, _DEFAULT_SOURCE, _XOPEN_SOURCE) are left out
# too: the C++ compiler defines _GNU_SOURCE, which selects every feature
# they select. Warnings stay warnings there (-Werror is left out): a check
# that generates no code takes a constant used only in constant expressions
# for unused, and the builds that compile the code judge the warnings.
# The checks go through the compiler cache where there is one.
set(TW_CHECK_LEAVE_OUT_DEFS "_(REENTRANT|DEFAULT_SOURCE|XOPEN_SOURCE)(=|$)")
set(TW_CHECK_LEAVE_OUT "^-(O[0-9gsz]?$|g[0-9]?$|Werror$|fsanitize|fno-sanitize|fno-omit-frame-pointer$|pthread$|D${TW_CHECK_LEAVE_OUT_DEFS})")
function(tw_source_check_launcher target)
  set(launcher ${TW_ROOT}/scripts/syntax-check.sh)
  if(TW_CCACHE)
    list(APPEND launcher ${TW_CCACHE})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF
                        C_COMPILER_LAUNCHER "${launcher}" CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()

# tw_source_check_prelude(name header [framework options...]): the target
# that compiles a prelude.
function(tw_source_check_prelude name header)
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${TW_ROOT}/cmake/SourceCheckPrelude.cpp)
  # The options every target starts with, as the checks keep them (a comma
  # within one, as in -fsanitize=address,undefined, written so that the
  # filter reads it as part of the option).
  get_directory_property(opts DIRECTORY ${TW_ROOT} COMPILE_OPTIONS)
  set(common)
  foreach(o ${opts})
    if(NOT o MATCHES "\\$<")
      string(REPLACE "," "$<COMMA>" o "${o}")
    endif()
    list(APPEND common "${o}")
  endforeach()
  set_property(TARGET ${name} PROPERTY COMPILE_OPTIONS "$<FILTER:${common},EXCLUDE,${TW_CHECK_LEAVE_OUT}>" ${ARGN})
  tw_source_check_launcher(${name})
  target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${TW_ROOT}/cmake/${header}>")
endfunction()

# tw_check_target(check target prelude sources...): the target check that
# checks the sources (syntax only) with the options, include folders and
# definitions of target, reading the precompiled prelude of the target
# prelude.
function(tw_check_target check target prelude)
  add_library(${check} OBJECT EXCLUDE_FROM_ALL ${ARGN})
  foreach(p INCLUDE_DIRECTORIES COMPILE_FEATURES)
    set_property(TARGET ${check} PROPERTY ${p} "$<TARGET_PROPERTY:${target},${p}>")
  endforeach()
  set_property(TARGET ${check} PROPERTY COMPILE_OPTIONS
               "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,EXCLUDE,${TW_CHECK_LEAVE_OUT}>")
  set_property(TARGET ${check} PROPERTY COMPILE_DEFINITIONS
               "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,EXCLUDE,^${TW_CHECK_LEAVE_OUT_DEFS}>")
  tw_source_check_launcher(${check})
  target_precompile_headers(${check} REUSE_FROM ${prelude})
endfunction()

# tw_alone_in_build(out target sources...): of the sources (the target's, in
# its order), those its build itself compiles with nothing before them: the
# first source of each unity batch (the batches are dealt out as CMake deals
# them: the target's sources of each language in their order, the batch
# size at a time, less those compiled on their own) and those compiled on
# their own (left out of the batches, or with options of their own). The
# build proves that each of these compiles alone, with every header of the
# standard library it uses included, which the check's prelude does not.
function(tw_alone_in_build out target)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  set(alone)
  foreach(lang c cpp)
    set(n 0)
    foreach(src ${ARGN})
      if(NOT src MATCHES "\\.${lang}$")
        continue()
      endif()
      set(own)
      foreach(p SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(v ${src} ${p})
        if(v)
          set(own 1)
        endif()
      endforeach()
      if(own)
        list(APPEND alone ${src})
      else()
        if(size GREATER 0)
          math(EXPR first "${n} % ${size}")
        else()
          set(first 1)
        endif()
        if(first EQUAL 0)
          list(APPEND alone ${src})
        endif()
        math(EXPR n "${n} + 1")
      endif()
    endforeach()
  endforeach()
  set(${out} ${alone} PARENT_SCOPE)
endfunction()

# tw_source_check(target [TEST]): TEST for a test program's sources.
# The sources the build itself compiles alone (tw_alone_in_build) are not
# checked again. The check is made once the folder's list file is read, so
# that it sees the source properties set after the target (which take a
# source out of the batches).
function(tw_source_check target)
  if(NOT TW_SOURCE_CHECK)
    return()
  endif()
  # Without unity batches the build compiles every source alone itself, as
  # it does the only source of a target.
  if(NOT TW_UNITY)
    return()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tw_source_check_make [[${target}]] [[${ARGV1}]])")
endfunction()

function(tw_source_check_make target)
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.(c|cpp)$")
  list(LENGTH srcs count)
  if(count LESS 2)
    return()
  endif()
  tw_alone_in_build(alone ${target} ${srcs})
  list(REMOVE_ITEM srcs ${alone})
  if(NOT srcs)
    return()
  endif()
  if(ARGV1 STREQUAL "TEST")
    # With the test framework's options (its definitions), as the test
    # programs have them.
    set(prelude tw_source_check_test_prelude)
    tw_source_check_prelude(${prelude} SourceCheckTestPrelude.h
                            "$<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>")
  else()
    set(prelude tw_source_check_prelude)
    tw_source_check_prelude(${prelude} SourceCheckPrelude.h)
  endif()
  set(check ${target}_source_check)
  tw_check_target(${check} ${target} ${prelude} ${srcs})
  # source_check: the checks alone, without building the targets;
  # source_check_code: those of the library and tool sources only, the code
  # the game and its tools are made of, which the test command runs.
  foreach(t source_check source_check_code)
    if(NOT TARGET ${t})
      add_custom_target(${t})
    endif()
  endforeach()
  add_dependencies(source_check ${check})
  if(NOT ARGV1 STREQUAL "TEST")
    add_dependencies(source_check_code ${check})
  endif()
endfunction()

# tw_library(name [INTERFACE] DIR dir [EXTRA_DIRS d...] [EXCLUDE regex...]
#            [DEPS tw_targets...] [SYSTEM_LIBS libs...] [ROOT_INCLUDE])
# ROOT_INCLUDE: headers are also found from the project root ("game/...").
function(tw_library name)
  cmake_parse_arguments(A "INTERFACE;ROOT_INCLUDE" "DIR" "EXTRA_DIRS;EXCLUDE;DEPS;SYSTEM_LIBS" ${ARGN})
  set(srcs)
  foreach(d ${A_DIR} ${A_EXTRA_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${TW_ROOT}/${d}/*.cpp ${TW_ROOT}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  foreach(ex ${A_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(A_INTERFACE OR NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${TW_ROOT}/code)
    if(A_ROOT_INCLUDE)
      target_include_directories(${name} INTERFACE ${TW_ROOT})
    endif()
    target_link_libraries(${name} INTERFACE ${A_DEPS} ${A_SYSTEM_LIBS})
  else()
    # OBJECT: classes register themselves in static initialisers, so the
    # linker must never get the chance to drop an unreferenced object file.
    add_library(${name} OBJECT ${srcs})
    target_include_directories(${name} PUBLIC ${TW_ROOT}/code)
    if(A_ROOT_INCLUDE)
      target_include_directories(${name} PUBLIC ${TW_ROOT})
    endif()
    target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_SYSTEM_LIBS})
  endif()
  set_property(GLOBAL PROPERTY TW_DEPS_${name} ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY TW_ALL_LIBS ${name})
  if(NOT A_INTERFACE AND srcs)
    tw_source_check(${name})
  endif()
endfunction()

# Collects name and every tw library it depends on, lowest first.
function(tw_closure out)
  set(result)
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT t IN_LIST result)
      list(APPEND result ${t})
      get_property(d GLOBAL PROPERTY TW_DEPS_${t})
      list(APPEND todo ${d})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tw_link(target libs...): links the closure of the given tw libraries.
function(tw_link target)
  tw_closure(libs ${ARGN})
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()

# tw_executable(name SOURCES ... LIBS ...)
function(tw_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  tw_link(${name} ${A_LIBS})
  tw_source_check(${name})
endfunction()

# tw_shard_cases(out name shards sources...): the test filters of the first
# shards - 1 shards (a list, one filter each, as --gtest_filter takes them)
# from the sources' "// Long cases: shard N" and "// Long case: shard N"
# lines (see tw_test); empty when no source names a shard.
function(tw_shard_cases out name shards)
  math(EXPR named_max "${shards} - 1")
  set(any FALSE)
  foreach(i RANGE 1 ${named_max})
    set(shard_${i})
  endforeach()
  foreach(f ${ARGN})
    file(STRINGS ${f} lines REGEX "^(// Long cases?: shard [0-9]+|[A-Z_]*TEST(_F|_P)? *\\()")
    set(file_shard)
    set(next_shard)
    foreach(l IN LISTS lines)
      if(l MATCHES "^// Long (cases?): shard ([0-9]+)")
        if(CMAKE_MATCH_2 LESS 1 OR CMAKE_MATCH_2 GREATER named_max)
          message(FATAL_ERROR "${f}: shard ${CMAKE_MATCH_2} is not one of ${name}'s first ${named_max} (the last runs the cases no line names)")
        endif()
        if(CMAKE_MATCH_1 STREQUAL "cases")
          set(file_shard ${CMAKE_MATCH_2})
        else()
          set(next_shard ${CMAKE_MATCH_2})
        endif()
      elseif(l MATCHES "^([A-Z_]*TEST(_F|_P)?) *\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
        set(shard ${file_shard})
        if(next_shard)
          set(shard ${next_shard})
          set(next_shard)
        endif()
        if(NOT shard)
          continue()
        endif()
        # A case's full name as the test framework gives it.
        if(CMAKE_MATCH_1 STREQUAL "TEST" OR CMAKE_MATCH_1 STREQUAL "TEST_F")
          set(case "${CMAKE_MATCH_3}.${CMAKE_MATCH_4}")
        elseif(CMAKE_MATCH_1 STREQUAL "TEST_P")
          set(case "*/${CMAKE_MATCH_3}.${CMAKE_MATCH_4}/*")
        elseif(CMAKE_MATCH_1 STREQUAL "TYPED_TEST")
          set(case "${CMAKE_MATCH_3}/*.${CMAKE_MATCH_4}")
        else()
          message(FATAL_ERROR "${f}: ${CMAKE_MATCH_1} cases cannot be given a shard")
        endif()
        list(APPEND shard_${shard} ${case})
        set(any TRUE)
      endif()
    endforeach()
  endforeach()
  set(filters)
  if(any)
    foreach(i RANGE 1 ${named_max})
      if(NOT shard_${i})
        message(FATAL_ERROR "${name}: no source names a case of shard ${i}")
      endif()
      string(REPLACE ";" ":" filter "${shard_${i}}")
      list(APPEND filters ${filter})
    endforeach()
  endif()
  set(${out} ${filters} PARENT_SCOPE)
endfunction()

# tw_test(name DIRS dirs... LIBS ... [EXCLUDE regex...] [EXTRA files...]
#         [SHARDS n [COST s]] [LEAVE_OUT filter]): one test program for the
# cases under dirs (less the files matching an EXCLUDE regex) and the EXTRA
# sources.
# SHARDS splits the program's cases over n tests (see below): by default in
# turn. A program with a few long cases deals them out evenly instead, each
# source naming the shard of its long cases in a line of its own:
#   // Long cases: shard 2 (see tw_test in cmake/Tarnwick.cmake).
# at its top puts every case of the source in the second test (further down,
# every case after it), and
#   // Long case: shard 1.
# puts the case that follows it (its next TEST line) in the first. A shard
# so named is one of the first n - 1; the last test runs every case no
# line names. LEAVE_OUT names cases (a filter without "-") that none of its
# tests runs.
# A source whose cases start threads, directly or through the code they call,
# says so in a line of its own at its top:
#   // Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
# The thread checker's build (TW_TSAN) compiles only the sources so marked,
# the support sources beside them (those that define no test case) and the
# EXTRA sources; a program with no marked source is not part of it. There its
# tests carry the label "threads", and the target thread_tests builds them all.
function(tw_test name)
  cmake_parse_arguments(A "" "SHARDS;COST;LEAVE_OUT" "DIRS;LIBS;EXTRA;EXCLUDE" ${ARGN})
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${TW_ROOT}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  foreach(ex ${A_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  # The long cases' shards, read from every source (the thread checker's
  # build, which compiles fewer, deals out the same cases).
  if(A_SHARDS GREATER 1)
    tw_shard_cases(shard_cases ${name} ${A_SHARDS} ${srcs})
  endif()
  if(TW_TSAN)
    set(all ${srcs})
    set(srcs)
    set(threaded FALSE)
    foreach(f ${all})
      file(STRINGS ${f} marked REGEX "^// Thread-checked: " LIMIT_COUNT 1)
      if(marked)
        list(APPEND srcs ${f})
        set(threaded TRUE)
      else()
        file(STRINGS ${f} cases REGEX "^[A-Z_]*TEST(_F|_P)? *\\(" LIMIT_COUNT 1)
        if(NOT cases)
          list(APPEND srcs ${f})
        endif()
      endif()
    endforeach()
    if(NOT threaded)
      return()
    endif()
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${A_EXTRA})
  tw_link(${name} ${A_LIBS})
  if(TW_TSAN)
    if(NOT TARGET thread_tests)
      add_custom_target(thread_tests)
    endif()
    add_dependencies(thread_tests ${name})
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${TW_TEST_MAIN})
  target_include_directories(${name} PRIVATE ${TW_ROOT}/tests)
  # A test program's own sources leave out three per-expression checks of
  # the undefined-behaviour sanitizer; the code under test keeps them all.
  # At -O0 they guard every member access and call of the test code and cost
  # a third of its compile time, and in test code they find little: a null
  # dereference there still stops the program with the address sanitizer's
  # report, x86 reads misaligned data as any other, and the dynamic type of
  # every object the code under test makes is checked where that code uses it.
  # Their address checks are calls into the sanitizer's runtime instead of
  # code inlined at every access: the same checks and the same reports, a
  # sixth less compile time for test code, which runs little.
  if(TW_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=vptr,null,alignment)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE --param=asan-instrumentation-with-call-threshold=0)
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${name} PRIVATE "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
    endif()
  endif()
  tw_source_check(${name} TEST)
  set(env "TARNWICK_DATA=${TW_ROOT}/data;TW_FIXTURES=${TW_ROOT}/tests/fixtures;${TW_TEST_ENV}")
  if(A_LEAVE_OUT AND NOT (A_SHARDS GREATER 1 AND shard_cases))
    list(APPEND env "GTEST_FILTER=-${A_LEAVE_OUT}")
  endif()
  if(NOT A_SHARDS OR A_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${TW_TEST_LAUNCHER} $<TARGET_FILE:${name}> --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "TW_TEST_TMP=${CMAKE_BINARY_DIR}/test_tmp/${name};${env}")
    if(TW_TSAN)
      set_tests_properties(${name} PROPERTIES LABELS threads)
    endif()
    return()
  endif()
  # A long program runs as SHARDS tests (name_s1 ...), each a share of its
  # cases with its own scratch folder, so that they spread over the cores;
  # they are started before the shorter tests. COST gives a shard's seconds
  # beside the other tests, the order a fresh build folder starts them in.
  if(NOT A_COST)
    set(A_COST 60)
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  if(shard_cases)
    string(REPLACE ";" ":" named "${shard_cases}")
  endif()
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    if(NOT shard_cases)
      set(share "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}")
    elseif(i LESS last)
      list(GET shard_cases ${i} share)
      set(share "GTEST_FILTER=${share}")
      if(A_LEAVE_OUT)
        string(APPEND share "-${A_LEAVE_OUT}")
      endif()
    else()
      set(share "GTEST_FILTER=-${named}")
      if(A_LEAVE_OUT)
        string(APPEND share ":${A_LEAVE_OUT}")
      endif()
    endif()
    add_test(NAME ${name}_s${n} COMMAND ${TW_TEST_LAUNCHER} $<TARGET_FILE:${name}> --gtest_brief=1)
    set_tests_properties(${name}_s${n} PROPERTIES COST ${A_COST}
      ENVIRONMENT "TW_TEST_TMP=${CMAKE_BINARY_DIR}/test_tmp/${name}_s${n};${share};${env}")
    if(TW_TSAN)
      set_tests_properties(${name}_s${n} PROPERTIES LABELS threads)
    endif()
  endforeach()
endfunction()

# tw_bench(name SOURCES ... LIBS ...)
# A sanitised build (the test command's) only checks the benchmarks' sources
# (parsed and checked against the code they measure, no code generated), so
# that none falls behind that code: their figures come from optimised builds,
# and generating each under the sanitizers would cost a fifth of the build.
# The checks are the source checks' (target name_check, built with the rest),
# each reading the standard library's prelude precompiled once instead of
# parsing those headers again; the benchmark's own target then only carries
# its sources, options and libraries, and is not built.
# The checks go through the compiler cache where there is one, so a rebuild
# checks again only the sources whose code changed.
function(tw_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(TW_SANITIZE OR TW_TSAN)
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${A_SOURCES})
    tw_source_check_prelude(tw_source_check_prelude SourceCheckPrelude.h)
    tw_check_target(${name}_check ${name} tw_source_check_prelude ${A_SOURCES})
    set_target_properties(${name}_check PROPERTIES EXCLUDE_FROM_ALL OFF)
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  tw_link(${name} ${A_LIBS})
  # Headers the benchmarks share are named from the source folder ("bench/...").
  target_include_directories(${name} PRIVATE ${TW_ROOT})
  target_link_libraries(${name} PRIVATE benchmark::benchmark)
endfunction()
