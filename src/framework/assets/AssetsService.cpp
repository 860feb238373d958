// The assets service: resolves resources and variants, decides between the packed copy, the cache and a
// download, loads textures and bundles, and keeps the cache tidy at start.
#include "framework/assets/AssetsService.h"

#include "engine/core/LogText.h"
#include "engine/core/Runtime.h"
#include "engine/render/Texture2D.h"
#include "framework/assets/AssetsRequestStatusCode.h"
#include "framework/assets/AssetsUtility.h"
#include "framework/assets/Cache.h"
#include "framework/core/Config.h"
#include "framework/core/Core.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "framework/core/TesselHost.h"
#include "framework/core/ThreadUtility.h"

#include <cassert>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace Norvel::Assets {
using Utility::FileUtility;
using Utility::TargetDirectory;

namespace {

// Main-thread-only entry points check their thread in debug builds.
#ifndef NDEBUG
#define ASSETS_MAIN_THREAD() assert(Utility::ThreadUtility::IsMainThread() && "AssetsService is main-thread only")
#else
// Still an expression, so the macro can stand as a statement with its semicolon in builds without
// asserts.
#define ASSETS_MAIN_THREAD() ((void)0)
#endif

std::string MetaOf(const std::string& p) { return p + std::string(Cache::MetaExtension); }

// A cached item P keeps its data at P plus the extension its meta file records.
std::string CachedDataPath(const std::string& p) {
  // The extension is known only from the meta file. With ".png" recorded there the result is P +
  // ".png"; when the meta file gives no record, P comes back unchanged.
  auto m = Cache::LoadFileMeta(MetaOf(p));
  return m ? p + m->fileExtension : p;
}

// An item counts as up to date when its path stays inside the cache, its meta file can be read,
// the data file named by that meta file exists and the stored version is at least the required
// one. With 3 required, a stored 2 fails, 3 passes, and 5 passes with a warning.
bool IsItemUpToDate(const std::string& p, std::uint32_t requiredVersion) {
  if (!AssetsUtility::IsSafeRelativePath(p) || !FileUtility::FileExists(MetaOf(p))) return false;
  auto m = Cache::LoadFileMeta(MetaOf(p));
  if (!m || !FileUtility::FileExists(p + m->fileExtension)) return false;
  if (requiredVersion < m->fileVersion)
    Log::WarningFormat("Cached resource '{0}' version is higher than required. It can cause unexpected error in "
                       "future updates.",
                       p);
  return m->fileVersion >= requiredVersion;
}

// Moves item `from` (data file and meta file) to `to`, replacing whatever outdated item sits there.
void MoveItem(const std::string& from, const std::string& to) {
  // Without a meta record the extension of the data file is unknown, so nothing is moved.
  auto m = Cache::LoadFileMeta(MetaOf(from));
  if (!m) return;
  // The old item's data path has to be worked out while its own meta file is still there. If the
  // old data ends in ".png" and the new in ".jpg", the move alone would not replace the old file,
  // and nothing would point to it any more.
  if (FileUtility::FileExists(MetaOf(to))) Cache::DeleteFile(CachedDataPath(to), false);
  // Data first, and the meta file only if that worked: a meta file at the new place would
  // otherwise claim a version for data that did not arrive.
  if (FileUtility::MoveFile(from + m->fileExtension, to + m->fileExtension))
    FileUtility::MoveFile(MetaOf(from), MetaOf(to));
  Cache::RemoveEmptyParentDirectories(from, TargetDirectory::PersistentDataPath);
}

std::optional<std::vector<std::uint8_t>> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration. An empty file gives an empty vector, which callers can tell from the nullopt of a
  // file that cannot be opened.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// A texture or bundle request with the caller's callbacks attached.
template <class R, class Callback>
std::shared_ptr<R> NewRequest(Callback ended, Callback progressUpdated) {
  // The callbacks are attached before the request is handed on, because a load can end before the
  // service method returns: a refused resource, a bundle already in memory and a texture read from
  // disk all finish within the call.
  auto request = std::make_shared<R>();
  if (ended) request->Finished.Add(std::move(ended));
  if (progressUpdated) request->ProgressUpdated.Add(std::move(progressUpdated));
  return request;
}

// Ends a request for a resource or variant the configuration does not have (Resolve logged why).
void RefuseUnknownResource(AssetRequest& request, std::string_view resource) {
  // Gives the caller an ended request instead of a null pointer, so the Finished callback still
  // reports the failure.
  request.Error = "Unknown resource \"" + std::string(resource) + "\" or variant; see the error logged before.";
  request.StatusCode = AssetsRequestStatusCode::BadWebRequest;
  request.Finish(false);
}

}  // namespace

// What Resolve finds out about one resource and variant, copied out of the configuration. The
// methods below work on this copy, so path, server and version rules are applied in one place. The
// cache paths here carry no extension; CachedDataPath adds the recorded one.
struct AssetsService::Target {
  std::string resource;  // identifier
  std::string variant;   // identifier; empty for the default variant
  std::string label;     // "" or " variant \"<id>\"" for messages
  std::string key;       // of downloads_
  std::string cachePath;
  std::string legacyPath;
  std::string serverUrl;
  std::string serverRelativePath;
  std::string resourceName;
  std::string streamingAssetsPath;
  std::uint32_t requiredVersion = 1;
  std::uint32_t versionInStreamingAssets = 1;

  // The file's address; empty (after the argument error) when no server is configured.
  std::string Address() const { return AssetsUtility::CombineUri(serverUrl, serverRelativePath); }
  // For requests that only report a result. A cached copy can be served without a server, so a
  // missing one must not raise the argument error that Address would.
  std::string AddressIfKnown() const { return serverUrl.empty() ? std::string() : Address(); }
};

// One running transfer of a temporary file together with the callers waiting for it. Each caller
// adds one entry to each of the three lists, empty handlers included. The map entry and the
// handlers of the transfer share ownership, so the lists outlive the service if the transfer does.
struct AssetsService::TemporaryDownload {
  std::shared_ptr<AssetFileDownloadRequest> request;
  std::uint32_t version = 1;  // what the meta file will record
  std::vector<ProgressCallback> progress;
  std::vector<AssetDownloadCallback> succeeded;
  std::vector<AssetDownloadCallback> failed;
};

// A lifetime token: callbacks keep a weak_ptr to it and test it before they touch the service
// through their captured this pointer. It expires when the service is destroyed, while a transfer
// may still be running.
AssetsService::AssetsService() : alive_(std::make_shared<int>(0)) {}
AssetsService::~AssetsService() = default;

// Before Initialize and after Deinitialize there is no configuration; the fallback equals the
// default of the configuration node.
int AssetsService::Timeout() const { return configNode_ ? configNode_->timeout : 60000; }

TransferLimits AssetsService::Limits(bool temporary) const {
  // Zero limits make AssetFileDownloadRequest leave the defaults of the HTTP client in place.
  if (!configNode_) return {};
  return {.timeLimitMs = configNode_->transferTimeLimit,
          .maxBytes = temporary ? configNode_->maxTemporaryDownloadBytes : configNode_->maxResourceDownloadBytes};
}

// --- life cycle -----------------------------------------------------------------------------------------

bool AssetsService::Initialize() {
  // The configuration has to be fetched first, since RunHousekeeping reads the resource list and
  // the retention time from it without a null check.
  configNode_ = Core::Config().GetConfigNode<AssetsConfigNode>();
  defaultVariants_.clear();
  RunHousekeeping();
  return true;
}

void AssetsService::Deinitialize() {
  defaultVariants_.clear();
  // CancelAllDownloads finds the downloads through the configured resources and returns at once
  // without a configuration, so configNode_ may be reset only after it.
  CancelAllDownloads();
  StopBundleLoads();
  configNode_.reset();
}

void AssetsService::AddDefaultVariant(std::string variantIdentifier) {
  defaultVariants_.push_back(std::move(variantIdentifier));
}

// --- resolution -----------------------------------------------------------------------------------------

std::optional<AssetsService::Target> AssetsService::Resolve(std::string_view resource, VariantName variant) {
  if (!configNode_) {
    Log::Error("The assets service is not initialized: initialize the framework core before using it.");
    return std::nullopt;
  }
  // A null result from either lookup has already been reported as an argument error, so callers of
  // Resolve just end their own request and need not log again.
  const AssetsResource* r = configNode_->FindResource(resource);
  if (!r) return std::nullopt;
  // A variant given by the caller is looked up by its identifier. Without one, the names collected
  // by AddDefaultVariant decide, or the resource's default variant if it has no others.
  const AssetsResourceVariant* v = variant ? r->GetVariant(*variant) : r->GetVariant(defaultVariants_);
  if (!v) return std::nullopt;
  Target t;
  t.resource = r->identifier;
  t.variant = v->identifier;
  t.label = v->identifier.empty() ? std::string() : " variant \"" + v->identifier + "\"";
  // The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" would share a key if
  // they were simply joined. CancelAllDownloads builds the same key by hand, so both places must
  // change together.
  t.key = r->identifier + '\n' + v->identifier;
  t.cachePath = AssetsUtility::GetVariantCachePath(r->identifier, v->identifier);
  // The older place of the file, derived from its path on the server. An item found there is moved
  // to cachePath when it is next loaded or downloaded.
  t.legacyPath = AssetsUtility::GetFilePathInCache(v->serverRelativePath);
  t.serverUrl = configNode_->GetServerConfig(*v).url;
  t.serverRelativePath = v->serverRelativePath;
  t.resourceName = v->resourceName;
  t.streamingAssetsPath = v->streamingAssetsPath;
  t.requiredVersion = v->requiredVersion;
  t.versionInStreamingAssets = v->versionInStreamingAssets;
  return t;
}

// A packed copy has no meta file; its version comes from the configuration. With version 2 packed
// and 3 required it is passed over, and the cache or the server has to provide the file.
bool AssetsService::IsPackedCopyUsable(const Target& t) const {
  return !t.streamingAssetsPath.empty() && t.versionInStreamingAssets >= t.requiredVersion &&
         FileUtility::FileExists(t.streamingAssetsPath, TargetDirectory::StreamingAssets);
}

// The packed copy is tested first, so a resource can be up to date with nothing in the cache.
bool AssetsService::IsTargetUpToDate(const Target& t) const {
  return IsPackedCopyUsable(t) || IsItemUpToDate(t.cachePath, t.requiredVersion);
}

// --- configured resources -------------------------------------------------------------------------------

bool AssetsService::IsDownloadingResource(std::string_view resource, VariantName variant) {
  return GetCurrentDownloadRequest(resource, variant) != nullptr;
}

std::shared_ptr<AssetRequest> AssetsService::GetCurrentDownloadRequest(std::string_view resource,
                                                                      VariantName variant) {
  ASSETS_MAIN_THREAD();
  auto t = Resolve(resource, variant);
  if (!t) return nullptr;
  auto it = downloads_.find(t->key);
  // The entry is the request of whoever started the transfer, either a plain one from
  // DownloadResource or a texture or bundle request from LoadResource.
  return it == downloads_.end() ? nullptr : it->second;
}

void AssetsService::CancelDownload(std::string_view resource, VariantName variant) {
  ASSETS_MAIN_THREAD();
  auto t = Resolve(resource, variant);
  if (!t) return;
  auto it = downloads_.find(t->key);
  if (it == downloads_.end()) {
    if (variant) {
      Log::WarningFormat("There is no asset download request being active for the resource: {0} with variant {1}.",
                         t->resource, t->variant);
    } else {
      Log::WarningFormat("There is no asset download request being active for the resource: {0}.", t->resource);
    }
    return;
  }
  // The entry stays until the transfer has really ended, so no second download writes the same file.
  if (it->second->State == AssetRequestState::Downloading) it->second->CancelDownload();
}

void AssetsService::CancelAllDownloads() {
  if (!configNode_) return;
  // Looks each key up afresh instead of walking downloads_, so a handler that erases its entry
  // while a cancel is under way cannot invalidate the loop.
  auto cancel = [this](const AssetsResource& r, const AssetsResourceVariant& v) {
    auto it = downloads_.find(r.identifier + '\n' + v.identifier);
    if (it != downloads_.end() && it->second->State == AssetRequestState::Downloading) it->second->CancelDownload();
  };
  for (const auto& r : configNode_->resources) {
    // The default variant counts only for a resource without a variant list, the same rule
    // RunHousekeeping follows.
    if (r.HasVariants()) {
      for (const auto& v : r.variants) cancel(r, v);
    } else {
      cancel(r, r.defaultVariant);
    }
  }
}

bool AssetsService::IsResourceUpToDate(std::string_view resource, VariantName variant) {
  ASSETS_MAIN_THREAD();
  auto t = Resolve(resource, variant);
  return t && IsTargetUpToDate(*t);
}

void AssetsService::DeleteCachedResource(std::string_view resource, VariantName variant) {
  ASSETS_MAIN_THREAD();
  auto t = Resolve(resource, variant);
  if (!t) return;
  // The extension has to be read from the meta file before that file goes, so the path is worked
  // out in full before the delete.
  Cache::DeleteFile(CachedDataPath(t->cachePath), true);
}

std::string AssetsService::GetCachedResourcePath(std::string_view resource, VariantName variant) {
  ASSETS_MAIN_THREAD();
  auto t = Resolve(resource, variant);
  if (!t) return {};
  // Says nothing about whether the file exists: with nothing cached, the result is the absolute
  // form of the path without an extension.
  return FileUtility::GetGlobalPathToFile(CachedDataPath(t->cachePath)).string();
}

void AssetsService::DownloadResource(std::string_view resource, VariantName variant, ProgressCallback progress,
                                     AssetDownloadCallback succeeded, AssetDownloadCallback failed) {
  ASSETS_MAIN_THREAD();
  auto t = Resolve(resource, variant);
  // With no target there is no URL or path to build a request from, so the failure handler gets a
  // null pointer and must be ready for it.
  if (!t) {
    if (progress) progress(1.f);
    if (failed) failed(nullptr);
    return;
  }
  // Reports success through a request that is finalized without being started, so callers get the
  // same kind of object as after a real download. The path passed in already has its extension,
  // because Finalize copies it to DownloadedFileLocation as it is.
  auto reportCached = [&] {
    auto r = AssetFileDownloadRequest::Create(t->AddressIfKnown(), CachedDataPath(t->cachePath), t->requiredVersion,
                                              Timeout());
    if (progress) progress(1.f);
    r->Finalize(true);
    if (succeeded) succeeded(r);
  };
  if (IsTargetUpToDate(*t)) return reportCached();
  // Equal paths were already covered by the check above. Moving an old copy of sufficient version
  // saves a download.
  if (t->legacyPath != t->cachePath && IsItemUpToDate(t->legacyPath, t->requiredVersion)) {
    Log::InfoFormat("Moving resource \"{0}\"{1} to the new path...", t->resource, t->label);
    MoveItem(t->legacyPath, t->cachePath);
    return reportCached();
  }
  // Refusals also travel on a request that was not started; it carries the status code and the
  // text. Progress is set to 1 before the failure handler runs, so a progress display does not
  // stay open.
  auto refuse = [&](std::int32_t status, std::string_view error) {
    auto r = AssetFileDownloadRequest::Create(t->AddressIfKnown(), t->cachePath, t->requiredVersion, Timeout());
    r->Finalize(false, status, std::string(error));
    if (progress) progress(1.f);
    if (failed) failed(r);
  };
  // A second download of the same resource is refused, not joined, since both would write the same
  // files. Temporary files are handled differently, see StartTemporaryDownload.
  if (downloads_.count(t->key)) return refuse(AssetsRequestStatusCode::AlreadyDownloading, kAlreadyDownloading);
  const std::string address = t->Address();
  if (address.empty()) return refuse(AssetsRequestStatusCode::BadWebRequest, AssetsUtility::kEmptyServerUrl);

  auto request = std::make_shared<AssetRequest>();
  request->State = AssetRequestState::Downloading;
  // Entered before the start because StartDownload can fail within the call, for example on a path
  // that leaves the cache. The failure handler then has to find the entry to remove it.
  downloads_[t->key] = request;
  auto download =
      AssetFileDownloadRequest::Create(address, t->cachePath, t->requiredVersion, Timeout(), Limits(false));
  request->FileDownloadRequest = download;
  // The handlers below outlive this call, so they hold copies of the token and the key instead of
  // references to locals.
  std::weak_ptr<int> alive = alive_;
  const std::string key = t->key;
  auto clear = [this, alive, key](const std::shared_ptr<AssetRequest>& r) {
    if (alive.expired()) return;
    auto it = downloads_.find(key);
    // Compares the request as well as the key, so a late handler cannot remove the entry of a
    // newer download of the same resource.
    if (it != downloads_.end() && it->second == r) downloads_.erase(it);
  };
  Log::InfoFormat("Downloading resource \"{0}\"{1} from remote server...", t->resource, t->label);
  download->StartDownload(
      [request, progress](float p) {
        if (!request->IsDone) request->SetProgress(p);
        if (progress) progress(p);
      },
      [request, clear, succeeded](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
        if (!request->IsDone) {  // a cancelled request has already ended
          request->StatusCode = AssetsRequestStatusCode::Success;
          request->Finish(true);
        }
        request->State = AssetRequestState::Idle;
        // The entry goes before the caller's handler runs, so that handler can ask for the same
        // resource again without getting AlreadyDownloading.
        clear(request);
        if (succeeded) succeeded(r);
      },
      [request, clear, failed](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
        // A cancelled request already has its own status code and error; the failure that the
        // stopped transfer reports later must not overwrite them. The caller's handler is still
        // told.
        if (!request->IsDone) {
          request->Error = r->Error();
          request->StatusCode = r->StatusCode();
          request->State = AssetRequestState::Idle;
          request->Finish(false);
        }
        clear(request);
        if (failed) failed(r);
      });
}

std::shared_ptr<ITextureRequest> AssetsService::LoadTexture(std::string_view resource, VariantName variant,
                                                            TextureCallback ended, TextureCallback progressUpdated) {
  ASSETS_MAIN_THREAD();
  auto request = NewRequest<TextureRequest>(std::move(ended), std::move(progressUpdated));
  auto t = Resolve(resource, variant);
  if (!t) {
    RefuseUnknownResource(*request, resource);
    return request;
  }
  LoadResource(request, *t);
  return request;
}

std::shared_ptr<IBundleRequest> AssetsService::LoadBundle(std::string_view resource, VariantName variant,
                                                          BundleCallback ended, BundleCallback progressUpdated) {
  ASSETS_MAIN_THREAD();
  auto request = NewRequest<BundleRequest>(std::move(ended), std::move(progressUpdated));
  auto t = Resolve(resource, variant);
  if (!t) {
    RefuseUnknownResource(*request, resource);
    return request;
  }
  if (!t->resourceName.empty()) {
    // A bundle already in memory under this name is used as it is, before versions, cache or
    // server are looked at, and the request ends within the call.
    if (auto loaded = AssetBundle::GetLoaded(t->resourceName)) {
      Log::InfoFormat("Loading asset bundle \"{0}\" from memory...", t->resourceName);
      request->bundle = std::move(loaded);
      request->StatusCode = AssetsRequestStatusCode::Success;
      request->Finish(true);
      return request;
    }
  }
  LoadResource(request, *t);
  return request;
}

// Picks the source of a resource in a fixed order: packed copy, old cache place, current cache
// place, server. The two cache cases meet at the end of the method, where the file is loaded from
// cachePath. The download case returns early and loads from its success handler.
void AssetsService::LoadResource(const std::shared_ptr<AssetRequest>& request, const Target& t) {
  if (IsPackedCopyUsable(t)) {
    // A newer packed copy is accepted, as in the cache: with 2 required and 4 packed it loads, but
    // with a warning.
    if (t.requiredVersion < t.versionInStreamingAssets)
      Log::WarningFormat("Resource \"{0}\"{1} version in streaming assets is higher than required. It can cause "
                         "unexpected error in future updates.",
                         t.resource, t.label);
    Log::InfoFormat("Loading resource \"{0}\"{1} from streaming assets...", t.resource, t.label);
    LoadResourceFromFile(request, t.streamingAssetsPath, TargetDirectory::StreamingAssets);
    return;
  }
  // When the two paths are equal this is already the normal cache hit and nothing moves. Otherwise
  // MoveItem replaces whatever lies at cachePath, and the load below finds the item there.
  if (IsItemUpToDate(t.legacyPath, t.requiredVersion)) {
    if (t.legacyPath != t.cachePath) {
      Log::InfoFormat("Moving resource \"{0}\"{1} to the new path...", t.resource, t.label);
      MoveItem(t.legacyPath, t.cachePath);
    }
  } else if (!IsItemUpToDate(t.cachePath, t.requiredVersion)) {
    // A load does not wait for a running download of the same resource; it ends at once with
    // AlreadyDownloading, and the caller has to try again later.
    if (downloads_.count(t.key)) {
      request->Error = std::string(kAlreadyDownloading);
      request->State = AssetRequestState::Idle;
      request->StatusCode = AssetsRequestStatusCode::AlreadyDownloading;
      request->Finish(false);
      return;
    }
    const std::string address = t.Address();
    if (address.empty()) {
      request->Error = std::string(AssetsUtility::kEmptyServerUrl);
      request->StatusCode = AssetsRequestStatusCode::BadWebRequest;
      request->Finish(false);
      return;
    }
    Log::InfoFormat("Downloading resource \"{0}\"{1} from remote server...", t.resource, t.label);
    // The load request itself is entered here, so CancelDownload and GetCurrentDownloadRequest
    // reach it. It has to be in the map before StartDownload, which can call the failure handler
    // within the call.
    downloads_[t.key] = request;
    request->State = AssetRequestState::Downloading;
    auto download =
        AssetFileDownloadRequest::Create(address, t.cachePath, t.requiredVersion, Timeout(), Limits(false));
    request->FileDownloadRequest = download;
    std::weak_ptr<int> alive = alive_;
    const std::string key = t.key;
    // Returns false when the service is gone, which tells the success handler that its captured
    // this pointer must not be used.
    auto clear = [this, alive, key, request] {
      if (alive.expired()) return false;
      auto it = downloads_.find(key);
      if (it != downloads_.end() && it->second == request) downloads_.erase(it);
      return true;
    };
    download->StartDownload(
        [request](float p) {
          if (!request->IsDone) request->SetProgress(p);
        },
        [this, request, clear](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
          // clear comes first in the condition so that the entry is removed for a cancelled
          // request too. Turning the order round would leave the resource marked as downloading.
          if (!clear() || request->IsDone) return;
          // The location now includes the extension chosen from the MIME type, so the meta file
          // need not be read again.
          LoadResourceFromFile(request, r->DownloadedFileLocation(), TargetDirectory::PersistentDataPath);
        },
        [request, clear](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
          clear();
          if (request->IsDone) return;
          request->Error = r->Error();
          request->StatusCode = r->StatusCode();
          request->State = AssetRequestState::Idle;
          request->Finish(false);
        });
    return;
  }
  Log::InfoFormat("Loading resource \"{0}\"{1} from local cache...", t.resource, t.label);
  LoadResourceFromFile(request, CachedDataPath(t.cachePath), TargetDirectory::PersistentDataPath);
}

// --- loading files --------------------------------------------------------------------------------------

void AssetsService::LoadResourceFromFile(const std::shared_ptr<AssetRequest>& request, const std::string& relativePath,
                                         TargetDirectory targetDirectory) {
  request->State = AssetRequestState::Loading;
  const auto absolute = FileUtility::GetGlobalPathToFile(relativePath, targetDirectory);
  // The type of the request decides how the file is read. Bundles are polled over several frames
  // when the engine runs, textures are decoded here and now, and a plain AssetRequest is an
  // argument error.
  if (auto bundleRequest = std::dynamic_pointer_cast<BundleRequest>(request)) {
    if (!engine::Runtime::Exists()) {
      // No frame to poll in (a tool without the engine loop): load in place.
      std::string why;
      bundleRequest->bundle = AssetBundle::LoadFromFile(absolute, &why);
      if (!bundleRequest->bundle) {
        Log::Warning(why);
        bundleRequest->Error = std::string(kBundleNotLoadable);
      }
      bundleRequest->StatusCode =
          bundleRequest->bundle ? AssetsRequestStatusCode::Success : AssetsRequestStatusCode::ResourceLoadFailed;
      bundleRequest->Finish(bundleRequest->StatusCode == AssetsRequestStatusCode::Success);
      return;
    }
    bundleRequest->loading = AssetBundle::LoadFromFileAsync(absolute);
    PollBundle(bundleRequest);
    return;
  }
  if (auto textureRequest = std::dynamic_pointer_cast<TextureRequest>(request)) {
    auto bytes = ReadBytes(absolute);
    // Stands when ReadBytes gives nothing; once there are bytes, LoadImage receives the text and
    // can put its own reason in.
    std::string why = "the file cannot be read";
    auto texture = bytes ? engine::Texture2D::LoadImage(*bytes, &why, absolute.filename().string()) : nullptr;
    if (!texture) {
      Log::WarningFormat("{0}: {1}", absolute.string(), why);
      textureRequest->Error = std::string(kTextureNotLoadable);
      textureRequest->StatusCode = AssetsRequestStatusCode::ResourceLoadFailed;
      textureRequest->Finish(false);
      return;
    }
    textureRequest->loadedTexture = std::move(texture);
    Log::InfoFormat("Loaded Texture from path {0}.", absolute.string());
    textureRequest->StatusCode = AssetsRequestStatusCode::Success;
    textureRequest->Finish(true);
    return;
  }
  // Put back before the error is raised, so the request does not stay in Loading if the exception
  // policy lets the call return.
  request->State = AssetRequestState::Idle;
  Exceptions::Raise(
      ArgumentException({}, "Unsupported AssetRequest type: " + std::string(request->TypeFullName()) + "."));
}

void AssetsService::PollBundle(const std::shared_ptr<BundleRequest>& request) {
  // Lets StopBundleLoads end the request when the service is deinitialized. It and the handler
  // share ownership, so the address used in the key stays valid and unique while the load is
  // registered.
  bundleLoads_.push_back(request);
  auto& host = Kovel::TesselHost::Ensure();
  // StopBundleLoads builds the same key from the request's address and the 1 to remove the
  // handler; the two must stay alike.
  const engine::HandlerKey key{request.get(), 1};
  std::weak_ptr<int> alive = alive_;
  host.Updated.AddKeyed(key, [this, alive, request, key] {
    auto* h = Kovel::TesselHost::Instance();
    auto detach = [&] {
      if (h) h->Updated.RemoveKeyed(key);
      // bundleLoads_ belongs to the service, so it may be touched only while the token is alive.
      // The host is reached through Instance and may be null by now.
      if (!alive.expired()) std::erase(bundleLoads_, request);
    };
    // The loading handle is also reset when the load has been ended elsewhere, as in
    // StopBundleLoads. The request has then been finished, so the handler only detaches.
    if (alive.expired() || !request->loading) {
      detach();
      return;
    }
    // The load is given up during shutdown, but the request still finishes with an error, so its
    // callbacks hear of an end.
    if (Core::IsShuttingDown() || Core::IsDeinitializing()) {
      detach();
      request->loading->Abandon();
      request->loading.reset();
      request->bundle.reset();
      request->SetProgress(0.f);
      request->Error = std::string(kBundleLoadStopped);
      request->StatusCode = AssetsRequestStatusCode::ResourceLoadFailed;
      request->Finish(false);
      return;
    }
    if (!request->loading->isDone()) {
      const float p = request->loading->progress();
      // Sets progress only when the value changed, so listeners are not called in each frame of a
      // stalled load.
      if (p != request->Progress()) request->SetProgress(p);
      return;
    }
    // Detached before Finish, whose callbacks are the caller's code and may start other loads or
    // tear the service down.
    detach();
    request->bundle = request->loading->assetBundle();
    if (!request->bundle) {
      Log::Warning(request->loading->error());
      request->Error = std::string(kBundleNotLoadable);
      request->StatusCode = AssetsRequestStatusCode::ResourceLoadFailed;
    } else {
      request->StatusCode = AssetsRequestStatusCode::Success;
    }
    // Released only now, because the bundle and the error text above are read from it.
    request->loading.reset();
    request->Finish(request->StatusCode == AssetsRequestStatusCode::Success);
  });
}

void AssetsService::StopBundleLoads() {
  // The list is taken out first. A callback run by Finish may start another bundle load, which
  // would add to bundleLoads_ and disturb a loop over it.
  auto loads = std::move(bundleLoads_);
  bundleLoads_.clear();
  auto* host = Kovel::TesselHost::Instance();
  for (auto& request : loads) {
    // Removed before the request ends, so no later frame polls a load that was abandoned.
    if (host) host->Updated.RemoveKeyed(engine::HandlerKey{request.get(), 1});
    if (!request->loading) continue;
    request->loading->Abandon();
    request->loading.reset();
    request->bundle.reset();
    request->SetProgress(0.f);
    request->Error = std::string(kBundleLoadStopped);
    request->StatusCode = AssetsRequestStatusCode::ResourceLoadFailed;
    request->Finish(false);
  }
}

// --- temporary resources --------------------------------------------------------------------------------

std::shared_ptr<AssetFileDownloadRequest> AssetsService::StartTemporaryDownload(const std::string& url,
                                                                                std::uint32_t version,
                                                                                ProgressCallback progress,
                                                                                AssetDownloadCallback succeeded,
                                                                                AssetDownloadCallback failed) {
  const std::string p = AssetsUtility::GetTemporaryCacheBasePath(url);
  // Two downloads of one URL would write the same file at once: a second caller waits for the first, as
  // long as the running one brings the version it asks for.
  if (auto it = temporaryDownloads_.find(p); it != temporaryDownloads_.end()) {
    // Joining is allowed only if the running transfer brings at least the wanted version. While
    // version 3 is on its way, a call for 2 or 3 waits for it and a call for 4 is refused, since
    // the meta file will record 3.
    if (version > it->second->version) {
      Log::WarningFormat("Resource \"{0}\" is already being downloaded in version {1}; version {2} was refused.", url,
                         it->second->version, version);
      auto r = AssetFileDownloadRequest::Create(url, p, version, Timeout());
      r->Finalize(false, AssetsRequestStatusCode::AlreadyDownloading, std::string(kAlreadyDownloadingOlderVersion));
      if (progress) progress(1.f);
      if (failed) failed(r);
      return nullptr;
    }
    it->second->progress.push_back(std::move(progress));
    it->second->succeeded.push_back(std::move(succeeded));
    it->second->failed.push_back(std::move(failed));
    // Null means this call started nothing: the caller either joined a transfer or was refused.
    // LoadTemporary uses this to decide who may cancel.
    return nullptr;
  }
  auto entry = std::make_shared<TemporaryDownload>();
  entry->progress.push_back(std::move(progress));
  entry->succeeded.push_back(std::move(succeeded));
  entry->failed.push_back(std::move(failed));
  entry->version = version;
  entry->request = AssetFileDownloadRequest::Create(url, p, version, Timeout(), Limits(true));
  temporaryDownloads_[p] = entry;
  std::weak_ptr<int> alive = alive_;
  // Ends the transfer for the waiting callers. The map entry goes first, so a handler that asks
  // for the same URL starts a new transfer instead of joining one that has ended. The handlers are
  // moved out before the lists are cleared, and clearing also drops whatever the unused handlers
  // had captured.
  auto finish = [this, alive, p, entry](bool success, const std::shared_ptr<IAssetFileDownloadRequest>& r) {
    if (!alive.expired()) {
      auto it = temporaryDownloads_.find(p);
      if (it != temporaryDownloads_.end() && it->second == entry) temporaryDownloads_.erase(it);
    }
    auto handlers = std::move(success ? entry->succeeded : entry->failed);
    entry->progress.clear();
    entry->succeeded.clear();
    entry->failed.clear();
    for (auto& h : handlers)
      if (h) h(r);
  };
  auto request = entry->request;
  request->StartDownload(
      [entry](float value) {
        // The size is read on each round because a handler may join the same URL and add to the
        // list. Callers without a progress handler left an empty entry, hence the test.
        for (std::size_t i = 0; i < entry->progress.size(); ++i)
          if (entry->progress[i]) entry->progress[i](value);
      },
      [finish](const std::shared_ptr<IAssetFileDownloadRequest>& r) { finish(true, r); },
      [finish](const std::shared_ptr<IAssetFileDownloadRequest>& r) { finish(false, r); });
  return request;
}

void AssetsService::DownloadTemporaryResource(const std::string& url, std::uint32_t resourceVersion,
                                              ProgressCallback progress, AssetDownloadCallback succeeded,
                                              AssetDownloadCallback failed) {
  ASSETS_MAIN_THREAD();
  if (url.empty()) {
    Log::ErrorFormat("Invalid url `{0}`.", engine::logtext::Escape(url));
    if (progress) progress(1.f);
    // Without a URL there is no cache path to build a request for, so the handler gets a null
    // pointer, as in DownloadResource.
    if (failed) failed(nullptr);
    return;
  }
  bool upToDate = false;
  auto path = Cache::GetCachedFilePathForUrl(url, resourceVersion, upToDate);
  // A path alone is not enough; the flag must also say that the copy meets the wanted version.
  if (path && upToDate) {
    if (progress) progress(1.f);
    auto r = AssetFileDownloadRequest::Create(url, *path, resourceVersion, Timeout());
    r->Finalize(true);
    if (succeeded) succeeded(r);
    return;
  }
  Log::InfoFormat("Downloading resource \"{0}\" from remote server...", engine::logtext::Escape(url));
  StartTemporaryDownload(url, resourceVersion, std::move(progress), std::move(succeeded), std::move(failed));
}

bool AssetsService::IsTemporaryResourceUpToDate(const std::string& url, std::uint32_t resourceVersion) {
  ASSETS_MAIN_THREAD();
  bool upToDate = false;
  auto path = Cache::GetCachedFilePathForUrl(url, resourceVersion, upToDate);
  return path && upToDate;
}

std::optional<std::string> AssetsService::GetCachedTemporaryResourcePath(const std::string& url) {
  ASSETS_MAIN_THREAD();
  std::optional<AssetMetadata> meta;
  std::string path = AssetsUtility::GetTemporaryCachePathForUrl(url, meta);
  // No meta record means no cached item, even though a path was worked out. The version is not
  // compared, so an outdated copy is returned as well.
  if (!meta) return std::nullopt;
  return FileUtility::GetGlobalPathToFile(path).string();
}

void AssetsService::DeleteTemporaryResource(const std::string& url) {
  ASSETS_MAIN_THREAD();
  // Only the path is used here; meta is there because the lookup asks for it.
  std::optional<AssetMetadata> meta;
  Cache::DeleteFile(AssetsUtility::GetTemporaryCachePathForUrl(url, meta), true);
}

void AssetsService::LoadTemporary(const std::shared_ptr<AssetRequest>& request, const std::string& url,
                                  std::uint32_t version) {
  if (url.empty()) {
    Log::ErrorFormat("Invalid url `{0}`.", engine::logtext::Escape(url));
    request->Error = "Invalid url ``.";
    request->StatusCode = AssetsRequestStatusCode::BadWebRequest;
    request->Finish(false);
    return;
  }
  bool upToDate = false;
  auto path = Cache::GetCachedFilePathForUrl(url, version, upToDate);
  if (path && upToDate) {
    Log::InfoFormat("Will load resource '{0}' from local cache under path '{1}'.", url, *path);
    LoadResourceFromFile(request, *path, TargetDirectory::PersistentDataPath);
    return;
  }
  Log::InfoFormat("Will download resource '{0}' from remote server.", engine::logtext::Escape(url));
  request->State = AssetRequestState::Downloading;
  std::weak_ptr<int> alive = alive_;
  auto started = StartTemporaryDownload(
      url, version,
      [request](float p) {
        // Progress may still arrive for a request that was cancelled on its own while the shared
        // transfer goes on for others.
        if (!request->IsDone) request->SetProgress(p);
      },
      [this, alive, request](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
        // The token is tested before the method is called through this. A request that ended early
        // is left alone, though the file stays in the cache for the next load.
        if (alive.expired() || request->IsDone) return;
        LoadResourceFromFile(request, r->DownloadedFileLocation(), TargetDirectory::PersistentDataPath);
      },
      [request](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
        if (request->IsDone) return;
        request->Error = r->Error();
        request->StatusCode = r->StatusCode();
        request->State = AssetRequestState::Idle;
        request->Finish(false);
      });
  // Only the request that started the transfer may cancel it; one that joined cancels just itself.
  if (started && !request->IsDone) request->FileDownloadRequest = started;
}

std::shared_ptr<ITextureRequest> AssetsService::LoadTemporaryTexture(const std::string& url,
                                                                     std::uint32_t resourceVersion,
                                                                     TextureCallback ended,
                                                                     TextureCallback progressUpdated) {
  ASSETS_MAIN_THREAD();
  auto request = std::make_shared<TextureRequest>();
  if (ended) request->Finished.Add(std::move(ended));
  if (progressUpdated) request->ProgressUpdated.Add(std::move(progressUpdated));
  LoadTemporary(request, url, resourceVersion);
  return request;
}

std::shared_ptr<IBundleRequest> AssetsService::LoadTemporaryBundle(const std::string& url,
                                                                   std::uint32_t resourceVersion, BundleCallback ended,
                                                                   BundleCallback progressUpdated) {
  ASSETS_MAIN_THREAD();
  auto request = std::make_shared<BundleRequest>();
  if (ended) request->Finished.Add(std::move(ended));
  if (progressUpdated) request->ProgressUpdated.Add(std::move(progressUpdated));
  LoadTemporary(request, url, resourceVersion);
  return request;
}

// --- housekeeping ---------------------------------------------------------------------------------------

void AssetsService::RunHousekeeping() {
  // Holds paths without extensions, both the current and the older place of each configured
  // variant. Whatever is found in the resources folder and does not match this set is deleted
  // below.
  std::unordered_set<std::string> configured;
  auto keep = [&](const AssetsResource& r, const AssetsResourceVariant& v) {
    configured.insert(AssetsUtility::GetVariantCachePath(r.identifier, v.identifier));
    // A configured file still at its old place is moved by the next load or download: keep it until then.
    if (!v.serverRelativePath.empty()) configured.insert(AssetsUtility::GetFilePathInCache(v.serverRelativePath));
  };
  for (const auto& r : configNode_->resources) {
    if (r.HasVariants()) {
      for (const auto& v : r.variants) keep(r, v);
    } else {
      keep(r, r.defaultVariant);
    }
  }
  auto isConfigured = [&](const std::string& entry) {
    if (configured.count(entry)) return true;
    // A resource stored with an extension: its meta file sits at the configured, extension-less path.
    const auto dot = entry.rfind('.');
    const auto slash = entry.rfind('/');
    // A dot before the last slash belongs to a folder name: in "a.b/cars" the file has no
    // extension, so there is no shorter base path to try.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string base = entry.substr(0, dot);
    if (!configured.count(base)) return false;
    auto m = Cache::LoadFileMeta(MetaOf(base));
    // The extension must be the recorded one. If the meta file of "x/cars" says ".mp4", then
    // "x/cars.mp4" is kept, while a leftover "x/cars.png" is not counted as configured.
    return m && base + m->fileExtension == entry;
  };
  // Part files of interrupted downloads and other strays: nothing refers to them. Only those of earlier runs.
  for (auto folder : {AssetsUtility::ResourcesRelativePath, AssetsUtility::TemporaryFilesRelativePath})
    for (const auto& entry : Cache::RemoveDataFilesWithoutMeta(folder, Cache::RunStartTime()))
      Log::InfoFormat("Removed a cache file without meta file (left by an interrupted download): {0}", entry);
  for (const auto& entry : Cache::GetFilesInDirectory(AssetsUtility::ResourcesRelativePath)) {
    if (isConfigured(entry)) continue;
    Log::InfoFormat("Removed undefined assets resource from the cache: {0}", entry);
    Cache::DeleteFile(entry, true);
  }
  const auto now = std::chrono::system_clock::now();
  const auto retention = configNode_->TemporaryResourcesRetentionTimeSpan();
  for (const auto& entry : Cache::GetFilesInDirectory(AssetsUtility::TemporaryFilesRelativePath)) {
    // Age runs from the last access, not from the download. With the default of 7 days a file last
    // used exactly 168 hours ago stays, and one unused for longer goes.
    if (now - Cache::GetLastAccessTimeToFile(entry) <= retention) continue;
    Log::InfoFormat("Removed unused assets temporary file from the cache: {0}", entry);
    Cache::DeleteFile(entry, false);
  }
}

// --- registration ---------------------------------------------------------------------------------------

void RegisterAssetsTypes() {
  // The default type named here must be the full name of the service registered below, and the
  // service must list this interface. Both sides use the same constants, so a rename stays
  // consistent.
  ServiceTypeRegistry::RegisterInterface({
      .fullName = std::string(IAssetsService::kInterfaceName),
      .typeKey = {.TypeKey = "assetsServiceType", .DefaultType = std::string(AssetsService::kTypeName)},
  });
  ServiceTypeRegistry::RegisterService<AssetsService>({
      .fullName = std::string(AssetsService::kTypeName),
      .interfaces = {std::string(IAssetsService::kInterfaceName)},
  });
}

}  // namespace Norvel::Assets
