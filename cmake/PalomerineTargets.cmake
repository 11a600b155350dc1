# palomerine_library(NAME [DEPS ...]): a static library from NAME's src/ folder.
# Sources are every .cpp under src/; headers are included as "NAME/src/file.h"
# from the repository root.
function(palomerine_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# palomerine_tests(NAME [DEPS ...]): the tests in NAME's tests/ folder.
# A file's label comes from its name: *_net_test.cpp is "net", *_media_test.cpp
# "media", *_gui_test.cpp "gui", any other *_test.cpp "unit". Each label is one
# test program, NAME_LABEL_tests, and every GoogleTest case a CTest test.
function(palomerine_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp")
  foreach(label unit net media gui)
    set(files "")
    foreach(f ${all})
      get_filename_component(base "${f}" NAME)
      if(base MATCHES "_(net|media|gui)_test\\.cpp$")
        set(file_label "${CMAKE_MATCH_1}")
      else()
        set(file_label unit)
      endif()
      if(file_label STREQUAL label)
        list(APPEND files "${f}")
      endif()
    endforeach()
    if(files)
      set(exe "${name}_${label}_tests")
      add_executable(${exe} ${files})
      target_link_libraries(${exe} PRIVATE ${ARG_DEPS} palomerine_rig GTest::gtest GTest::gmock GTest::gtest_main)
      set(environment "")
      if(PALOMERINE_SANITIZE)
        # Leaks of the libraries we load (and of the programs the tests
        # start, which inherit this) are theirs to mend; see the file.
        set(environment ENVIRONMENT
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/rig/lsan-suppressions.txt:print_suppressions=0")
      endif()
      gtest_discover_tests(${exe}
        TEST_PREFIX "${name}."
        PROPERTIES LABELS ${label} ${environment}
        DISCOVERY_TIMEOUT 60)
      # tests_LABEL builds the programs of one label, so a run of some
      # labels builds only what they need (scripts/test).
      if(NOT TARGET tests_${label})
        add_custom_target(tests_${label})
      endif()
      add_dependencies(tests_${label} ${exe})
    endif()
  endforeach()
endfunction()

# palomerine_refusal_tests(NAME FILE): tests that the build refuses what it
# must. FILE (in NAME's folder) holds one `#ifdef REFUSE_CASE  // words`
# block per case; each case is a test, NAME.refuses.case, that compiles FILE
# with REFUSE and REFUSE_CASE defined and expects the compiler to fail with
# those words. NAME.refuses.nothing compiles FILE as it is and expects no
# warning. Label "unit"; each compile is checked by expect_refusal.cmake.
function(palomerine_refusal_tests name file)
  set(source "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  file(STRINGS "${source}" lines REGEX "^#ifdef REFUSE_[A-Z_]+ +// ")
  set(cases nothing)
  foreach(line ${lines})
    string(REGEX MATCH "^#ifdef (REFUSE_[A-Z_]+) +// (.*)$" _ "${line}")
    string(REPLACE "REFUSE_" "" case "${CMAKE_MATCH_1}")
    string(TOLOWER "${case}" case)
    set(macro_${case} "${CMAKE_MATCH_1}")
    set(words_${case} "${CMAKE_MATCH_2}")
    list(APPEND cases ${case})
  endforeach()
  foreach(case ${cases})
    add_test(NAME "${name}.refuses.${case}"
      COMMAND "${CMAKE_COMMAND}" "-DCOMPILER=${CMAKE_CXX_COMPILER}" "-DROOT=${PROJECT_SOURCE_DIR}"
        "-DSOURCE=${source}" "-DCASE=${macro_${case}}" "-DWORDS=${words_${case}}"
        -P "${PROJECT_SOURCE_DIR}/cmake/expect_refusal.cmake")
    set_tests_properties("${name}.refuses.${case}" PROPERTIES LABELS unit)
  endforeach()
endfunction()
