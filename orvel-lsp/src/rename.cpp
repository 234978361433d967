// The renaming of a label.
#include "rename.hpp"

#include <utility>
#include <vector>

#include "key_places.hpp"
#include "orvel/analysis/positions.hpp"
#include "orvel/ascii.hpp"
#include "orvel/cite.hpp"

namespace orvel::lsp {
using namespace analysis;

namespace {

// Whether `name` is a cross-reference key a label may be renamed to (and so back from).
bool is_key(const std::string& name, const cite::Dialects& d) {
  bool key_bytes = !name.empty();
  for (const char c : name) key_bytes = key_bytes && cite::is_key_byte(c) && c != '.';
  const char last = name.empty() ? '\0' : name.back();
  const bool dialect_key =
      d.any() && key_bytes && last != ':' && last != '-' &&
      (d.bookdown || cite::label_of(cite::CitationRef{name, 0, name.size() + 1}, d) == name);
  return dialect_key || (cite::is_xref(name) && key_bytes && last != ':' && last != '-' &&
                         name.size() >= 4 && (name.size() != 4 || name[2] == ':'));
}

// Why `name` cannot be a label's new name, or nothing when it can.
std::optional<std::string> refusal(std::string_view text, const std::string& name,
                                   const Manuscript* manuscript, const cite::Dialects& d) {
  if (!is_key(name, d))
    return "'" + name +
           "' is not a cross-reference key: it begins with sec:, fig:, eq:, tbl: or lst:, goes on "
           "with letters, digits or + - / : _, and does not end with : or -";
  if (cite::labels(text, d).contains(name))
    return "{#" + name + "} is already defined in this chapter";
  if (manuscript != nullptr) {
    if (const auto first = manuscript->first_definition(name))
      return "{#" + name + "} is already defined in " + manuscript->relative(*first->path);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PrepareRenameResult> prepare_rename(Workspace& workspace,
                                                  const TextDocumentPositionParams& p) {
  const Text text = workspace.document(p.document.uri);
  const std::optional<KeyAt> at = text ? key_at(*text, position_to_offset(*text, p.position),
                                                dialects_of(workspace, p.document.uri))
                                       : std::nullopt;
  // Citation keys belong to the writer's reference manager: not renamed here. Nor is a label
  // that no key could be renamed back to ("{#sec:}").
  if (!at || !at->xref || !is_key(at->key, dialects_of(workspace, p.document.uri)))
    return std::nullopt;
  PositionCursor positions(*text);
  const Position start = positions(at->start);
  return PrepareRenameResult{{start, positions(at->end)}, at->key};
}

RenameOutcome rename(Workspace& workspace, const RenameParams& p) {
  const Text text = workspace.document(p.document.uri);
  const cite::Dialects& dialects = dialects_of(workspace, p.document.uri);
  const std::optional<KeyAt> at =
      text ? key_at(*text, position_to_offset(*text, p.position), dialects) : std::nullopt;
  if (!at || !at->xref || !is_key(at->key, dialects))
    return {std::nullopt, "Only a cross-reference label can be renamed"};
  if (p.new_name == at->key) return {};
  if (auto why = refusal(*text, p.new_name, workspace.manuscript_of(p.document.uri), dialects))
    return {std::nullopt, std::move(why)};
  // A reference written with a capital keeps it (@Fig-x).
  std::string capitalised = p.new_name;
  if (!capitalised.empty() && is_ascii_lower(capitalised[0]))
    capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
  // The edits of each document: its labels, then its cross-references.
  WorkspaceEdit edit;
  for (const Searched& d : key_scope(workspace, p.document, *text)) {
    std::vector<TextEdit> edits;
    if (const KeyPlaces::Places* places = d.find(at->key)) {
      // A label the text does not spell (a heading's identifier) cannot be renamed by edits.
      if (places->unspelled)
        return {std::nullopt, "'" + at->key + "' is not written as a label in " + d.uri};
      for (const Range& r : places->labels) edits.push_back({r, p.new_name});
      for (std::size_t i = 0; i < places->uses.size(); ++i)
        edits.push_back({places->uses[i], places->capital[i] ? capitalised : p.new_name});
    }
    if (!edits.empty() || edit.changes.empty()) edit.changes.emplace_back(d.uri, std::move(edits));
  }
  return {std::move(edit), std::nullopt};
}

}  // namespace orvel::lsp
