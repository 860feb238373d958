/*
 * Reads ZIP archives into memory as named byte blocks and keeps the loaded bundles in one registry
 * for the whole process. Read() does the unpacking and touches no shared bundle state; Register()
 * then publishes the result under its name. LoadFromFile() runs both on the calling thread, and
 * LoadFromFileAsync() runs them on a worker that reports through a CreateRequest. One mutex guards
 * the registry, while each request has its own for its result. Unload() takes a bundle out of the
 * registry but leaves its assets in place.
 */
#include "framework/assets/AssetBundle.h"

#include "engine/core/Json.h"
#include "engine/core/SharedLibrary.h"
#include "engine/render/Texture2D.h"

#include <zip.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace Norvel::Assets {
namespace {

// Must be held for every use of Registry(). It is not recursive, so a holder must not call
// Unload(), Register() or GetLoaded().
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
// Loaded bundles stay in memory until unloaded, whether or not anyone holds them.
std::map<std::string, std::shared_ptr<AssetBundle>, std::less<>>& Registry() {
  // The transparent comparison lets a string_view be looked up without building a string.
  static std::map<std::string, std::shared_ptr<AssetBundle>, std::less<>> r;
  return r;
}

// Atomic because a worker may read the limit while another thread sets it.
std::atomic<std::uint64_t>& MaxUnpacked() {
  static std::atomic<std::uint64_t> limit{AssetBundle::kDefaultMaxUnpackedBytes};
  return limit;
}

// libzip, opened when the first bundle is read: other runs do not load it and the compression and
// cipher libraries behind it.
// clang-format off
#define SANDBASH_ZIP_FUNCTIONS(X)                                                                          \
  X(zip_open) X(zip_discard) X(zip_error_init_with_code) X(zip_error_strerror) X(zip_error_fini)           \
  X(zip_get_num_entries) X(zip_stat_index) X(zip_get_name) X(zip_fopen_index) X(zip_strerror) X(zip_fread) \
  X(zip_file_strerror) X(zip_fclose)
// clang-format on

SANDBASH_SHARED_LIBRARY_TABLE(ZipLibrary, SANDBASH_ZIP_FUNCTIONS)

const ZipLibrary& Zip() {
  // The ABI built against.
  static const ZipLibrary zip = ZipLibrary::Open("libzip.so.4", "the ZIP library");
  return zip;
}

struct ZipCloser {
  // Discarding closes the archive without writing anything back, which suits one opened only for
  // reading.
  void operator()(zip_t* z) const { Zip().zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { Zip().zip_fclose(f); }
};

}  // namespace

std::uint64_t AssetBundle::MaxUnpackedBytes() { return MaxUnpacked().load(); }
// Takes effect for reads that start afterwards; one already running keeps the limit it began with.
void AssetBundle::SetMaxUnpackedBytes(std::uint64_t bytes) {
  MaxUnpacked().store(bytes == 0 ? kDefaultMaxUnpackedBytes : bytes);
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  names.reserve(assets_.size());
  for (const auto& [n, bytes] : assets_) names.push_back(n);
  return names;
}

bool AssetBundle::Contains(std::string_view assetName) const {
  return assets_.find(assetName) != assets_.end();
}

// The span points into the bundle's own storage, so the caller must keep the bundle alive while
// using it. Unloading does not invalidate it.
std::optional<std::span<const std::uint8_t>> AssetBundle::LoadAssetBytes(std::string_view assetName) const {
  auto it = assets_.find(assetName);
  if (it == assets_.end()) return std::nullopt;
  return std::span<const std::uint8_t>(it->second);
}

std::shared_ptr<engine::Texture2D> AssetBundle::LoadTexture(std::string_view assetName) const {
  auto bytes = LoadAssetBytes(assetName);
  if (!bytes) return nullptr;
  return engine::Texture2D::LoadImage(*bytes, nullptr, std::string(assetName));
}

void AssetBundle::Unload() {
  // The exchange lets one caller through, so repeated or simultaneous calls do nothing more. A
  // bundle that was never registered stops here too.
  if (!loaded_.exchange(false)) return;
  std::lock_guard lock(RegistryMutex());
  auto it = Registry().find(name_);
  // The entry is compared by address so that another bundle of the same name is not removed.
  // Erasing may drop the last reference to this object, so no member may be used after it.
  if (it != Registry().end() && it->second.get() == this) Registry().erase(it);
}

std::shared_ptr<AssetBundle> AssetBundle::GetLoaded(std::string_view name) {
  std::lock_guard lock(RegistryMutex());
  auto it = Registry().find(name);
  if (it == Registry().end()) return nullptr;
  return it->second;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
  std::lock_guard lock(RegistryMutex());
  std::vector<std::shared_ptr<AssetBundle>> all;
  for (auto& [n, b] : Registry()) all.push_back(b);
  return all;
}

void AssetBundle::UnloadAllAssetBundles() {
  // Walks a copy of the registry: Unload() takes the mutex and erases from the map, so looping
  // over the map itself would deadlock or break the iteration.
  for (auto& b : GetAllLoadedAssetBundles()) b->Unload();
}

// Returns a bundle that is not registered yet, or nullptr with `error` set, in which case
// everything read so far is dropped. `progress` and `abandoned` may be null.
std::shared_ptr<AssetBundle> AssetBundle::Read(const std::filesystem::path& file, std::string& error,
                                               std::atomic<float>* progress,
                                               const std::atomic<bool>* abandoned) {
  const ZipLibrary& zip = Zip();
  if (!zip.loaded) {
    error = "The bundle " + file.string() + " cannot be read: " + zip.error;
    return nullptr;
  }
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip.zip_open(file.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    zip_error_t ze;
    zip.zip_error_init_with_code(&ze, code);
    error = "The bundle " + file.string() + " is not a readable ZIP archive: " + zip.zip_error_strerror(&ze);
    zip.zip_error_fini(&ze);
    return nullptr;
  }
  // Read once, so both size checks and their messages use the same number even if the limit
  // changes meanwhile.
  const std::uint64_t limit = MaxUnpackedBytes();
  const zip_int64_t count = zip.zip_get_num_entries(archive.get(), 0);
  std::uint64_t unpacked = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    // Entries whose size the archive does not state add nothing here; the count taken while
    // inflating covers them.
    if (zip.zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE))
      unpacked += st.size;
  }
  if (unpacked > limit) {
    error = "The bundle " + file.string() + " unpacks to " + std::to_string(unpacked) + " bytes; at most " +
            std::to_string(limit) + " are accepted.";
    return nullptr;
  }
  // The declared sizes may lie: what counts is what the entries really inflate to, summed over the bundle.
  std::uint64_t inflated = 0;
  auto bundle = std::make_shared<AssetBundle>();
  std::string manifest;
  for (zip_int64_t i = 0; i < count; ++i) {
    // Checked once per entry, so a large entry is read to its end before an abandoned load stops.
    if (abandoned && abandoned->load()) {
      error = "The bundle load was abandoned.";
      return nullptr;
    }
    const char* entryName = zip.zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    if (!entryName) continue;
    std::string entry(entryName);
    if (entry.empty() || entry.back() == '/') continue;  // folders
    std::unique_ptr<zip_file_t, ZipFileCloser> f(
        zip.zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
    if (!f) {
      error = "The bundle " + file.string() + " has an unreadable entry \"" + entry +
              "\": " + zip.zip_strerror(archive.get());
      return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
      zip_int64_t n = zip.zip_fread(f.get(), buffer, sizeof buffer);
      if (n < 0) {
        error = "The bundle " + file.string() + " has a damaged entry \"" + entry +
                "\": " + zip.zip_file_strerror(f.get());
        return nullptr;
      }
      if (n == 0) break;
      inflated += static_cast<std::uint64_t>(n);
      // Tested before the chunk is stored, so the kept bytes never exceed the limit. With a limit
      // of 100000, a first chunk of 65536 is kept and a second one of the same size brings the sum
      // to 131072 and ends the read.
      if (inflated > limit) {
        error = "The bundle " + file.string() + " unpacks to more than " + std::to_string(limit) +
                " bytes (reading entry \"" + entry +
                "\", which is larger than its archive declares); at most " + std::to_string(limit) +
                " are accepted.";
        return nullptr;
      }
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (entry == kManifestName) {
      manifest.assign(bytes.begin(), bytes.end());
    } else {
      // If a name occurs twice, the first entry's bytes stay and the later ones are dropped.
      bundle->assets_.emplace(std::move(entry), std::move(bytes));
    }
    // Dividing by one more than the count keeps this below 1 until the load is finished: three
    // entries give 0.25, 0.5 and 0.75.
    if (progress) progress->store(static_cast<float>(i + 1) / static_cast<float>(count + 1));
  }
  // Only the last extension is cut, so "city.v2.zip" gives "city.v2". A non-empty name in the
  // manifest replaces it below.
  bundle->name_ = file.stem().string();
  if (!manifest.empty()) {
    nlohmann::json j;
    std::string why;
    // The object test must come before the look at "name". A missing or empty name is no error and
    // leaves the file's name in use; a name of another type is refused.
    if (!engine::json::Parse(manifest, j, why, "bundle.json", {1u << 20, 32}) || !j.is_object() ||
        (j.contains("name") && !j["name"].is_string())) {
      error =
          "The bundle " + file.string() + " has a bundle.json that is not an object with a text \"name\".";
      return nullptr;
    }
    if (j.contains("name") && !j["name"].get<std::string>().empty())
      bundle->name_ = j["name"].get<std::string>();
  }
  return bundle;
}

bool AssetBundle::Register(const std::shared_ptr<AssetBundle>& bundle, std::string& error) {
  // The lookup and the insertion share one lock, so of two loads finishing together with the same
  // name only one succeeds.
  std::lock_guard lock(RegistryMutex());
  auto& registry = Registry();
  auto it = registry.find(bundle->name_);
  if (it != registry.end()) {
    error = "An asset bundle named \"" + bundle->name_ + "\" is already loaded.";
    return false;
  }
  registry[bundle->name_] = bundle;
  // Set while the lock is still held, so whoever finds the bundle in the registry can already
  // unload it.
  bundle->loaded_.store(true);
  return true;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& file,
                                                       std::string* error) {
  std::string why;
  auto bundle = Read(file, why, nullptr, nullptr);
  if (bundle && !Register(bundle, why)) bundle = nullptr;
  if (!bundle && error) *error = why;
  return bundle;
}

std::shared_ptr<AssetBundle::CreateRequest> AssetBundle::LoadFromFileAsync(
    const std::filesystem::path& file) {
  auto request = std::make_shared<CreateRequest>();
  // The thread holds its own reference to the request and a copy of the path, so the caller may
  // drop both at once.
  std::thread([request, file] {
    std::string why;
    auto bundle = Read(file, why, &request->progress_, &request->abandoned_);
    if (bundle && !Register(bundle, why)) bundle = nullptr;
    // The request may have been abandoned after the last check in Read(). The bundle is registered
    // by then, so it has to be unloaded to free its name.
    if (bundle && request->abandoned_.load()) {
      bundle->Unload();
      bundle = nullptr;
      why = "The bundle load was abandoned.";
    }
    {
      std::lock_guard lock(request->mutex_);
      request->bundle_ = std::move(bundle);
      request->error_ = std::move(why);
    }
    request->progress_.store(1.f);
    // Stored last: whoever sees the load as done also finds the bundle or the error in place.
    request->done_.store(true);
  }).detach();
  return request;
}

std::shared_ptr<AssetBundle> AssetBundle::CreateRequest::assetBundle() const {
  // The worker writes the result under this mutex. Before that the answer is nullptr, which does
  // not yet mean failure.
  std::lock_guard lock(mutex_);
  return bundle_;
}

std::string AssetBundle::CreateRequest::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void AssetBundle::CreateRequest::Abandon() {
  // The flag stops a running load. A bundle already delivered is unloaded here instead, though
  // assetBundle() goes on returning it.
  abandoned_.store(true);
  if (auto b = assetBundle()) b->Unload();
}

}  // namespace Norvel::Assets
