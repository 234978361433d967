// libFuzzer entry point: one input as a protocol message body, and as a document text run
// through every analysis and request of the server.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "message.hpp"
#include "orvel/analysis/completion.hpp"
#include "orvel/analysis/definition.hpp"
#include "orvel/analysis/findings.hpp"
#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/protocol_json.hpp"
#include "orvel/analysis/symbols.hpp"
#include "orvel/hash.hpp"
#include "orvel/utf8.hpp"
#include "params.hpp"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void as_message(const std::string& body) {
  using namespace orvel::lsp;
  using namespace orvel::analysis;
  Message m = parse_message(body);
  const JsonValue* params = m.params ? &*m.params : nullptr;
  ObjectParams a;
  NoParams b;
  DidOpenParams c;
  DidChangeParams d;
  DocumentParams e;
  TextDocumentPositionParams f;
  (void)decode(params, a), (void)decode(params, b), (void)decode(params, c);
  (void)decode(params, d), (void)decode(params, e), (void)decode(params, f);
}

void as_document(std::string_view text, orvel::analysis::Position pos) {
  using namespace orvel::lsp;
  using namespace orvel::analysis;
  const std::uint64_t offset = position_to_offset(text, pos);
  check(offset <= text.size());
  check(offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
  check(position_to_offset(text, offset_to_position(text, offset)) == offset);

  const orvel::StringSet keys{"wave2020"};
  for (const Diagnostic& d : to_diagnostics(text, collect_findings(text, keys)))
    check(d.range.start.line < d.range.end.line ||
          (d.range.start.line == d.range.end.line &&
           d.range.start.character <= d.range.end.character));
  const auto items = complete(text, pos, [] {
    return std::vector<orvel::cite::BibEntry>{{"wave2020", "Waves"}, {"\u0130x", "I"}};
  });
  if (items) check(items->size() <= 200);
  (void)find_definition(text, pos);
  orvel::md::Md md;
  for (const DocumentSymbol& s : document_symbols(text, md.outline(text))) check(!s.name.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  as_message(body);
  if (size >= 2 && orvel::utf8::valid(std::string_view(body).substr(2)))
    as_document(std::string_view(body).substr(2), {data[0] % 8u, data[1] % 64u});
  return 0;
}
