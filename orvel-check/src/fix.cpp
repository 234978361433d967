// The punctuation fix.
#include "fix.hpp"

#include <optional>

#include "orvel/lint.hpp"
#include "orvel/utf8.hpp"

namespace orvel::check {

Fixed fix_punctuation(std::string_view text) {
  Fixed out;
  std::size_t copied = 0;
  for (const lint::LintFinding& f : lint::ascii_lints(text)) {
    if (f.kind != lint::LintKind::SmartPunctuation) continue;
    const std::optional<std::string_view> ascii =
        lint::ascii_replacement(utf8::decode(text, f.start).cp);
    if (!ascii) continue;
    out.text.append(text, copied, f.start - copied);
    out.text += *ascii;
    copied = f.end;
    ++out.replacements;
  }
  out.text.append(text, copied);
  return out;
}

}  // namespace orvel::check
