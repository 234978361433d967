# ORVEL_SELF_CONTAINED: fully static executables (no program interpreter, no shared library),
# which run on any Linux of their architecture whatever its C library, for the tarballs
# scripts/package makes. The C and C++ runtimes, the tree-sitter runtime, libyaml, ICU's common
# library and simdjson are linked from static archives, and toml++ is compiled in from its headers.
# ICU's data library (about 30 MB) is replaced by an empty package: every ICU call the programs
# make is answered from the property and case tables compiled into libicuuc. Debian ships no
# static simdjson; scripts/static-deps builds one from its source package and passes it in
# ORVEL_SIMDJSON_STATIC.
#
# Statically linked glibc still loads shared libraries for the user and host databases (NSS),
# for iconv's character sets and for dlopen. The link warns only of dlopen, in ICU's
# uprv_dl_open (putil), which nothing calls (ICU's plug-ins are not built in Debian's ICU). The
# programs never set a locale, so glibc converts characters in the C locale without loading a
# character-set module, and they use no user or host database.

set(ORVEL_SIMDJSON_STATIC "" CACHE FILEPATH "Static simdjson archive (scripts/static-deps)")
if(NOT ORVEL_SIMDJSON_STATIC)
  message(FATAL_ERROR "ORVEL_SELF_CONTAINED needs ORVEL_SIMDJSON_STATIC (scripts/static-deps)")
endif()

add_link_options(-static)
find_package(Threads REQUIRED)

# Defined before find_package(tomlplusplus), which then keeps it instead of the shared library.
find_path(ORVEL_TOMLPLUSPLUS_INCLUDE_DIR toml++/toml.h REQUIRED)
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ORVEL_TOMLPLUSPLUS_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS TOML_HEADER_ONLY=1)

# Likewise before find_package(simdjson): the archive, compiled as Debian compiles the library.
find_path(ORVEL_SIMDJSON_INCLUDE_DIR simdjson.h REQUIRED)
add_library(simdjson::simdjson STATIC IMPORTED)
set_target_properties(simdjson::simdjson PROPERTIES
  IMPORTED_LOCATION "${ORVEL_SIMDJSON_STATIC}"
  INTERFACE_INCLUDE_DIRECTORIES "${ORVEL_SIMDJSON_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS SIMDJSON_THREADS_ENABLED=1
  INTERFACE_LINK_LIBRARIES Threads::Threads)

find_library(ORVEL_TREE_SITTER_STATIC NAMES libtree-sitter.a HINTS ${TREE_SITTER_LIBRARY_DIRS} REQUIRED)
set_property(TARGET PkgConfig::TREE_SITTER PROPERTY INTERFACE_LINK_LIBRARIES "${ORVEL_TREE_SITTER_STATIC}")
set_property(TARGET PkgConfig::TREE_SITTER PROPERTY INTERFACE_LINK_DIRECTORIES "")

find_library(ORVEL_YAML_STATIC NAMES libyaml.a HINTS ${YAML_LIBRARY_DIRS} REQUIRED)
set_property(TARGET PkgConfig::YAML PROPERTY INTERFACE_LINK_LIBRARIES "${ORVEL_YAML_STATIC}")
set_property(TARGET PkgConfig::YAML PROPERTY INTERFACE_LINK_DIRECTORIES "")

find_library(ORVEL_ICU_UC_STATIC NAMES libicuuc.a HINTS ${ICU_LIBRARY_DIRS} REQUIRED)
add_library(orvel-icu-data-stub STATIC cmake/self-contained/icu_data_stub.c)
target_include_directories(orvel-icu-data-stub PRIVATE ${ICU_INCLUDE_DIRS})
foreach(config IN ITEMS "" _RELEASE _DEBUG _RELWITHDEBINFO)
  set_property(TARGET ICU::uc PROPERTY IMPORTED_LOCATION${config} "${ORVEL_ICU_UC_STATIC}")
endforeach()
set_property(TARGET ICU::uc PROPERTY INTERFACE_LINK_LIBRARIES
             "$<LINK_ONLY:orvel-icu-data-stub>;${CMAKE_DL_LIBS};Threads::Threads")
