# Target helpers. Names come from folders: "core/serialization" builds the library
# core_serialization, and "tests/core/serialization" the test executable core_serialization_tests.

function(vurn_folder_target_name out_var folder)
  string(REPLACE "/" "_" name "${folder}")
  set(${out_var} "${name}" PARENT_SCOPE)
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
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
  endif()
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
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VURN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             VURN_TEST_SANDBOX="${CMAKE_BINARY_DIR}/test-sandbox/${name}")
  # Each case carries its executable's name as a label, so a run can pick whole suites (ctest -L).
  if(ARG_LAUNCHER)
    add_test(NAME ${name} COMMAND "${ARG_LAUNCHER}" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300 LABELS ${name})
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
  target_compile_definitions(${ARG_NAME}_replay PRIVATE VURN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${ARG_NAME}_corpus COMMAND ${ARG_NAME}_replay "${ARG_CORPUS}")
  set_tests_properties(${ARG_NAME}_corpus PROPERTIES TIMEOUT 300 LABELS fuzz)
  if(VURN_FUZZ)
    add_executable(${ARG_NAME} "${ARG_SOURCE}")
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
    target_compile_definitions(${ARG_NAME} PRIVATE VURN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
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
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  target_compile_definitions(${ARG_NAME} PRIVATE VURN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()
