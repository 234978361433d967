// The comments of a text that suppress findings, and the findings the writer keeps.
#include "orvel/analysis/suppressions.hpp"

#include <array>
#include <optional>
#include <utility>

#include "orvel/ascii.hpp"
#include "orvel/cite.hpp"
#include "orvel/utf8.hpp"

namespace orvel::analysis {
namespace {

enum class Directive : std::uint8_t { DisableNextLine, Disable, Enable };

// Where each rule is suppressed: ranges of bytes [first, second), ascending and apart.
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
struct Suppressed {
  std::array<Ranges, kRuleCount> blocks;  // between disable and enable
  std::array<Ranges, kRuleCount> lines;   // single lines after disable-next-line
  std::vector<Finding> unknown;           // comments that name unknown rules
};

class SuppressionScan {
 public:
  SuppressionScan(std::string_view text, Suppressed& out) : text_(text), out_(out) {}

  void run() {
    bool fenced = false;
    std::size_t line = 0;
    while (line < text_.size()) {
      const std::size_t lf = text_.find('\n', line);
      const std::size_t end = lf == std::string_view::npos ? text_.size() : lf + 1;
      std::size_t at = line;
      if (comment_start_ != npos) {
        const std::size_t close = find_close(line, end);
        if (close == npos) {
          line = end;
          continue;
        }
        at = close;
      } else if (cite::is_fence_line(text_.substr(line, end - line))) {
        fenced = !fenced;
        line = end;
        continue;
      } else if (fenced) {
        line = end;
        continue;
      }
      scan_prose(at, end);
      line = end;
    }
    for (std::size_t r = 0; r < kRuleCount; ++r) {
      if (open_[r] != npos) out_.blocks[r].emplace_back(open_[r], text_.size());
    }
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  // Bytes [at, end) of a line outside comments and fences: code spans and comments.
  void scan_prose(std::size_t at, std::size_t end) {
    bool code_span = false;
    while (at < end) {
      const char c = text_[at];
      if (c == '`') {
        code_span = !code_span;
        ++at;
      } else if (!code_span && c == '<' && text_.compare(at, 4, "<!--") == 0) {
        comment_start_ = at;
        const std::size_t close = find_close(at + 4, end);
        if (close == npos) return;
        at = close;
      } else {
        ++at;
      }
    }
  }

  // Looks for the end of the open comment in [from, end): there, the comment is taken and the
  // offset after it returned.
  std::size_t find_close(std::size_t from, std::size_t end) {
    const std::size_t close = text_.substr(0, end).find("-->", from);
    if (close == npos) return npos;
    const std::size_t after = close + 3;
    const std::size_t content = comment_start_ + 4;
    take(comment_start_, after, text_.substr(content, close - std::min(close, content)));
    comment_start_ = npos;
    return after;
  }

  // The comment at [start, end) with `content` between its markers.
  void take(std::size_t start, std::size_t end, std::string_view content) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < content.size()) {
      while (at < content.size() && (is_ascii_white_space(content[at]) || content[at] == ',')) ++at;
      const std::size_t word = at;
      while (at < content.size() && !is_ascii_white_space(content[at]) && content[at] != ',') ++at;
      if (at > word) words.push_back(content.substr(word, at - word));
    }
    if (words.empty()) return;
    Directive directive;
    if (words[0] == "orvel-disable-next-line") {
      directive = Directive::DisableNextLine;
    } else if (words[0] == "orvel-disable") {
      directive = Directive::Disable;
    } else if (words[0] == "orvel-enable") {
      directive = Directive::Enable;
    } else {
      return;
    }
    RuleSet rules = words.size() == 1 ? RuleSet::all() : RuleSet{};
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (const std::optional<Rule> rule = rule_named(words[i])) {
        rules.add(*rule);
      } else {
        out_.unknown.push_back(
            {Rule::UnknownRule, start, end,
             "unknown rule " + std::string(words[i]) + " in " + std::string(words[0]),
             std::nullopt});
      }
    }
    for (std::size_t r = 0; r < kRuleCount; ++r) {
      if (!rules.contains(static_cast<Rule>(r))) continue;
      switch (directive) {
        case Directive::Disable:
          if (open_[r] == npos) open_[r] = start;
          break;
        case Directive::Enable:
          if (open_[r] != npos) out_.blocks[r].emplace_back(open_[r], end);
          open_[r] = npos;
          break;
        case Directive::DisableNextLine: {
          const std::size_t lf = text_.find('\n', end);
          if (lf == npos) break;
          const std::size_t next_end = text_.find('\n', lf + 1);
          Ranges& lines = out_.lines[r];
          const std::pair<std::size_t, std::size_t> range{
              lf + 1, next_end == npos ? text_.size() : next_end + 1};
          if (lines.empty() || lines.back().first < range.first) lines.push_back(range);
          break;
        }
      }
    }
  }

  std::string_view text_;
  Suppressed& out_;
  std::size_t comment_start_ = npos;  // of the comment open across lines
  std::array<std::size_t, kRuleCount> open_ = [] {
    std::array<std::size_t, kRuleCount> a{};
    a.fill(npos);
    return a;
  }();
};

// Whether one of `ranges` holds `offset`; `next` is where the last query stopped, moved back to
// the start when offsets go back (each group of findings comes in text order).
bool holds(const Ranges& ranges, std::size_t& next, std::size_t& last, std::size_t offset) {
  if (offset < last) next = 0;
  last = offset;
  while (next < ranges.size() && ranges[next].second <= offset) ++next;
  return next < ranges.size() && ranges[next].first <= offset;
}

}  // namespace

void keep_wanted(std::string_view text, const CheckSettings& settings,
                 std::vector<Finding>& findings) {
  // Texts without a comment opener are common and need no scan.
  Suppressed suppressed;
  if (text.find("<!--") != std::string_view::npos) SuppressionScan(text, suppressed).run();

  std::array<std::size_t, kRuleCount> next_block{}, last_block{}, next_line{}, last_line{};
  const auto wanted = [&](const Finding& f) {
    if (settings.disabled.contains(f.rule)) return false;
    if ((f.rule == Rule::NonAscii || f.rule == Rule::SmartPunctuation) &&
        !settings.allowed.empty() && settings.allows(utf8::decode(text, f.start).cp))
      return false;
    const auto r = static_cast<std::size_t>(f.rule);
    return !holds(suppressed.blocks[r], next_block[r], last_block[r], f.start) &&
           !holds(suppressed.lines[r], next_line[r], last_line[r], f.start);
  };
  std::erase_if(findings, [&](const Finding& f) { return !wanted(f); });
  for (Finding& f : suppressed.unknown) {
    if (!settings.disabled.contains(f.rule)) findings.push_back(std::move(f));
  }
}

}  // namespace orvel::analysis
