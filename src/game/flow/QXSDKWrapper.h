// Level start and level end as analytics events, sent through the SDK's analytics bridge.
#pragma once

#include "game/flow/GameTypes.h"

namespace game {

class QXSDKWrapper {
 public:
  // "level_start" with "level_id" = 0 (integer) and "attempt" = the start counter as text.
  static void SendStartEvent();
  // The reason's own event (none for EndReason::None), then "level_end" with "level_id", "attempt" (the
  // end counter as text) and "result" (the reason's name). A value outside the enumeration throws
  // std::out_of_range naming "reason" and sends nothing.
  static void SendEndEvent(EndReason reason);
};

}  // namespace game
