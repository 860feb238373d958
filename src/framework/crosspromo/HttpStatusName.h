// HTTP statuses by their conventional enumeration names ("ServiceUnavailable", "NotFound"), as the
// connectors write them in their log lines; a status without a name is written as its number.
#pragma once

#include <string>

namespace Norvel::CrossPromo {

std::string HttpStatusName(long status);

}  // namespace Norvel::CrossPromo
