# Replays the seed corpora and every input a fuzzer ever failed on through the fuzzers' own
# checks, so that a regression fails in every build, clang or not. Included from
# tests/CMakeLists.txt.
add_project_test(tst_fuzzregressions
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fuzzregressions.cpp ${CMAKE_CURRENT_LIST_DIR}/checks.h
          ${CMAKE_CURRENT_LIST_DIR}/scoresheetchecks.h ${CMAKE_CURRENT_LIST_DIR}/linebreakerchecks.h
  LIBS scoresheet toolkit)
target_compile_definitions(tst_fuzzregressions PRIVATE FUZZ_DIR="${CMAKE_CURRENT_LIST_DIR}")
