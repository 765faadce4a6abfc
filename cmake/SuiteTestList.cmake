# Read by ctest, not by the configure step: registers one test for each test suite of a
# test program. A sanitizer program spends half a second of a core starting, so the cases
# of a suite share one process; `test_x --gtest_filter=Suite.Case` runs a single case.
# The list is read again only when the program is newer than it.

cmake_policy(VERSION 3.25)

# ctest starts the costliest tests first, but knows their cost only from its own earlier
# runs in the build folder. On a fresh build the slow suites would start last and keep one
# core busy alone at the end: cmake/SlowSuites.txt gives their seconds from a run on two
# cores, and ctest's own figures take over after the first run.
if(NOT DEFINED _suite_costs)
  set(_suite_costs)
  file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/SlowSuites.txt" cost_lines REGEX "^[A-Za-z]")
  foreach(line IN LISTS cost_lines)
    if(line MATCHES "^([^ ]+) +([0-9]+)$")
      set(_suite_cost_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(_suite_costs 1)
endif()

function(suite_register_suites exe workdir)
  get_filename_component(prog "${exe}" NAME)
  set(list_file "${workdir}/${prog}.suites")
  if(NOT EXISTS "${list_file}" OR "${exe}" IS_NEWER_THAN "${list_file}")
    execute_process(COMMAND "${exe}" --gtest_list_tests
                    WORKING_DIRECTORY "${workdir}" TIMEOUT 120
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      # A program that cannot list its tests fails as a test of its own, with its words.
      file(REMOVE "${list_file}")
      add_test("${prog}" "${exe}" --gtest_list_tests)
      set_tests_properties("${prog}" PROPERTIES WORKING_DIRECTORY "${workdir}")
      return()
    endif()
    string(REPLACE ";" "" out "${out}")
    string(REPLACE "\n" ";" lines "${out}")
    set(suites)
    set(suite)
    foreach(line IN LISTS lines)
      if(line MATCHES "^([^ #]+)\\.")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}=0")
      elseif(suite AND line MATCHES "^  [^ ]")
        list(POP_BACK suites last)
        string(REGEX REPLACE "^.*=" "" n "${last}")
        math(EXPR n "${n} + 1")
        list(APPEND suites "${suite}=${n}")
      endif()
    endforeach()
    file(WRITE "${list_file}" "${suites}")
  endif()
  file(READ "${list_file}" suites)
  foreach(entry IN LISTS suites)
    string(REGEX REPLACE "=.*$" "" suite "${entry}")
    string(REGEX REPLACE "^.*=" "" cases "${entry}")
    # A window program and its headless twin may both hold a suite of one name.
    set(name "${suite}")
    if(name IN_LIST _suite_test_names)
      set(name "${prog}.${suite}")
    endif()
    list(APPEND _suite_test_names "${name}")
    # Each case keeps the five minutes it had as a test of its own, up to half an hour: on
    # a loaded machine a case that starts many programs takes minutes.
    math(EXPR timeout "300 * ${cases}")
    if(timeout GREATER 1800)
      set(timeout 1800)
    endif()
    add_test("${name}" "${exe}" "--gtest_filter=${suite}.*")
    set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${workdir}" TIMEOUT ${timeout})
    if(DEFINED _suite_cost_${name})
      set_tests_properties("${name}" PROPERTIES COST ${_suite_cost_${name}})
    endif()
    # The check that the program folder's samples are as the build made them comes after
    # every suite that might have written them, in any selection of suites.
    if(suite STREQUAL "ShippedSamples")
      set_tests_properties("${name}" PROPERTIES FIXTURES_CLEANUP ProgramFolderSamples)
    else()
      set_tests_properties("${name}" PROPERTIES FIXTURES_REQUIRED ProgramFolderSamples)
    endif()
  endforeach()
  set(_suite_test_names "${_suite_test_names}" PARENT_SCOPE)
endfunction()
