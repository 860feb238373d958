// Desktop stand-in of the publisher's native remote-configuration plug-in
// ("com.tarvik.sdk.firebaseremoteconfig.NativeFirebaseRemoteConfig"). The remote values are a flat JSON
// object read from a file or fetched from an http(s) address (`--remote-config SOURCE`); every value
// becomes its text (strings as they are, other values in JSON form). A fetch within the minimum fetch
// interval of the last successful one answers with the values it already has, as the real service does.
// Answers go to the object "FirebaseRemoteConfig" by name after `answerDelaySeconds` of engine real time:
// "OnInitializeSucceeded" / "OnInitializeFailed", "OnFetchSucceeded" / "OnFetchFailed".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::standins {

struct RemoteConfigOptions {
  static constexpr double kDefaultAnswerDelaySeconds = 0.5;
  std::string source;  // a file path or an http(s) address; empty: every fetch fails
  double answerDelaySeconds = kDefaultAnswerDelaySeconds;
  bool failInitialization = false;
  int httpTimeoutMs = 10000;
};

class RemoteConfigStandIn {
 public:
  static constexpr std::string_view kClassName =
      "com.tarvik.sdk.firebaseremoteconfig.NativeFirebaseRemoteConfig";
  static constexpr std::string_view kReceiverObject = "FirebaseRemoteConfig";

  static void Register();
  static void Configure(const RemoteConfigOptions& options);
  static RemoteConfigOptions Options();
  // Forgets the values, the last fetch time and the counters (tests).
  static void Reset();

  // Reads a flat JSON object into (key, text) pairs in the object's order; false with `error` otherwise.
  static bool ParseValues(const std::string& json, std::vector<std::pair<std::string, std::string>>& values,
                          std::string& error);

  // Bounds of a source's text.
  static constexpr std::size_t kMaxSourceBytes = 16u << 20;
  static constexpr int kMaxSourceDepth = 16;

  // False with `error` for a source that can never be read: a file path naming a folder, a device or a
  // fifo. A missing file is left for the fetch to report.
  static bool CheckSource(const std::string& source, std::string& error);

  static int SourceReads();  // fetches that read the source (the rest were inside the minimum interval)
};

}  // namespace platform::standins
