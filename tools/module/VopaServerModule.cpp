// The entry point of libsandbash_vopa.so (see vopa/VopaServerModule.h).
#include "vopa/VopaServerModule.h"

namespace {

// Forwards to the server it owns, so the program calls it only through virtual functions and needs
// none of its symbols.
class Server final : public tools::VopaServerHandle {
 public:
  explicit Server(const tools::VopaServerOptions& options) : server_(options) {}
  bool Start(std::string& error) override { return server_.Start(error); }
  void Stop() override { server_.Stop(); }
  std::string BaseUrl() const override { return server_.BaseUrl(); }
  int QueueRequests() const override { return server_.QueueRequests(); }

 private:
  tools::VopaDevServer server_;
};

}  // namespace

// C linkage keeps the name unmangled and default visibility exports it, so a lookup by
// kVopaModuleEntry finds it.
extern "C" __attribute__((visibility("default"))) tools::VopaServerHandle* sandbash_create_vopa_server(
    const tools::VopaServerOptions& options) {
  return new Server(options);
}
