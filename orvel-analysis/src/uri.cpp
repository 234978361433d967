// URI parsing and normalisation (the generic syntax of URIs), and file URIs of local paths.
#include "orvel/analysis/uri.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "orvel/ascii.hpp"
#include "orvel/platform.hpp"

namespace orvel::analysis {
namespace {

constexpr bool is_unreserved(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
constexpr bool is_sub_delim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Whether every byte of `text` is one that `allowed` accepts or part of a percent-escape.
template <class Allowed>
bool all_of_or_escaped(std::string_view text, Allowed allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size() || !is_hex_digit(text[i + 1]) || !is_hex_digit(text[i + 2]))
        return false;
      i += 2;
    } else if (!allowed(text[i])) {
      return false;
    }
  }
  return true;
}

bool is_path_char(char c) {  // pchar without the escapes
  return is_unreserved(c) || is_sub_delim(c) || c == ':' || c == '@';
}

// An IPv4 address in dotted decimal (no leading zeros), written into `out`.
bool parse_ipv4(std::string_view text, unsigned char* out) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text[0] != '.') return false;
      text.remove_prefix(1);
    }
    std::size_t n = 0;
    unsigned value = 0;
    while (n < text.size() && n < 3 && is_ascii_digit(text[n]))
      value = value * 10 + static_cast<unsigned>(text[n++] - '0');
    if (n == 0 || value > 255 || (n > 1 && text[0] == '0')) return false;
    out[part] = static_cast<unsigned char>(value);
    text.remove_prefix(n);
  }
  return text.empty();
}

// The sixteen bytes of an IPv6 address in its text form; nothing when the text is not one.
std::optional<std::array<unsigned char, 16>> parse_ipv6(std::string_view text) {
  // The groups on each side of "::" (or all of them when there is none).
  std::array<unsigned char, 16> head{}, tail{};
  std::size_t head_size = 0, tail_size = 0;
  const std::size_t gap = text.find("::");
  const bool elided = gap != std::string_view::npos;
  auto parse_side = [](std::string_view side, unsigned char* out, std::size_t& size,
                       bool ends_address) {
    if (side.empty()) return true;
    while (true) {
      const std::size_t colon = side.find(':');
      const std::string_view piece = side.substr(0, colon);
      if (colon == std::string_view::npos && ends_address &&
          piece.find('.') != std::string_view::npos) {
        if (size + 4 > 16 || !parse_ipv4(piece, out + size)) return false;
        size += 4;
        return true;
      }
      if (piece.empty() || piece.size() > 4 || size + 2 > 16) return false;
      unsigned value = 0;
      for (char c : piece) {
        if (!is_hex_digit(c)) return false;
        value = value * 16 + hex_digit_value(c);
      }
      out[size++] = static_cast<unsigned char>(value >> 8);
      out[size++] = static_cast<unsigned char>(value & 0xFF);
      if (colon == std::string_view::npos) return true;
      side.remove_prefix(colon + 1);
    }
  };
  if (!elided) {
    if (!parse_side(text, head.data(), head_size, true) || head_size != 16) return std::nullopt;
    return head;
  }
  if (!parse_side(text.substr(0, gap), head.data(), head_size, false) ||
      !parse_side(text.substr(gap + 2), tail.data(), tail_size, true) || head_size + tail_size > 14)
    return std::nullopt;
  std::array<unsigned char, 16> out{};
  std::copy_n(head.begin(), head_size, out.begin());
  std::copy_n(tail.begin(), tail_size, out.end() - static_cast<std::ptrdiff_t>(tail_size));
  return out;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool is_ip_future(std::string_view text) {
  if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) return false;
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot < 2 || dot + 1 == text.size()) return false;
  for (char c : text.substr(1, dot - 1))
    if (!is_hex_digit(c)) return false;
  for (char c : text.substr(dot + 1))
    if (!is_unreserved(c) && !is_sub_delim(c) && c != ':') return false;
  return true;
}

// Appends `text` with percent-escapes in normal form: escaped unreserved characters decoded,
// the others with upper-case digits.
void append_normal_escapes(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 2 >= text.size()) {
      out += text[i];
      continue;
    }
    const unsigned hi = hex_digit_value(text[i + 1]), lo = hex_digit_value(text[i + 2]);
    const char c = static_cast<char>(hi * 16 + lo);
    if (is_unreserved(c)) {
      out += c;
    } else {
      out += '%';
      out += hex_digit(hi);
      out += hex_digit(lo);
    }
    i += 2;
  }
}

// `text` with its percent-escapes decoded.
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
        is_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The path's segments with escapes normalised and the segments "." and ".." removed. A path
// that ended in one ends in an empty segment (a trailing "/"); ".." at the root stays there.
std::vector<std::string> normal_segments(std::string_view path) {
  std::vector<std::string> out;
  if (path.empty()) return out;
  std::size_t start = path[0] == '/' ? 1 : 0;
  while (true) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const bool last = end == path.size();
    std::string segment;
    append_normal_escapes(segment, path.substr(start, end - start));
    if (segment == "." || segment == "..") {
      if (segment == ".." && !out.empty()) out.pop_back();
      if (last) out.emplace_back();
    } else {
      out.push_back(std::move(segment));
    }
    if (last) return out;
    start = end + 1;
  }
}

std::optional<DocumentUri> parse_normalized(std::string_view text) {
  // scheme ":"
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos || !is_ascii_alpha(text[0]))
    return std::nullopt;
  for (char c : text.substr(0, colon))
    if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text.substr(0, colon + 1)) out += ascii_lower(c);
  std::string_view rest = text.substr(colon + 1);

  // "#" fragment and "?" query
  std::optional<std::string_view> query, fragment;
  auto is_query_char = [](char c) { return is_path_char(c) || c == '/' || c == '?'; };
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
    if (!all_of_or_escaped(*fragment, is_query_char)) return std::nullopt;
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    query = rest.substr(question + 1);
    rest = rest.substr(0, question);
    if (!all_of_or_escaped(*query, is_query_char)) return std::nullopt;
  }

  // "//" authority, then the path
  std::optional<std::string> host;  // normalised; IP literals keep their brackets
  if (rest.starts_with("//")) {
    const std::size_t path_start = std::min(rest.find('/', 2), rest.size());
    std::string_view authority = rest.substr(2, path_start - 2);
    rest = rest.substr(path_start);
    out += "//";
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
      const std::string_view user_info = authority.substr(0, at);
      if (!all_of_or_escaped(
              user_info, [](char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':'; }))
        return std::nullopt;
      append_normal_escapes(out, user_info);
      out += '@';
      authority.remove_prefix(at + 1);
    }
    std::string_view port;
    bool has_port = false;
    host.emplace();
    if (authority.starts_with('[')) {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view literal = authority.substr(1, close - 1);
      *host += '[';
      if (const auto address = parse_ipv6(literal)) {
        for (std::size_t i = 0; i < address->size(); ++i) {
          if (i > 0 && i % 2 == 0) *host += ':';
          *host += ascii_lower(hex_digit((*address)[i] >> 4));
          *host += ascii_lower(hex_digit((*address)[i] & 0xF));
        }
      } else if (is_ip_future(literal)) {
        for (char c : literal) *host += ascii_lower(c);
      } else {
        return std::nullopt;
      }
      *host += ']';
      authority.remove_prefix(close + 1);
      if (!authority.empty() && authority[0] != ':') return std::nullopt;
      has_port = !authority.empty();
      port = authority.substr(has_port ? 1 : 0);
    } else {
      const std::size_t port_colon = authority.find(':');
      has_port = port_colon != std::string_view::npos;
      const std::string_view name = authority.substr(0, port_colon);
      if (has_port) port = authority.substr(port_colon + 1);
      if (!all_of_or_escaped(name, [](char c) { return is_unreserved(c) || is_sub_delim(c); }))
        return std::nullopt;
      append_normal_escapes(*host, name);
      for (char& c : *host) c = ascii_lower(c);
    }
    for (char c : port)
      if (!is_ascii_digit(c)) return std::nullopt;
    out += *host;
    if (has_port) {
      out += ':';
      out += port;
    }
  }
  if (!all_of_or_escaped(rest, [](char c) { return is_path_char(c) || c == '/'; }))
    return std::nullopt;
  const bool absolute_path = rest.starts_with('/');
  const std::vector<std::string> segments = normal_segments(rest);
  // The path's leading "/" stands when the path was absolute or, after an authority, has any
  // segment at all.
  std::string path;
  if (absolute_path || (host && !segments.empty())) path += '/';
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) path += '/';
    path += segments[i];
  }
  out += path;
  if (query) {
    out += '?';
    append_normal_escapes(out, *query);
  }
  if (fragment) {
    out += '#';
    append_normal_escapes(out, *fragment);
  }

  std::optional<std::filesystem::path> file_path;
  if (host || absolute_path) {  // not an opaque path such as untitled:Untitled-1
    std::string decoded = percent_decoded(path);
    if (decoded.empty()) decoded.push_back('/');
    // How a URI's path maps to the system's is the platform's to say.
    file_path =
        platform::path_of_file_uri(host ? std::string_view(*host) : std::string_view(), decoded);
  }
  return DocumentUri{std::move(out), std::move(file_path)};
}

// Appends `text` with every byte percent-encoded but the ASCII ones that `keep(i)` (the byte's
// offset) lets stand.
template <class Keep>
void append_percent_encoded(std::string& out, std::string_view text, Keep keep) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 && keep(i)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex_digit(c >> 4);
      out += hex_digit(c & 0xF);
    }
  }
}

// Editors now and then send URIs with raw spaces or non-ASCII bytes; escape what a URI cannot
// hold so that such a URI still names its document.
std::string escape_invalid(std::string_view text) {
  static constexpr std::string_view kAllowed =
      "-._~:/?#[]@!$&'()*+,;=";  // unreserved and reserved punctuation
  std::string out;
  append_percent_encoded(out, text, [&](std::size_t i) {
    const char c = text[i];
    return is_ascii_alnum(c) || kAllowed.find(c) != std::string_view::npos ||
           (c == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
            is_hex_digit(text[i + 2]));
  });
  return out;
}

}  // namespace

std::optional<DocumentUri> parse_document_uri(std::string_view text) {
  if (auto uri = parse_normalized(text)) return uri;
  const std::string escaped = escape_invalid(text);
  if (escaped == text) return std::nullopt;
  return parse_normalized(escaped);
}

std::string file_path_to_uri(const std::filesystem::path& path) {
  const platform::FileUriParts parts = platform::file_uri_parts(path);
  const std::string& host = parts.host;
  const std::string& text = parts.path;
  std::string out = "file://";
  append_percent_encoded(out, host, [&](std::size_t i) { return is_unreserved(host[i]); });
  append_percent_encoded(out, text, [&](std::size_t i) {
    const char c = text[i];
    return is_unreserved(c) || c == '/';
  });
  return out;
}

}  // namespace orvel::analysis
