// Shows what an editor would show for a manuscript: starts orvel-lsp, opens every chapter and
// prints its diagnostics, its outline and a completion after the first "@".
// Usage: orvel-show SERVER MANUSCRIPT_DIR
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "lsp_client.hpp"

namespace fs = std::filesystem;
using orvel::test::Json;

namespace {

const char* severity_name(int s) {
  switch (s) {
    case 1:
      return "error";
    case 2:
      return "warning";
    case 3:
      return "info";
    default:
      return "hint";
  }
}

std::string where(const Json& pos) {  // 1-based, as editors show it
  return std::to_string(pos["line"].get<int>() + 1) + ":" +
         std::to_string(pos["character"].get<int>() + 1);
}

// The position just after "@" and up to two key characters of the first citation, if any.
std::optional<Json> completion_point(const std::string& text, std::string& typed) {
  const auto at = text.find('@');
  if (at == std::string::npos) return std::nullopt;
  std::size_t end = at + 1;
  while (end < text.size() && end < at + 3 && std::isalnum(static_cast<unsigned char>(text[end])))
    ++end;
  typed = text.substr(at, end - at);
  const std::size_t line_start =
      text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  const int line =
      static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  return Json{{"line", line},
              {"character", static_cast<int>(end - line_start)}};  // ASCII before the cursor
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: orvel-show SERVER MANUSCRIPT_DIR\n";
    return 2;
  }
  const fs::path root = fs::absolute(argv[2]);
  std::vector<fs::path> chapters;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().extension() == ".md") chapters.push_back(e.path());
  std::sort(chapters.begin(), chapters.end());

  orvel::test::LspProcess lsp(argv[1]);
  lsp.handshake();
  std::cout << "orvel-lsp started on " << root.string() << "\n";
  for (const fs::path& path : chapters) {
    std::stringstream buf;
    buf << std::ifstream(path).rdbuf();
    const std::string text = buf.str();
    const std::string uri = "file://" + path.string();
    std::cout << "\n== " << fs::relative(path, root).string() << "\n";

    lsp.notify("textDocument/didOpen",
               {{"textDocument",
                 {{"uri", uri}, {"languageId", "markdown"}, {"version", 1}, {"text", text}}}});
    const Json published = lsp.expect_notification("textDocument/publishDiagnostics");
    std::cout << "diagnostics (" << published["diagnostics"].size() << "):\n";
    for (const Json& d : published["diagnostics"])
      std::cout << "  " << where(d["range"]["start"]) << "-" << where(d["range"]["end"]) << "  "
                << severity_name(d["severity"]) << "  " << d["message"].get<std::string>() << "\n";

    const Json symbols =
        lsp.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
    std::cout << "outline:\n";
    for (const Json& s : symbols)
      std::cout << "  " << std::string(2 * (s["detail"].get<std::string>()[1] - '1'), ' ')
                << s["detail"].get<std::string>() << " " << s["name"].get<std::string>()
                << "  (line " << s["range"]["start"]["line"].get<int>() + 1 << ")\n";

    std::string typed;
    if (const auto point = completion_point(text, typed)) {
      const Json items = lsp.request("textDocument/completion", {{"textDocument", {{"uri", uri}}},
                                                                 {"position", *point}})["result"];
      std::cout << "completion after \"" << typed << "\" at " << where(*point) << ":\n";
      for (const Json& item : items)
        std::cout << "  " << item["label"].get<std::string>() << "  -  "
                  << item["detail"].get<std::string>() << "\n";
    }
  }
  return lsp.shutdown().value_or(1);
}
