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
