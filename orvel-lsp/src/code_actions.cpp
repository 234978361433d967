// Code actions for the findings under the cursor, each with its edit in the answer: replace a
// typographic character (or all of them), break a line between its sentences, disable a rule
// for a line, allow a character in the project's manifest.
#include "code_actions.hpp"

#include <algorithm>
#include <string>

#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/uri.hpp"
#include "orvel/file.hpp"
#include "orvel/lint.hpp"
#include "orvel/manifest_edit.hpp"
#include "orvel/project.hpp"
#include "orvel/utf8.hpp"

namespace orvel::lsp {
using namespace analysis;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kQuickFix = "quickfix";
constexpr std::string_view kFixAll = "source.fixAll.orvel";

// An edit as byte offsets of one text.
struct Edit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
};

// The edits of one text, which come in text order, as the action's workspace edit of `uri`.
WorkspaceEdit edit_of(std::string uri, std::string_view text, const std::vector<Edit>& edits) {
  std::vector<TextEdit> out;
  PositionCursor positions(text);
  for (const Edit& e : edits) {
    const Position start = positions(e.start);
    out.push_back({{start, positions(e.end)}, e.text});
  }
  WorkspaceEdit edit;
  edit.changes.emplace_back(std::move(uri), std::move(out));
  return edit;
}

std::size_t line_start(std::string_view text, std::size_t at) {
  const std::size_t lf = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  return lf == std::string_view::npos ? 0 : lf + 1;
}

std::string_view indentation(std::string_view text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return text.substr(start, end - start);
}

bool wanted(const CodeActionParams& p, std::string_view kind) {
  if (p.only.empty()) return kind != kFixAll;  // source actions only when asked for
  return std::any_of(p.only.begin(), p.only.end(), [&](const std::string& k) {
    return kind == k || (kind.starts_with(k) && kind.size() > k.size() && kind[k.size()] == '.');
  });
}

}  // namespace

std::optional<std::vector<CodeAction>> code_actions(Workspace& workspace,
                                                    const CodeActionParams& p) {
  const Text text = workspace.document(p.document.uri);
  const OpenDocument* open = workspace.open_document(p.document.uri);
  if (!text || open == nullptr) return std::nullopt;
  const std::string_view t = *text;
  const std::vector<Finding>& findings = open->findings;
  const std::vector<Diagnostic>& diagnostics = open->published;

  const std::size_t from = position_to_offset(t, p.range.start);
  const std::size_t to = position_to_offset(t, p.range.end);
  const std::string& uri = p.document.uri;
  std::vector<CodeAction> actions;
  std::vector<Edit> fix_all;
  for (const Finding& f : findings)
    if (f.replacement) fix_all.push_back({f.start, f.end, *f.replacement});

  std::optional<project::Project> project;
  bool project_looked_up = false;
  std::vector<std::string> offered;  // "rule line" and characters, each offered once
  const auto once = [&](std::string what) {
    if (std::find(offered.begin(), offered.end(), what) != offered.end()) return false;
    offered.push_back(std::move(what));
    return true;
  };
  bool typographic = false;
  for (std::size_t i = 0; i < findings.size() && wanted(p, kQuickFix); ++i) {
    const Finding& f = findings[i];
    if (f.start > to || f.end < from) continue;
    const std::string_view found = t.substr(f.start, f.end - f.start);
    if (f.replacement) {
      typographic = true;
      actions.push_back({"Replace '" + std::string(found) + "' with '" + *f.replacement + "'",
                         kQuickFix, diagnostics[i], true,
                         edit_of(uri, t, {{f.start, f.end, *f.replacement}})});
    }
    const std::size_t line = line_start(t, f.start);
    if (f.rule == Rule::SemanticLineBreaks) {
      std::size_t end = t.find('\n', line);
      if (end == std::string_view::npos) end = t.size();
      const std::string br = "\n" + std::string(indentation(t, line));
      std::vector<Edit> edits;
      for (const auto& [a, b] : lint::sentence_breaks(t, line, end, open->conventions))
        edits.push_back({line + a, line + b, br});
      if (!edits.empty())
        actions.push_back({"Start the next sentence on a new line", kQuickFix, diagnostics[i],
                           false, edit_of(uri, t, edits)});
    }
    if (f.rule != Rule::UnknownRule) {
      const std::string_view id = rule_info(f.rule).id;
      if (once(std::string(id) + " " + std::to_string(line))) {
        const std::string comment = std::string(indentation(t, line)) +
                                    "<!-- orvel-disable-next-line " + std::string(id) + " -->\n";
        actions.push_back({"Disable " + std::string(id) + " for this line", kQuickFix,
                           diagnostics[i], false, edit_of(uri, t, {{line, line, comment}})});
      }
    }
    if (f.rule == Rule::NonAscii && p.document.file_path && once(std::string(found))) {
      if (!project_looked_up) project = project::Project::discover(*p.document.file_path);
      project_looked_up = true;
      const fs::path manifest = project ? project->root / "orvel.toml" : fs::path();
      const Result<std::string> toml =
          project ? read_text_file(manifest) : Result<std::string>(Error(""));
      const auto edit =
          toml ? project::allow_character(toml.value(), utf8::decode(found, 0).cp) : std::nullopt;
      if (edit) {
        actions.push_back({"Allow '" + std::string(found) + "' in this project", kQuickFix,
                           diagnostics[i], false,
                           edit_of(file_path_to_uri(manifest), toml.value(),
                                   {{edit->at, edit->at, edit->text}})});
      }
    }
  }
  const std::string all = "Replace all typographic characters in this chapter";
  if (typographic)
    actions.push_back({all, kQuickFix, std::nullopt, false, edit_of(uri, t, fix_all)});
  if (!fix_all.empty() && !p.only.empty() && wanted(p, kFixAll))
    actions.push_back({all, kFixAll, std::nullopt, false, edit_of(uri, t, fix_all)});
  return actions;
}

}  // namespace orvel::lsp
