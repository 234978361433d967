// Watching files on Windows.
#include "orvel/platform.hpp"

namespace orvel::platform {

// Nothing watches files here yet: ReadDirectoryChangesW would; until then the caller looks at
// the files itself.
std::unique_ptr<Watch> make_watch() {
  return nullptr;
}

}  // namespace orvel::platform
