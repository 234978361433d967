// Document analysis: lint findings and undefined citations and cross-references as
// diagnostics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/protocol.hpp"
#include "orvel/hash.hpp"

namespace orvel::analysis {

// The one builder of diagnostics. `positions` converts the offsets; pass it the offsets of one
// group in text order and the whole group costs one pass over the text.
[[nodiscard]] Diagnostic make_diagnostic(PositionCursor& positions, std::uint64_t start,
                                         std::uint64_t end, DiagnosticSeverity severity,
                                         std::string message);

// Every diagnostic of `text`: punctuation, then line breaks, then references, each group in
// text order. Citations are checked only against a non-empty `bib_keys`.
[[nodiscard]] std::vector<Diagnostic> collect_diagnostics(std::string_view text,
                                                          const StringSet& bib_keys);

}  // namespace orvel::analysis
