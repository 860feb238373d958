// The local Vopa server as the program runs it: built into a module of its own (libsandbash_vopa.so) that
// the program opens when the server is first asked for (play --dev-services, vopa-server), so that every
// other run neither maps the HTTP server library nor the TLS and compression libraries behind it.
#pragma once

#include "VopaDevServer.h"

#include <string>

namespace tools {

// What the program asks of a server made by the module.
class VopaServerHandle {
 public:
  virtual ~VopaServerHandle() = default;
  virtual bool Start(std::string& error) = 0;
  virtual void Stop() = 0;
  virtual std::string BaseUrl() const = 0;
  virtual int QueueRequests() const = 0;
};

// The module's one entry point, found by this name: a new server (the caller deletes it).
using CreateVopaServerFn = VopaServerHandle* (*)(const VopaServerOptions& options);
inline constexpr const char* kVopaModuleFile = "libsandbash_vopa.so";
inline constexpr const char* kVopaModuleEntry = "sandbash_create_vopa_server";

}  // namespace tools
