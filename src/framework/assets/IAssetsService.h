// The assets service: downloads files from a content server into the local cache and loads them as
// textures or asset bundles. Two kinds of files:
//   - configured resources ("CoreAssets/resources"): named, with variants, a required version and maybe a
//     copy packed with the app;
//   - temporary resources: files known only by URL and version (cross-promotion creatives).
//
//   auto* assets = Norvel::Core::GetService<Norvel::Assets::IAssetsService>();
//   assets->DownloadTemporaryResource(url, 1, nullptr,
//       [](const auto& r) { Play(r->DestinationPath()); },   // before the call returns when cached
//       [](const auto& r) { /* r may be null for an unusable URL */ });
//
// Every operation also takes an explicit variant identifier; without one the resource's variant is picked
// from the default variants (AddDefaultVariant). Unknown resources or variants are argument errors
// (exception policy): the call then fails (false, nullptr, a failed request or the failure handler).
// Main thread only; handlers and request events run on the main thread.
#pragma once

#include "framework/assets/AssetFileDownloadRequest.h"
#include "framework/assets/BundleRequest.h"
#include "framework/assets/TextureRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::Assets {

using VariantName = std::optional<std::string_view>;
using TextureCallback = std::function<void(ITextureRequest&)>;
using BundleCallback = std::function<void(IBundleRequest&)>;

class IAssetsService {
 public:
  static constexpr std::string_view kInterfaceName = "Norvel.Assets.IAssetsService";

  virtual ~IAssetsService() = default;

  virtual void AddDefaultVariant(std::string variantIdentifier) = 0;
  virtual const std::vector<std::string>& GetDefaultVariants() const = 0;

  // Configured resources.
  virtual bool IsDownloadingResource(std::string_view resource, VariantName variant = std::nullopt) = 0;
  virtual std::shared_ptr<AssetRequest> GetCurrentDownloadRequest(std::string_view resource,
                                                                  VariantName variant = std::nullopt) = 0;
  virtual void CancelDownload(std::string_view resource, VariantName variant = std::nullopt) = 0;
  virtual void CancelAllDownloads() = 0;
  virtual bool IsResourceUpToDate(std::string_view resource, VariantName variant = std::nullopt) = 0;
  virtual void DeleteCachedResource(std::string_view resource, VariantName variant = std::nullopt) = 0;
  // Brings the variant's file into the cache; exactly one of the handlers is called, once.
  virtual void DownloadResource(std::string_view resource, VariantName variant = std::nullopt,
                                ProgressCallback progressChangedTo = nullptr, AssetDownloadCallback succeeded = nullptr,
                                AssetDownloadCallback failed = nullptr) = 0;
  // Absolute path of the variant's cache file (empty on an argument error).
  virtual std::string GetCachedResourcePath(std::string_view resource, VariantName variant = std::nullopt) = 0;
  virtual std::shared_ptr<ITextureRequest> LoadTexture(std::string_view resource, VariantName variant = std::nullopt,
                                                       TextureCallback ended = nullptr,
                                                       TextureCallback progressUpdated = nullptr) = 0;
  virtual std::shared_ptr<IBundleRequest> LoadBundle(std::string_view resource, VariantName variant = std::nullopt,
                                                     BundleCallback ended = nullptr,
                                                     BundleCallback progressUpdated = nullptr) = 0;
  virtual bool IsBundleUpToDate(std::string_view resource, VariantName variant = std::nullopt) = 0;
  virtual void DeleteCachedBundle(std::string_view resource, VariantName variant = std::nullopt) = 0;
  virtual void DownloadBundle(std::string_view resource, VariantName variant = std::nullopt,
                              ProgressCallback progressChangedTo = nullptr, AssetDownloadCallback succeeded = nullptr,
                              AssetDownloadCallback failed = nullptr) = 0;

  // Temporary resources, by URL.
  // Exactly one handler is called, once: with the request (FileUrl = url, DestinationPath = the cached
  // file), or `failed` with nullptr for an empty URL. A cached file is reported before the call returns.
  virtual void DownloadTemporaryResource(const std::string& url, std::uint32_t resourceVersion,
                                         ProgressCallback progressChangedTo, AssetDownloadCallback succeeded,
                                         AssetDownloadCallback failed) = 0;
  virtual bool IsTemporaryResourceUpToDate(const std::string& url, std::uint32_t resourceVersion) = 0;
  virtual std::optional<std::string> GetCachedTemporaryResourcePath(const std::string& url) = 0;
  virtual void DeleteTemporaryResource(const std::string& url) = 0;
  virtual std::shared_ptr<ITextureRequest> LoadTemporaryTexture(const std::string& url, std::uint32_t resourceVersion,
                                                                TextureCallback ended = nullptr,
                                                                TextureCallback progressUpdated = nullptr) = 0;
  virtual std::shared_ptr<IBundleRequest> LoadTemporaryBundle(const std::string& url, std::uint32_t resourceVersion,
                                                              BundleCallback ended = nullptr,
                                                              BundleCallback progressUpdated = nullptr) = 0;
};

}  // namespace Norvel::Assets
