// The writer's conventions of one chapter: computed once per analysis from what its project
// declares and what its front matter says, and handed to every rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvel/conventions.hpp"

namespace orvel::analysis {

// What a chapter's project declares about its conventions.
struct ProjectConventions {
  bool declared = false;            // a toolchain's files, or [check] conventions = true
  std::optional<std::string> lang;  // the project's language (BCP 47), if it names one
};

// The `lang` of the YAML front matter at the start of `text`: a top-level key whose value is a
// plain or quoted scalar. Nothing when there is no front matter or no such key.
[[nodiscard]] std::optional<std::string> front_matter_lang(std::string_view text);

// The conventions of the chapter `text`: in the language of its front matter, else the
// project's, else English when the project declares itself; none at all (the plain scan) when
// neither the chapter nor its project says anything.
[[nodiscard]] lint::Conventions chapter_conventions(std::string_view text,
                                                    const ProjectConventions& project);

}  // namespace orvel::analysis
