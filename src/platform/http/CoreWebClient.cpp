// CoreWebClient: one transfer at a time per client, run on the shared transfer thread.
#include "platform/http/CoreWebClient.h"

#include "platform/http/HttpTransferLoop.h"

#include <algorithm>
#include <cctype>
#include <future>

namespace Norvel::Web {
namespace {

// The size check comes first because std::equal reads as many characters from b as a has. The
// casts matter because std::tolower is undefined for negative char values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsHttpAddress(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    return url.size() > prefix.size() && EqualsIgnoreCase(url.substr(0, prefix.size()), prefix);
  };
  return starts("http://") || starts("https://");
}

// Guards CaFile(), which must only be touched with this lock held. Both are function statics, so
// they are built on first use, even during the start-up of other code.
std::mutex& CaMutex() {
  static std::mutex m;
  return m;
}
std::filesystem::path& CaFile() {
  static std::filesystem::path p;
  return p;
}

}  // namespace

std::optional<std::string> WebResponse::GetHeader(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (EqualsIgnoreCase(key, name)) return value;
  return std::nullopt;
}

// Held by the client and by the callbacks of its transfer, so a transfer that outlives the client
// still has valid state to write to.
struct CoreWebClient::Shared {
  // Recursive: handlers run under it (so clearing one waits for a running call to end) and may read the client.
  std::recursive_mutex mutex;
  ProgressHandler progress;
  CompletedHandler completed;
  std::shared_ptr<detail::Transfer> current;
  std::optional<WebResponse> lastResponse;
  std::optional<WebError> lastError;
  std::atomic<bool> busy{false};
  // Cleared by the destructor; onDone then records the outcome but calls no handler.
  bool alive = true;
};

CoreWebClient::CoreWebClient() : shared_(std::make_shared<Shared>()) {}

// Does not wait for the transfer to finish, only for a handler running on the transfer thread,
// which holds the same lock.
CoreWebClient::~CoreWebClient() {
  std::shared_ptr<detail::Transfer> running;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->alive = false;
    shared_->progress = nullptr;
    shared_->completed = nullptr;
    running = shared_->current;
  }
  if (running) {
    // The flag is set before the wake call so that the loop finds it when it looks.
    running->cancelRequested.store(true);
    detail::WakeTransferLoop();
  }
}

void CoreWebClient::SetTimeout(int milliseconds) {
  if (milliseconds >= 1) timeoutMs_.store(milliseconds);
}

void CoreWebClient::SetTransferTimeLimit(int milliseconds) {
  if (milliseconds >= 0) timeLimitMs_.store(milliseconds);
}

void CoreWebClient::SetMaxDownloadBytes(std::int64_t bytes) {
  if (bytes >= 0) maxDownloadBytes_.store(bytes);
}

void CoreWebClient::SetDownloadProgressChanged(ProgressHandler handler) {
  std::lock_guard lock(shared_->mutex);
  shared_->progress = std::move(handler);
}

void CoreWebClient::SetDownloadFileCompleted(CompletedHandler handler) {
  std::lock_guard lock(shared_->mutex);
  shared_->completed = std::move(handler);
}

bool CoreWebClient::IsBusy() const { return shared_->busy.load(); }

// Common path of downloads and text requests: checks the address, claims the client, copies the
// settings, attaches the callbacks and hands the transfer over. An empty `completed` means the
// handler set by SetDownloadFileCompleted is used.
bool CoreWebClient::Start(std::shared_ptr<detail::Transfer> transfer, CompletedHandler completed) {
  auto refuse = [&](std::string message) {
    std::lock_guard lock(shared_->mutex);
    shared_->lastError = WebError{WebErrorKind::Refused, 0, std::move(message)};
    return false;
  };
  // Checked before the client is claimed, so a bad address cannot leave it marked busy.
  if (!IsHttpAddress(transfer->request.url))
    return refuse("Only http:// and https:// addresses can be requested, not \"" + transfer->request.url + "\".");
  bool idle = false;
  // Test and claim are one atomic step, so of two threads starting at once only one gets through.
  if (!shared_->busy.compare_exchange_strong(idle, true))
    return refuse("The web client is already transferring. Wait for its completion or cancel it first.");

  // The settings are copied here, so changing them during a transfer affects only the next one.
  transfer->timeoutMs = timeoutMs_.load();
  transfer->timeLimitMs = timeLimitMs_.load();
  transfer->maxBodyBytes = transfer->toFile ? maxDownloadBytes_.load() : transfer->request.maxBodyBytes;
  transfer->caFile = CertificateAuthorityFile();
  auto shared = shared_;
  // Must be read before `completed` is moved into the lambda below.
  const bool perCall = static_cast<bool>(completed);
  if (transfer->toFile) {
    transfer->onProgress = [shared](const DownloadProgress& p) {
      std::lock_guard lock(shared->mutex);
      // Looked up at each call, so a handler replaced or cleared during the transfer takes effect
      // at once.
      if (shared->progress) shared->progress(p);
    };
  }
  transfer->onDone = [shared, perCall, completed = std::move(completed)](WebResult result) {
    std::lock_guard lock(shared->mutex);
    shared->lastResponse = result.hasResponse ? std::optional<WebResponse>(result.response) : std::nullopt;
    shared->lastError = result.error;
    // Done before busy is cleared, so it cannot wipe the pointer of a following transfer. It also
    // breaks the ownership loop in which the shared state holds the transfer and the transfer's
    // callbacks hold the shared state.
    shared->current.reset();
    shared->busy.store(false);  // a handler may start the next transfer at once
    if (!shared->alive) return;
    if (perCall) {
      completed(result);
    } else if (shared->completed) {
      shared->completed(result);
    }
  };
  {
    std::lock_guard lock(shared_->mutex);
    shared_->lastResponse.reset();
    shared_->lastError.reset();
    // Must be set before the hand-over: a quick transfer may complete on the other thread first,
    // and its reset of this pointer would then be overwritten.
    shared_->current = transfer;
  }
  detail::StartTransfer(std::move(transfer));
  return true;
}

bool CoreWebClient::DownloadFileAsync(const std::string& url, const std::filesystem::path& destination) {
  auto t = std::make_shared<detail::Transfer>();
  t->request.url = url;
  t->toFile = true;
  t->destination = destination;
  t->createFolders = createFolders_.load();
  return Start(std::move(t), nullptr);
}

bool CoreWebClient::SendAsync(const WebRequest& request, CompletedHandler completed) {
  auto t = std::make_shared<detail::Transfer>();
  t->request = request;
  // An empty handler becomes one that does nothing; otherwise Start would send this result to the
  // file download handler.
  if (!completed) completed = [](const WebResult&) {};
  return Start(std::move(t), std::move(completed));
}

// Must not be called from a handler: those run on the transfer thread, which would then wait for a
// completion only it can deliver.
WebResult CoreWebClient::Send(const WebRequest& request) {
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto promise = std::make_shared<std::promise<WebResult>>();
  auto future = promise->get_future();
  if (!SendAsync(request, [promise](const WebResult& r) { promise->set_value(r); })) {
    WebResult refused;
    refused.error = LastError();
    return refused;
  }
  return future.get();
}

// Does nothing when no transfer is running. Otherwise it returns without waiting, and the outcome
// still arrives through the usual completion.
void CoreWebClient::CancelAsync() {
  std::shared_ptr<detail::Transfer> running;
  {
    std::lock_guard lock(shared_->mutex);
    running = shared_->current;
  }
  if (!running) return;
  running->cancelRequested.store(true);
  detail::WakeTransferLoop();
}

// Also gives 400 while a transfer runs, because Start clears the last response. LastResponse tells
// that apart from a real 400.
long CoreWebClient::StatusCode() const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->lastResponse && shared_->lastResponse->statusCode != 0) return shared_->lastResponse->statusCode;
  return 400;
}

std::optional<WebResponse> CoreWebClient::LastResponse() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lastResponse;
}

std::optional<WebError> CoreWebClient::LastError() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lastError;
}

std::optional<std::string> CoreWebClient::ResponseHeader(std::string_view name) const {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->lastResponse) return std::nullopt;
  return shared_->lastResponse->GetHeader(name);
}

void CoreWebClient::SetCertificateAuthorityFile(const std::filesystem::path& pemFile) {
  std::lock_guard lock(CaMutex());
  CaFile() = pemFile;
}

// Returns a copy made under the lock, so a later change cannot disturb the caller. Start reads it
// for each transfer, so a new file applies from the next one on.
std::filesystem::path CoreWebClient::CertificateAuthorityFile() {
  std::lock_guard lock(CaMutex());
  return CaFile();
}

}  // namespace Norvel::Web
