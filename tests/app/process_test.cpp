// The sandbash executable as a process: what a signal or a kill leaves of a run. The test reads the run's
// standard output through a pipe and signals it once the first progress line is there, so no wall-clock
// waits are involved.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct PlayProcess {
  pid_t pid = -1;
  FILE* out = nullptr;

  // Starts `sandbash play ...` with its standard output on a pipe and standard error discarded.
  explicit PlayProcess(std::vector<std::string> args) {
    args.insert(args.begin(), {SANDBASH_EXECUTABLE, "play"});
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      if (FILE* null = std::freopen("/dev/null", "w", stderr); !null) _exit(126);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out = fdopen(fds[0], "r");
  }
  ~PlayProcess() {
    if (out) std::fclose(out);
    if (pid > 0 && status < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  PlayProcess(const PlayProcess&) = delete;
  PlayProcess& operator=(const PlayProcess&) = delete;

  // The next line of standard output, "" at its end.
  std::string Line() {
    std::string line;
    for (int c; out && (c = std::fgetc(out)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
  }
  std::string LineStartingWith(const std::string& prefix) {
    for (std::string line = Line(); !line.empty(); line = Line())
      if (line.rfind(prefix, 0) == 0) return line;
    return {};
  }
  std::string Rest() {
    std::string rest;
    for (std::string line = Line(); !line.empty(); line = Line()) rest += line + "\n";
    return rest;
  }
  int Wait() {
    waitpid(pid, &status, 0);
    return status;
  }
  int status = -1;
};

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProcessTest, AHeadlessPlayLoadsNoLibraryItDoesNotUse) {
  // Sound, drawing, the window system, downloads, video, bundles, the cipher and the local Vopa server are
  // opened on first use; a silent headless run of the first level uses none of them. The dynamic loader
  // lists every library the process loads, at start and later.
  test_support::TempDir dir("sandbash-libraries");
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("ALSOFT_DRIVERS");  // a named sound backend opens the sound device
    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", (dir / "loader").c_str(), 1);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
    const std::string persistent = (dir / "p").string();
    execl(SANDBASH_EXECUTABLE, SANDBASH_EXECUTABLE, "play", "--headless", "--level", "first", "--seconds",
          "2", "--persistent-dir", persistent.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string loaded = ReadAll(dir / ("loader." + std::to_string(pid)));
  ASSERT_NE(loaded.find("libstdc++"), std::string::npos) << "the loader lists the libraries";
  for (const char* library : {"libepoxy", "libopenal", "libsndfile", "libSDL2", "libcurl", "libavcodec",
                              "libcpp-httplib", "libssl", "libcrypto", "libzip", "libsandbash_vopa"})
    EXPECT_EQ(loaded.find(library), std::string::npos) << library << " is loaded";
}

TEST(SandbashProcess, SigtermEndsARunWithItsSummaryAndExitCode143) {
  test_support::TempDir dir;
  PlayProcess run({"--seconds", "1000000", "--persistent-dir", dir.path().string()});
  ASSERT_GT(run.pid, 0);
  ASSERT_NE(run.LineStartingWith("t=1.00"), "");
  kill(run.pid, SIGTERM);
  const std::string rest = run.Rest();
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "the run ends by itself, not by the signal";
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_NE(rest.find("(stopped by SIGTERM)"), std::string::npos) << rest;
  EXPECT_NE(ReadAll(dir / "Logs" / "console.log").find("Deinitialize service"), std::string::npos);
  EXPECT_NE(ReadAll(dir / "settings.json").find("device_advertising_identifier"), std::string::npos);
}

TEST(SandbashProcess, AKilledRunLeavesItsConsoleLinesInTheLog) {
  test_support::TempDir dir;
  PlayProcess run({"--seconds", "1000000", "--persistent-dir", dir.path().string()});
  ASSERT_GT(run.pid, 0);
  ASSERT_NE(run.LineStartingWith("t=2.00"), "");
  kill(run.pid, SIGKILL);
  const int status = run.Wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string log = ReadAll(dir / "Logs" / "console.log");
  EXPECT_NE(log.find("'Norvel.Core' initialization finished with success."), std::string::npos) << log;
  EXPECT_NE(log.find("PrivacyPopup: shown"), std::string::npos) << log;
}

}  // namespace
