// The command line and text output on Windows: the arguments taken as UTF-16 and handed on as
// UTF-8; UTF-8 text written to a console as the characters it spells.
#include "windows/windows.hpp"

// After windows.h, whose declarations it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace orvel::platform {
namespace fs = std::filesystem;

std::vector<std::string> arguments(int argc, char** argv) {
  // argv holds the arguments in the ANSI code page, which cannot spell every file name; the
  // wide command line can.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(path_to_utf8(fs::path(wide[i])));
  ::LocalFree(wide);
  return out;
}

namespace {

// Writes the UTF-8 text put into it to a console as UTF-16 (WriteConsoleW): a console given the
// bytes would show them in its own code page. A character cut by the end of the buffer waits for
// the rest of it.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (!write_complete()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return write_complete() ? 0 : -1; }

 private:
  // Writes what is held up to its last whole character, and keeps the rest.
  bool write_complete() {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    std::size_t end = size;
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
      const auto b = static_cast<unsigned char>(buffer_[size - back]);
      if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (length > back) end = size - back;
      break;
    }
    const bool ok = write(std::string_view(buffer_, end));
    std::memmove(buffer_, buffer_ + end, size - end);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(size - end));
    return ok;
  }

  bool write(std::string_view text) const {
    if (text.empty()) return true;
    const auto n = static_cast<int>(text.size());
    std::wstring wide(
        static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), n, nullptr, 0)),
        L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), n, wide.data(), static_cast<int>(wide.size()));
    for (std::size_t done = 0; done < wide.size();) {
      const auto want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      DWORD wrote = 0;
      if (!::WriteConsoleW(console_, wide.data() + done, want, &wrote, nullptr) || wrote == 0)
        return false;
      done += wrote;
    }
    return true;
  }

  HANDLE console_;
  char buffer_[4096];
};

// Sends `stream` to the console when the standard handle `which` is one.
void write_to_console(std::ostream& stream, DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode))
    return;  // a file or a pipe: the bytes as they are
  stream.flush();
  // Never freed: the streams are flushed at exit, after every static object is gone.
  stream.rdbuf(new ConsoleBuffer(handle));
}

}  // namespace

void prepare_text_output() {
  write_to_console(std::cout, STD_OUTPUT_HANDLE);
  write_to_console(std::cerr, STD_ERROR_HANDLE);
}

}  // namespace orvel::platform
