// Fuzzes the framework configuration and patch readers: the bytes up to the first NUL are a configuration
// text, the rest a patch. Every service's node (core, assets, privacy, cross promotion) is read from the result, and a node
// with every field kind, so no reader may crash or hang on any input. A new node kind joins ReadEverything.
#include "engine/core/Console.h"
#include "framework/assets/AssetsConfigNode.h"
#include "framework/core/Config.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Logger.h"
#include "framework/core/LoggerConfigurator.h"
#include "framework/core/ServicesFacadeConfigNode.h"
#include "framework/privacy/AdvertisementsConfigNode.h"
#include "framework/privacy/ApplicationMetadataConfigNode.h"
#include "framework/privacy/ConsentConfigNode.h"
#include "framework/crosspromo/CrossPromoConfigNode.h"
#include "framework/crosspromo/vopa/VopaConfigNode.h"
#include "framework/privacy/PrivacyPolicyViewConfigNode.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

enum class Kind { A = 0, B = 1 };
constexpr std::pair<Kind, std::string_view> kKinds[] = {{Kind::A, "A"}, {Kind::B, "B"}};

struct Item {
  std::string name;
  std::vector<std::int32_t> values;
  void Describe(Norvel::ConfigFields& f) {
    f.Field("name", name);
    f.Field("values", values);
  }
};

class EveryFieldNode final : public Norvel::VersionedConfigNode {
 public:
  bool flag = false;
  std::int32_t i32 = 0;
  std::uint32_t u32 = 0;
  std::int64_t i64 = 0;
  float f = 0;
  double d = 0;
  std::string text;
  Kind kind = Kind::A;
  Kind named = Kind::B;
  std::vector<std::string> texts;
  std::vector<Item> items;
  Item item;
  std::int32_t CurrentVersion() const override { return 3; }
  void Describe(Norvel::ConfigFields& fields) override {
    fields.Field("flag", flag);
    fields.Field("i32", i32);
    fields.Field("u32", u32);
    fields.Field("i64", i64);
    fields.Field("f", f);
    fields.Field("d", d);
    fields.Field("text", text);
    fields.Field("kind", kind);
    fields.Field("named", named, std::span<const std::pair<Kind, std::string_view>>(kKinds));
    fields.Field("texts", texts);
    fields.Field("items", items);
    fields.Field("item", item);
  }
};

void ReadEverything(Norvel::Config& config) {
  config.GetConfigNode<Norvel::ServicesFacadeConfigNode>();
  config.GetConfigNode<Norvel::DiagnosticsConfigNode>();
  config.GetConfigNode<EveryFieldNode>("every");
  config.GetConfigNode<Norvel::CrossPromo::CrossPromoConfigNode>(Norvel::CrossPromo::CrossPromoConfigNode::ConfigKey);
  config.GetConfigNode<Norvel::CrossPromo::Vopa::VopaConfigNode>(Norvel::CrossPromo::Vopa::VopaConfigNode::ConfigKey);
  auto assets = config.GetConfigNode<Norvel::Assets::AssetsConfigNode>();
  // What the assets service does with its node first: resources by name, variants, servers, retention.
  for (const auto& r : assets->resources) {
    for (const auto* v : r.GetVariants()) (void)assets->GetServerConfig(*v);
  }
  // The housekeeping's comparison, in the clock's own units.
  const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::time_point{};
  (void)(age <= assets->TemporaryResourcesRetentionTimeSpan());
  config.GetConfigNode<Norvel::Privacy::ConsentConfigNode>();
  config.GetConfigNode<Norvel::Advertisements::AdvertisementsConfigNode>();
  config.GetConfigNode<Norvel::Metadata::ApplicationMetadataConfigNode>();
  config.GetConfigNode<Norvel::Privacy::PrivacyPolicyViewConfigNode>();
  auto logger = config.GetConfigNode<Norvel::FilteredLoggerConfigurator::LoggerConfiguratorConfigNode>();
  // The node as the logger sees it: rules sorted and de-duplicated.
  Norvel::FilteredLogger::Logger sink;
  sink.AddConfig(*logger);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    engine::Console::SetQuiet(true);
    engine::Console::SetFileEnabled(false);
    Norvel::Exceptions::SetThrowExceptions(false);  // argument errors are logged, as in a shipped build
    return true;
  }();
  (void)quiet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto split = bytes.find('\0');
  Norvel::Config config;
  config.LoadFromText(bytes.substr(0, split), "fuzz/config.json");
  ReadEverything(config);
  if (split != std::string_view::npos) {
    config.ApplyPatch(bytes.substr(split + 1), "fuzz/patch.json");
    ReadEverything(config);
  }
  return 0;
}
