// The process on Windows: its standard streams for a protocol; the allocator has no settings.
#include <fcntl.h>
#include <io.h>

#include "windows/windows.hpp"

namespace orvel::platform {

void prepare_standard_streams() {
  // Text mode would turn every "\n" written into "\r\n" and end input at a Ctrl-Z byte, which
  // breaks the Content-Length framing. A closed output needs nothing: writes to it fail.
  ::_setmode(kStandardInput, _O_BINARY);
  ::_setmode(kStandardOutput, _O_BINARY);
}

void tune_allocator_for_server() {}

void release_free_memory() {}

}  // namespace orvel::platform
