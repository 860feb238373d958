// A request loading an asset bundle from the cache, the packed files, memory or the server. The load runs
// in the background and is polled once per frame on the main thread.
#pragma once

#include "engine/core/Event.h"
#include "framework/assets/AssetBundle.h"
#include "framework/assets/AssetRequest.h"

#include <memory>

namespace Norvel::Assets {

class IBundleRequest : public AssetRequest {
 public:
  virtual const std::shared_ptr<AssetBundle>& Bundle() const = 0;
  engine::Event<IBundleRequest&> Finished;
  engine::Event<IBundleRequest&> ProgressUpdated;
};

class BundleRequest final : public IBundleRequest {
 public:
  static constexpr std::string_view kTypeName = "Norvel.Assets.BundleRequest";

  const std::shared_ptr<AssetBundle>& Bundle() const override { return bundle; }
  std::shared_ptr<AssetBundle> bundle;
  // The background load while it runs.
  std::shared_ptr<AssetBundle::CreateRequest> loading;

  void SetProgress(float value) override;
  void Finish(bool success) override;
  void CancelDownload() override;
  std::string_view TypeFullName() const override { return kTypeName; }
};

}  // namespace Norvel::Assets
