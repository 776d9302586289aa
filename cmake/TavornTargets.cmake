# Helpers that keep every library, test and benchmark target alike.

set(TAVORN_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# tavorn_add_library(<namespace> SOURCES ... [DEPS ...]) defines tavorn_<namespace>.
function(tavorn_add_library ns)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tavorn_${ns} STATIC ${ARG_SOURCES})
  target_include_directories(tavorn_${ns} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(tavorn_${ns} PRIVATE ${TAVORN_WARNINGS})
  target_link_libraries(tavorn_${ns} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# tavorn_add_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [ENVIRONMENT ...] [RUN_SERIAL]) defines one
# GoogleTest program. RUN_SERIAL keeps its tests from running beside any other, for tests that read what
# the shared test display shows.
function(tavorn_add_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${TAVORN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM tavorn_test_pch)
  target_compile_definitions(${name} PRIVATE
    TAVORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAVORN_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TAVORN_TEST_TMP="${PROJECT_BINARY_DIR}/test-tmp")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Empty values would shift the property list, so only present ones are passed.
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# tavorn_add_benchmark(<name> SOURCES ... [DEPS ...]) defines one benchmark program (not a test).
function(tavorn_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/bench" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# tavorn_glob_library(<namespace> [EXCLUDE files...] DEPS ...): a namespace library made of every .cpp in the
# current folder, so that adding a unit needs no edit here. A folder with no source yet gives an interface
# library that still carries the include path and dependencies.
function(tavorn_glob_library ns)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${ex}")
  endforeach()
  if(sources)
    tavorn_add_library(${ns} SOURCES ${sources} DEPS ${ARG_DEPS})
  else()
    add_library(tavorn_${ns} INTERFACE)
    target_include_directories(tavorn_${ns} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(tavorn_${ns} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()
endfunction()

# tavorn_glob_tests(<namespace> DEPS ... [SERIAL stems...]): every *Test.cpp in the current folder becomes
# its own test program test_<namespace>_<stem>, labelled with the namespace; the stems named SERIAL run
# alone.
function(tavorn_glob_tests ns)
  cmake_parse_arguments(ARG "" "" "DEPS;SERIAL" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
  foreach(test IN LISTS tests)
    get_filename_component(stem "${test}" NAME_WE)
    set(serial)
    if(stem IN_LIST ARG_SERIAL)
      set(serial RUN_SERIAL)
    endif()
    tavorn_add_test(test_${ns}_${stem} SOURCES "${test}" DEPS ${ARG_DEPS} tavorn_test_support LABELS ${ns} ${serial})
  endforeach()
endfunction()
