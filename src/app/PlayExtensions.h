// Options of `sandbash play` that other layers add for their own switches (a stand-in's behaviour in
// headless runs, for example), so the command line need not know them:
//   app::PlayExtensions::AddOption({.name = "--consent", .help = "accept-after=SECONDS or wait",
//                                   .apply = [](const std::string& v) { return Popup::Configure(v); }});
// They are applied after the command line is read and before the engine starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace app {

struct PlayOption {
  std::string name;  // with its dashes: "--consent"
  std::string help;
  // Called with the value (empty for a flag) when the option is given; returns an error text, "" when fine.
  std::function<std::string(const std::string& value)> apply;
  bool isFlag = false;  // takes no value
};

class PlayExtensions {
 public:
  static void AddOption(PlayOption option);  // replaces an option of the same name
  static void Clear();
  static const std::vector<PlayOption>& Options();
};

}  // namespace app
