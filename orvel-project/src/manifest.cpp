// orvel.toml text to Manifest: TOML syntax first, then the strict kind of every known key.
#include <toml++/toml.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvel/error.hpp"
#include "orvel/project.hpp"

namespace orvel::project {
namespace {

// Turns a node kind into the noun phrase used in messages. The kind none, and any kind the switch
// does not list, fall through to "nothing".
std::string_view kind_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a float";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

// " (line 2, column 15)", the place a syntax error or a value of the wrong kind starts at;
// nothing when the reader kept no place.
std::string place(const toml::source_position& at) {
  // A position is false when the reader kept no place for the node, so the message gets no suffix
  // at all.
  if (!at) return {};
  return " (line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ")";
}

// "TABLE.KEY: expected EXPECTED, found KIND (line L, column C)".
std::string kind_message(std::string_view table, std::string_view key, std::string_view expected,
                         const toml::node& found) {
  std::string message(table);
  message += '.';
  message += key;
  message += ": expected ";
  message += expected;
  message += ", found ";
  message += kind_name(found.type());
  message += place(found.source().begin);
  return message;
}

// A wrong kind under project is a hard Error that ends parsing. Its key is always prefixed with
// "project".
Error wrong_kind(std::string_view key, std::string_view expected, const toml::node& found) {
  return Error(kind_message("project", key, expected, found));
}

// Reads a text key; a present value of any other kind is an error, not an absence.
std::optional<Error> read_text(const toml::table& meta, std::string_view key,
                               std::optional<std::string>& out) {
  const toml::node* node = meta.get(key);
  // An absent key leaves out untouched, so a missing title stays empty rather than failing.
  if (node == nullptr) return std::nullopt;
  const toml::value<std::string>* text = node->as_string();
  if (text == nullptr) return wrong_kind(key, "a string", *node);
  out = text->get();
  return std::nullopt;
}

// Only the first element that is not a string is reported, by its index. For example, files =
// ["a.md", 2] gives "project.files[1]: expected a string, found an integer" and fails the whole
// manifest.
std::optional<Error> read_files(const toml::table& meta, std::vector<std::string>& out) {
  const toml::node* node = meta.get("files");
  if (node == nullptr) return std::nullopt;
  const toml::array* list = node->as_array();
  if (list == nullptr) return wrong_kind("files", "an array of strings", *node);
  out.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::node& item = *list->get(i);
    const toml::value<std::string>* text = item.as_string();
    if (text == nullptr) return wrong_kind("files[" + std::to_string(i) + "]", "a string", item);
    out.push_back(text->get());
  }
  return std::nullopt;
}

// Only a TOML integer counts: a float such as 3.0 or a quoted "3" is a different kind, even
// where the reader would happily convert it.
std::optional<Error> read_word_target(const toml::table& meta, std::optional<std::uint64_t>& out) {
  const toml::node* node = meta.get("word_target");
  if (node == nullptr) return std::nullopt;
  const toml::value<std::int64_t>* number = node->as_integer();
  if (number == nullptr) return wrong_kind("word_target", "a non-negative integer", *node);
  const std::int64_t value = number->get();
  // An integer of the right kind can still be negative, and this message gives its value instead
  // of a place. For example, -5 gives "project.word_target: expected a non-negative integer, found
  // -5". This check is what makes the cast below lossless.
  if (value < 0)
    return Error("project.word_target: expected a non-negative integer, found " +
                 std::to_string(value));
  out = static_cast<std::uint64_t>(value);
  return std::nullopt;
}

// Problems in check are plain strings collected beside the table, not Errors, and carry the
// "check" prefix.
std::string kind_problem(std::string_view key, std::string_view expected, const toml::node& found) {
  return kind_message("check", key, expected, found);
}

CheckTable::Item item_of(const toml::value<std::string>& text) {
  const toml::source_position& at = text.source().begin;
  return {text.get(), at ? at.line : 0, at ? at.column : 0};
}

void read_check_text(const toml::table& check, std::string_view key,
                     std::optional<CheckTable::Item>& out, std::vector<std::string>& problems) {
  const toml::node* node = check.get(key);
  if (node == nullptr) return;
  // A value of the wrong kind adds a problem and leaves out unset, exactly as if the key were
  // absent.
  if (const toml::value<std::string>* text = node->as_string()) {
    out = item_of(*text);
  } else {
    problems.push_back(kind_problem(key, "a string", *node));
  }
}

void read_check_list(const toml::table& check, std::string_view key,
                     std::optional<std::vector<CheckTable::Item>>& out,
                     std::vector<std::string>& problems) {
  const toml::node* node = check.get(key);
  if (node == nullptr) return;
  const toml::array* list = node->as_array();
  if (list == nullptr) {
    problems.push_back(kind_problem(key, "an array of strings", *node));
    return;
  }
  std::vector<CheckTable::Item> items;
  items.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::node& item = *list->get(i);
    const toml::value<std::string>* text = item.as_string();
    // One element that is not a string drops the whole list: out stays unset and only that index
    // is named. For example, allow = ["a", 1] gives "check.allow[1]: expected a string, found an
    // integer" and no allow list at all.
    if (text == nullptr) {
      problems.push_back(
          kind_problem(std::string(key) + "[" + std::to_string(i) + "]", "a string", item));
      return;
    }
    items.push_back(item_of(*text));
  }
  out = std::move(items);
}

void read_check_flag(const toml::table& check, std::string_view key, std::optional<bool>& out,
                     std::vector<std::string>& problems) {
  const toml::node* node = check.get(key);
  if (node == nullptr) return;
  if (const toml::value<bool>* flag = node->as_boolean()) {
    out = flag->get();
  } else {
    problems.push_back(kind_problem(key, "a boolean", *node));
  }
}

// The table `check`: its problems never fail the manifest, they leave their key out.
CheckTable read_check(const toml::node& node) {
  CheckTable out;
  const toml::table* check = node.as_table();
  // A check that is not a table, such as check = 3, yields one problem and leaves all four keys
  // unset.
  if (check == nullptr) {
    out.problems.push_back("check: expected a table, found " + std::string(kind_name(node.type())) +
                           place(node.source().begin));
    return out;
  }
  // Every reader runs even after an earlier one reports a problem, so each bad key in the table is
  // listed.
  read_check_text(*check, "cross_references", out.cross_references, out.problems);
  read_check_list(*check, "disable", out.disable, out.problems);
  read_check_list(*check, "allow", out.allow, out.problems);
  read_check_flag(*check, "conventions", out.conventions, out.problems);
  return out;
}

Error syntax_error(const toml::parse_error& e) {
  return Error(std::string(e.description()) + place(e.source().begin));
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text) {
  toml::table document;
  try {
    // toml::parse throws parse_error on bad syntax. It is caught here and becomes an Error
    // carrying the place where the syntax error starts.
    document = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return syntax_error(e);
  }

  Manifest manifest;
  // check is read first, but its problems reach the caller only if project also parses.
  if (const toml::node* check = document.get("check")) manifest.check = read_check(*check);
  const toml::node* project = document.get("project");
  // A document with no project table is valid and keeps default metadata.
  if (project == nullptr) return manifest;
  const toml::table* meta = project->as_table();
  if (meta == nullptr) {
    return Error("project: expected a table, found " + std::string(kind_name(project->type())) +
                 place(project->source().begin));
  }

  Meta& m = manifest.project;
  // Keys are read in this fixed order and the first bad one returns. For example, with title = 1
  // and author = 2, only title is reported.
  if (auto e = read_text(*meta, "title", m.title)) return std::move(*e);
  if (auto e = read_text(*meta, "author", m.author)) return std::move(*e);
  if (auto e = read_files(*meta, m.files)) return std::move(*e);
  if (auto e = read_text(*meta, "template", m.template_)) return std::move(*e);
  if (auto e = read_text(*meta, "bibliography", m.bibliography)) return std::move(*e);
  if (auto e = read_text(*meta, "output", m.output)) return std::move(*e);
  if (auto e = read_word_target(*meta, m.word_target)) return std::move(*e);
  return manifest;
}

}  // namespace orvel::project
