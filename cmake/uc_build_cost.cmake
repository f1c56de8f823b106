# Build cost. Most of the compile time of this code base goes into parsing and instantiating
# three header-only libraries (nlohmann/json, GoogleTest/GoogleMock, CLI11) again in every
# translation unit, and into optimising the test code that GoogleTest's macros expand to.
# (Unity builds of the test binaries would save more, but the test sources reuse helper names
# in their anonymous namespaces, so every new test file could break them.)
#
#  - UC_PRECOMPILED_HEADERS: the heavy third-party and standard headers are parsed once into
#    a precompiled header that every library (uc_module_pch) and every test (uc_test_pch)
#    reuses. A header that does not fit the compilation (other options) is silently read as
#    text again, so this never changes what is compiled, only how fast.
#    Loading the header costs about as much as parsing the standard headers, so libraries
#    whose sources mostly do not read JSON go without it: only those in uc_json_modules, the
#    program library and the test kit's program use it.
#  - UC_TEST_OPTIMIZE: optimisation level of the test code itself (the code under test keeps
#    the build type's flags): the arithmetic the tests spend their time in lives in the
#    libraries, not in the test sources.
option(UC_PRECOMPILED_HEADERS "Precompile the heavy third-party headers" ON)
set(UC_TEST_OPTIMIZE "-O1" CACHE STRING "Optimisation flag of the test sources (empty: the build type's)")

set(uc_json_modules account_address client_server_helpers id)
set(uc_common_pch_headers <algorithm> <array> <cstddef> <cstdint> <expected> <functional> <map>
    <memory> <optional> <span> <string> <string_view> <utility> <variant> <vector>
    <nlohmann/json.hpp>)

# uc_use_precompiled_headers(<target> <pch-target>)
function(uc_use_precompiled_headers target pch)
  if(UC_PRECOMPILED_HEADERS AND TARGET ${pch})
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()
endfunction()

# Defines the two precompiled-header holders; called once from the top-level list file after
# the packages are found.
function(uc_define_precompiled_headers)
  if(NOT UC_PRECOMPILED_HEADERS)
    return()
  endif()
  set(anchor ${PROJECT_BINARY_DIR}/uc_pch_anchor.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// Compiled only to make the precompiled headers.\n")
  endif()
  add_library(uc_module_pch OBJECT ${anchor})
  target_link_libraries(uc_module_pch PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(uc_module_pch PRIVATE ${uc_common_pch_headers})
  if(UC_BUILD_TESTS)
    add_library(uc_test_pch OBJECT ${anchor})
    target_link_libraries(uc_test_pch PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
    target_compile_definitions(uc_test_pch PRIVATE UC_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    if(UC_TEST_OPTIMIZE)
      target_compile_options(uc_test_pch PRIVATE ${UC_TEST_OPTIMIZE})
    endif()
    target_precompile_headers(uc_test_pch PRIVATE ${uc_common_pch_headers}
      <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endfunction()

# uc_test_build_cost(<test target>)
function(uc_test_build_cost target)
  if(UC_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE ${UC_TEST_OPTIMIZE})
  endif()
  uc_use_precompiled_headers(${target} uc_test_pch)
endfunction()
