// A request loading a texture (PNG or JPG) from the cache, the packed files or the server.
#pragma once

#include "engine/core/Event.h"
#include "framework/assets/AssetRequest.h"

#include <memory>

namespace engine {
class Texture2D;
}

namespace Norvel::Assets {

class ITextureRequest : public AssetRequest {
 public:
  virtual const std::shared_ptr<engine::Texture2D>& LoadedTexture() const = 0;
  // Raised when the request ends (also when it is cancelled) and whenever Progress is set.
  engine::Event<ITextureRequest&> Finished;
  engine::Event<ITextureRequest&> ProgressUpdated;
};

class TextureRequest final : public ITextureRequest {
 public:
  static constexpr std::string_view kTypeName = "Norvel.Assets.TextureRequest";

  const std::shared_ptr<engine::Texture2D>& LoadedTexture() const override { return loadedTexture; }
  std::shared_ptr<engine::Texture2D> loadedTexture;

  void SetProgress(float value) override;
  void Finish(bool success) override;
  void CancelDownload() override;
  std::string_view TypeFullName() const override { return kTypeName; }
};

}  // namespace Norvel::Assets
