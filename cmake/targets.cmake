# Target helpers. Names come from folders: "core/serialization" builds the library
# core_serialization, and "tests/core/serialization" the test executable core_serialization_tests.

function(vurn_folder_target_name out_var folder)
  string(REPLACE "/" "_" name "${folder}")
  set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

# Unity batches. Most of a source file's compile time goes into the headers it includes (the
# standard library, GoogleTest, GLib's), so the build compiles a target's C++ files a few at a time,
# each batch one generated file that includes its members: about a quarter of the compile time of a
# whole build, which is what a two-core machine with an empty compiler cache spends most on.
# CMake's own unity build names its members by absolute path, which would put the checkout's folder
# into every batch and defeat the compiler cache's reuse between folders (cmake/toolchain.cmake);
# these batches name them relative to the batch, and builds sit directly in the checkout.
# A file with properties of its own (definitions, options, SKIP_UNITY_BUILD_INCLUSION) is compiled
# alone. VURN_UNITY=OFF compiles every file alone (a file that does not build by itself shows there).
option(VURN_UNITY "Compile each target's C++ files in batches" ON)
set(VURN_UNITY_BATCH 8 CACHE STRING "C++ files per unity batch")
if(VURN_UNITY)
  # GCC takes every member after a batch's first for a header, and warns about a type there that
  # holds one from a file's own anonymous namespace, which in a source file is harmless.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# vurn_unity(target): batches the target's sources once its folder has set every source property.
function(vurn_unity target)
  if(VURN_UNITY)
    # A deferred call reads its arguments when it runs: the target's name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vurn_unity_now [[${target}]])")
  endif()
endfunction()

function(vurn_unity_now target)
  get_target_property(sources ${target} SOURCES)
  set(kept "")
  set(batched "")
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_source_file_property(definitions "${source}" COMPILE_DEFINITIONS)
    get_source_file_property(options "${source}" COMPILE_OPTIONS)
    get_source_file_property(flags "${source}" COMPILE_FLAGS)
    get_source_file_property(generated "${source}" GENERATED)
    get_source_file_property(alone "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(path MATCHES "\\.cpp$" AND NOT definitions AND NOT options AND NOT flags AND NOT generated AND NOT alone)
      list(APPEND batched "${path}")
    else()
      list(APPEND kept "${source}")
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/unity")
  set(index 0)
  set(member 0)
  set(content "")
  foreach(path IN LISTS batched)
    file(RELATIVE_PATH relative "${folder}" "${path}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR member "${member} + 1")
    if(member EQUAL VURN_UNITY_BATCH)
      file(CONFIGURE OUTPUT "${folder}/${target}_${index}.cpp" CONTENT "${content}" @ONLY)
      list(APPEND kept "${folder}/${target}_${index}.cpp")
      math(EXPR index "${index} + 1")
      set(member 0)
      set(content "")
    endif()
  endforeach()
  if(member GREATER 0)
    file(CONFIGURE OUTPUT "${folder}/${target}_${index}.cpp" CONTENT "${content}" @ONLY)
    list(APPEND kept "${folder}/${target}_${index}.cpp")
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()

# vurn_library([NAME n] [SOURCES ...] [DEPS ...] [SYSTEM_DEPS ...])
# One library per source folder: every .cpp/.c file directly in the folder, unless SOURCES is given.
# DEPS are our own targets (public); SYSTEM_DEPS are imported or plain system libraries (public).
function(vurn_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;SYSTEM_DEPS" ${ARGN})
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_NAME)
    set(name "${ARG_NAME}")
  else()
    vurn_folder_target_name(name "${folder}")
  endif()
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    vurn_unity(${name})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  endif()
endfunction()

# vurn_build_paths(target [NAME value ...])
# Gives a target VURN_SOURCE_DIR and each NAME as a macro that reads a string (cmake/build_paths.hpp);
# tests get VURN_TEST_SANDBOX this way (the build's test-sandbox/<executable>), and a folder may add
# more (programs as $<TARGET_FILE:...>). A name means one value in the whole build. The values are
# compiled into one generated library of the build (vurn_build_paths); every other source sees only
# the macro's name, so its object is the same in any checkout and comes from the compiler cache.
function(vurn_build_paths target)
  get_target_property(known ${target} VURN_BUILD_PATHS)
  if(NOT known)
    set_target_properties(${target} PROPERTIES VURN_BUILD_PATHS ON)
    target_link_libraries(${target} PRIVATE vurn_build_paths)
    target_compile_options(${target} PRIVATE -include "${CMAKE_SOURCE_DIR}/cmake/build_paths.hpp")
    target_compile_definitions(${target} PRIVATE "VURN_TEST_SANDBOX=(vurn_build_path(\"VURN_TEST_SANDBOX\"))")
  endif()
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} key)
    list(GET pairs ${j} value)
    vurn_build_path_value(${key} "${value}")
    target_compile_definitions(${target} PRIVATE "${key}=(vurn_build_path(\"${key}\"))")
  endforeach()
endfunction()

# vurn_build_path_value(NAME value)
# Puts NAME into the table of vurn_build_paths() without a macro for any target: code that every
# test links reads it with vurn_build_path("NAME") (cmake/test_environment.cpp).
function(vurn_build_path_value key value)
  get_property(previous GLOBAL PROPERTY VURN_BUILD_PATH_${key})
  if(previous AND NOT previous STREQUAL value)
    message(FATAL_ERROR "vurn_build_paths: ${key} is ${previous} already, not ${value}")
  elseif(NOT previous)
    set_property(GLOBAL PROPERTY VURN_BUILD_PATH_${key} "${value}")
    set_property(GLOBAL APPEND PROPERTY VURN_BUILD_PATH_TABLE "{\"${key}\", \"${value}\"}")
  endif()
endfunction()

# vurn_build_paths_library()
# The library behind vurn_build_paths(), made once every folder has named its values.
function(vurn_build_paths_library)
  get_property(table GLOBAL PROPERTY VURN_BUILD_PATH_TABLE)
  list(JOIN table ",\n    " rows)
  set(source "${CMAKE_BINARY_DIR}/vurn_build_paths.cpp")
  file(GENERATE OUTPUT "${source}" CONTENT
"// Generated by cmake/targets.cmake: the folders and programs of this build that tests, fuzz
// targets, benchmarks and tools use.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A test's own sandbox: test-sandbox/<executable> in the build folder.
const char* testSandbox() {
  static const std::string path = [] {
    char self[4096];
    const ssize_t length = ::readlink(\"/proc/self/exe\", self, sizeof self - 1);
    std::string name = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string(\"unknown\");
    name = name.substr(name.find_last_of('/') + 1);
    return std::string(\"${CMAKE_BINARY_DIR}/test-sandbox/\") + name;
  }();
  return path.c_str();
}

}  // namespace

extern \"C\" const char* vurn_build_path(const char* name) {
  static const struct { const char* name; const char* value; } paths[] = {
    {\"VURN_SOURCE_DIR\", \"${CMAKE_SOURCE_DIR}\"},
    ${rows}
  };
  if (std::strcmp(name, \"VURN_TEST_SANDBOX\") == 0) return testSandbox();
  for (const auto& path : paths) {
    if (std::strcmp(path.name, name) == 0) return path.value;
  }
  std::fprintf(stderr, \"no build path named %s\\n\", name);
  std::abort();
}
")
  add_library(vurn_build_paths STATIC "${source}")
endfunction()

# vurn_compile_test_code_quickly(target)
# Test code is mostly GoogleTest's templates, which take twice as long to compile optimised as not,
# and it runs little: it is compiled without optimisation, while the libraries it tests (the engines,
# the renderer) keep the build's level.
function(vurn_compile_test_code_quickly target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

# A test program is linked at a fixed address (-no-pie): every case starts the program afresh, and
# a position-independent one first patches every pointer in its data (vtables, type info, the
# address checker's table of globals): half of an empty start of the app shell's tests under the
# checker (0.72 s against 0.36 s), over three thousand starts in a run. The objects stay as they are
# (position-independent code links either way), so they are shared with the library builds through
# the cache; the programs users run stay position-independent.
function(vurn_link_test_program target)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

# vurn_test([NAME n] [DEPS ...] [SOURCES ...] [LAUNCHER program])
# One GoogleTest executable per test folder, every .cpp in it, each case registered with ctest.
# With a LAUNCHER the whole executable runs as one ctest test under that program (for suites that
# need something set up around the process, such as a private session bus).
# Tests see VURN_SOURCE_DIR (to find tests/fixtures and resources/) and VURN_SANDBOX, a sandbox
# inside the build folder, so nothing a test writes lands in the home folder (cmake/test_environment.cpp).
function(vurn_test)
  cmake_parse_arguments(ARG "" "NAME;LAUNCHER" "SOURCES;DEPS" ${ARGN})
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_NAME)
    set(name "${ARG_NAME}")
  else()
    vurn_folder_target_name(name "${folder}")
    set(name "${name}_tests")
  endif()
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_executable(${name} ${sources} "${CMAKE_SOURCE_DIR}/cmake/test_environment.cpp")
  vurn_unity(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main OpenSSL::Crypto)
  set_property(GLOBAL APPEND PROPERTY VURN_TEST_TARGETS ${name})
  vurn_compile_test_code_quickly(${name})
  vurn_link_test_program(${name})
  vurn_build_paths(${name})
  # Each case carries its executable's name as a label, so a run can pick whole suites (ctest -L).
  if(ARG_LAUNCHER)
    add_test(NAME ${name} COMMAND "${ARG_LAUNCHER}" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS ${name})
  else()
    # The cases are listed when ctest starts. Listing a large suite built with the sanitizers takes
    # seconds on a loaded machine, past the default five-second limit (seen at a load of 75), which
    # fails the whole run before a test starts.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300 LABELS ${name})
  endif()
endfunction()

# vurn_fuzzer(NAME n SOURCE file CORPUS dir [DEPS ...])
# A libFuzzer target when VURN_FUZZ is on; always an ordinary test that replays the corpus,
# so every corpus file is decoded on each CI run. Both tests carry the label "fuzz". Targets that
# read fixtures find the tree through VURN_SOURCE_DIR, as tests do.
function(vurn_fuzzer)
  cmake_parse_arguments(ARG "" "NAME;SOURCE;CORPUS" "DEPS" ${ARGN})
  add_executable(${ARG_NAME}_replay "${ARG_SOURCE}" "${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp")
  target_link_libraries(${ARG_NAME}_replay PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VURN_TEST_TARGETS ${ARG_NAME}_replay)
  vurn_compile_test_code_quickly(${ARG_NAME}_replay)
  vurn_link_test_program(${ARG_NAME}_replay)
  set_property(GLOBAL APPEND PROPERTY VURN_FUZZ_TARGETS ${ARG_NAME}_replay)
  vurn_build_paths(${ARG_NAME}_replay)
  add_test(NAME ${ARG_NAME}_corpus COMMAND ${ARG_NAME}_replay "${ARG_CORPUS}")
  set_tests_properties(${ARG_NAME}_corpus PROPERTIES TIMEOUT 300 LABELS fuzz)
  if(VURN_FUZZ)
    add_executable(${ARG_NAME} "${ARG_SOURCE}")
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY VURN_TEST_TARGETS ${ARG_NAME})
    set_property(GLOBAL APPEND PROPERTY VURN_FUZZ_TARGETS ${ARG_NAME})
    vurn_build_paths(${ARG_NAME})
    # The real fuzzer runs the corpus once without mutating, so a fuzzer that no longer starts
    # or links is noticed; it writes nothing into the corpus folder.
    add_test(NAME ${ARG_NAME}_fuzzer_corpus COMMAND ${ARG_NAME} -runs=0 "${ARG_CORPUS}")
    set_tests_properties(${ARG_NAME}_fuzzer_corpus PROPERTIES TIMEOUT 300 LABELS fuzz)
  endif()
endfunction()

# vurn_benchmark(NAME n [SOURCES ...] DEPS ...)
function(vurn_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  vurn_unity(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  vurn_build_paths(${ARG_NAME})
endfunction()

# vurn_test_aggregates()
# Two targets for the steps of CI that need less than the whole tree: vurn_tests builds every test
# executable and replay program (with the programs they start, which each suite names as its
# dependencies), vurn_fuzzers the fuzz targets and their replay programs.
function(vurn_test_aggregates)
  vurn_build_paths_library()
  get_property(tests GLOBAL PROPERTY VURN_TEST_TARGETS)
  get_property(fuzzers GLOBAL PROPERTY VURN_FUZZ_TARGETS)
  add_custom_target(vurn_tests)
  add_dependencies(vurn_tests ${tests})
  add_custom_target(vurn_fuzzers)
  add_dependencies(vurn_fuzzers ${fuzzers})
endfunction()
