// The punctuation fix.
#include "fix.hpp"

#include <optional>

namespace orvel::check {

// Copies the text between the replaced ranges. Each replaced start must be at or after the
// previous end. Example: "abcd" with a finding from 1 to 3 replaced by "x" gives "axd".
Fixed apply_replacements(std::string_view text, const std::vector<analysis::Finding>& findings) {
  Fixed out;
  std::size_t copied = 0;
  for (const analysis::Finding& f : findings) {
    if (!f.replacement) continue;
    out.text.append(text, copied, f.start - copied);
    out.text += *f.replacement;
    copied = f.end;
    ++out.replacements;
  }
  out.text.append(text, copied);
  return out;
}

}  // namespace orvel::check
