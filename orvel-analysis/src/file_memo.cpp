// The racy-timestamp rule of the file memo.
#include "orvel/analysis/file_memo.hpp"

#include <algorithm>

namespace orvel::analysis {

std::optional<FileIdentity> settled_identity(const std::optional<FileIdentity>& identity,
                                             std::int64_t read_at_ns,
                                             std::chrono::nanoseconds granularity) {
  // An identity whose later stamp lies within one granularity before the read is dropped, since a
  // write in that same tick could leave the stamps unchanged: read at 1000 with granularity 10, an
  // mtime of 995 gives none, while one of 990 keeps it.
  if (identity &&
      std::max(identity->mtime_ns, identity->ctime_ns) > read_at_ns - granularity.count())
    return std::nullopt;
  return identity;
}

}  // namespace orvel::analysis
