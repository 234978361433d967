// How orvel-check prints findings: severity words, character columns and the three formats.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/protocol.hpp"

namespace orvel::check {

enum class Format { Text, Json, Github, Sarif };

// How each severity is named in each format, most severe first (the protocol's order). Every
// other question about a severity is answered from this table.
struct SeverityNames {
  analysis::DiagnosticSeverity severity;
  std::string_view word;    // text lines, --min-severity and the JSON summary's keys
  std::string_view plural;  // the text summary: "2 warnings"
  std::string_view github;  // the workflow command, which knows error, warning and notice
  std::string_view sarif;   // the result level, which SARIF calls error, warning or note
};
inline constexpr std::array<SeverityNames, 4> kSeverities = {{
    {analysis::DiagnosticSeverity::Error, "error", "errors", "error", "error"},
    {analysis::DiagnosticSeverity::Warning, "warning", "warnings", "warning", "warning"},
    {analysis::DiagnosticSeverity::Information, "information", "information", "notice", "note"},
    {analysis::DiagnosticSeverity::Hint, "hint", "hints", "notice", "note"},
}};
inline constexpr std::size_t kSeverityCount = kSeverities.size();

// The place of `severity` in kSeverities; nothing for a value the table does not hold.
[[nodiscard]] std::optional<std::size_t> severity_rank(analysis::DiagnosticSeverity severity);
// The row of `severity`; nothing for a value the table does not hold.
[[nodiscard]] const SeverityNames* severity_names(analysis::DiagnosticSeverity severity);
// The severity a word names ("error" to "hint").
[[nodiscard]] std::optional<analysis::DiagnosticSeverity> severity_named(std::string_view word);
// The rows from the most severe down to `least`, which the reports count and show.
[[nodiscard]] std::span<const SeverityNames> severities_down_to(analysis::DiagnosticSeverity least);

// The column, from 1 and counted in characters (code points), of each UTF-16 position in
// `text`, in one pass over the text whatever the order of the positions.
[[nodiscard]] std::vector<std::uint32_t> character_columns(
    std::string_view text, const std::vector<analysis::Position>& positions);

// "path:line:column: severity: message" (line and column from 1).
[[nodiscard]] std::string text_line(std::string_view path, const analysis::Diagnostic& d,
                                    std::uint32_t column);

// "::warning file=path,line=L,col=C::message", a workflow command of GitHub Actions.
[[nodiscard]] std::string github_line(std::string_view path, const analysis::Diagnostic& d,
                                      std::uint32_t column);

// `n` with its digits grouped by commas: "41,230".
[[nodiscard]] std::string group_digits(std::uint64_t n);

// "::error file=path::reason", the annotation of something the run could not do.
[[nodiscard]] std::string github_failure(std::string_view path, std::string_view reason);

// Escaping of workflow commands: the message, and property values (which also escape ":" and ",").
[[nodiscard]] std::string escape_github_data(std::string_view s);
[[nodiscard]] std::string escape_github_property(std::string_view s);

}  // namespace orvel::check
