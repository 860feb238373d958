// Cross promotion on the desktop: the local Vopa server (`sandbash vopa-server`, or inside a run with
// `play --dev-services`), a Vopa address of one's own (`play --vopa-url`) and how the simulated web views
// behave (`play --ad-views`). Without a Vopa server the cross-promotion service is not started.
#pragma once

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace app {

// Adds --dev-services, --vopa-url and --ad-views to `sandbash play`. Idempotent.
void RegisterDevServicesOptions();
// Stops a development server started for the run.
void StopDevServices();

struct VopaServerArgs {
  int port = 8470;
  std::string mode = "normal";
  std::string creatives;  // folder with catalog.json; the source tree's sample creatives by default
  double seconds = 0;     // 0: until Ctrl-C
};
CLI::App* AddVopaServerCommand(CLI::App& cli, VopaServerArgs& args);
int RunVopaServer(const VopaServerArgs& args, std::ostream& out, std::ostream& err);

}  // namespace app
