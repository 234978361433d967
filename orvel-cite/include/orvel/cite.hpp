// Citations and cross-references in Markdown text, label blocks, and the bibliography readers
// (BibTeX and CSL-JSON).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/error.hpp"
#include "orvel/hash.hpp"
#include "orvel/platform.hpp"

namespace orvel::cite {

// How a reference is written.
enum class RefForm : std::uint8_t {
  At,        // @key
  Bookdown,  // \@ref(label)
};

// One occurrence of an at sign and a key.
struct CitationRef {
  std::string key;        // without the at sign and without stripped trailing punctuation
  std::size_t start = 0;  // byte offset of the at sign (of the backslash of \@ref)
  std::size_t end = 0;    // start + 1 + key.size() (one past the ")" of \@ref)
  RefForm form = RefForm::At;

  // Where the key itself stands: [key_begin(), key_end()).
  [[nodiscard]] std::size_t key_begin() const {
    return form == RefForm::At ? start + 1 : start + 6;
  }
  [[nodiscard]] std::size_t key_end() const { return form == RefForm::At ? end : end - 1; }

  friend bool operator==(const CitationRef&, const CitationRef&) = default;
};

// The cross-reference syntaxes a project's toolchain declares, beyond the default one
// (@sec:x and {#sec:x}). A default-constructed value declares none: every scan below then
// answers exactly as its overload without Dialects. Any declared dialect also makes \@ an
// escaped at sign, and keeps label definitions in code and HTML comments from counting.
struct Dialects {
  bool quarto = false;    // @fig-x, @Fig-x, {#fig-x}, #| label: fig-x
  bool bookdown = false;  // \@ref(label), {#label}, (\#fig:x), chunk labels, headings' identifiers
  bool crossref = false;  // <div id="fig:x">, @Fig:x, attribute blocks over several lines
  std::vector<std::string> quarto_kinds;  // Quarto's custom kinds: "vid" for @vid-x

  [[nodiscard]] bool any() const { return quarto || bookdown || crossref; }
  friend bool operator==(const Dialects&, const Dialects&) = default;
};

// Whether `line` opens or closes a fenced code block: three backticks or three tildes after its
// leading White_Space. Any fence line closes an open fence, whatever its kind or length.
[[nodiscard]] bool is_fence_line(std::string_view line);

// Every citation and cross-reference outside fenced code and code spans, in text order.
[[nodiscard]] std::vector<CitationRef> citations(std::string_view text);
// The same with the references of `dialects`; an escaped at sign (\@) is none.
[[nodiscard]] std::vector<CitationRef> citations(std::string_view text, const Dialects& dialects);

// Whether `c` may stand in a key: an ASCII letter or digit, or one of + - . / : _
[[nodiscard]] bool is_key_byte(char c);

// Whether the key names a cross-reference (sec:, fig:, eq:, tbl:, lst:).
[[nodiscard]] bool is_xref(std::string_view key);

// The label that `ref` refers to under `dialects` ("fig-x" for @Fig-x in Quarto), or nothing
// when it is a citation. Without dialects: its key when is_xref(key).
[[nodiscard]] std::optional<std::string> label_of(const CitationRef& ref, const Dialects& dialects);

// The key to write in place of `ref`'s key so that it names `label` as it is written: with an
// upper-case first letter where `ref` has one (@Fig-x).
[[nodiscard]] std::string key_naming(const CitationRef& ref, std::string_view label);

// The cross-reference labels defined by {#label} blocks anywhere in the text.
[[nodiscard]] StringSet labels(std::string_view text);
// The labels defined in the text under `dialects`.
[[nodiscard]] StringSet labels(std::string_view text, const Dialects& dialects);

// One label definition: the label, where its construct begins (the "{" of a label block), and
// where its name stands.
struct LabelDefinition {
  std::string label;
  std::size_t start = 0;
  std::size_t key_start = 0;  // the name: [key_start, key_end)
  std::size_t key_end = 0;
  // Whether the name is the label as written, so that writing another there renames it: not so
  // for a heading's automatic identifier, or the "fig:x" of a code chunk labelled "x".
  bool spelled = true;

  friend bool operator==(const LabelDefinition&, const LabelDefinition&) = default;
};
// Every label block of the text (as labels() finds them), in text order, repeats included.
[[nodiscard]] std::vector<LabelDefinition> label_definitions(std::string_view text);
// Every label definition of the text under `dialects`, in text order, repeats included.
[[nodiscard]] std::vector<LabelDefinition> label_definitions(std::string_view text,
                                                             const Dialects& dialects);

// The identifier pandoc gives a heading whose text is `heading` (before it is made unique).
[[nodiscard]] std::string heading_identifier(std::string_view heading);

// One bibliography entry.
struct BibEntry {
  std::string key;
  std::string title;  // the key itself when the entry has no title

  friend bool operator==(const BibEntry&, const BibEntry&) = default;
};

// Entries of a BibTeX text, in file order. Never fails; unreadable text gives fewer entries.
[[nodiscard]] std::vector<BibEntry> parse_bib(std::string_view text);

// Entries of a CSL-JSON text, in array order. Malformed JSON gives no entries.
[[nodiscard]] std::vector<BibEntry> parse_csl_json(std::string_view text);

// The keys alone, exactly as parse_bib / parse_csl_json give them (same order, repeats kept),
// without the cost of reading titles.
[[nodiscard]] std::vector<std::string> parse_bib_keys(std::string_view text);

// parse_bib_keys over a text that arrives in pieces cut anywhere: the same keys, holding only
// the text from the first entry that is not yet closed on.
class BibKeyParser {
 public:
  void feed(std::string_view piece);
  // The keys of the whole text, once every piece has been fed.
  [[nodiscard]] std::vector<std::string> finish() &&;

 private:
  std::string pending_;      // the text the walk has not passed yet
  std::size_t walk_at_ = 0;  // walk again once pending_ holds this many bytes
  std::vector<std::string> keys_;
};
[[nodiscard]] std::vector<std::string> parse_csl_json_keys(std::string_view text);

// What explains a bibliography that gives fewer entries than it seems to hold. Only explanations
// use these; the readers above never depend on them.

// An entry whose closing curly bracket is missing: the reader takes the rest of the text as its
// body, so no entry after it is read.
struct UnclosedEntry {
  std::size_t line = 0;            // of its at sign, from 1
  std::size_t entries_before = 0;  // entries read before it

  friend bool operator==(const UnclosedEntry&, const UnclosedEntry&) = default;
};

// The first (and so the only) unclosed entry of a BibTeX text, or nothing.
[[nodiscard]] std::optional<UnclosedEntry> find_unclosed_bib_entry(std::string_view text);

// Why parse_csl_json finds a text malformed.
struct JsonFault {
  std::size_t line = 0;    // from 1; 0 when the place is not known
  std::size_t column = 0;  // from 1, in characters
  std::string problem;     // "syntax error while parsing value - unexpected ']'; expected ..."

  friend bool operator==(const JsonFault&, const JsonFault&) = default;
};

// The fault that makes parse_csl_json read nothing from `text`, or nothing when the text is
// well-formed JSON (whatever its top level).
[[nodiscard]] std::optional<JsonFault> find_csl_json_fault(std::string_view text);

// The extension of a file name: what follows its last full stop, unless that full stop is the
// first character (".json" has none) or the name is "..".
[[nodiscard]] std::string_view extension_of(std::string_view file_name);

// Reads one bibliography file and parses it with the reader its extension selects ("json":
// CSL-JSON, anything else: BibTeX). Fails only when the file cannot be read as UTF-8 text.
[[nodiscard]] Result<std::vector<BibEntry>> load(const std::filesystem::path& path);

// The file as a load opened it (its identity, for remembering what was read from it).
using Opened = std::optional<platform::OpenedFile>;

// The keys of load(path), in the same order; fails exactly when load fails, with the same error.
// `opened`, when given, gets the file as the read opened it.
[[nodiscard]] Result<std::vector<std::string>> load_keys(const std::filesystem::path& path,
                                                         Opened* opened = nullptr);

// load_keys(path) with what explains its outcome, from the same single read of the file: the
// unclosed entry of a BibTeX file or the fault of a malformed CSL-JSON file.
struct KeysReading {
  std::vector<std::string> keys;
  std::optional<UnclosedEntry> unclosed;
  std::optional<JsonFault> json_fault;
};
[[nodiscard]] Result<KeysReading> load_keys_explained(const std::filesystem::path& path,
                                                      Opened* opened = nullptr);

}  // namespace orvel::cite
