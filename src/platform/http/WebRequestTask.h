// The awaitable form of a text request, for the framework's coroutines:
//
//   engine::Task<void> PostEvent(Norvel::Web::CoreWebClient& client, std::string body) {
//     const Norvel::Web::WebRequest request{.method = "POST", .url = url, .body = std::move(body)};
//     auto r = co_await Norvel::Web::SendTask(client, request);
//     if (!r.Succeeded()) Norvel::Log::Warning(r.error ? r.error->message : "cancelled");
//   }
//
// Keep the request in a named variable: g++ 12 destroys a braced temporary inside a co_await expression
// twice. The coroutine resumes on the main thread (the engine's queue drain). `client` must outlive the
// request.
#pragma once

#include "engine/core/Task.h"
#include "platform/http/CoreWebClient.h"

namespace Norvel::Web {

// The request starts at once; awaiting the task waits for its completion.
engine::Task<WebResult> SendTask(CoreWebClient& client, const WebRequest& request);

}  // namespace Norvel::Web
