# ORVEL_SELF_CONTAINED: executables that run on any Linux with a recent enough glibc, for the
# tarball scripts/package makes. libstdc++ and libgcc, the tree-sitter runtime and ICU's common
# library are linked statically, and toml++ is compiled in from its headers. ICU's data library
# (about 30 MB) is replaced by an empty package: every ICU call the programs make is answered
# from the property and case tables compiled into libicuuc. simdjson and uriparser, which Debian
# ships without static archives, stay shared; scripts/package copies them into lib/ beside bin/,
# where the executables' RUNPATH finds them.

add_link_options(-static-libstdc++ -static-libgcc)
find_package(Threads REQUIRED)

# Defined before find_package(tomlplusplus), which then keeps it instead of the shared library.
find_path(ORVEL_TOMLPLUSPLUS_INCLUDE_DIR toml++/toml.h REQUIRED)
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ORVEL_TOMLPLUSPLUS_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS TOML_HEADER_ONLY=1)

find_library(ORVEL_TREE_SITTER_STATIC NAMES libtree-sitter.a HINTS ${TREE_SITTER_LIBRARY_DIRS} REQUIRED)
set_property(TARGET PkgConfig::TREE_SITTER PROPERTY INTERFACE_LINK_LIBRARIES "${ORVEL_TREE_SITTER_STATIC}")
set_property(TARGET PkgConfig::TREE_SITTER PROPERTY INTERFACE_LINK_DIRECTORIES "")

find_library(ORVEL_ICU_UC_STATIC NAMES libicuuc.a HINTS ${ICU_LIBRARY_DIRS} REQUIRED)
add_library(orvel-icu-data-stub STATIC cmake/self-contained/icu_data_stub.c)
target_include_directories(orvel-icu-data-stub PRIVATE ${ICU_INCLUDE_DIRS})
foreach(config IN ITEMS "" _RELEASE _DEBUG)
  set_property(TARGET ICU::uc PROPERTY IMPORTED_LOCATION${config} "${ORVEL_ICU_UC_STATIC}")
endforeach()
set_property(TARGET ICU::uc PROPERTY INTERFACE_LINK_LIBRARIES
             "$<LINK_ONLY:orvel-icu-data-stub>;${CMAKE_DL_LIBS};Threads::Threads")

# Installed executables look for their shared libraries in ../lib first.
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")
add_link_options(LINKER:--enable-new-dtags)
