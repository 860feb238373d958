/*
 * Runs one ad square from show to hide. Show checks and stores its arguments, then queues
 * ShowInternal on the main thread, which makes the player on first use, starts the video, raises
 * Shown and reports the impression. The end of a pass comes back through OnVideoEnded, which may
 * call Next or Hide. Next copies another creative into this same object, so subscribers and host
 * stay. Hide is final: it sets isDestroyed_, which CanBeUsed checks.
 */
#include "framework/crosspromo/EmbeddedSquare.h"

#include "engine/core/GameObject.h"
#include "engine/video/VideoPlayer.h"
#include "framework/core/Core.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"
#include "framework/core/ThreadUtility.h"
#include "framework/crosspromo/AsyncPass.h"
#include "framework/crosspromo/CrossPromoConfigNode.h"
#include "framework/crosspromo/CrossPromoService.h"
#include "framework/crosspromo/WebViewAd.h"

namespace Norvel::CrossPromo {

namespace {

// The engine's video player on the host object; whatever draws the host shows its texture.
class EngineVideoPlayer final : public IEmbeddedSquarePlayer {
 public:
  explicit EngineVideoPlayer(engine::GameObject& host) {
    engine::VideoPlayer* player = host.GetComponent<engine::VideoPlayer>();
    if (!player) player = &host.AddComponent<engine::VideoPlayer>();
    player_ = player;
  }
  // The component can outlive this object on the host, so the end handler is taken off here.
  ~EngineVideoPlayer() override { Stop(); }
  void Play(const std::string& url, bool loop, std::function<void()> ended) override {
    engine::VideoPlayer* player = player_.Get();
    if (!player) return;
    // A second Play replaces the earlier handler; otherwise one pass would report its end twice.
    if (key_.owner) player->loopPointReached.Remove(key_);
    key_ = player->loopPointReached.Add([ended = std::move(ended)] {
      if (ended) ended();
    });
    player->url = url;
    player->isLooping = loop;
    player->Play();
  }
  void Stop() override {
    if (engine::VideoPlayer* player = player_.Get()) {
      if (key_.owner) player->loopPointReached.Remove(key_);
      player->Stop();
    }
    key_ = {};
  }

 private:
  engine::WeakRef<engine::VideoPlayer> player_;
  engine::HandlerKey key_;
};

EmbeddedSquare::PlayerFactory& Factory() {
  static EmbeddedSquare::PlayerFactory factory = [](engine::GameObject& host, const std::shared_ptr<void>&) {
    return std::unique_ptr<IEmbeddedSquarePlayer>(std::make_unique<EngineVideoPlayer>(host));
  };
  return factory;
}
}  // namespace

void EmbeddedSquare::SetPlayerFactory(PlayerFactory factory) {
  // Copied on the first call, before the assignment below, so it keeps the built-in factory
  // through later replacements.
  static const PlayerFactory engineDefault = Factory();
  Factory() = factory ? std::move(factory) : engineDefault;
}

EmbeddedSquare::EmbeddedSquare(std::string assetUrl, bool isVideo, DisplayedAdInfo info)
    : assetUrl_(std::move(assetUrl)), isVideo_(isVideo), currentlyDisplayedAdInfo_(std::move(info)) {}

bool EmbeddedSquare::CanBeUsed() const {
  if (!isDestroyed_) return true;
  Exceptions::Raise(InvalidOperationException(std::string(WebViewAd::kDisposedMessage)));
  return false;
}

void EmbeddedSquare::Show() {
  Exceptions::Raise(InvalidOperationException(
      "An embedded square cannot be shown without a place to draw it: call Show(targetTexture, host, "
      "hideElementDisplayingAdHandler) with the render target and the object that hosts the video player."));
}

void EmbeddedSquare::Show(std::shared_ptr<void> targetTexture, engine::GameObject* host,
                          HideHandler hideElementDisplayingAd) {
  if (!CanBeUsed()) {
    ShowFailed.Invoke();
    return;
  }
  if (!hideElementDisplayingAd)
    return Exceptions::Raise(ArgumentNullException("hideElementDisplayingAdHandler"));
  if (!host) return Exceptions::Raise(ArgumentNullException("host"));
  if (!targetTexture) return Exceptions::Raise(ArgumentNullException("targetTexture"));
  // Stored only after all checks passed, so a refused call leaves the earlier handler, host and
  // target in place.
  hideElementDisplayingAd_ = std::move(hideElementDisplayingAd);
  host_ = host;
  targetTexture_ = std::move(targetTexture);
  // The strong reference keeps the square alive until the queued call has run.
  auto self = shared_from_this();
  Utility::ThreadUtility::ExecuteOnMainThread([self] { self->ShowInternal(); });
}

void EmbeddedSquare::ShowInternal() {
  engine::GameObject* host = host_.Get();
  // Hide may have run, or the host may have gone, since the call was queued; neither Shown nor
  // ShowFailed is raised then.
  if (isDestroyed_ || !host) return;
  if (!player_) {
    if (!Factory()) {
      Log::Error("[CP] No video player is installed for embedded squares; the square cannot play " + assetUrl_);
      ShowFailed.Invoke();
      return;
    }
    player_ = Factory()(*host, targetTexture_);
  }
  // With both flags at their default of true this is false: the video plays once and its end leads
  // to Next. Auto off with loop on gives true; both off gives one pass, then Hide.
  const bool loop = !AutoDisplayNextCreation && LoopCreationInManualMode;
  // The square owns the player that receives this callback, so a strong reference could form a
  // cycle lasting until Hide.
  std::weak_ptr<EmbeddedSquare> weak = weak_from_this();
  player_->Play(assetUrl_, loop, [weak] {
    if (auto self = weak.lock()) self->OnVideoEnded();
  });
  Shown.Invoke();
  Log::Info("[CP] Show embedded square with promoted app id " + currentlyDisplayedAdInfo_.promotedAppId + ".");
  ExecuteImpression();
}

void EmbeddedSquare::OnVideoEnded() {
  if (isDestroyed_) return;
  if (AutoDisplayNextCreation)
    Next();
  else if (!LoopCreationInManualMode)
    Hide();
}

void EmbeddedSquare::ExecuteImpression() {
  if (auto* service = Core::GetService<CrossPromoService>())
    service->ExecuteImpression(AdUnit::EmbeddedSquare, currentlyDisplayedAdInfo_);
}

void EmbeddedSquare::Impress() {
  if (isDestroyed_ || AutoExecuteImpression) return;
  ExecuteImpression();
}

void EmbeddedSquare::Next() {
  if (!CanBeUsed()) {
    ShowFailed.Invoke();
    return;
  }
  // The service's square only carries the new creative; playback stays with this one. No service,
  // no ad or an ad of another type leads to Hide.
  std::shared_ptr<EmbeddedSquare> next;
  if (auto* service = Core::GetService<CrossPromoService>())
    next = std::dynamic_pointer_cast<EmbeddedSquare>(
        service->GetAd(AdUnit::EmbeddedSquare, currentlyDisplayedAdInfo_.placementIdentifier));
  if (!next) {
    Hide();
    return;
  }
  assetUrl_ = next->assetUrl_;
  isVideo_ = next->isVideo_;
  currentlyDisplayedAdInfo_ = next->currentlyDisplayedAdInfo_;
  ShowInternal();
}

// Taking self by value gives the coroutine its own reference across the await. The reset follows
// the catch, so a pass that failed with a std::exception also lets the next click in.
engine::Task<void> EmbeddedSquare::ClickPass(std::shared_ptr<EmbeddedSquare> self) {
  try {
    if (auto* service = Core::GetService<CrossPromoService>())
      co_await service->ExecuteClickAsync(AdUnit::EmbeddedSquare, self->currentlyDisplayedAdInfo_);
  } catch (const std::exception& e) {
    Log::ErrorFormat("[CP] Exception during click.\n{0}", std::string(e.what()));
  }
  self->currentClickTask_.reset();
}

void EmbeddedSquare::Click() {
  if (!CanBeUsed() || currentClickTask_) return;
  try {
    // The value is only a marker. It is set before RunPass, since a pass finishing at once would
    // otherwise have its reset overwritten and later clicks would be dropped.
    currentClickTask_ = 1;
    auto self = shared_from_this();
    RunPass([this, self] { return ClickPass(self); });
    Clicked.Invoke();
    auto behaviour = EmbeddedSquareBehaviourOnClick::ShowNextVideo;
    bool configured = false;
    if (auto* service = Core::GetService<CrossPromoService>())
      if (auto node = service->configNode()) {
        behaviour = node->embeddedSquareConfiguration.behaviourOnClick;
        configured = true;
      }
    // Without a service or a configuration node, a click moves on to the next video.
    if (!configured) {
      Next();
      return;
    }
    switch (behaviour) {
      case EmbeddedSquareBehaviourOnClick::DoNothing: break;
      case EmbeddedSquareBehaviourOnClick::ShowNextVideo: Next(); break;
      case EmbeddedSquareBehaviourOnClick::Hide: Hide(); break;
      default:
        Exceptions::Raise(ArgumentOutOfRangeException("behaviourOnClick", "Unknown embedded square click behaviour."));
    }
  } catch (const std::exception& e) {
    Log::ErrorFormat("[CP] Exception during click.\n{0}", std::string(e.what()));
  }
}

void EmbeddedSquare::Hide() {
  if (!CanBeUsed()) return;
  // Set before anything is called, so a late end-of-video callback or a queued ShowInternal finds
  // the square finished.
  isDestroyed_ = true;
  if (player_) {
    player_->Stop();
    player_.reset();
  }
  // Moved out first, so the member is already empty while the handler runs. The handler still
  // finds host and target set; Hidden subscribers run after both are released.
  auto handler = std::move(hideElementDisplayingAd_);
  hideElementDisplayingAd_ = nullptr;
  if (handler) handler(*this);
  host_ = nullptr;
  targetTexture_.reset();
  Hidden.Invoke();
  Hidden.Clear();
}

}  // namespace Norvel::CrossPromo
