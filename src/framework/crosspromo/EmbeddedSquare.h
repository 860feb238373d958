// A square of the game's own UI that plays cross-promotion videos one after the other (or loops one).
// The video goes through a player made by the installed factory: by default the engine's VideoPlayer on
// the host object (whatever draws the host shows its texture); tests install scripted ones.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Task.h"
#include "framework/crosspromo/CrossPromoTypes.h"
#include "framework/crosspromo/IAd.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class GameObject;
}

namespace Norvel::CrossPromo {

// Plays one local video into a target; reports the end of each pass.
class IEmbeddedSquarePlayer {
 public:
  virtual ~IEmbeddedSquarePlayer() = default;
  virtual void Play(const std::string& url, bool loop, std::function<void()> ended) = 0;
  virtual void Stop() = 0;
};

class EmbeddedSquare final : public IAd, public std::enable_shared_from_this<EmbeddedSquare> {
 public:
  using PlayerFactory =
      std::function<std::unique_ptr<IEmbeddedSquarePlayer>(engine::GameObject& host, const std::shared_ptr<void>& target)>;
  using HideHandler = std::function<void(EmbeddedSquare&)>;

  EmbeddedSquare(std::string assetUrl, bool isVideo, DisplayedAdInfo info);

  // Null puts the engine's video player back.
  static void SetPlayerFactory(PlayerFactory factory);

  // IAd's Show is not supported: the square needs a target and a host.
  void Show() override;
  // `targetTexture` is the game's render target, opaque here: the player factory knows its type.
  void Show(std::shared_ptr<void> targetTexture, engine::GameObject* host, HideHandler hideElementDisplayingAd);
  void Next();
  void Click() override;
  void Hide() override;
  void Destroy() override { Hide(); }
  void Impress() override;
  void ExecuteImpression();
  void OnNoAdAvailable() { Hide(); }

  const std::string& assetUrl() const { return assetUrl_; }
  bool isVideo() const { return isVideo_; }
  bool isDestroyed() const { return isDestroyed_; }
  const DisplayedAdInfo& currentlyDisplayedAdInfo() const { return currentlyDisplayedAdInfo_; }
  bool ClickInProgress() const { return currentClickTask_.has_value(); }

  bool AutoExecuteImpression = true;
  bool AutoDisplayNextCreation = true;
  bool LoopCreationInManualMode = true;

 private:
  bool CanBeUsed() const;
  void ShowInternal();
  void OnVideoEnded();
  engine::Task<void> ClickPass(std::shared_ptr<EmbeddedSquare> self);

  std::string assetUrl_;
  bool isVideo_ = true;
  DisplayedAdInfo currentlyDisplayedAdInfo_;
  bool isDestroyed_ = false;
  std::unique_ptr<IEmbeddedSquarePlayer> player_;
  engine::WeakRef<engine::GameObject> host_;
  std::shared_ptr<void> targetTexture_;
  HideHandler hideElementDisplayingAd_;
  std::optional<int> currentClickTask_;
};

}  // namespace Norvel::CrossPromo
