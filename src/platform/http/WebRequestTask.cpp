#include "platform/http/WebRequestTask.h"

namespace Norvel::Web {

// Not a coroutine itself: the request starts at once and the task only waits for its completion.
engine::Task<WebResult> SendTask(CoreWebClient& client, const WebRequest& request) {
  engine::TaskCompletionSource<WebResult> done;
  if (!client.SendAsync(request, [done](const WebResult& r) mutable { done.SetResult(r); })) {
    WebResult refused;
    refused.error = client.LastError();
    done.SetResult(std::move(refused));
  }
  return done.GetTask();
}

}  // namespace Norvel::Web
