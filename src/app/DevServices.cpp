/*
 * Runs the local Vopa server in two ways: inside a play run, where an option's callback starts it
 * and StopDevServices ends it, or as a sub-command that blocks until its time is up or a signal
 * arrives. Both obtain the server from MakeServer, which loads it from a shared module at run
 * time. Options that lead to a server address pass it to UseVopa, which points the cross-promotion
 * service there and registers its types. An option's callback returns an empty string for success,
 * or else the reason it was refused.
 */
#include "app/DevServices.h"

#include "app/PlayExtensions.h"
#include "engine/core/Console.h"
#include "engine/core/SharedLibrary.h"
#include "framework/crosspromo/CrossPromoService.h"
#include "framework/crosspromo/Url.h"
#include "framework/crosspromo/vopa/VopaConfigNode.h"
#include "platform/standins/crosspromo/WebViewStandIns.h"
#include "vopa/VopaServerModule.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <thread>

namespace app {

namespace {

// Holds the server of the current run, created on first use; a null pointer means that none is
// running.
std::unique_ptr<tools::VopaServerHandle>& RunServer() {
  static std::unique_ptr<tools::VopaServerHandle> server;
  return server;
}

// The server's module: beside the program, else <prefix>/lib/sandbash for an installed one, else where
// the build put it (tests run the app from their own folders).
std::filesystem::path VopaModuleFile() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A program at /usr/bin/sandbash tries /usr/bin first and then /usr/lib/sandbash. When the link
  // to the program cannot be read, only the build's own path is left.
  if (!ec) {
    for (const auto& candidate :
         {exe.parent_path() / tools::kVopaModuleFile,
          exe.parent_path().parent_path() / "lib" / "sandbash" / tools::kVopaModuleFile})
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return SANDBASH_VOPA_MODULE_BUILT;
}

// A new server from the module (opened on the first call); null with the reason in `error`.
std::unique_ptr<tools::VopaServerHandle> MakeServer(const tools::VopaServerOptions& options,
                                                    std::string& error) {
  struct Module {
    tools::CreateVopaServerFn create = nullptr;
    std::string error;
  };
  // The static is initialised once, so the module is opened a single time for the process. A
  // failure is kept as well: later calls return the same reason without trying again.
  static const Module module = [] {
    Module m;
    const std::string file = VopaModuleFile().string();
    const std::string what = "the local Vopa server";
    // The handle is not kept and nothing here closes it, because the create function and the
    // servers it makes run code from that library.
    void* handle = engine::OpenSharedLibrary(file.c_str(), what, m.error);
    engine::FindSharedFunction(handle, file.c_str(), tools::kVopaModuleEntry, what, m.create, m.error);
    return m;
  }();
  if (!module.create) {
    error = module.error;
    return nullptr;
  }
  // The caller owns the new server, which has not been started yet.
  return std::unique_ptr<tools::VopaServerHandle>(module.create(options));
}

std::string CreativesFolder(const std::string& given) {
  if (!given.empty()) return given;
  return SANDBASH_SOURCE_CREATIVES_DIR;
}

void UseVopa(const std::string& url) {
  // The address and the automatic creation are set before the types are registered, so both are in
  // place by the time the service becomes known.
  Norvel::CrossPromo::Vopa::VopaConfigNode::SetServiceUrlOverride(url);
  Norvel::CrossPromo::CrossPromoService::SetCreatedAutomatically(true);
  Norvel::CrossPromo::RegisterCrossPromoTypes();
}

void AddOption(PlayOption option) {
  // The first registration of a name wins, which is what lets RegisterDevServicesOptions run more
  // than once.
  for (const auto& o : PlayExtensions::Options())
    if (o.name == option.name) return;
  PlayExtensions::AddOption(std::move(option));
}

// A signal handler may do very little, so it only sets this flag; the loop in RunVopaServer does
// the stopping.
std::atomic<bool> stopRequested{false};
extern "C" void VopaServerOnStopSignal(int) { stopRequested = true; }

}  // namespace

void RegisterDevServicesOptions() {
  AddOption({.name = "--dev-services",
             .help = "start the local Vopa server inside the run (cross promotion offline)",
             .apply = [](const std::string&) -> std::string {
               auto& server = RunServer();
               // A repeated option keeps the server that is already running.
               if (server) return {};
               std::string error;
               server = MakeServer(
                   tools::VopaServerOptions{
                       .creativesDir = CreativesFolder({}),
                       .log = [](const std::string& line) { engine::Console::Info("vopa-server: " + line); }},
                   error);
               if (!server || !server->Start(error)) {
                 // Emptying the slot after a failed start lets a later attempt build a new server
                 // instead of taking the failed one for a running one.
                 server.reset();
                 return "the local Vopa server did not start: " + error;
               }
               // The service is pointed at the server only after it has started, so a failed start
               // leaves the earlier address in force.
               UseVopa(server->BaseUrl());
               return {};
             },
             .isFlag = true});
  AddOption({.name = "--vopa-url",
             .help = "the Vopa server to ask for cross-promotion creatives (http:// or https://)",
             .apply = [](const std::string& value) -> std::string {
               const auto url = Norvel::CrossPromo::Url::Parse(value);
               // Only the form of the address is checked here; no connection is tried.
               if (!url || (url->scheme != "http" && url->scheme != "https"))
                 return "'" + value + "' is not an http:// or https:// address";
               UseVopa(value);
               return {};
             }});
  AddOption({.name = "--ad-views",
             .help = "how the simulated ad views behave: installed=a,b;close-after=S;reward-after=S;"
                     "click-after=S;shown-after=S;fail",
             .apply = [](const std::string& value) -> std::string {
               // The value is parsed into a copy, so a refused one leaves the current settings as
               // they were.
               auto options = platform::standins::WebViewStandIns::Options();
               std::string error;
               if (!platform::standins::WebViewStandIns::ParseOptions(value, options, error)) return error;
               platform::standins::WebViewStandIns::Configure(options);
               return {};
             }});
}

// Resetting the slot destroys the server; when none was started, nothing happens.
void StopDevServices() { RunServer().reset(); }

// The options write into `args` while the command line is parsed, so `args` must outlive the
// parsing.
CLI::App* AddVopaServerCommand(CLI::App& cli, VopaServerArgs& args) {
  CLI::App* cmd = cli.add_subcommand(
      "vopa-server", "Serve cross-promotion creatives like the Vopa ad server, on 127.0.0.1.");
  cmd->add_option("--port", args.port, "Port to listen on (0: any free port)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  cmd->add_option("--mode", args.mode, "normal, 400, 204, 503 or stall: how api/queue answers")
      ->check(CLI::IsMember({"normal", "400", "204", "503", "stall"}));
  cmd->add_option("--creatives", args.creatives, "Folder with catalog.json and the creative files");
  cmd->add_option("--seconds", args.seconds, "Stop after this many seconds (default: until Ctrl-C)")
      ->check(CLI::Range(0.0, 1e6));
  return cmd;
}

int RunVopaServer(const VopaServerArgs& args, std::ostream& out, std::ostream& err) {
  tools::VopaServerMode mode = tools::VopaServerMode::Normal;
  tools::VopaDevServer::ParseMode(args.mode, mode);
  std::string error;
  // The log callback keeps a reference to `out`, so the stream must outlive the server. The server
  // is a local of this function and is gone before it returns.
  const auto made = MakeServer({.creativesDir = CreativesFolder(args.creatives),
                                .port = args.port,
                                .mode = mode,
                                .log = [&out](const std::string& line) { out << line << std::endl; }},
                               error);
  if (!made) {
    err << "vopa-server: " << error << "\n";
    return 1;
  }
  tools::VopaServerHandle& server = *made;
  if (!server.Start(error)) {
    err << "vopa-server: " << error;
    // The hint is given only for a fixed port whose error text begins with "cannot listen"; with
    // port 0 it would not help.
    if (args.port != 0 && error.rfind("cannot listen", 0) == 0) err << " (give --port 0 for any free port)";
    err << "\n";
    return 1;
  }
  out << "vopa-server: listening on " << server.BaseUrl() << " (mode " << args.mode << ")" << std::endl;
  out << "vopa-server: play against it with: sandbash play --vopa-url " << server.BaseUrl() << std::endl;
  // The flag is cleared before the handlers go in, since one left set by an earlier run in the
  // same process would end the loop at once.
  stopRequested = false;
  auto previousInt = std::signal(SIGINT, VopaServerOnStopSignal);
  auto previousTerm = std::signal(SIGTERM, VopaServerOnStopSignal);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(args.seconds);
  // With zero seconds the deadline is ignored and only a signal ends the loop. Polling every 50
  // milliseconds means a stop is noticed about that much later at worst.
  while (!stopRequested && (args.seconds <= 0 || std::chrono::steady_clock::now() < until))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The earlier handlers return before the server stops, so a second Ctrl-C during the stop acts
  // as it did before this command.
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  server.Stop();
  out << "vopa-server: stopped after " << server.QueueRequests() << " queue requests" << std::endl;
  return 0;
}

}  // namespace app
