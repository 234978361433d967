# Shared build settings: warnings, sanitizers and the unit-test helper.

if(ORVEL_SANITIZE AND ORVEL_TSAN)
  message(FATAL_ERROR "ORVEL_SANITIZE and ORVEL_TSAN cannot be combined")
endif()
if(ORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# ORVEL_FUZZ: every object is compiled for libFuzzer's coverage (not linked with its main), so
# that the fuzz targets see the edges inside the libraries they call; scripts/fuzz configures
# this with ORVEL_SANITIZE in build/fuzz and runs every target.
if(ORVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVEL_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# orvel_fuzz_target(<name> SOURCES <files...> LIBS <libs...> [INCLUDES <dirs...>]): a libFuzzer
# target, clang only, built on request (ninja <name>, or ninja orvel-fuzz for all of them). With
# ORVEL_SANITIZE it takes the sanitizers from the whole build, else it brings its own.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_custom_target(orvel-fuzz)
endif()
function(orvel_fuzz_target name)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ORVEL_SANITIZE)
    set(flags -fsanitize=fuzzer)
  else()
    set(flags -fsanitize=fuzzer,address,undefined)
  endif()
  target_compile_options(${name} PRIVATE ${flags})
  target_link_options(${name} PRIVATE ${flags})
  # All in the build's top folder, where scripts/fuzz runs them.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  orvel_warnings(${name})
  add_dependencies(orvel-fuzz ${name})
endfunction()

function(orvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(ORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orvel_add_tests(<name> LIBS <libs...> SOURCES <files...> [POSIX <files...>] [INCLUDES <dirs...>]
# [LABELS <labels...>]): a GoogleTest program registered with ctest, its tests carrying the
# labels (scripts/test picks the ThreadSanitizer run's tests by the label threads); nothing at
# all when BUILD_TESTING is off, so a plain build needs no GoogleTest.
function(orvel_add_tests name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;POSIX;INCLUDES;LABELS" ${ARGN})
  # POSIX: sources that use POSIX calls or paths, left out of the Windows build.
  if(NOT WIN32)
    list(APPEND ARG_SOURCES ${ARG_POSIX})
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  orvel_warnings(${name})
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
