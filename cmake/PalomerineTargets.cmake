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
