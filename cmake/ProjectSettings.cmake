include(${CMAKE_CURRENT_LIST_DIR}/Hardening.cmake)

# Warnings, hardening and sanitizers, per target and never as global flags, for every target that
# compiles code in dir and below: called once, at the end of the top-level list, so that no
# target can be left out.
function(apply_project_settings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic ${HARDENING_COMPILE_OPTIONS})
    target_link_options(${target} PRIVATE ${HARDENING_LINK_OPTIONS})
    if(WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(SANITIZE)
      target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                               -fno-sanitize-recover=all -fno-omit-frame-pointer)
      target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    apply_project_settings(${subdirectory})
  endforeach()
endfunction()

# add_project_test(tst_name SOURCES a.cpp ... LIBS lib ...)
# Every test runs headless; CI has no display. A hung test is stopped after 300 s rather than
# ctest's default of months, and a hung test function after a minute, by Qt's watchdog, which
# names it.
function(add_project_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=60000"
    TIMEOUT 300)
endfunction()

# test_in_both_locales(tst_name [FUNCTIONS function...])
# A window suite runs in the C locale and again in a Chinese session, where fontconfig and Qt
# name the faces in Chinese: there only the given test functions, those whose outcome can depend
# on the session's language (the faces, and the text drawn with them); every one without them.
function(test_in_both_locales name)
  cmake_parse_arguments(L "" "" "FUNCTIONS" ${ARGN})
  get_test_property(${name} ENVIRONMENT environment)
  get_test_property(${name} TIMEOUT timeout)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment};LANG=C;LC_ALL=C")
  add_test(NAME ${name}_zh_CN COMMAND ${name} ${L_FUNCTIONS})
  set_tests_properties(${name}_zh_CN PROPERTIES
    ENVIRONMENT "${environment};LANG=zh_CN.UTF-8;LC_ALL=zh_CN.UTF-8"
    TIMEOUT ${timeout})
endfunction()
