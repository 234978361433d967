// The manuscript project: finding orvel.toml above a document and reading it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "orvel/error.hpp"

namespace orvel::project {

// The table `project` of orvel.toml.
struct Meta {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::vector<std::string> files;
  std::optional<std::string> template_;  // key "template"
  std::optional<std::string> bibliography;
  std::optional<std::string> output;
  std::optional<std::uint64_t> word_target;

  friend bool operator==(const Meta&, const Meta&) = default;
};

// The table `check` of orvel.toml as written: each value with its place, for the analysis to
// make its settings of. A key whose value has the wrong kind is left out, and said in `problems`.
struct CheckTable {
  struct Item {
    std::string text;
    std::uint32_t line = 0;  // from 1; 0 when the reader kept no place
    std::uint32_t column = 0;

    friend bool operator==(const Item&, const Item&) = default;
  };
  std::optional<Item> cross_references;
  std::optional<std::vector<Item>> disable;
  std::optional<std::vector<Item>> allow;
  // `conventions = true`: the writer's conventions without a language named (English, as
  // pandoc reads a document that sets none).
  std::optional<bool> conventions;
  // "check.disable: expected an array of strings, found a string (line 3, column 11)"
  std::vector<std::string> problems;

  friend bool operator==(const CheckTable&, const CheckTable&) = default;
};

struct Manifest {
  Meta project;
  CheckTable check;  // never makes the manifest fail to load

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Parses manifest text; the error carries the TOML reader's message or the type mismatch.
[[nodiscard]] Result<Manifest> parse_manifest(std::string_view text);

// A manifest that Project::discover passed over on its way up, and why it could not be used.
struct PassedOver {
  std::filesystem::path manifest;
  Error error;
};

// A directory that could not be listed, whole or in part.
struct Unlisted {
  std::filesystem::path dir;
  std::error_code error;
};

// The *.md files (regular files, links followed) under `dir`, searched recursively, hidden
// directories passed over and links to directories not followed, sorted. Each directory that
// cannot be listed is added to `unlisted`; each one listed to `listed`, when given, after it is
// handed to `entering` (when given), before it is listed.
[[nodiscard]] std::vector<std::filesystem::path> markdown_files(
    const std::filesystem::path& dir, std::vector<Unlisted>& unlisted,
    std::vector<std::filesystem::path>* listed = nullptr,
    const std::function<void(const std::filesystem::path&)>& entering = {});

struct Project {
  std::filesystem::path root;  // the directory that holds orvel.toml
  Manifest manifest;

  // Reads the manifest file at `manifest_path`. Errors: "reading {path}" and
  // "parsing orvel.toml", each with its cause.
  [[nodiscard]] static Result<Project> load(const std::filesystem::path& manifest_path);

  // The nearest directory at or above `path` whose orvel.toml loads, or nothing. Manifests that
  // exist on the way but fail to load are passed over; when `passed_over` is given, each of them
  // is appended to it with its error, nearest first.
  [[nodiscard]] static std::optional<Project> discover(
      const std::filesystem::path& path, std::vector<PassedOver>* passed_over = nullptr);
};

}  // namespace orvel::project
