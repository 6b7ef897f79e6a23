# morvelt_batched(TARGET): with MORVELT_UNITY_BUILD on, the target's files are compiled in batches (one
# translation unit per batch): the system's, the test framework's and our own headers are parsed and their
# inline code generated once per batch rather than per file. Names at file scope (in an anonymous
# namespace or static) must therefore differ between the files of one target, or an overload from another
# file may be chosen silently; scripts/unity-name-clashes lists those that do not.
function(morvelt_batched name)
  if(MORVELT_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MORVELT_UNITY_BATCH})
    # A class in an anonymous namespace is fine in a file of its own; GCC warns once it is included.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# morvelt_library(NAME SOURCES ... DEPS ...): a static library whose headers are reached as
# "<folder>/<File>.h" from the repository root.
function(morvelt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  morvelt_batched(${name})
endfunction()

# morvelt_test(NAME SOURCES ... DEPS ...): a GoogleTest executable in build/bin registered with CTest,
# one CTest test per GoogleTest case, listed when CTest runs (not at build time).
function(morvelt_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The tests' own files are compiled unoptimised: they run little code of their own (the code under test
  # keeps the build's level), and they compile in two thirds of the time they take at -O2.
  target_compile_options(${name} PRIVATE -O0)
  morvelt_batched(${name})
  set(props ENVIRONMENT "MORVELT_RESOURCES=${MORVELT_RESOURCES_DIR}")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
