# The libraries of the Windows build, as scripts/windows-deps builds them: static archives and
# headers in the folders ORVEL_WINDOWS_DEPS lists (the toolchain file makes them the search
# roots). Targets with the names the Linux build's packages give, so nothing else changes.
# Unit tests run under Wine (scripts/wine).

if(NOT ORVEL_WINDOWS_DEPS)
  message(FATAL_ERROR "ORVEL_WINDOWS_DEPS is not set: pass -DORVEL_WINDOWS_DEPS=\"$(scripts/windows-deps)\"")
endif()

# orvel_windows_library(<target> <archive name> <header to find> [definitions...])
function(orvel_windows_library target archive header)
  string(MAKE_C_IDENTIFIER "${target}" id)
  find_library(ORVEL_WIN_${id}_LIB NAMES ${archive} REQUIRED NO_DEFAULT_PATH PATHS ${ORVEL_WINDOWS_DEPS}
               PATH_SUFFIXES lib)
  find_path(ORVEL_WIN_${id}_INC ${header} REQUIRED NO_DEFAULT_PATH PATHS ${ORVEL_WINDOWS_DEPS}
            PATH_SUFFIXES include)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${ORVEL_WIN_${id}_LIB}"
    INTERFACE_INCLUDE_DIRECTORIES "${ORVEL_WIN_${id}_INC}"
    INTERFACE_COMPILE_DEFINITIONS "${ARGN}")
endfunction()

function(orvel_windows_headers target header)
  string(MAKE_C_IDENTIFIER "${target}" id)
  find_path(ORVEL_WIN_${id}_INC ${header} REQUIRED NO_DEFAULT_PATH PATHS ${ORVEL_WINDOWS_DEPS}
            PATH_SUFFIXES include)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ORVEL_WIN_${id}_INC}"
    INTERFACE_COMPILE_DEFINITIONS "${ARGN}")
endfunction()

orvel_windows_library(PkgConfig::TREE_SITTER tree-sitter tree_sitter/api.h)
orvel_windows_library(PkgConfig::YAML yaml yaml.h YAML_DECLARE_STATIC)
# ICU's common library with the project's empty data package (see cmake/self_contained.cmake).
orvel_windows_library(ICU::uc icuuc unicode/uchar.h U_STATIC_IMPLEMENTATION)
add_library(orvel-icu-data-stub STATIC cmake/self-contained/icu_data_stub.c)
target_link_libraries(orvel-icu-data-stub PRIVATE ICU::uc)
set_property(TARGET ICU::uc PROPERTY INTERFACE_LINK_LIBRARIES "$<LINK_ONLY:orvel-icu-data-stub>")
orvel_windows_library(simdjson::simdjson simdjson simdjson.h)
orvel_windows_headers(nlohmann_json::nlohmann_json nlohmann/json.hpp)
orvel_windows_headers(tomlplusplus::tomlplusplus toml++/toml.h TOML_HEADER_ONLY=1)
find_package(Threads REQUIRED)
if(BUILD_TESTING)
  orvel_windows_library(GTest::gtest gtest gtest/gtest.h)
  set_property(TARGET GTest::gtest PROPERTY INTERFACE_LINK_LIBRARIES Threads::Threads)
  orvel_windows_library(GTest::gtest_main gtest_main gtest/gtest.h)
  set_property(TARGET GTest::gtest_main PROPERTY INTERFACE_LINK_LIBRARIES GTest::gtest)
  # gmock is compiled into the gtest archive.
  add_library(GTest::gmock INTERFACE IMPORTED GLOBAL)
  set_property(TARGET GTest::gmock PROPERTY INTERFACE_LINK_LIBRARIES GTest::gtest)
  include(GoogleTest)
  # The tests are listed when they run (under Wine), not when they are built.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine;${CMAKE_BINARY_DIR}/wineprefix")
endif()
