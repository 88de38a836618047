# Build helpers shared by every area. An area is a folder with its own CMakeLists.txt; the root
# adds them all, so a new area needs no edit outside its folder.

set(GAME_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 at -O3 reports impossible overlaps inside std::string's own copies (a known false
  # positive of its restrict check), which would break every Release build.
  list(APPEND GAME_WARNINGS -Wno-restrict)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The JSON library's iterator comparisons trip clang's C++20 reversed-operator check.
  list(APPEND GAME_WARNINGS -Wno-ambiguous-reversed-operator)
endif()

if(GAME_SANITIZE STREQUAL "address")
  # GCC leaves float-cast-overflow out of "undefined": a float read from a file and cast to an
  # integer out of its range is caught only with it.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The JSON library's internal stack offsets a null pointer by zero-sized pushes; only clang
    # checks that, and it is in a header we do not own.
    add_compile_options(-fno-sanitize=pointer-overflow)
  endif()
elseif(GAME_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Sanitizer builds (not the fuzz build) link each game library once, as a shared library in
# build/<tree>/lib that every test and the host load, instead of an instrumented static copy in each
# of the many executables; what archives remain are thin (they name the objects, not copy them).
# Their debug information is the lighter -g1 (functions and line tables: a sanitizer's stack trace
# still names file and line, a debugger sees no local variables). Release, bench and fuzz builds
# stay static.
if(GAME_SANITIZE AND NOT GAME_FUZZ)
  add_compile_options(-g1)
  set(GAME_LIBRARY_TYPE SHARED)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
else()
  set(GAME_LIBRARY_TYPE STATIC)
endif()

if(GAME_FUZZ)
  # Coverage instrumentation in every library, so that libFuzzer sees the readers the targets
  # drive and not only the targets' own files.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Headers are included by area: "Common/...", "engine/...", "clock/...".
include_directories(${CMAKE_SOURCE_DIR}/Classes ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR})

# Folder holding the packed sample game, built from data/ by the packer.
set(GAME_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package CACHE PATH "Package folder the host runs on")

# game_add_area(DIR): one area, once (an area added early is skipped by game_add_areas).
function(game_add_area dir)
  get_property(added GLOBAL PROPERTY GAME_AREAS_ADDED)
  if(NOT dir IN_LIST added)
    set_property(GLOBAL APPEND PROPERTY GAME_AREAS_ADDED ${dir})
    add_subdirectory(${dir})
  endif()
endfunction()

function(game_add_areas root)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${root}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      game_add_area(${child})
    endif()
  endforeach()
endfunction()

# game_library(NAME [DIRS dir...] [DEPS lib...] [SYSTEM_DEPS lib...])
# A library from every .cpp/.c below the given folders (default: this folder): static, or shared
# in sanitizer builds (GAME_LIBRARY_TYPE).
function(game_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;SYSTEM_DEPS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    # An area whose sources have not landed yet still gives a target to link against.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} ${GAME_LIBRARY_TYPE} ${srcs})
  target_compile_options(${name} PRIVATE ${GAME_WARNINGS})
  # Each library lists only the libraries below it that it uses (cmake/Layers.txt, make layer-check).
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_SYSTEM_DEPS} Threads::Threads)
endfunction()

# game_test(NAME [LIBS lib...] [THREADS] [SHARDS n])
# One GoogleTest binary from every .cpp in this folder, registered with ctest as NAME; started by
# hand (from any folder) it finds the source and package folders itself (tests/support).
# THREADS marks a suite that the ThreadSanitizer build runs too. SHARDS splits a long suite into n
# ctest entries NAME_0 ... NAME_<n-1>, each running one GoogleTest shard (every test of the suite
# runs in exactly one of them), so that a parallel ctest runs them side by side; set their
# properties with game_test_properties.
function(game_test name)
  cmake_parse_arguments(A "THREADS" "SHARDS" "LIBS;SOURCES" ${ARGN})
  if(GAME_THREAD_TESTS_ONLY AND NOT A_THREADS)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  target_compile_options(${name} PRIVATE ${GAME_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set(env "TZ=UTC;GAME_SOURCE_DIR=${CMAKE_SOURCE_DIR};GAME_PACKAGE_DIR=${GAME_PACKAGE_DIR}")
  set(entries)
  if(A_SHARDS GREATER 1)
    math(EXPR last "${A_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_${i} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${name}_${i} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}")
      list(APPEND entries ${name}_${i})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    set(entries ${name})
  endif()
  set_property(GLOBAL PROPERTY GAME_TEST_ENTRIES_${name} ${entries})
  set_tests_properties(${entries} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(A_THREADS)
    set_tests_properties(${entries} PROPERTIES LABELS threads)
  endif()
endfunction()

# game_test_properties(NAME prop value ...): set_tests_properties on every ctest entry of the suite
# NAME (one, or one per shard), a property and its value at a time; LABELS are added to the suite's
# own.
function(game_test_properties name)
  get_property(entries GLOBAL PROPERTY GAME_TEST_ENTRIES_${name})
  if(NOT entries)
    message(FATAL_ERROR "game_test_properties: no suite ${name}")
  endif()
  set(args ${ARGN})
  list(LENGTH args n)
  while(n GREATER 1)
    list(POP_FRONT args prop value)
    if(prop STREQUAL "LABELS")
      set_property(TEST ${entries} APPEND PROPERTY LABELS ${value})
    else()
      set_tests_properties(${entries} PROPERTIES ${prop} "${value}")
    endif()
    list(LENGTH args n)
  endwhile()
  if(n GREATER 0)
    message(FATAL_ERROR "game_test_properties: ${args} has no value")
  endif()
endfunction()

# game_fuzz(NAME SOURCE file [LIBS lib...])
# With GAME_FUZZ a libFuzzer binary; otherwise a plain test that replays corpus/ beside the source.
function(game_fuzz name)
  cmake_parse_arguments(A "" "SOURCE" "LIBS" ${ARGN})
  if(GAME_THREAD_TESTS_ONLY)
    return()
  endif()
  if(GAME_FUZZ)
    add_executable(${name} ${A_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${GAME_WARNINGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY GAME_FUZZ_TARGETS ${name})
  else()
    add_executable(${name} ${A_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_compile_options(${name} PRIVATE ${GAME_WARNINGS})
    add_test(NAME ${name} COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} Threads::Threads)
endfunction()

# game_bench(NAME [LIBS lib...])
# One Google Benchmark binary from every .cpp in this folder.
function(game_bench name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY GAME_BENCHES ${name})
endfunction()
