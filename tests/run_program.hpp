// Running a program of this build for a test: its exit status, and its standard output and
// error, each through a file so that neither can fill up a pipe.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_tree.hpp"

namespace orvel::test {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The user the tests run a program as when they need one whom permissions bind.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

inline bool is_root() {
  return getuid() == 0;
}

struct How {
  std::filesystem::path cwd;
  std::filesystem::path stdout_path;  // instead of a file the test reads
  bool unprivileged = false;          // as nobody, when the tests run as root
};

// Runs `command`; standard output and error go to files, so neither can fill up a pipe.
inline Outcome run_command(std::vector<std::string> command, const How& how) {
  TempTree io;
  const std::filesystem::path out = how.stdout_path.empty() ? io.root() / "out" : how.stdout_path;
  const std::filesystem::path err = io.root() / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || null < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || dup2(null, 0) < 0)
      _exit(126);
    if (how.unprivileged && is_root() &&
        (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0))
      _exit(125);
    if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, how.stdout_path.empty() ? slurp(out) : "",
          slurp(err)};
}

}  // namespace orvel::test
