// The protocol's values as the analysis produces them: plain structs and named enums. Nothing
// here knows JSON; protocol_json.hpp writes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvel/analysis/positions.hpp"

namespace orvel::analysis {

// NOLINTBEGIN(readability-identifier-naming): members keep their wire names.

enum class DiagnosticSeverity : std::uint8_t { Error = 1, Warning = 2, Information = 3, Hint = 4 };
enum class CompletionItemKind : std::uint8_t { Reference = 18 };
enum class SymbolKind : std::uint8_t { String = 15, Key = 20 };
enum class MessageType : std::uint8_t { Error = 1, Warning = 2, Info = 3, Log = 4 };
enum class TextDocumentSyncKind : std::uint8_t { None = 0, Full = 1, Incremental = 2 };

// A document URI as it arrived, parsed once: the normalised text that keys the store, and the
// local file path it names, if any.
struct DocumentUri {
  std::string uri;
  std::optional<std::filesystem::path> file_path;
};

struct Range {
  Position start;
  Position end;

  friend bool operator==(const Range&, const Range&) = default;
};

struct Location {
  std::string uri;
  Range range;
};

// The source is always "orvel".
struct Diagnostic {
  Range range;
  DiagnosticSeverity severity = DiagnosticSeverity::Warning;
  std::string message;
  std::string_view code;  // the rule id; written only when set (the server's extended mode)

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

struct TextEdit {
  Range range;
  std::string newText;
};

// The kind is always Reference; the detail is written even when empty. The extended completion
// adds the rest.
struct CompletionItem {
  std::string label;
  std::string detail;
  TextEdit textEdit;
  std::string description;  // labelDetails.description; written only when not empty
  std::optional<std::string> sortText;
  std::optional<std::string> filterText;
};

struct CompletionList {
  bool isIncomplete = false;
  std::vector<CompletionItem> items;
};

// The kind is always String.
struct DocumentSymbol {
  std::string name;
  std::string detail;
  Range range;
  Range selectionRange;
};

// A symbol of the workspace; it views the names and URIs its answer holds.
struct SymbolInformation {
  std::string_view name;
  SymbolKind kind = SymbolKind::String;
  std::string_view uri;
  Range range;
  std::string_view containerName;
};

// A hover's contents are always Markdown.
struct Hover {
  std::string markdown;
  Range range;
};

// The edits of each document, in the order given.
struct WorkspaceEdit {
  std::vector<std::pair<std::string, std::vector<TextEdit>>> changes;
};

struct PrepareRenameResult {
  Range range;
  std::string placeholder;
};

struct CodeAction {
  std::string title;
  std::string_view kind;
  std::optional<Diagnostic> diagnostic;  // written as a list of one
  bool isPreferred = false;              // written only when true
  WorkspaceEdit edit;
};

// The words of a chapter and of its manuscript, and the manifest's target; null without one.
struct WordCount {
  std::uint64_t chapter = 0;
  std::uint64_t manuscript = 0;
  std::optional<std::uint64_t> target;
};

struct PublishDiagnosticsParams {
  std::string_view uri;
  const std::vector<Diagnostic>& diagnostics;  // `version` is never sent
};

struct LogMessageParams {
  MessageType type;
  std::string_view message;
};

// NOLINTEND(readability-identifier-naming)

}  // namespace orvel::analysis
