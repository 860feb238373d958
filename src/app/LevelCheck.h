// `sandbash check-level FILE...`: reads and validates level files without playing them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace app {

// Each level is a name under <data>/levels/ or a file path. Prints "<level>: ok" or the errors (file,
// object path and field of each); returns kExitOk when every level is sound, else kExitFailure.
int CheckLevels(const std::vector<std::string>& levels, const std::string& dataDir, std::ostream& out,
                std::ostream& err);

}  // namespace app
