include(${CMAKE_CURRENT_LIST_DIR}/uc_build_cost.cmake)

# uc_module(<name> [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# Defines the library uc_<name> (alias uc::<name>) with public headers in include/.
function(uc_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(uc_${name} STATIC ${M_SOURCES})
  target_include_directories(uc_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(uc_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  if(name IN_LIST uc_json_modules)
    uc_use_precompiled_headers(uc_${name} uc_module_pch)
  endif()
  add_library(uc::${name} ALIAS uc_${name})
endfunction()

# uc_test(<name> LABEL <label> SOURCES ... [DEPS ...])
# One GoogleTest binary; every test case becomes a ctest entry carrying the label, and runs
# with the test folder as working directory so data files are found by relative path. A
# parameterised test is named by its suite's name generator alone: the printed parameter that
# discovery would append is a dump of its bytes (heap addresses among them) unless the
# parameter type has a PrintTo.
function(uc_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE UC_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  uc_test_build_cost(${name})
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${T_LABEL}
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# uc_glob_module(<name> [DEPS ...] [PRIVATE_DEPS ...])
# uc_module over every .cpp file of the folder (and its detail/ folder), so that several
# people can add files to one module without touching its build file.
function(uc_glob_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cpp)
  uc_module(${name} SOURCES ${sources} DEPS ${M_DEPS} PRIVATE_DEPS ${M_PRIVATE_DEPS})
endfunction()

# uc_program_test(<name> [LABEL <label>] SOURCES ... PROGRAMS <target>... [DEPS ...])
# A test that runs real binaries (through pipes and pseudo-terminals, with uc_test_support).
# Each program is built before the test, and its path reaches the code as the string macro
# UC_PROGRAM_<TARGET> (upper case, "-" as "_"), e.g. UC_PROGRAM_USER_CLI. LABEL defaults to e2e.
function(uc_program_test name)
  cmake_parse_arguments(P "" "LABEL" "SOURCES;PROGRAMS;DEPS" ${ARGN})
  if(NOT P_LABEL)
    set(P_LABEL e2e)
  endif()
  uc_test(${name} LABEL ${P_LABEL} SOURCES ${P_SOURCES} DEPS uc_test_support ${P_DEPS})
  foreach(program IN LISTS P_PROGRAMS)
    string(TOUPPER ${program} macro)
    string(REPLACE "-" "_" macro ${macro})
    target_compile_definitions(${name} PRIVATE UC_PROGRAM_${macro}="$<TARGET_FILE:${program}>")
    add_dependencies(${name} ${program})
  endforeach()
endfunction()
