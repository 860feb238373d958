// The engine's asset bundles: a ZIP archive (read with libzip) of named assets.
//   - every entry except "bundle.json" is an asset, named by its path inside the archive ("cars/red.png");
//   - "bundle.json", when present, is {"name": "<bundle name>"}; without it the bundle is named after its
//     file (name without extension).
// A bundle is loaded whole into memory; two bundles of the same name cannot be loaded at once (the second
// load gives none), as with the engine's bundles elsewhere. Loads run on a worker thread and are polled.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Texture2D;
}

namespace Norvel::Assets {

class AssetBundle : public std::enable_shared_from_this<AssetBundle> {
 public:
  static constexpr std::string_view kManifestName = "bundle.json";
  // A bundle may unpack to at most this many bytes, counted as its entries are inflated (a small archive
  // can claim, or quietly hold, gigabytes of zeros). Declared sizes are checked first, the inflated bytes
  // of the whole bundle while reading.
  static constexpr std::uint64_t kDefaultMaxUnpackedBytes = 1ull << 30;
  static std::uint64_t MaxUnpackedBytes();
  static void SetMaxUnpackedBytes(std::uint64_t bytes);  // 0 restores the default

  const std::string& name() const { return name_; }
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view assetName) const;
  // The asset's bytes; none when the bundle has no such asset.
  std::optional<std::span<const std::uint8_t>> LoadAssetBytes(std::string_view assetName) const;
  // The asset decoded as a PNG/JPG texture; nullptr when missing or not an image.
  std::shared_ptr<engine::Texture2D> LoadTexture(std::string_view assetName) const;

  // Forgets the bundle: its name can be loaded again. The object stays readable for those holding it.
  void Unload();
  bool IsLoaded() const { return loaded_.load(); }

  static std::shared_ptr<AssetBundle> GetLoaded(std::string_view name);
  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
  static void UnloadAllAssetBundles();

  // Reads and registers a bundle now. nullptr (with the reason in `error`) for an unreadable archive or a
  // name that is already loaded.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& file, std::string* error = nullptr);

  class CreateRequest;
  // Starts the load on a worker thread; poll the request.
  static std::shared_ptr<CreateRequest> LoadFromFileAsync(const std::filesystem::path& file);

  // The asynchronous load in progress. Readable from any thread.
  class CreateRequest {
   public:
    float progress() const { return progress_.load(); }
    bool isDone() const { return done_.load(); }
    // After isDone(): the loaded bundle, or nullptr with error().
    std::shared_ptr<AssetBundle> assetBundle() const;
    std::string error() const;
    // Asks the load to stop; a bundle it registers anyway is unloaded again.
    void Abandon();

   private:
    friend class AssetBundle;
    std::atomic<float> progress_{0.f};
    std::atomic<bool> done_{false};
    std::atomic<bool> abandoned_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<AssetBundle> bundle_;
    std::string error_;
  };

 private:
  static std::shared_ptr<AssetBundle> Read(const std::filesystem::path& file, std::string& error,
                                           std::atomic<float>* progress, const std::atomic<bool>* abandoned);
  static bool Register(const std::shared_ptr<AssetBundle>& bundle, std::string& error);

  std::string name_;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> assets_;
  std::atomic<bool> loaded_{false};
};

}  // namespace Norvel::Assets
