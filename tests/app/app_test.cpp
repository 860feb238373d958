// The sandbash executable driven in-process: headless play of the sample level, the level check, start-up
// hooks and the command line's refusals.
#include "app/CommandLineRun.h"
#include "engine/core/Console.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"

#include <gtest/gtest.h>

#include <iterator>

#include "support/TestRuntime.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

using Outcome = app_test::CommandRun;
using app_test::Field;

// gtest builds a new fixture for each test, so a test starts with a scratch folder of its own and
// empty app seams. Sandbash passes the arguments on as they are; Play adds the sub-command and a
// persistent folder inside the scratch folder, which keeps settings and logs out of the user's own
// data. A test about the default per-user folder therefore has to call Sandbash.
class AppTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that run at the same time apart. Tests within
  // one process use the same path one after the other, which works because the destructor removes
  // the folder.
  AppTest()
      : dir_(std::filesystem::temp_directory_path() / ("sandbash_app_test_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~AppTest() override {
    // Providers, hooks and options registered by a test often capture its local variables by
    // reference. Those locals are gone by the time this destructor runs, so the registrations must
    // go before another test starts a run that would call them.
    app_test::ClearAppSeams();
    std::filesystem::remove_all(dir_);
  }

  Outcome Sandbash(std::vector<std::string> args) { return app_test::RunSandbash(std::move(args)); }
  // play with a scratch persistent folder
  Outcome Play(std::vector<std::string> args, const std::string& folder = "persistent") {
    // The sub-command has to come first, so both go in front of the caller's arguments:
    // Play({"--seconds", "3"}) runs `play --persistent-dir DIR/persistent --seconds 3`. Two calls
    // with the same folder name share what the first one saved; pass another name for a fresh
    // start.
    args.insert(args.begin(), {"play", "--persistent-dir", (dir_ / folder).string()});
    return Sandbash(std::move(args));
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const auto path = dir_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // run that follows reads the whole text. A second call with the same name overwrites the file.
    std::ofstream(path) << text;
    return path.string();
  }

  std::filesystem::path dir_;
};

}  // namespace

TEST_F(AppTest, PlayPrintsOneProgressLinePerSimulatedSecondAndASummary) {
  // Counts the calls of the provider. As line i must show i + 1, the test fails if a provider is
  // asked twice for one line or skipped for one.
  int probes = 0;
  app::StatusProviders::Add("probe", [&] { return std::to_string(++probes); });
  // An empty value means no field at all: the loop below checks that not even the name gets into
  // the line.
  app::StatusProviders::Add("silent", [] { return std::string(); });
  const Outcome r = Play({"--level", "sample", "--seconds", "3", "--headless"});
  ASSERT_EQ(r.code, app::kExitOk) << r.err;
  const auto lines = r.Lines("t=");
  ASSERT_EQ(lines.size(), 3u) << r.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(Field(lines[i], "t"), std::to_string(i + 1) + ".00");
    // No frame rate is given, so the sample level runs at 60 frames per second: the line for
    // second 2 is printed at frame 120.
    EXPECT_EQ(Field(lines[i], "frame"), std::to_string(60 * (i + 1)));
    EXPECT_EQ(Field(lines[i], "objects"), "9");
    EXPECT_EQ(Field(lines[i], "probe"), std::to_string(i + 1));
    EXPECT_EQ(lines[i].find("silent"), std::string::npos);
  }
  // The crates fall into the goal volume within the first seconds.
  EXPECT_GE(std::stoi(Field(lines.back(), "triggers")), 1) << lines.back();
  const auto done = r.Lines("done:");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(Field(done[0], "frames"), "180");
  // Physics steps have their own rate, 50 per simulated second, so 3 seconds make 150 steps beside
  // 180 frames.
  EXPECT_EQ(Field(done[0], "fixed_steps"), "150");
  EXPECT_EQ(Field(done[0], "simulated"), "3.00s");
}

TEST_F(AppTest, InputScriptsDriveTheRunRepeatably) {
  // std::to_string prints a float with six decimals, hence "1.000000" and "-0.500000" in the
  // checks below.
  app::StatusProviders::Add("h", [] { return std::to_string(engine::Input::GetAxisRaw("Horizontal")); });
  // A script line is a time in seconds, then the input. The change at 1.5 lies between the two
  // progress lines, so the line at 1 s still reads 1 and the line at 2 s reads -0.5.
  const std::string script = WriteFile("run.input", "0 axis Horizontal 1\n1.5 axis Horizontal -0.5\n");
  const Outcome a = Play({"--level", "sample", "--seconds", "2", "--input", script});
  ASSERT_EQ(a.code, app::kExitOk) << a.err;
  const auto lines = a.Lines("t=");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Field(lines[0], "h"), "1.000000");
  EXPECT_EQ(Field(lines[1], "h"), "-0.500000");
  const Outcome b = Play({"--level", "sample", "--seconds", "2", "--input", script});
  // Whole progress lines are compared, not just the axis, so a difference in any printed field
  // between the two runs shows up.
  EXPECT_EQ(a.Lines("t="), b.Lines("t="));
}

TEST_F(AppTest, BadLevelsAreRefusedWithTheirErrors) {
  // Two independent mistakes in one object: a mass that is text and an unknown component type.
  // Both must be named after a single attempt, so loading may not stop at the first.
  const std::string bad = WriteFile("bad.json", R"({"objects": [
    {"name": "Box", "components": [{"type": "Rigidbody", "mass": "heavy"}, {"type": "NoSuchThing"}]}]})");
  const Outcome play = Play({"--level", bad, "--seconds", "1"});
  EXPECT_EQ(play.code, app::kExitFailure);
  EXPECT_TRUE(play.Lines("t=").empty());
  EXPECT_NE(play.err.find("NoSuchThing"), std::string::npos) << play.err;
  EXPECT_NE(play.err.find("mass"), std::string::npos) << play.err;

  // A good and a bad file in one call: the good one is still reported as ok on standard output,
  // the errors go to standard error, and one bad file is enough to make the exit code a failure.
  const Outcome check = Sandbash({"check-level", "sample", bad});
  EXPECT_EQ(check.code, app::kExitFailure);
  EXPECT_NE(check.out.find("sample: ok"), std::string::npos) << check.out;
  EXPECT_NE(check.err.find("2 errors"), std::string::npos) << check.err;
  EXPECT_NE(check.err.find("Box"), std::string::npos) << check.err;

  EXPECT_EQ(Sandbash({"check-level", "sample"}).code, app::kExitOk);
  EXPECT_EQ(Play({"--level", "no_such_level", "--seconds", "1"}).code, app::kExitFailure);
}

TEST_F(AppTest, CommandLineRefusesWhatItCannotDo) {
  const std::string badScript = WriteFile("bad.input", "0 key Spcae down\n");
  std::string garbage;
  // Repeatable noise. The multiplier is odd, so the values run through all 256 bytes before they
  // repeat, starting 13, 252, 235. In 4000 characters that gives control bytes, bytes above 0x7f
  // and at least 15 newlines, hence many bad script lines for the checks on escaping and on the
  // length of the error output.
  for (int i = 0; i < 4000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
  const std::string binaryScript = WriteFile("garbage.input", garbage);
  const std::string aFile = WriteFile("not-a-folder", "data");
  // A folder whose name looks like a script file, for the case that passes it to --input.
  std::filesystem::create_directories(dir_ / "scripts.input");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* mention;  // in the output or the error stream
  };
  // The --seconds rows separate two refusals. Values that read as numbers but are out of range,
  // even 1e400, which no double can hold, and inf, get the range message; abc and 3s get "is not a
  // number", the latter for the letter left over after the 3. Usage errors and failures also
  // differ in exit code: a level that does not exist is a failure, a malformed option a usage
  // error.
  const Case cases[] = {
      {{"--version"}, app::kExitOk, "sandbash 0.1.0"},
      {{"play", "--help"}, app::kExitOk, "--seconds"},
      {{"check-level", "--help"}, app::kExitOk, "FILE"},
      {{}, app::kExitUsage, "play"},
      {{"drive"}, app::kExitUsage, "drive"},
      {{"play", "--speed", "fast"}, app::kExitUsage, "fast"},
      {{"play", "--seconds", "-1"},
       app::kExitUsage,
       "--seconds must be a positive number of seconds, at most 1000000"},
      {{"play", "--seconds", "1e12"},
       app::kExitUsage,
       "--seconds must be a positive number of seconds, at most 1000000"},
      {{"play", "--seconds", "1e30"}, app::kExitUsage, "at most 1000000"},
      {{"play", "--seconds", "1e400"}, app::kExitUsage, "at most 1000000"},
      {{"play", "--seconds", "inf"}, app::kExitUsage, "at most 1000000"},
      {{"play", "--seconds", "abc"}, app::kExitUsage, "--seconds: 'abc' is not a number"},
      {{"play", "--seconds", "3s"}, app::kExitUsage, "'3s' is not a number"},
      {{"play", "--frame-rate", "0"},
       app::kExitUsage,
       "--frame-rate must be a whole number of frames per second from 1 to 1000"},
      {{"play", "--frame-rate", "2147483647"}, app::kExitUsage, "from 1 to 1000"},
      {{"play", "--frame-rate", "2.5"}, app::kExitUsage, "a whole number"},
      {{"play", "--frame-rate", "fast"}, app::kExitUsage, "--frame-rate: 'fast' is not a number"},
      {{"play", "--level", "no_such_level"},
       app::kExitFailure,
       "there is no level 'no_such_level'; the levels in "},
      {{"play", "--level", "no_such_level"}, app::kExitFailure, "are: first, sample"},
      {{"check-level", "no_such_level"}, app::kExitFailure, "there is no level 'no_such_level'"},
      {{"play", "--input", (dir_ / "scripts.input").string()},
       app::kExitFailure,
       "is a folder; pass the script's file"},
      {{"play", "--data-dir", aFile}, app::kExitFailure, "is not a folder"},
      {{"check-level", "sample", "--data-dir", aFile}, app::kExitFailure, "is not a folder"},
      {{"play", "--input", binaryScript}, app::kExitFailure, " more errors"},
      {{"play", "--input", binaryScript}, app::kExitFailure, "\\x"},
      {{"play", "--headless", "--seconds", "1", "--screenshot", "/nonexistent/shot.png"},
       app::kExitUsage,
       "'/nonexistent' does not exist"},
      {{"play", "--window-size", "10x10"}, app::kExitUsage, "64 to 8192 pixels"},
      {{"play", "--screenshot-at", "soon"}, app::kExitUsage, "number of seconds"},
      {{"play", "--input", badScript}, app::kExitFailure, "bad.input:1: unknown key 'Spcae'"},
      {{"play", "--data-dir", "/nonexistent/data"}, app::kExitFailure, "/nonexistent/data"},
      {{"check-level"}, app::kExitUsage, "FILE"},
      {{"play", "--app-id", "../../etc"}, app::kExitUsage, "application identifier has an empty part"},
      {{"play", "--app-id", "com.x/y"}, app::kExitUsage, "not '/'"},
      {{"play", "--app-id", "com.x."}, app::kExitUsage, "ends with a dot"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Outcome r = Sandbash(c.args);
    EXPECT_EQ(r.code, c.code);
    // Help and version texts go to standard output and refusals to standard error, so both are
    // searched together.
    EXPECT_NE((r.out + r.err).find(c.mention), std::string::npos) << r.out << r.err;
    // Messages stay short and readable: no raw control bytes, no screen of errors, no 309-digit numbers.
    for (const char ch : r.err) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "byte " << int(ch);
    // The garbage script has far more bad lines than this, so its list of errors has to be cut
    // short and closed with a count of the rest.
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 8) << r.err;
    // Ten zeros in a row would mean that a value such as 1e12 was written out in full. The limit
    // of 1000000 that the messages quote has six and passes.
    EXPECT_EQ(r.err.find("0000000000"), std::string::npos) << r.err;
    if (c.code != app::kExitOk) {
      EXPECT_TRUE(r.Lines("t=").empty());
    }
  }
}

// What a new user mistypes or asks for in vain is refused at the start, once, with what to do instead.
TEST_F(AppTest, UsageErrorsSayWhatIsWrongAndWhatToDo) {
  const std::string aFile = WriteFile("plain-file", "data");
  const std::string shot = (dir_ / "shot.png").string();
  const std::string folder = dir_.string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string mention;      // in the error stream (or the output, for a help text)
    std::string absent = "";  // nowhere in either
  };
  // Rows with a fourth text also say what must not appear. A near miss such as --secondz gets a
  // suggestion, while --qqqqqqqqqq resembles no option, so "mean" must be absent and the help is
  // named instead. The "--mediation: --mediation" and "--ad-views: --ad-views" rows guard against
  // the option's name being put in front twice. A creatives folder without catalog.json must be
  // reported as such, without the advice about ports.
  const Case cases[] = {
      {{"play", "--secondz", "10"},
       app::kExitUsage,
       "play: unknown option --secondz (did you mean --seconds?)",
       "not expected"},
      {{"play", "--levle=first"}, app::kExitUsage, "play: unknown option --levle (did you mean --level?)"},
      {{"play", "--qqqqqqqqqq"},
       app::kExitUsage,
       "play: unknown option --qqqqqqqqqq (see sandbash play --help)",
       "mean"},
      {{"check-level", "first", "--seconds", "3"}, app::kExitUsage, "check-level: unknown option --seconds"},
      {{"play", "stray"}, app::kExitUsage, "play: unexpected argument 'stray'"},
      {{"play", "--mediation", "bogus=1"},
       app::kExitUsage,
       "play: --mediation: unknown key 'bogus'",
       "--mediation: --mediation"},
      {{"play", "--ad-views", "bogus"},
       app::kExitUsage,
       "play: --ad-views: unknown setting",
       "--ad-views: --ad-views"},
      {{"frobnicate", "--help"}, app::kExitUsage, "sandbash: unknown command 'frobnicate'", "Subcommands"},
      {{"play", "--headless", "--screenshot-at", "1"},
       app::kExitUsage,
       "give the file with --screenshot FILE"},
      {{"play", "--headless", "--seconds", "2", "--screenshot", shot, "--screenshot-at", "5"},
       app::kExitUsage,
       "--screenshot-at 5 is after the end of the run at 2 s; give --seconds 5 or more"},
      {{"play", "--remote-config", (dir_ / "missing.json").string()},
       app::kExitUsage,
       "play: --remote-config: there is no file"},
      {{"play", "--remote-config", folder}, app::kExitUsage, "is a folder"},
      {{"play", "--conversion-data", "{af_status"}, app::kExitUsage, "the conversion data are not JSON"},
      {{"play", "--conversion-data", "[1]"}, app::kExitUsage, "the conversion data must be a JSON object"},
      {{"play", "--headless", "--seconds", "1", "--persistent-dir", aFile},
       app::kExitUsage,
       "play: --persistent-dir: '" + aFile + "' cannot be written"},
      {{"play", "--record", folder}, app::kExitUsage, "is a folder; give the file to write the recording to"},
      {{"play", "--screenshot", folder}, app::kExitUsage, "is a folder; name the PNG file"},
      {{"play", "--speed", "fast"},
       app::kExitUsage,
       "play: --speed: fast not in {max,real} (see sandbash play --help)"},
      {{"vopa-server", "--port", "99999"}, app::kExitUsage, "vopa-server: --port: Value 99999 not in range"},
      {{"vopa-server", "--port", "1", "--creatives", folder}, app::kExitFailure, "catalog.json", "--port 0"},
      {{"play", "--level", folder},
       app::kExitFailure,
       "is a folder; give a level name or the path of a level file"},
      {{"vopa-server", "--help"}, app::kExitOk, "8470"},
      {{"play", "--help"}, app::kExitOk, "init=S"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // Plays that get as far as the engine keep their traces in the scratch folder.
    const bool scratch = c.args.front() == "play" && c.code != app::kExitOk &&
                         std::find(c.args.begin(), c.args.end(), "--persistent-dir") == c.args.end();
    // Play inserts "play" itself, so the first argument is dropped here: {"play", "--levle=first"}
    // becomes `play --persistent-dir DIR/persistent --levle=first`. Rows that bring their own
    // --persistent-dir go through unchanged, as a second one would disturb what they test.
    const Outcome r = scratch ? Play({c.args.begin() + 1, c.args.end()}) : Sandbash(c.args);
    EXPECT_EQ(r.code, c.code);
    // Stricter than a search of both streams: a refusal has to be on standard error, and a help
    // text on standard output.
    EXPECT_NE((c.code == app::kExitOk ? r.out : r.err).find(c.mention), std::string::npos) << r.out << r.err;
    if (!c.absent.empty()) {
      EXPECT_EQ((r.out + r.err).find(c.absent), std::string::npos) << r.out << r.err;
    }
    EXPECT_TRUE(r.Lines("t=").empty());
  }
}

// The default per-user folder may be unwritable (a file in its place): the run plays with its settings and
// log in memory, and says so once.
TEST_F(AppTest, AnUnwritableDefaultPerUserFolderIsSaidOnceAndTheRunKeepsItsStateInMemory) {
  // A regular file stands where a parent folder is needed, so creating anything below it fails
  // with "Not a directory". Unlike a folder without write permission, this also works when the
  // tests run as root.
  const std::string blocker = WriteFile("blocker", "x");
  const char* was = std::getenv("XDG_DATA_HOME");
  // A copy is needed because the pointer from getenv may no longer be valid after setenv. Later
  // `was` serves just to tell an unset variable from an empty one, so that the right state is put
  // back.
  const std::string saved = was ? was : "";
  ::setenv("XDG_DATA_HOME", (blocker + "/data").c_str(), 1);
  std::ostringstream console;
  // The run's own messages arrive in r.err, but the engine console writes to std::cerr. Both are
  // collected, because a repeated warning could come from either. The old buffer has to be back
  // before `console` goes out of scope.
  std::streambuf* const stderrWas = std::cerr.rdbuf(console.rdbuf());
  // Sandbash and not Play: with a --persistent-dir the default per-user folder would not come into
  // it.
  const Outcome r = Sandbash({"play", "--headless", "--seconds", "2", "--level", "first"});
  std::cerr.rdbuf(stderrWas);
  if (was)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(r.code, app::kExitOk) << r.err;
  EXPECT_FALSE(r.Summary().empty());
  const std::string all = r.err + console.str();
  EXPECT_NE(r.err.find("play: warning: the per-user folder '" + blocker +
                       "/data/com.sandbash.rally' cannot be written (Not a directory); the settings and the "
                       "console log are kept in memory for this run"),
            std::string::npos)
      << all;
  std::size_t said = 0;
  // Counts how often the path occurs in the two streams together. The expected warning holds it
  // once, so a total of 1 means that the warning was not repeated and that no other message
  // complains about the same folder.
  for (std::size_t at = all.find(blocker); at != std::string::npos; at = all.find(blocker, at + 1)) ++said;
  EXPECT_EQ(said, 1u) << all;
}

// A port another program holds: the system's reason, and the way out.
TEST_F(AppTest, AVopaServerOnAPortInUseSaysWhyAndWhatToDo) {
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  // The port stays 0 from the zero initialisation, which lets the system choose a free one. A
  // fixed number could already be taken on the machine that runs the tests.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  // getsockname reads this as the size of the buffer and writes back the size it used. The call is
  // what reveals the port the system chose.
  socklen_t length = sizeof address;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  // The port in the address is in network byte order, so it has to be converted before it is
  // printed.
  const std::string port = std::to_string(ntohs(address.sin_port));
  // The short time limit bounds the run: if the server did manage to listen, it would end by
  // itself and the exit code check would fail, instead of the test hanging.
  const Outcome r = Sandbash({"vopa-server", "--port", port, "--seconds", "0.1"});
  ::close(holder);
  EXPECT_EQ(r.code, app::kExitFailure);
  EXPECT_NE(r.err.find("vopa-server: cannot listen on 127.0.0.1:" + port +
                       ": Address already in use (give --port 0 for any free port)"),
            std::string::npos)
      << r.err;
}

// A rate asked for that the level replaces is said, with the rate that runs.
TEST_F(AppTest, AFrameRateTheLevelReplacesIsSaid) {
  // Three runs separate the cases: a rate asked for and replaced by the level, no rate asked for,
  // and a rate asked for with a level that leaves it alone. The message belongs to the first
  // alone.
  const Outcome asked = Play({"--headless", "--seconds", "1", "--level", "first", "--frame-rate", "120"});
  ASSERT_EQ(asked.code, app::kExitOk) << asked.err;
  EXPECT_NE(
      asked.err.find("play: the level sets its own frame rate: it runs at 30 frames per second, not the 120 "
                     "of --frame-rate"),
      std::string::npos)
      << asked.err;
  EXPECT_EQ(Field(asked.Summary(), "frame_rate"), "30");
  const Outcome unasked = Play({"--headless", "--seconds", "1", "--level", "first"});
  EXPECT_EQ(unasked.err.find("frame rate"), std::string::npos) << unasked.err;
  // The sample level sets no rate of its own, so the 120 asked for is what runs and there is
  // nothing to say about it.
  const Outcome kept = Play({"--headless", "--seconds", "1", "--level", "sample", "--frame-rate", "120"});
  EXPECT_EQ(kept.err.find("frame rate"), std::string::npos) << kept.err;
  EXPECT_EQ(Field(kept.Summary(), "frame_rate"), "120");
}

TEST_F(AppTest, StartupHooksRunInOrderAndStopInReverse) {
  std::vector<std::string> events;
  // The hooks run long after this lambda has returned, so `name` and `fail` are captured by value;
  // `events` belongs to the test and is shared by reference.
  auto hook = [&](std::string name, int order, bool fail = false) {
    app::StartupHooks::Add({name, order,
                            [&events, name, fail] {
                              // Throwing before the event is recorded means that a failed start
                              // leaves no "start" entry in the list.
                              if (fail) throw std::runtime_error("no configuration");
                              events.push_back("start " + name);
                            },
                            [&events, name] { events.push_back("stop " + name); }});
  };
  // Added out of order on purpose: the names below come out by their order value and not by the
  // order of the Add calls.
  hook("sdk", app::StartupHooks::kSdk);
  hook("main thread", app::StartupHooks::kMainThread);
  hook("framework", app::StartupHooks::kFramework);
  EXPECT_EQ(app::StartupHooks::Names(), (std::vector<std::string>{"main thread", "framework", "sdk"}));

  ASSERT_EQ(Play({"--level", "sample", "--seconds", "1"}).code, app::kExitOk);
  EXPECT_EQ(events, (std::vector<std::string>{"start main thread", "start framework", "start sdk", "stop sdk",
                                              "stop framework", "stop main thread"}));

  // A failing step stops the start-up: what started is stopped again and no level is played.
  events.clear();
  hook("framework", app::StartupHooks::kFramework, true);  // replaces the earlier one
  const Outcome r = Play({"--level", "sample", "--seconds", "1"});
  EXPECT_EQ(r.code, app::kExitFailure);
  EXPECT_NE(r.err.find("start-up step 'framework' failed: no configuration"), std::string::npos) << r.err;
  EXPECT_TRUE(r.Lines("t=").empty());
  // The failed step itself is not stopped, since it never started, and the sdk step after it is
  // not reached. Just the main thread step had started, so it is the one that gets stopped.
  EXPECT_EQ(events, (std::vector<std::string>{"start main thread", "stop main thread"}));
}

TEST_F(AppTest, OtherLayersAddPlayOptions) {
  std::vector<std::string> applied;
  // The function returned by `apply` is the check as well: an empty string accepts the value, and
  // other text refuses it. The command line puts the option's name in front, which gives
  // "--consent: expected wait, got 'now'" below.
  app::PlayExtensions::AddOption({.name = "--consent",
                                  .help = "how the privacy popup answers",
                                  .apply = [&](const std::string& v) -> std::string {
                                    if (v != "wait") return "expected wait, got '" + v + "'";
                                    applied.push_back("consent " + v);
                                    return "";
                                  }});
  // A flag takes no value on the command line, so its `apply` ignores the argument and just notes
  // that it was called.
  app::PlayExtensions::AddOption({.name = "--limit-ad-tracking",
                                  .help = "limit ad tracking",
                                  .apply = [&](const std::string&) -> std::string {
                                    applied.push_back("limited");
                                    return "";
                                  },
                                  .isFlag = true});
  EXPECT_NE(Sandbash({"play", "--help"}).out.find("how the privacy popup answers"), std::string::npos);

  ASSERT_EQ(Play({"--level", "sample", "--seconds", "1", "--consent", "wait", "--limit-ad-tracking"}).code,
            app::kExitOk);
  EXPECT_EQ(applied, (std::vector<std::string>{"consent wait", "limited"}));
  applied.clear();
  ASSERT_EQ(Play({"--level", "sample", "--seconds", "1"}).code, app::kExitOk);
  EXPECT_TRUE(applied.empty());  // not given: not applied

  // A refusal from an added option is treated like one from a built-in option: a usage error, and
  // no level is played.
  const Outcome refused = Play({"--level", "sample", "--seconds", "1", "--consent", "now"});
  EXPECT_EQ(refused.code, app::kExitUsage);
  EXPECT_NE(refused.err.find("--consent: expected wait, got 'now'"), std::string::npos) << refused.err;
  EXPECT_TRUE(refused.Lines("t=").empty());
}

TEST_F(AppTest, TheApplicationIdentifierNamesThePerUserFolder) {
  // The folder does not exist yet; the run has to create it together with the application's folder
  // and the Logs folder below it.
  const std::string xdg = (dir_ / "xdg").string();
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::string saved = before ? before : "";
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  const Outcome r =
      Sandbash({"play", "--level", "sample", "--seconds", "1", "--app-id", "com.example.test-build"});
  // Put back before the first ASSERT, which would return from the test and leave the changed
  // environment to the tests after it.
  if (before)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(r.code, app::kExitOk) << r.err;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(xdg) / "com.example.test-build" / "Logs" /
                                      "console.log"));
  // The default identifier's folder must not appear next to the one asked for, which would mean
  // that some part of the run ignored --app-id.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(xdg) / "com.sandbash.rally"));
}

namespace {

// Returns the file's bytes as they are at this moment. A file that is missing or cannot be opened
// gives an empty string and no error, so a check that looks for a text in it fails with empty
// output.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard error of the process while it lives (the console writes there, not to the test's streams).
class StderrCapture {
 public:
  // Relies on text_ being declared before saved_: members are initialised in declaration order,
  // and this initialiser already hands out the buffer of text_. The call to rdbuf installs the new
  // buffer and returns the old one, which is kept for the destructor.
  StderrCapture() : saved_(std::cerr.rdbuf(text_.rdbuf())) {}
  // Runs before text_ is destroyed, so std::cerr never points at a buffer that is gone. Nested
  // captures have to end in the reverse of the order they began in.
  ~StderrCapture() { std::cerr.rdbuf(saved_); }
  // A copy would restore the old buffer a second time, possibly while another capture is active.
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  std::string str() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* saved_;
};

}  // namespace

TEST_F(AppTest, ASignalEndsTheRunWithItsSummaryAndTheLogHoldsEveryLineAtOnce) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // A folder per signal, as the second pass must not find the first pass's log lines and
    // settings. The signal number is part of the name, for example stopped-2 for SIGINT.
    const std::string folder = "stopped-" + std::to_string(signal);
    const auto log = dir_ / folder / "Logs" / "console.log";
    std::string logMidRun;
    bool raised = false;  // the summary reads the fields again after the run
    app::StatusProviders::Add("stop", [&] {
      // The threshold lies between the first two progress lines. At 1 s the provider returns
      // nothing; at 2 s it is past 1.5 and raises the signal, which is why two lines and 2.00
      // simulated seconds are expected of a run asked to last 30. The flag keeps a later reading
      // from raising again and from overwriting the log text taken in the middle of the run.
      if (raised || engine::Time::realtimeSinceStartup() < 1.5) return std::string();
      raised = true;
      // What a kill -9 here would leave behind: the file as it stands, without a flush or a close.
      logMidRun = ReadAll(log);
      // raise returns after the handler has run, and the expected output shows that the handler
      // does not end the process there: the line being built is still printed and the run winds
      // down in order.
      std::raise(signal);
      return std::string("raised");
    });
    const Outcome r = Play({"--seconds", "30"}, folder);
    // The usual shell convention for a process ended by a signal: 130 for SIGINT (2) and 143 for
    // SIGTERM (15).
    EXPECT_EQ(r.code, 128 + signal) << r.err;
    EXPECT_EQ(r.Lines("t=").size(), 2u) << r.out;
    const auto done = r.Lines("done:");
    ASSERT_EQ(done.size(), 1u) << r.out;
    EXPECT_NE(done[0].find(signal == SIGINT ? "(stopped by SIGINT)" : "(stopped by SIGTERM)"),
              std::string::npos);
    EXPECT_EQ(Field(done[0], "simulated"), "2.00s");
    EXPECT_NE(logMidRun.find("Initialize service of type 'Norvel.Privacy.ConsentService'"), std::string::npos)
        << logMidRun;
    EXPECT_NE(logMidRun.find("PrivacyPopup: shown"), std::string::npos);
    // The run ended cleanly: services stopped, settings saved.
    EXPECT_NE(ReadAll(log).find("Deinitialize service of type"), std::string::npos);
    // Read after the run has returned, so this covers what the orderly end saved, unlike
    // logMidRun, which holds what was on disk before it.
    EXPECT_NE(ReadAll(dir_ / folder / "settings.json").find("device_advertising_identifier"),
              std::string::npos);
  }
  // The handlers are the program's again once the run is over.
  struct sigaction now {};
  // With a null new action, sigaction changes nothing and just reports the handler now in force.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(AppTest, TheSameHeadlessRunPrintsTheSameTwice) {
  // Everything but the wall-clock figures and the device's random advertising identifier.
  auto printed = [&](const std::string& folder) {
    // Gathers the console's lines during this run, so that they can be compared along with what
    // the command line printed.
    test_support::ConsoleCapture console;
    // The two runs get different folders, so that settings or a consent decision saved by the
    // first cannot change the second. The consent is answered after 1 s of a 4 s run, which leaves
    // time for its consequences to be printed and compared.
    std::vector<std::string> args = {
        "play", "--persistent-dir", (dir_ / folder).string(), "--seconds", "4", "--speed",
        "max",  "--consent",        "accept-after=1"};
    const Outcome r = Sandbash(args);
    EXPECT_EQ(r.code, app::kExitOk) << r.err;
    // Removes the two figures that depend on the machine's speed, each with the space before it,
    // so that the rest of the summary line can be compared exactly.
    std::string text = std::regex_replace(r.out, std::regex(" wall=\\S+ sim_per_wall=\\S+"), "");
    text += r.err;
    for (const auto& line : console.lines())
      text += std::string(engine::Console::LevelName(line.level)) + ": " + line.text + "\n";
    // The analytics lines carry the wall-clock time of each event, beside the engine's.
    text = std::regex_replace(text, std::regex("\"wallTime\":\"[^\"]*\""), "\"wallTime\":\"<wall>\"");
    // The identifier is printed with its first four hex digits readable and the rest as asterisks,
    // such as 1a2b****-****-****-****-************. Those four digits still differ between
    // folders, so the whole of it is replaced.
    return std::regex_replace(text, std::regex("[0-9a-f]{4}\\*{4}-\\*{4}-\\*{4}-\\*{4}-\\*{12}"), "<id>");
  };
  const std::string first = printed("one");
  // The comparison at the end would also hold for two runs that printed next to nothing. This
  // check and the next make sure that consent and service lines are part of what is compared.
  EXPECT_NE(first.find("ConsentService ApplyConsentStatusChange consent type 'Analytics'"), std::string::npos)
      << "the consent is decided within the run:\n"
      << first;
  EXPECT_NE(first.find("Will initialize service"), std::string::npos);
  // Whatever the first run registered is removed, so that the second starts from the same empty
  // seams.
  app::StatusProviders::Clear();
  app::PlayExtensions::Clear();
  EXPECT_EQ(printed("two"), first);
}

TEST_F(AppTest, CheckLevelAndPlayRefuseTheSameValuesNamingFileObjectAndField) {
  // Values are passed as text and pasted into the JSON unchanged. That allows numbers no C++ type
  // can hold, such as 1e400, and extra fields, such as a mass of `1, "rollingFriction": 12`.
  auto level = [&](const std::string& name, const std::string& mass, const std::string& radius,
                   const std::string& position) {
    return WriteFile(name + ".json", R"({"objects": [
  {"name": "Ground", "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]},
  {"name": "Crate", "transform": {"position": )" +
                                         position + R"(}, "components": [
    {"type": "Rigidbody", "mass": )" + mass +
                                         R"(}, {"type": "SphereCollider", "radius": )" + radius + R"(}]}]})");
  };
  struct Case {
    std::string file;
    const char* error;
  };
  const Case cases[] = {
      {level("negative_mass", "-5", "0.5", "[0, 3, 0]"),
       "object 'Crate', field 'Rigidbody.mass': must be above 0 and at most 1000000 kg, not -5"},
      {level("zero_mass", "0", "0.5", "[0, 3, 0]"), "field 'Rigidbody.mass': must be above 0"},
      {level("huge_mass", "1e400", "0.5", "[0, 3, 0]"),
       "object 'Crate', field 'Rigidbody.mass': line 4, column 35: the number 1e400 is too large for any "
       "number type"},
      {level("huge_radius", "1", "1e23", "[0, 3, 0]"),
       "object 'Crate', field 'SphereCollider.radius': must be from -100000 to 100000 m, not 1e+23"},
      {level("far_away", "1", "0.5", "[0, 1e38, 0]"),
       "object 'Crate', field 'transform.position': y must be from -100000 to 100000 m, not 1e+38"},
      {level("stiff_rolling", "1, \"rollingFriction\": 12", "0.5", "[0, 3, 0]"),
       "object 'Crate', field 'Rigidbody.rollingFriction': must be from -1 to 10 m, not 12"},
      {WriteFile("deep_floor.json", R"({"objects": [{"name": "Floor", "components": [
    {"type": "KillFloor", "height": -2e5}]}]})"),
       "object 'Floor', field 'KillFloor.height': must be from -100000 to 100000 m, not -200000"},
  };
  // Both commands must give the same explanation for the same file, so that a level which passes
  // the check is not refused by play for a value, or the other way round. Every file here has
  // exactly one mistake, hence "1 error".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome check = Sandbash({"check-level", c.file});
    EXPECT_EQ(check.code, app::kExitFailure);
    EXPECT_NE(check.err.find(c.file + ": 1 error"), std::string::npos) << check.err;
    EXPECT_NE(check.err.find(c.error), std::string::npos) << check.err;
    const Outcome play = Play({"--level", c.file, "--seconds", "1"});
    EXPECT_EQ(play.code, app::kExitFailure);
    EXPECT_NE(play.err.find(c.error), std::string::npos) << play.err;
    EXPECT_TRUE(play.Lines("t=").empty());
  }
  // Mass, radius and height sit exactly on their limits, which shows that the limits themselves
  // are allowed: both the check and a real run accept them.
  const std::string sound = level("sound", "1000000", "100000", "[0, -100000, 0]");
  EXPECT_EQ(Sandbash({"check-level", sound}).code, app::kExitOk);
  EXPECT_EQ(Play({"--level", sound, "--seconds", "1"}).code, app::kExitOk);
}

// The first course without its traps (the shipped level's bots would end the run before a lap).
TEST_F(AppTest, TheFirstLevelsProgressLineReadsOnItsOwn) {
  const Outcome r = Play({"--level", "sample_drive", "--seconds", "40"});
  ASSERT_EQ(r.code, app::kExitOk) << r.err;
  const auto header = r.Lines("play:");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(Field(header[0], "frame_rate"), "30") << "the game runs at 30 frames a second";
  // Comparing the whole list also shows that the line is printed once.
  EXPECT_EQ(r.Lines("input:"), std::vector<std::string>{"input: joystick; Q switches to the keyboard"});
  const auto lines = r.Lines("t=");
  ASSERT_EQ(lines.size(), 40u);
  const std::regex units("dist=[0-9.]+m offset=[+-][0-9.]+m speed=[0-9.]+km/h");
  // Empty until a line reports a finished lap. As the loop insists on it being empty at that
  // point, a second line with a lap time fails the test.
  std::string lapTime;
  for (const auto& line : lines) {
    EXPECT_TRUE(std::regex_search(line, units)) << line;
    if (!Field(line, "lap_time").empty()) {
      EXPECT_TRUE(lapTime.empty()) << "one lap ended: " << line;
      // The lap counter has already moved on in the line that reports the time of the first lap.
      EXPECT_EQ(Field(line, "lap"), "2") << line;
      lapTime = Field(line, "lap_time");
    }
  }
  ASSERT_FALSE(lapTime.empty()) << "the first lap ends within 40 s";
  EXPECT_TRUE(std::regex_match(lapTime, std::regex("[0-9]+\\.[0-9]{2}s"))) << lapTime;
  const auto done = r.Lines("done:");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(Field(done[0], "laps"), "1");
  // With a single finished lap the best time is that lap's time, and it must be printed in exactly
  // the same form.
  EXPECT_EQ(Field(done[0], "best_lap"), lapTime);
  const double distance = std::stod(Field(done[0], "distance"));
  // The summary's distance covers the whole run, while `dist` in the last line starts again with
  // the lap, so the difference is the length of the finished lap: 620 m in all with 100 m in the
  // second lap would make 520 m. stod stops at the unit letter.
  const double course = distance - std::stod(Field(lines.back(), "dist"));  // one lap, and the way since
  EXPECT_GT(distance, 500) << done[0];
  EXPECT_GT(course, 400) << done[0];
  // A car on the course stays within its corridor; the offset moves as it steers.
  std::set<std::string> offsets;
  for (const auto& line : lines) offsets.insert(Field(line, "offset"));
  // Distinct printed values are counted, so a car stuck at one offset, or a field that is not
  // updated, is noticed.
  EXPECT_GT(offsets.size(), 3u);
}

TEST_F(AppTest, ServiceLinesGoToTheLogAndToStandardErrorOnlyWhenVerbose) {
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    const std::string folder = verbose ? "verbose" : "quiet";
    const auto log = dir_ / folder / "Logs" / "console.log";
    StderrCapture err;
    // The console may have been quiet before this test. It has to be loud during the run, or
    // standard error would be empty whether or not --verbose is given, and it goes back to its
    // former state before the first ASSERT can leave the test.
    const bool wasQuiet = engine::Console::IsQuiet();
    engine::Console::SetQuiet(false);
    // A warning of the run's own: always on standard error.
    app::StatusProviders::Add("warn", [] {
      engine::Console::Warning("status probe warning");
      return std::string();
    });
    std::vector<std::string> args = {"--seconds", "2"};
    if (verbose) args.push_back("--verbose");
    const Outcome r = Play(args, folder);
    engine::Console::SetQuiet(wasQuiet);
    ASSERT_EQ(r.code, app::kExitOk) << r.err;
    const std::string shown = err.str();
    // The log holds the service lines in both passes; --verbose decides just about standard error.
    EXPECT_NE(ReadAll(log).find("Will initialize service synchronously"), std::string::npos);
    // One comparison covers both passes: the line must be missing without --verbose and present
    // with it.
    EXPECT_EQ(shown.find("Will initialize service synchronously") != std::string::npos, verbose) << shown;
    EXPECT_NE(shown.find("warning: status probe warning"), std::string::npos) << shown;
  }
  // The last pass was the verbose one, so a level that the run raised and did not put back would
  // show here.
  EXPECT_EQ(engine::Console::StandardErrorLevel(), engine::LogLevel::Info) << "the run restores the console";
}

// The README's command-line synopsis names exactly the options each sub-command's --help lists.
TEST_F(AppTest, TheReadmeSynopsisListsTheOptionsOfEveryHelp) {
  std::ifstream in(std::string(SANDBASH_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in) << "README.md";
  std::map<std::string, std::string> synopsis;  // sub-command -> its lines
  // `command` carries over from line to line: a continuation line that does not name a sub-command
  // is added to the one before it.
  std::string line, command;
  bool inBlock = false;
  // Lines are skipped until the marker line, which is not itself part of any entry. The block then
  // ends at the first empty line, so an empty line inside the synopsis would cut off the commands
  // after it.
  while (std::getline(in, line)) {
    if (!inBlock) {
      inBlock = line == "    sandbash --help | --version";
      continue;
    }
    if (line.empty()) break;
    // A second word counts as part of the name when it is all lower-case letters. `sandbash batch
    // merge` gives "batch merge", whereas `sandbash play [--level NAME]` gives "play", because a
    // bracket or a capital cannot belong to the name.
    static const std::regex start(R"(^    sandbash ([a-z-]+(?: [a-z]+)?)(?= |$))");
    if (std::smatch m; std::regex_search(line, m, start)) command = m[1];
    synopsis[command] += line + "\n";
  }
  const std::set<std::string> commands = {"play", "vopa-server", "check-level", "batch", "batch merge"};
  std::set<std::string> found;
  for (const auto& [name, text] : synopsis) found.insert(name);
  // Fails on a sub-command that is missing from the synopsis as well as on one that is not in the
  // list. A new sub-command has to be added to `commands` to be compared at all.
  ASSERT_EQ(found, commands) << "the synopsis block after '    sandbash --help | --version'";

  // Collects the names the pattern's first group matches. They go into a set, so neither order nor
  // repetition matters, and --help is left out on both sides.
  auto options = [](const std::string& text, const std::regex& pattern) {
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
      if ((*it)[1] != "--help") names.insert((*it)[1]);
    return names;
  };
  static const std::regex inSynopsis(R"((--[a-z][a-z-]*))");
  // Takes an option just where a help entry starts, at the beginning of a line after two spaces
  // and perhaps "-h,". Options mentioned inside a description do not count, while the synopsis
  // pattern accepts a name wherever it stands.
  static const std::regex inHelp(R"((?:^|\n)  (?:-h,)?(--[a-z][a-z-]*))");
  for (const std::string& name : commands) {
    SCOPED_TRACE(name);
    std::vector<std::string> args;
    // Splits a two-word name into separate arguments: "batch merge" is run as `sandbash batch
    // merge --help`.
    std::istringstream words(name);
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back("--help");
    const Outcome help = Sandbash(args);
    ASSERT_EQ(help.code, app::kExitOk) << help.err;
    EXPECT_EQ(options(synopsis[name], inSynopsis), options(help.out, inHelp)) << synopsis[name] << help.out;
  }
}
