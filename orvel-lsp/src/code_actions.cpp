// Code actions for the findings under the cursor, each with its edit in the answer: replace a
// typographic character (or all of them), break a line between its sentences, disable a rule
// for a line, allow a character in the project's manifest.
#include "code_actions.hpp"

#include <algorithm>

#include "orvel/analysis/analyze.hpp"
#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/protocol_json.hpp"
#include "orvel/analysis/uri.hpp"
#include "orvel/file.hpp"
#include "orvel/lint.hpp"
#include "orvel/project.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"
#include "server.hpp"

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

struct Action {
  std::string title;
  std::string_view kind;
  std::optional<std::size_t> finding;  // the diagnostic it fixes
  std::string uri;                     // of the text the edits apply to
  std::vector<TextEdit> edits;
  bool preferred = false;
};

std::vector<TextEdit> to_text_edits(std::string_view text, const std::vector<Edit>& edits) {
  std::vector<TextEdit> out;
  PositionCursor positions(text);  // edits come in text order
  for (const Edit& e : edits) {
    const Position start = positions(e.start);
    out.push_back({{start, positions(e.end)}, e.text});
  }
  return out;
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

// The character as a TOML basic string: quotes and backslashes escaped, and characters that
// would not be seen (controls, white space, format characters) written as \u escapes.
std::string toml_string(char32_t cp) {
  std::string out = "\"";
  const bool invisible = cp < 0x20 || cp == 0x7F || is_white_space(cp) ||
                         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
                         (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF ||
                         (cp >= 0x80 && cp < 0xA0);
  if (cp == '"' || cp == '\\') {
    out += '\\';
    out += static_cast<char>(cp);
  } else if (invisible) {
    char buf[12];
    std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(cp));
    out += buf;
  } else {
    utf8::append(out, cp);
  }
  return out + "\"";
}

// The edit of a manifest's text that adds `entry` to [check] allow: into the array when there
// is one, as a key of the table when the table has none, as a new table at the end otherwise.
// Nothing when `allow` is there but not an array the edit can extend.
std::optional<Edit> allow_edit(std::string_view toml, const std::string& entry) {
  std::optional<std::size_t> table_end;  // just after the [check] header line
  for (std::size_t start = 0; start < toml.size();) {
    std::size_t end = toml.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? toml.size() : end + 1;
    if (end == std::string_view::npos) end = toml.size();
    const std::string_view line = trim(toml.substr(start, end - start));
    if (line.starts_with('[')) {
      if (table_end) break;  // the next table: [check] has no allow
      if (line.starts_with("[check]")) table_end = next;
    } else if (table_end && line.starts_with("allow")) {
      std::size_t at = start + (toml.substr(start).find("allow")) + 5;
      while (at < toml.size() && (toml[at] == ' ' || toml[at] == '\t')) ++at;
      if (at >= toml.size() || toml[at] != '=') {
        start = next;
        continue;
      }
      ++at;
      while (at < toml.size() && (toml[at] == ' ' || toml[at] == '\t')) ++at;
      if (at >= toml.size() || toml[at] != '[') return std::nullopt;
      // To the closing bracket, past strings and comments; the new entry follows the last one.
      std::size_t last = at;  // the last byte of an entry or a comma
      char last_kind = '[';
      for (std::size_t i = at + 1; i < toml.size(); ++i) {
        const char c = toml[i];
        if (c == ']') {
          const std::string text =
              last_kind == '[' ? entry : (last_kind == ',' ? " " : ", ") + entry;
          return Edit{last + 1, last + 1, text};
        }
        if (c == '#') {
          while (i < toml.size() && toml[i] != '\n') ++i;
        } else if (c == '"' || c == '\'') {
          for (++i; i < toml.size() && toml[i] != c; ++i)
            if (c == '"' && toml[i] == '\\') ++i;
          last = i;
          last_kind = 's';
        } else if (c == ',') {
          last = i;
          last_kind = ',';
        } else if (!is_ascii_white_space(c)) {
          return std::nullopt;  // not an array of strings
        }
      }
      return std::nullopt;
    }
    start = next;
  }
  if (table_end) {
    const bool newline = *table_end > 0 && toml[*table_end - 1] == '\n';
    return Edit{*table_end, *table_end, (newline ? "" : "\n") + ("allow = [" + entry + "]\n")};
  }
  std::string text = toml.empty() ? "" : toml.ends_with('\n') ? "\n" : "\n\n";
  return Edit{toml.size(), toml.size(), text + "[check]\nallow = [" + entry + "]\n"};
}

bool wanted(const CodeActionParams& p, std::string_view kind) {
  if (p.only.empty()) return kind != kFixAll;  // source actions only when asked for
  return std::any_of(p.only.begin(), p.only.end(), [&](const std::string& k) {
    return kind == k || (kind.starts_with(k) && kind.size() > k.size() && kind[k.size()] == '.');
  });
}

}  // namespace

void code_actions(ServerState& s, const CodeActionParams& p, Reply reply) {
  const Text text = get_document(s, p.document.uri);
  if (!text) return reply.result([](JsonWriter& w) { w.null(); });
  const std::string_view t = *text;
  const DocumentAnalysis analysis = analyze_document(p.document, t, s.caches);
  const std::vector<Finding>& findings = analysis.findings;
  std::vector<Diagnostic> diagnostics = to_diagnostics(t, findings);
  for (std::size_t i = 0; i < findings.size(); ++i)
    diagnostics[i].code = rule_info(findings[i].rule).id;

  const std::size_t from = position_to_offset(t, p.range.start);
  const std::size_t to = position_to_offset(t, p.range.end);
  const std::string& uri = p.document.uri;
  std::vector<Action> actions;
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
                         kQuickFix, i, uri, to_text_edits(t, {{f.start, f.end, *f.replacement}}),
                         true});
    }
    const std::size_t line = line_start(t, f.start);
    if (f.rule == Rule::SemanticLineBreaks) {
      std::size_t end = t.find('\n', line);
      if (end == std::string_view::npos) end = t.size();
      const std::string br = "\n" + std::string(indentation(t, line));
      std::vector<Edit> edits;
      for (const auto& [a, b] : lint::sentence_breaks(t, line, end, analysis.conventions))
        edits.push_back({line + a, line + b, br});
      if (!edits.empty())
        actions.push_back({"Start the next sentence on a new line", kQuickFix, i, uri,
                           to_text_edits(t, edits), false});
    }
    if (f.rule != Rule::UnknownRule) {
      const std::string_view id = rule_info(f.rule).id;
      if (once(std::string(id) + " " + std::to_string(line))) {
        const std::string comment = std::string(indentation(t, line)) +
                                    "<!-- orvel-disable-next-line " + std::string(id) + " -->\n";
        actions.push_back({"Disable " + std::string(id) + " for this line", kQuickFix, i, uri,
                           to_text_edits(t, {{line, line, comment}}), false});
      }
    }
    if (f.rule == Rule::NonAscii && p.document.file_path && once(std::string(found))) {
      if (!project_looked_up) project = project::Project::discover(*p.document.file_path);
      project_looked_up = true;
      const fs::path manifest = project ? project->root / "orvel.toml" : fs::path();
      const Result<std::string> toml =
          project ? read_text_file(manifest) : Result<std::string>(Error(""));
      const auto edit =
          toml ? allow_edit(toml.value(), toml_string(utf8::decode(found, 0).cp)) : std::nullopt;
      if (edit) {
        actions.push_back({"Allow '" + std::string(found) + "' in this project", kQuickFix, i,
                           file_path_to_uri(manifest), to_text_edits(toml.value(), {*edit}),
                           false});
      }
    }
  }
  const std::string all = "Replace all typographic characters in this chapter";
  if (typographic)
    actions.push_back({all, kQuickFix, std::nullopt, uri, to_text_edits(t, fix_all)});
  if (!fix_all.empty() && !p.only.empty() && wanted(p, kFixAll))
    actions.push_back({all, kFixAll, std::nullopt, uri, to_text_edits(t, fix_all)});

  reply.result([&](JsonWriter& w) {
    w.begin_array();
    for (const Action& a : actions) {
      w.begin_object().key("title").value(a.title).key("kind").value(a.kind);
      if (a.finding) {
        w.key("diagnostics").begin_array();
        write_json(w, diagnostics[*a.finding]);
        w.end_array();
      }
      if (a.preferred) w.key("isPreferred").value(true);
      w.key("edit").begin_object().key("changes").begin_object().key(a.uri);
      w.begin_array();
      for (const TextEdit& e : a.edits) {
        w.begin_object().key("range");
        write_json(w, e.range);
        w.key("newText").value(e.newText).end_object();
      }
      w.end_array().end_object().end_object().end_object();
    }
    w.end_array();
  });
}

}  // namespace orvel::lsp
