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

add_executable(gouge-sweep gouge/gouge_sweep_main.cpp gouge/sweep_pictures.cpp)
target_link_libraries(gouge-sweep PRIVATE vantorel_gouge_check)

# A small seeded sweep: every program vantorel-cli writes must pass the check, and its
# simulator must agree with the check on them and on broken copies. These eight cases cover
# every tool, both borders, wraps of 360, 270, 90 and 45, rows and rings, and roughing, in
# under a minute; the larger sweep is scripts/gouge-sweep.sh.
if(TARGET vantorel-cli)
  # The sanitizer and debug builds run the first three, at several times the cost each.
  set(gouge_sweep_cases 8)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    set(gouge_sweep_cases 3)
  endif()
  add_test(NAME gouge_sweep_small
    COMMAND gouge-sweep --cli $<TARGET_FILE:vantorel-cli> --check $<TARGET_FILE:gouge-check>
            --seed 7 --first 1 --cases ${gouge_sweep_cases} --max-side 12
            --work ${CMAKE_CURRENT_BINARY_DIR}/gouge-sweep-small)
  set_tests_properties(gouge_sweep_small PROPERTIES TIMEOUT 1500)
  add_dependencies(gouge-sweep vantorel-cli gouge-check)
endif()

# The check's own program reader against LinuxCNC's.
if(TARGET vantorel-cli)
  add_test(NAME gouge_reader_matches_rs274
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gouge/gouge_reader_rs274_test.sh
            $<TARGET_FILE:vantorel-cli> $<TARGET_FILE:gouge-check>)
  set_tests_properties(gouge_reader_matches_rs274 PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
