// Tests for the incremental outline: random edit sequences checked against fresh parses, the
// edit computation, cancellation and the guards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "md_internal.hpp"
#include "orvel/md.hpp"

namespace orvel::md {

void PrintTo(const OutlineEntry& e, std::ostream* os);

namespace {

using Entries = std::vector<OutlineEntry>;

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Pieces of Markdown that open, close or break blocks, and plain prose between them.
constexpr std::string_view fragments[] = {
    "# ",
    "## ",
    "###### ",
    "####### ",
    "#",
    " ##",
    " #\n",
    "# Title\n",
    "## Two ##\n",
    "Title\n",
    "===\n",
    "---\n",
    "=",
    "-",
    "- ",
    "* ",
    "+ ",
    "1. ",
    "2) ",
    "> ",
    ">",
    "  ",
    "    ",
    "\t",
    "```\n",
    "```",
    "~~~\n",
    "~~~",
    "````\n",
    "```python\n",
    "\n",
    "\n\n",
    "\r\n",
    "\r",
    "\0",
    "word ",
    "Some prose, with words.\n",
    "\u00E9",
    "\U0001F600",
    "***\n",
    "___\n",
    "<div>\n",
    "</div>\n",
    "<!-- ",
    " -->\n",
    "| a | b |\n",
    "|---|---|\n",
    "[ref]: /url\n",
    "+++\n",
    "- [ ] task\n",
    "\\",
    "`",
    "{#sec:x}",
    "\n\n# Part\n\n",
    "\n\n## Part\n",
    "\n\n###\n",
    "\n\n#\tTab\n",
};

class EditStream {
 public:
  explicit EditStream(std::uint32_t seed) : random_(seed) {}

  std::string document() {
    std::string text;
    const std::size_t pieces = pick(60);
    for (std::size_t i = 0; i < pieces; ++i) text += fragment();
    return text;
  }

  // Sections under ATX headings, of prose with now and then a random fragment, so that the
  // text can be cut before most headings until edits open blocks that span them.
  std::string sections(std::size_t count) {
    constexpr std::string_view prose[] = {"Some prose, with words.\n", "- an item\n", "> quoted\n",
                                          "\n"};
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      text += std::string(1 + pick(2), '#') + " Part " + std::to_string(i) + "\n\n";
      for (std::size_t lines = pick(6); lines > 0; --lines) {
        text += pick(7) == 0 ? fragment() : prose[pick(std::size(prose) - 1)];
      }
      text += "\n\n";
    }
    return text;
  }

  // A chapter as writers keep one: front matter, then sections of prose, list items, quotes,
  // code fences and comments, each heading after a blank line.
  std::string chapter(std::size_t count) {
    constexpr std::string_view blocks[] = {"Some prose, with words.\nAnd a second line.\n",
                                           "- an item\n- another\n  more\n",
                                           "> quoted\n> # quoted heading\n",
                                           "```\n# not a heading\n\n## nor this\n```\n",
                                           "<!-- note\n\n# hidden -->\n",
                                           "1. first\n\n   # in the item\n"};
    std::string text = pick(1) == 0 ? "---\ntitle: A chapter\n---\n\n" : "+++\ntitle = 1\n+++\n\n";
    for (std::size_t i = 0; i < count; ++i) {
      text += std::string(1 + pick(2), '#') + " Part " + std::to_string(i) + "\n\n";
      for (std::size_t n = 1 + pick(2); n > 0; --n) {
        text += blocks[pick(std::size(blocks) - 1)];
        text += '\n';
      }
    }
    return text;
  }

  // Prose as most chapters are written: headings, paragraphs, list items, fenced code and the
  // marks a line of prose may open with, now and then a line of another kind.
  std::string prose(std::size_t count) {
    constexpr std::string_view lines[] = {"Some prose, with words.\n",
                                          "*Emphasis* first.\n",
                                          "**Strong** first.\n",
                                          "_Under_ score.\n",
                                          "\"Quoted,\" she said.\n",
                                          "(An aside.)\n",
                                          "1999 was a year.\n",
                                          "\u201CCurly\u201D quotes.\n",
                                          "`code` span.\n",
                                          "- an item\n",
                                          "* an item\n",
                                          "+ an item\n",
                                          "  continued\n",
                                          "  - nested item\n",
                                          "    deeper text\n",
                                          "\n",
                                          "\n",
                                          "```\n# not a heading\n```\n",
                                          "~~~~ info\n## nor this\n~~~~\n",
                                          "```python\n",
                                          "# Heading\n",
                                          "## Heading ##\n",
                                          "###### Six\n",
                                          "#\n",
                                          "See @key and {#sec:x}.\n",
                                          "\\# escaped\n",
                                          "~~struck~~ text\n",
                                          "12) not simple\n",
                                          "> quoted\n",
                                          "Title\n===\n",
                                          "a | b\n",
                                          "<div>\n",
                                          "    ```\n",
                                          "-- dashes\n",
                                          "#tag\n"};
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      text += std::string(1 + pick(2), '#') + " Part " + std::to_string(i) + "\n\n";
      for (std::size_t n = pick(8); n > 0; --n) {
        // Mostly the first lines, which keep the text simple.
        const std::size_t last = pick(40) == 0 ? std::size(lines) - 1 : 26;
        text += lines[pick(last)];
      }
      text += '\n';
    }
    return text;
  }

  // A keystroke or a few: one to six characters typed or deleted at a random place.
  void small_edit(std::string& text) {
    constexpr std::string_view typed = "#`~-+>*<!\n\n x";
    const std::size_t at = position(text);
    const std::size_t count = 1 + pick(5);
    if (pick(1) == 0) {
      std::string keys;
      for (std::size_t i = 0; i < count; ++i) keys += typed[pick(typed.size() - 1)];
      text.insert(at, keys);
    } else {
      text.erase(at, boundary(text, std::min(text.size(), at + count)) - at);
    }
  }

  // One random edit of `text`, in place.
  void edit(std::string& text) {
    const std::size_t kind = pick(10);
    if (kind < 5) {
      text.insert(position(text), fragment());
    } else if (kind < 8) {
      const std::size_t from = position(text);
      const std::size_t to = boundary(text, std::min(text.size(), from + pick(24)));
      text.erase(from, to - from);
    } else if (kind < 9) {
      const std::size_t from = position(text);
      const std::size_t to = boundary(text, std::min(text.size(), from + pick(8)));
      text.replace(from, to - from, fragment());
    } else {
      // Cut a stretch and paste it elsewhere.
      const std::size_t from = position(text);
      const std::size_t to = boundary(text, std::min(text.size(), from + pick(200)));
      const std::string moved = text.substr(from, to - from);
      text.erase(from, to - from);
      text.insert(position(text), moved);
    }
  }

 private:
  std::size_t pick(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound)(random_);
  }

  std::string_view fragment() { return fragments[pick(std::size(fragments) - 1)]; }

  static std::size_t boundary(std::string_view text, std::size_t at) {
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
  }

  // A character boundary; half the time the start of a line, where block structure lives.
  std::size_t position(std::string_view text) {
    std::size_t at = boundary(text, pick(text.size()));
    if (pick(1) == 0) {
      const std::size_t lf = text.rfind('\n', at == 0 ? 0 : at - 1);
      at = (lf == std::string_view::npos || at == 0) ? 0 : lf + 1;
    }
    return at;
  }

  std::mt19937 random_;
};

// Trackers that cut their texts into pieces wherever they can (1), every few lines (48), and
// at the size they use by default.
constexpr std::size_t piece_sizes[] = {1, 48, internal::default_piece_bytes};

struct Trackers {
  Trackers() {
    for (std::size_t i = 0; i < std::size(piece_sizes); ++i) {
      internal::TrackerTuning::set_piece_bytes(all[i], piece_sizes[i]);
    }
  }
  OutlineTracker all[std::size(piece_sizes)];
};

// How the versions of a random edit sequence are made.
struct EditRun {
  std::uint32_t seed = 0;
  int sequences = 0;
  int steps = 0;
  enum class Text { fragments, sections, chapter, prose } text = Text::fragments;
  std::size_t sections = 0;  // of the first version, unless of fragments
  int edits = 1;             // between two versions, small ones in a chapter
};

// Random edit sequences, each version's outline from every tracker checked against a fresh
// parse. Every few steps a version is first offered with the cancellation flag already raised:
// the tracker either finishes anyway (a small text) with the right outline, or gives nothing
// and must then still be right about the next version. Returns the number of versions some
// tracker held in more than two pieces, so that callers can tell the cuts were exercised.
int check_random_edits(const EditRun& run) {
  const std::uint32_t seed = run.seed;
  EditStream stream(seed);
  Md fresh;
  const std::atomic<std::size_t> cancelled{1};
  int cut_up = 0;
  for (int sequence = 0; sequence < run.sequences; ++sequence) {
    Trackers trackers;
    std::string text = run.text == EditRun::Text::fragments  ? stream.document()
                       : run.text == EditRun::Text::sections ? stream.sections(run.sections)
                       : run.text == EditRun::Text::prose    ? stream.prose(run.sections)
                                                             : stream.chapter(run.sections);
    std::string before;
    for (int step = 0; step < run.steps; ++step) {
      const Entries want = fresh.outline(text);
      bool was_cut_up = false;
      for (std::size_t i = 0; i < std::size(piece_sizes); ++i) {
        OutlineTracker& tracker = trackers.all[i];
        const auto fail = [&](std::string_view what) {
          ADD_FAILURE() << what << "; seed " << seed << ", sequence " << sequence << ", step "
                        << step << ", pieces of " << piece_sizes[i] << " bytes\n--- before:\n"
                        << escaped(before) << "\n--- after:\n"
                        << escaped(text);
          return cut_up;
        };
        if (step % 7 == 3) {
          const std::optional<Entries> abandoned = tracker.outline(text, &cancelled);
          if (abandoned && *abandoned != want) return fail("outline differs despite the flag");
        }
        const std::optional<Entries> got = tracker.outline(text);
        if (!got) return fail("no outline without a flag");
        if (*got != want) return fail("outline differs");
        was_cut_up = was_cut_up || internal::TrackerTuning::pieces(tracker) > 2;
      }
      cut_up += was_cut_up ? 1 : 0;
      before = text;
      for (int i = 0; i < run.edits; ++i) {
        if (run.text == EditRun::Text::chapter || run.text == EditRun::Text::prose) {
          stream.small_edit(text);
        } else {
          stream.edit(text);
        }
      }
    }
  }
  return cut_up;
}

TEST(OutlineTracker, RandomEditSequencesMatchFreshParses) {
  EXPECT_GT(check_random_edits({.seed = 20240611, .sequences = 40, .steps = 150}), 500);
}

// Longer texts cut into many pieces, so that edits meet pieces away from the ends, spans grow
// past cuts they break, and are cut again once the cuts are back.
TEST(OutlineTracker, RandomEditsOfSectionedTextsMatchFreshParses) {
  EXPECT_GT(check_random_edits({.seed = 77,
                                .sequences = 12,
                                .steps = 250,
                                .text = EditRun::Text::sections,
                                .sections = 40}),
            2000);
}

// Several edits far apart between two calls: each changed stretch is parsed again between
// pieces found unchanged, in front matter, fences, comments, list items and headings alike.
TEST(OutlineTracker, ScatteredEditsBetweenCallsMatchFreshParses) {
  struct Case {
    std::string_view name;
    EditRun run;
    int cut_up;  // versions held in more than two pieces, at least
  };
  const Case cases[] = {
      {"keystrokes in a chapter",
       {.seed = 5, .sequences = 4, .steps = 100, .text = EditRun::Text::chapter, .sections = 30},
       350},
      {"three keystrokes apart",
       {.seed = 6,
        .sequences = 4,
        .steps = 100,
        .text = EditRun::Text::chapter,
        .sections = 30,
        .edits = 3},
       250},
      {"ten keystrokes apart",
       {.seed = 7,
        .sequences = 4,
        .steps = 100,
        .text = EditRun::Text::chapter,
        .sections = 30,
        .edits = 10},
       150},
      {"four edits of sections apart",
       {.seed = 8,
        .sequences = 6,
        .steps = 100,
        .text = EditRun::Text::sections,
        .sections = 40,
        .edits = 4},
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GE(check_random_edits(c.run), c.cut_up);
  }
}

// The outline read without the grammar, where the lines allow it, is the grammar's, and so are
// the outlines of the versions a tracker that started from it follows.
TEST(SimpleOutline, AgreesWithTheGrammarWhereverItReads) {
  struct Case {
    std::string_view text;
    bool read;  // whether the lines allow it
  };
  const Case cases[] = {
      {"", true},
      {"# A\n\nProse.\n## B ##\n#\n###### C\n", true},
      {"- item\n# After an item\n* item\n+ item\n  continued\n", true},
      {"Prose\n```\n# code\n````\nmore\n```\n# In code\n", true},
      {"~~~ info\n# in\n~~~\n# out\n", true},
      {"```python\n# in\n```\n# out\n", true},
      {"~~~\n# in\n~~~~ \n# out?\n", false},
      {"~~~+~ info\n# x\n", false},
      {"~~~\n*`~~~~~\n# x\n", false},
      {"Prose\n# last", false},
      {"# Heading\nprose, last", true},
      {"```\nunclosed\n# in code\n", true},
      {"*a* **b** _c_ `d` ~~e~~ \"f\" (g) 7 is 7\n\u00E9t\u00E9\n", true},
      {"# Bad \xFF title\n", false},
      {"Title\n===\n", false},
      {"Title\n---\n", false},
      {"---\ntitle: x\n---\n", false},
      {"> # quoted\n", false},
      {"1. # in a list\n", false},
      {"- # in a list\n", false},
      {"  # indented\n", false},
      {"#\ttab\n", false},
      {"####### seven\n", false},
      {"#tag\n", false},
      {"a | b\n--|--\n", false},
      {"<div>\n# in html\n</div>\n", false},
      {"```\n  ```\n# in code?\n", false},
      {"```\n``` trailing\n# in code?\n", false},
      {"``` info `tick`\n# x\n", false},
      {"***\n", false},
      {"[ref]: /url\n", false},
      {"Line\r\n# CR\r\n", false},
      {std::string_view("# A\0B\n", 7), false},
      {"\tcode\n", false},
  };
  Md fresh;
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    const std::optional<internal::SimpleOutline> simple = internal::simple_outline(c.text);
    EXPECT_EQ(simple.has_value(), c.read);
    if (simple) {
      EXPECT_EQ(simple->entries, fresh.outline(c.text));
    }
  }

  // Every version of random edit sequences, from texts of prose and texts of any fragments;
  // and the first outline of each by a tracker, which reads what it can without the grammar
  // and parses the rest.
  EditStream stream(4242);
  int read = 0;
  for (int sequence = 0; sequence < 200; ++sequence) {
    std::string text = sequence % 4 ? stream.prose(6) : stream.document();
    for (int step = 0; step < 20; ++step) {
      const Entries want = fresh.outline(text);
      if (const auto simple = internal::simple_outline(text)) {
        ++read;
        ASSERT_EQ(simple->entries, want) << escaped(text);
      }
      if (step % 5 == 0) {
        Trackers first;
        for (OutlineTracker& tracker : first.all)
          ASSERT_EQ(tracker.outline(text), want) << escaped(text);
      }
      stream.small_edit(text);
    }
  }
  EXPECT_GT(read, 150);

  EXPECT_GE(check_random_edits({.seed = 9,
                                .sequences = 8,
                                .steps = 60,
                                .text = EditRun::Text::prose,
                                .sections = 30,
                                .edits = 2}),
            300);
}

TEST(OutlineTracker, TextEditSpansTheChangeWithRowsAndByteColumns) {
  using internal::Point;
  using internal::TextEdit;
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "line\n";
  std::string changed = lines;
  changed[1203] = 'N';  // line 240, column 3
  struct Case {
    std::string_view name;
    std::string before;
    std::string after;
    std::optional<TextEdit> want;
  };
  const Case cases[] = {
      {"equal texts", "a\nb", "a\nb", std::nullopt},
      {"typed in a later line", "ab\ncd\n", "ab\ncXd\n", TextEdit{4, 4, 5, {1, 1}, {1, 1}, {1, 2}}},
      {"deletion across line ends", "ab\ncd\nef", "ab\nf",
       TextEdit{3, 7, 3, {1, 0}, {2, 1}, {1, 0}}},
      {"appended to a run", "aaa", "aaaa", TextEdit{3, 3, 4, {0, 3}, {0, 3}, {0, 4}}},
      {"CR is an ordinary column", "a\r\nb", "a\r\r\nb", TextEdit{2, 2, 3, {0, 2}, {0, 2}, {0, 3}}},
      {"shared lead byte stays in the edit", "x\u00E9", "x\u00E8",
       TextEdit{1, 3, 3, {0, 1}, {0, 3}, {0, 3}}},
      {"shared trail byte stays in the edit", "\u00E9y", "\u0129y",
       TextEdit{0, 2, 2, {0, 0}, {0, 2}, {0, 2}}},
      {"past the compared blocks", lines, changed,
       TextEdit{1203, 1204, 1204, {240, 3}, {240, 4}, {240, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TextEdit> got = internal::text_edit(c.before, c.after);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_EQ(std::vector<std::uint32_t>({got->start, got->old_end, got->new_end}),
              std::vector<std::uint32_t>({c.want->start, c.want->old_end, c.want->new_end}));
    EXPECT_TRUE(got->start_point == c.want->start_point);
    EXPECT_TRUE(got->old_end_point == c.want->old_end_point);
    EXPECT_TRUE(got->new_end_point == c.want->new_end_point);
  }
}

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

using namespace std::string_literals;

// A NUL is one ordinary character: no heading after it is lost, none is made of it, offsets
// count it and titles keep it.
TEST(OutlineTracker, NulBytesAreOrdinaryCharacters) {
  // Past 64 KiB, so that the parser is handed more than one piece before the first NUL, with
  // a two-byte character across the piece size.
  std::string long_prose = "x";
  long_prose += repeat("\u00E9", 40000);
  long_prose += "\n\n";
  const std::size_t after_prose = long_prose.size();
  struct Case {
    std::string_view name;
    std::string text;
    Entries want;
  };
  const Case cases[] = {
      {"headings after a NUL", "# A\n\nz\0\n\n# C\n"s, {{1, "A", 0}, {1, "C", 9}}},
      {"a NUL before the marker, as a letter there", "\0# X\n"s, {}},
      {"title keeps the NUL", "# A\0B\n"s, {{1, "A\0B"s, 0}}},
      {"setext paragraph with a NUL", "Title\0\n===\n"s, {{1, "Title\0"s, 0}}},
      {"no HTML tag name made of it", "<div\0>\n# X\n"s, {{1, "X", 7}}},
      {"inside a fence", "```\n\0\n```\n# After\n"s, {{1, "After", 10}}},
      {"a long run", repeat("\0"s, 200) + "\n\n# After\n", {{1, "After", 202}}},
      {"after a long stretch",
       long_prose + "\0\n\n## End \0\n"s,
       {{2, "End \0"s, after_prose + 3}}},
  };
  Md md;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(md.outline(c.text), c.want);
    // Incrementally: the NUL-free version first, then the NULs typed in.
    std::string without = c.text;
    std::erase(without, '\0');
    OutlineTracker tracker;
    ASSERT_TRUE(tracker.outline(without));
    EXPECT_EQ(tracker.outline(c.text), c.want);
  }
}

std::string manuscript(std::size_t sections) {
  std::string text;
  for (std::size_t i = 0; i < sections; ++i) {
    text += "## Section " + std::to_string(i) + "\n\n";
    text += "Some prose with *emphasis*, a [link](http://x.org) and `code`.\n";
    text += "- a list item\n- another one\n\n> quoted\n\n```\n# not a heading\n```\n\n";
  }
  return text;
}

TEST(OutlineTracker, CancelledCallGivesNothingAndKeepsThePreviousVersion) {
  const std::string first = manuscript(300);
  std::string second = first;
  second.insert(second.size() / 2, "\n# Inserted\n\n");
  std::string third = second;
  third.replace(third.find("## Section 7\n"), 2, "###");

  Md fresh;
  OutlineTracker tracker;
  ASSERT_EQ(tracker.outline(first), fresh.outline(first));
  const std::atomic<std::size_t> cancelled{1};
  EXPECT_FALSE(tracker.outline(second, &cancelled));
  EXPECT_EQ(tracker.outline(third), fresh.outline(third));
  EXPECT_FALSE(tracker.outline(second, &cancelled));
  const std::atomic<std::size_t> running{0};
  EXPECT_EQ(tracker.outline(second, &running), fresh.outline(second));
}

TEST(OutlineTracker, GuardedTextsGiveEmptyOutlinesAndForgetTheTree) {
  const std::string good = "# Top\n\nText\n";
  const std::string deep = good + repeat(">", 100000) + " # Deep\n";
  OutlineTracker tracker;
  ASSERT_EQ(tracker.outline(good), (Entries{{1, "Top", 0}}));
  EXPECT_EQ(tracker.outline(deep), Entries{});
  EXPECT_EQ(tracker.outline(good + "## More\n"), (Entries{{1, "Top", 0}, {2, "More", 12}}));

  // Typed between pieces kept unchanged on both sides.
  const std::string long_text = manuscript(200);
  std::string deep_inside = long_text;
  deep_inside.insert(deep_inside.find("## Section 100\n"), repeat(">", 100000) + "\n\n");
  Md fresh;
  ASSERT_EQ(tracker.outline(long_text), fresh.outline(long_text));
  ASSERT_GT(internal::TrackerTuning::pieces(tracker), 50u);
  EXPECT_EQ(tracker.outline(deep_inside), Entries{});
  EXPECT_EQ(tracker.outline(long_text), fresh.outline(long_text));
}

// Front matter runs to a closing line however far on, past headings the pieces before that
// line would be cut at: the first piece is not cut unless its own parse shows it closed.
TEST(OutlineTracker, FrontMatterClosedAfterHeadingsIsOneBlock) {
  const std::string sections = "\n\n# A\n\nText\n\n## B\n\nMore\n\n";
  const std::vector<std::string> versions[] = {
      {"---" + sections, "---" + sections + "---\n", "---" + sections + "---\n# C\n",
       "---" + sections + "--\n# C\n"},
      {"+++" + sections + "+++\n", "++" + sections + "+++\n", "+++" + sections + "+++\n"},
      {"  ---\ntitle: x\n---\n" + sections, "  ---\ntitle: x\n--\n" + sections + "---\n"},
  };
  Md fresh;
  for (const std::vector<std::string>& texts : versions) {
    Trackers trackers;
    for (const std::string& text : texts) {
      SCOPED_TRACE(escaped(text));
      for (OutlineTracker& tracker : trackers.all)
        EXPECT_EQ(tracker.outline(text), fresh.outline(text));
    }
  }
}

TEST(OutlineTracker, ForgetAndMoveKeepResultsRight) {
  OutlineTracker tracker;
  ASSERT_EQ(tracker.outline("# A\n"), (Entries{{1, "A", 0}}));
  tracker.forget();
  EXPECT_EQ(tracker.outline("# A\n\n## B\n"), (Entries{{1, "A", 0}, {2, "B", 5}}));
  OutlineTracker moved(std::move(tracker));
  EXPECT_EQ(moved.outline("# A\n\nB\n-\n"), (Entries{{1, "A", 0}, {2, "B", 5}}));
  tracker = std::move(moved);
  EXPECT_EQ(tracker.outline("# A\n"), (Entries{{1, "A", 0}}));
}

}  // namespace
}  // namespace orvel::md
