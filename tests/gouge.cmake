# The gouge check: a slow reference, written apart from the toolpath and the simulation,
# that says how deep a program's tool goes into the relief and the stock (tests/gouge/).
add_library(vantorel_gouge_check STATIC
  gouge/tool_body.cpp gouge/relief_grid.cpp gouge/target.cpp gouge/probe.cpp
  gouge/program_moves.cpp gouge/check.cpp)
target_include_directories(vantorel_gouge_check PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(gouge-check gouge/gouge_check_main.cpp)
target_link_libraries(gouge-check PRIVATE vantorel_gouge_check)

add_executable(gouge_check_test gouge/gouge_check_test.cpp)
target_link_libraries(gouge_check_test PRIVATE vantorel_gouge_check GTest::gtest_main)
gtest_discover_tests(gouge_check_test DISCOVERY_TIMEOUT 60)
