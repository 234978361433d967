# The tree-sitter Markdown block and inline grammars, compiled from the pinned package that
# scripts/install-deps unpacks into the build tree.

set(_block "${ORVEL_GRAMMAR_DIR}/tree-sitter-markdown/src")
set(_inline "${ORVEL_GRAMMAR_DIR}/tree-sitter-markdown-inline/src")
if(NOT EXISTS "${_block}/parser.c" OR NOT EXISTS "${_inline}/parser.c")
  message(FATAL_ERROR "Markdown grammars not found in ${ORVEL_GRAMMAR_DIR}; run scripts/install-deps")
endif()

add_library(markdown_grammar_block STATIC "${_block}/parser.c" "${_block}/scanner.c")
target_include_directories(markdown_grammar_block PRIVATE "${_block}")
add_library(markdown_grammar_inline STATIC "${_inline}/parser.c" "${_inline}/scanner.c")
target_include_directories(markdown_grammar_inline PRIVATE "${_inline}")
foreach(t markdown_grammar_block markdown_grammar_inline)
  set_target_properties(${t} PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
  # Generated code: its warnings are not ours to fix.
  target_compile_options(${t} PRIVATE -w -O2)
endforeach()
add_library(markdown_grammar INTERFACE)
target_link_libraries(markdown_grammar INTERFACE markdown_grammar_block markdown_grammar_inline)
