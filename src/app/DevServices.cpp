#include "app/DevServices.h"

#include "app/PlayExtensions.h"
#include "engine/core/Console.h"
#include "framework/crosspromo/CrossPromoService.h"
#include "framework/crosspromo/Url.h"
#include "framework/crosspromo/vopa/VopaConfigNode.h"
#include "platform/standins/crosspromo/WebViewStandIns.h"
#include "vopa/VopaDevServer.h"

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

std::unique_ptr<tools::VopaDevServer>& RunServer() {
  static std::unique_ptr<tools::VopaDevServer> server;
  return server;
}

std::string CreativesFolder(const std::string& given) {
  if (!given.empty()) return given;
  return SANDBASH_SOURCE_CREATIVES_DIR;
}

void UseVopa(const std::string& url) {
  Norvel::CrossPromo::Vopa::VopaConfigNode::SetServiceUrlOverride(url);
  Norvel::CrossPromo::CrossPromoService::SetCreatedAutomatically(true);
  Norvel::CrossPromo::RegisterCrossPromoTypes();
}

void AddOption(PlayOption option) {
  for (const auto& o : PlayExtensions::Options())
    if (o.name == option.name) return;
  PlayExtensions::AddOption(std::move(option));
}

std::atomic<bool> stopRequested{false};
extern "C" void VopaServerOnStopSignal(int) { stopRequested = true; }

}  // namespace

void RegisterDevServicesOptions() {
  AddOption({.name = "--dev-services",
             .help = "start the local Vopa server inside the run (cross promotion offline)",
             .apply = [](const std::string&) -> std::string {
               auto& server = RunServer();
               if (server) return {};
               server = std::make_unique<tools::VopaDevServer>(tools::VopaServerOptions{
                   .creativesDir = CreativesFolder({}),
                   .log = [](const std::string& line) { engine::Console::Info("vopa-server: " + line); }});
               std::string error;
               if (!server->Start(error)) {
                 server.reset();
                 return "the local Vopa server did not start: " + error;
               }
               UseVopa(server->BaseUrl());
               return {};
             },
             .isFlag = true});
  AddOption({.name = "--vopa-url",
             .help = "the Vopa server to ask for cross-promotion creatives (http:// or https://)",
             .apply = [](const std::string& value) -> std::string {
               const auto url = Norvel::CrossPromo::Url::Parse(value);
               if (!url || (url->scheme != "http" && url->scheme != "https"))
                 return "'" + value + "' is not an http:// or https:// address";
               UseVopa(value);
               return {};
             }});
  AddOption({.name = "--ad-views",
             .help = "how the simulated ad views behave: installed=a,b;close-after=S;reward-after=S;"
                     "click-after=S;shown-after=S;fail",
             .apply = [](const std::string& value) -> std::string {
               auto options = platform::standins::WebViewStandIns::Options();
               std::string error;
               if (!platform::standins::WebViewStandIns::ParseOptions(value, options, error)) return error;
               platform::standins::WebViewStandIns::Configure(options);
               return {};
             }});
}

void StopDevServices() { RunServer().reset(); }

CLI::App* AddVopaServerCommand(CLI::App& cli, VopaServerArgs& args) {
  CLI::App* cmd = cli.add_subcommand("vopa-server", "Serve cross-promotion creatives like the Vopa ad server, on 127.0.0.1.");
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
  tools::VopaServerMode mode;
  tools::VopaDevServer::ParseMode(args.mode, mode);
  tools::VopaDevServer server({.creativesDir = CreativesFolder(args.creatives),
                               .port = args.port,
                               .mode = mode,
                               .log = [&out](const std::string& line) { out << line << std::endl; }});
  std::string error;
  if (!server.Start(error)) {
    err << "vopa-server: " << error;
    if (args.port != 0 && error.rfind("cannot listen", 0) == 0) err << " (give --port 0 for any free port)";
    err << "\n";
    return 1;
  }
  out << "vopa-server: listening on " << server.BaseUrl() << " (mode " << args.mode << ")" << std::endl;
  out << "vopa-server: play against it with: sandbash play --vopa-url " << server.BaseUrl() << std::endl;
  stopRequested = false;
  auto previousInt = std::signal(SIGINT, VopaServerOnStopSignal);
  auto previousTerm = std::signal(SIGTERM, VopaServerOnStopSignal);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(args.seconds);
  while (!stopRequested && (args.seconds <= 0 || std::chrono::steady_clock::now() < until))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  server.Stop();
  out << "vopa-server: stopped after " << server.QueueRequests() << " queue requests" << std::endl;
  return 0;
}

}  // namespace app
