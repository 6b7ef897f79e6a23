# morvelt_library(NAME SOURCES ... DEPS ...): a static library whose headers are reached as
# "<folder>/<File>.h" from the repository root.
function(morvelt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# morvelt_test(NAME SOURCES ... DEPS ...): a GoogleTest executable in build/bin registered with CTest,
# one CTest test per GoogleTest case, listed when CTest runs (not at build time).
function(morvelt_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(props ENVIRONMENT "MORVELT_RESOURCES=${MORVELT_RESOURCES_DIR}")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
