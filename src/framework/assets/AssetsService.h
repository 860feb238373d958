// The framework's assets service (IAssetsService.h has the contract). Register it with
// Norvel::Assets::RegisterAssetsTypes(); the service core creates and initialises it, reading "CoreAssets"
// and clearing out stale cache files on the way.
#pragma once

#include "framework/assets/AssetsConfigNode.h"
#include "framework/assets/IAssetsService.h"
#include "framework/core/CoreService.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Norvel::Assets {

// Tracks two kinds of file apart: configured resources, addressed by name and variant through
// downloads_, and files addressed by URL and version through temporaryDownloads_. CoreService
// gives it the start and stop hooks, and IAssetsService is the side that callers use. A bundle is
// cached like any other resource, so the bundle calls for up-to-date checks, deletion and download
// forward to the resource calls, and just loading has code of its own.
class AssetsService final : public CoreService, public IAssetsService {
 public:
  static constexpr std::string_view kTypeName = "Norvel.Assets.AssetsService";
  static constexpr std::string_view kAlreadyDownloading =
      "Another request is already downloading the resource variant. Check if any request is downloading the "
      "variant before starting the download. ";
  // Kept apart from kAlreadyDownloading because waiting is not enough here: the running transfer
  // brings the older version, so a second download has to follow it.
  static constexpr std::string_view kAlreadyDownloadingOlderVersion =
      "Another request is already downloading this resource in an older version. Wait for it to finish, then "
      "download the version you need.";
  static constexpr std::string_view kTextureNotLoadable =
      "Requested texture cannot be loaded. Make sure it is encoded as jpg or png.";
  static constexpr std::string_view kBundleNotLoadable =
      "Requested asset bundle cannot be loaded. Make sure it has not been loaded already.";
  static constexpr std::string_view kBundleLoadStopped =
      "The asset bundle load was stopped because the framework is shutting down.";

  AssetsService();
  ~AssetsService() override;

  void AddDefaultVariant(std::string variantIdentifier) override;
  // Returns the member itself, not a copy. A later AddDefaultVariant can change or reallocate it,
  // so copy the list before keeping it or adding variants while looping over it.
  const std::vector<std::string>& GetDefaultVariants() const override { return defaultVariants_; }

  // Default arguments are chosen by the static type of the caller's pointer, not by the override
  // that runs. Keep the defaults here equal to those in IAssetsService, or the same call would
  // mean different things through the two types.
  bool IsDownloadingResource(std::string_view resource, VariantName variant = std::nullopt) override;
  std::shared_ptr<AssetRequest> GetCurrentDownloadRequest(std::string_view resource,
                                                          VariantName variant = std::nullopt) override;
  void CancelDownload(std::string_view resource, VariantName variant = std::nullopt) override;
  void CancelAllDownloads() override;
  bool IsResourceUpToDate(std::string_view resource, VariantName variant = std::nullopt) override;
  void DeleteCachedResource(std::string_view resource, VariantName variant = std::nullopt) override;
  void DownloadResource(std::string_view resource, VariantName variant = std::nullopt,
                        ProgressCallback progressChangedTo = nullptr, AssetDownloadCallback succeeded = nullptr,
                        AssetDownloadCallback failed = nullptr) override;
  std::string GetCachedResourcePath(std::string_view resource, VariantName variant = std::nullopt) override;
  std::shared_ptr<ITextureRequest> LoadTexture(std::string_view resource, VariantName variant = std::nullopt,
                                               TextureCallback ended = nullptr,
                                               TextureCallback progressUpdated = nullptr) override;
  std::shared_ptr<IBundleRequest> LoadBundle(std::string_view resource, VariantName variant = std::nullopt,
                                             BundleCallback ended = nullptr,
                                             BundleCallback progressUpdated = nullptr) override;
  bool IsBundleUpToDate(std::string_view resource, VariantName variant = std::nullopt) override {
    return IsResourceUpToDate(resource, variant);
  }
  void DeleteCachedBundle(std::string_view resource, VariantName variant = std::nullopt) override {
    DeleteCachedResource(resource, variant);
  }
  void DownloadBundle(std::string_view resource, VariantName variant = std::nullopt,
                      ProgressCallback progressChangedTo = nullptr, AssetDownloadCallback succeeded = nullptr,
                      AssetDownloadCallback failed = nullptr) override {
    // The callbacks arrive by value and are moved on, so what they capture is not copied again.
    DownloadResource(resource, variant, std::move(progressChangedTo), std::move(succeeded), std::move(failed));
  }

  // The caller passes the version because a URL names no configured variant to take one from. The
  // matching up-to-date check takes it too, so use the same number in both.
  void DownloadTemporaryResource(const std::string& url, std::uint32_t resourceVersion,
                                 ProgressCallback progressChangedTo, AssetDownloadCallback succeeded,
                                 AssetDownloadCallback failed) override;
  bool IsTemporaryResourceUpToDate(const std::string& url, std::uint32_t resourceVersion) override;
  // Optional, unlike GetCachedResourcePath, so that having no path can be told from a path.
  std::optional<std::string> GetCachedTemporaryResourcePath(const std::string& url) override;
  void DeleteTemporaryResource(const std::string& url) override;
  std::shared_ptr<ITextureRequest> LoadTemporaryTexture(const std::string& url, std::uint32_t resourceVersion,
                                                        TextureCallback ended = nullptr,
                                                        TextureCallback progressUpdated = nullptr) override;
  std::shared_ptr<IBundleRequest> LoadTemporaryBundle(const std::string& url, std::uint32_t resourceVersion,
                                                      BundleCallback ended = nullptr,
                                                      BundleCallback progressUpdated = nullptr) override;

  // The node read at initialisation (nullptr before and after).
  const AssetsConfigNode* configNode() const { return configNode_.get(); }

 protected:
  bool Initialize() override;
  void Deinitialize() override;

 private:
  // Being a copy, a target stays valid when a patch makes the node read its variant records again
  // in place. The type is incomplete here, so its definition must come before the body of Resolve.
  struct Target;  // a resolved resource variant, copied out of the node
  // Can stay incomplete in this header because the map holds it through shared_ptr.
  struct TemporaryDownload;

  // Empty when there is no target to give, so check the result before using it.
  std::optional<Target> Resolve(std::string_view resource, VariantName variant);
  bool IsPackedCopyUsable(const Target& t) const;
  bool IsTargetUpToDate(const Target& t) const;
  // Takes the base request type, so texture and bundle requests can share this path.
  void LoadResource(const std::shared_ptr<AssetRequest>& request, const Target& t);
  // The path is relative to the root that targetDirectory selects; the two must be passed on
  // together, since the same relative path can exist under more than one root.
  void LoadResourceFromFile(const std::shared_ptr<AssetRequest>& request, const std::string& relativePath,
                            Utility::TargetDirectory targetDirectory);
  void PollBundle(const std::shared_ptr<BundleRequest>& request);
  void StopBundleLoads();
  // Starts (or joins) the download of a URL into its temporary cache path.
  std::shared_ptr<AssetFileDownloadRequest> StartTemporaryDownload(const std::string& url, std::uint32_t version,
                                                                   ProgressCallback progress,
                                                                   AssetDownloadCallback succeeded,
                                                                   AssetDownloadCallback failed);
  void LoadTemporary(const std::shared_ptr<AssetRequest>& request, const std::string& url, std::uint32_t version);
  void RunHousekeeping();
  int Timeout() const;
  TransferLimits Limits(bool temporary) const;

  // configNode() lends this out as a raw pointer, which does not keep the node alive. Callers must
  // not store it beyond the service's shutdown.
  std::shared_ptr<AssetsConfigNode> configNode_;
  std::vector<std::string> defaultVariants_;
  // The running download of each variant ("resource\nvariant"). Kept here rather than in the node's
  // variant records, which are read again in place when a patch changes the configuration.
  std::unordered_map<std::string, std::shared_ptr<AssetRequest>> downloads_;
  // Requests for the same URL meet at one entry, which is what lets a second one join the running
  // download.
  std::unordered_map<std::string, std::shared_ptr<TemporaryDownload>> temporaryDownloads_;  // by cache path
  // Shared ownership keeps a request alive while it is listed, even if the caller has dropped its
  // own pointer.
  std::vector<std::shared_ptr<BundleRequest>> bundleLoads_;
  // The number it points to means nothing; what counts is whether a weak_ptr made from it can
  // still be locked. Keep it the last member: members are destroyed in reverse order, so it goes
  // before the maps and lists that a late handler might otherwise touch.
  std::shared_ptr<int> alive_;  // handlers that outlive the service find it expired
};

// Registers the assets service and its interface with the service core. Idempotent.
void RegisterAssetsTypes();

}  // namespace Norvel::Assets
