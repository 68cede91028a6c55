# marl_layer(NAME DEPS...): a static library of every *.cpp in the current folder except the
# *_test.cpp files, and one GoogleTest binary of those test files (when there are any and
# MARL_BUILD_TESTS is on).
# Globbing keeps a new file from needing an edit here; CONFIGURE_DEPENDS re-runs the glob.
function(marl_layer name)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARGN})
  if(tests AND MARL_BUILD_TESTS)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "MARL_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
  endif()
endfunction()
