# zimbrano_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable, registered test by test with ctest.
# Labels: "unit" (the default), "e2e" for tests that run the built programs,
# "tsan" for tests that the thread-sanitizer build runs (they are unit tests
# too). Test executables are unity builds unless ZIMBRANO_UNITY is off:
# most of their compile time is the same test and JSON headers parsed again
# for every file, so a test file's file-local names must not clash with
# another's in the same target.
option(ZIMBRANO_UNITY "Build test executables, libraries and tools as unity builds" ON)
function(zimbrano_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE ZIMBRANO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(ZIMBRANO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  if("tsan" IN_LIST labels)
    # The thread-sanitizer stage builds these targets only.
    set_property(GLOBAL APPEND PROPERTY ZIMBRANO_TSAN_TARGETS ${name})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${labels}"
    DISCOVERY_TIMEOUT 60)
endfunction()
