// Word counts: what a reader of the rendered text counts, case by case.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "orvel/lint.hpp"

namespace orvel::lint {
namespace {

TEST(CountWords, WhatAReaderCounts) {
  struct Case {
    std::string_view name;
    std::string text;
    std::size_t words;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"plain prose over lines", "The tide came in.\nIt went out again\n", 8},
      {"punctuation alone is no word", "Wait -- what? * ... \u2014 !\n", 2},
      {"joined forms are one word", "well-known don't 1984 caf\u00E9 \u6F6E @oak99 e.g.\n", 7},
      {"heading markers and its attribute",
       "# The Sea {#sec:sea .unnumbered}\n\nText.\n\nSetext\n======\n", 4},
      {"an attribute anywhere", "![A map](map.png){#fig:map}\n", 2},
      {"link text counts, its destination and title do not",
       "See [the tide tables](https://example.org/a/b?c=d \"Tide tables\").\n", 4},
      {"a destination with parentheses", "[Wave](https://x.org/w_(physics)) breaks\n", 2},
      {"a link definition renders as nothing", "[tides]: https://example.org/tides\nWord\n", 1},
      {"HTML comments, inline and over lines",
       "One <!-- not this --> two\n<!--\nnone of\nthese\n-->three\n", 3},
      {"a comment joins the text around it", "sea<!-- x -->shore\n", 1},
      {"fenced code, backticks and tildes",
       "Before\n```python\nx = 1\nprint(x)\n```\n~~~~\n```\nstill code\n~~~~\nAfter\n", 2},
      {"an unclosed fence runs to the end", "Text\n```\ncode words here\n", 1},
      {"indented code after a blank line", "Para\n\n    code here\n    more code\n\nEnd\n", 2},
      {"an indented line continuing a paragraph is prose", "Para\n    goes on\n", 3},
      {"indented text inside a list is prose", "- item one\n\n    more of it\n", 5},
      {"code spans are text", "Run `make all` now\n", 4},
      {"markup inside a code span is not", "`[a](b)` and `<!--` end\n", 3},
      {"emphasis and quotes", "> *Quoted* and **strong** _words_\n", 4},
      {"ordered list numbers are read", "1. First\n2. Second\n", 4},
      {"unbalanced markup is text", "a ]( b {# c ` d\n", 4},
      {"CRLF line ends", "One two\r\n\r\n```\r\nx\r\n```\r\nthree\r\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count_words(c.text), c.words);
  }
}

}  // namespace
}  // namespace orvel::lint
