// Error messages with their causes.
#include "orvel/error.hpp"

namespace orvel {

std::string Error::chain() const {
  std::string out = message_;
  for (const Error* c = cause(); c != nullptr; c = c->cause()) out += ": " + c->message();
  return out;
}

}  // namespace orvel
