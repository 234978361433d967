// How orvel-check prints findings: severity words, character columns and the three formats.
#pragma once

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

// Severities as the protocol numbers them: 1 error (most severe) to 4 hint.
inline constexpr int kSeverityCount = 4;

// The protocol number of a diagnostic's severity.
[[nodiscard]] inline int severity_of(const analysis::Diagnostic& d) {
  return static_cast<int>(d.severity);
}

// "error", "warning", "information" or "hint"; nothing for a number outside 1 to 4.
[[nodiscard]] std::optional<std::string_view> severity_word(int severity);
// The protocol number of a severity word.
[[nodiscard]] std::optional<int> severity_number(std::string_view word);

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
