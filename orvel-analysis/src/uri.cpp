// URI parsing and normalisation over uriparser.
#include "orvel/analysis/uri.hpp"

#include <uriparser/Uri.h>

#include <memory>
#include <utility>

#include "orvel/ascii.hpp"

namespace orvel::analysis {
namespace {

// A parsed URI that frees itself.
class ParsedUri {
 public:
  explicit ParsedUri(std::string_view text) {
    const char* error = nullptr;
    ok_ =
        uriParseSingleUriExA(&uri_, text.data(), text.data() + text.size(), &error) == URI_SUCCESS;
  }
  ~ParsedUri() {
    if (ok_) uriFreeUriMembersA(&uri_);
  }
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }
  UriUriA* get() { return &uri_; }

 private:
  UriUriA uri_{};
  bool ok_ = false;
};

std::string_view range_text(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return {};
  return {r.first, static_cast<std::size_t>(r.afterLast - r.first)};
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

// The local path of a parsed URI, as parse_document_uri describes it.
std::optional<std::filesystem::path> file_path_of(const UriUriA& u) {
  const bool has_authority = u.hostText.first != nullptr;
  if (has_authority) {
    std::string host(range_text(u.hostText));
    for (char& c : host) c = ascii_lower(c);
    if (!host.empty() && host != "localhost") return std::nullopt;
  } else if (!u.absolutePath) {
    return std::nullopt;  // an opaque path such as untitled:Untitled-1
  }
  std::string path;
  for (const UriPathSegmentA* s = u.pathHead; s != nullptr; s = s->next) {
    std::string segment(range_text(s->text));
    segment.push_back('\0');
    const char* end = uriUnescapeInPlaceExA(segment.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    path += '/';
    path.append(segment.data(), static_cast<std::size_t>(end - segment.data()));
  }
  if (path.empty()) path.push_back('/');
  // A decoded NUL would silently cut the path short in every system call.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

std::optional<DocumentUri> parse_normalized(std::string_view text) {
  ParsedUri uri(text);
  if (!uri.ok() || uri.get()->scheme.first == nullptr) return std::nullopt;
  if (uriNormalizeSyntaxA(uri.get()) != URI_SUCCESS) return std::nullopt;
  int chars = 0;
  if (uriToStringCharsRequiredA(uri.get(), &chars) != URI_SUCCESS) return std::nullopt;
  std::string out(static_cast<std::size_t>(chars) + 1, '\0');
  if (uriToStringA(out.data(), uri.get(), chars + 1, nullptr) != URI_SUCCESS) return std::nullopt;
  out.resize(static_cast<std::size_t>(chars));
  return DocumentUri{std::move(out), file_path_of(*uri.get())};
}

}  // namespace

std::optional<DocumentUri> parse_document_uri(std::string_view text) {
  if (auto uri = parse_normalized(text)) return uri;
  const std::string escaped = escape_invalid(text);
  if (escaped == text) return std::nullopt;
  return parse_normalized(escaped);
}

std::string file_path_to_uri(const std::filesystem::path& path) {
  const std::string_view text = path.native();
  std::string out = "file://";
  append_percent_encoded(out, text, [&](std::size_t i) {
    const char c = text[i];
    return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
  });
  return out;
}

}  // namespace orvel::analysis
