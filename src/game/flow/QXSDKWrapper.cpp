/*
 * Turns the start and the end of a level into analytics events, with the attempt number read from
 * the game manager at the moment of sending. An end can produce two events, the reason's own one
 * first and the general level_end second.
 */
#include "game/flow/QXSDKWrapper.h"

#include "game/flow/GameManager.h"
#include "game/flow/GlobalString.h"
#include "game/flow/NativeAnalytics.h"

#include <stdexcept>
#include <string>

namespace game {

namespace {
constexpr std::int32_t kLevelId = 0;  // the game has one level id

// The pointer to member lets both senders share the null check: with no GameManager the attempt
// goes out as "0", with countStartLvl0 at 3 as "3".
int Counter(int GameManager::*field) {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->*field : 0;
}
}  // namespace

void QXSDKWrapper::SendStartEvent() {
  NativeAnalytics::LogEvent(GlobalString::level_start,
                            {{GlobalString::level_id, kLevelId},
                             {GlobalString::attempt, std::to_string(Counter(&GameManager::countStartLvl0))}});
}

void QXSDKWrapper::SendEndEvent(EndReason reason) {
  const char* reasonEvent = nullptr;
  // The name is chosen before anything is sent, so a bad value throws without leaving half of the
  // pair behind.
  switch (reason) {
    case EndReason::None:
      break;
    case EndReason::DestroyedByObstacle:
      reasonEvent = GlobalString::KILLED_BY_OBSTACLE;
      break;
    case EndReason::DestroyedByCar:
      reasonEvent = GlobalString::KILLED_BY_CAR;
      break;
    case EndReason::FinishLap:
      reasonEvent = GlobalString::FINISH_LAP;
      break;
    case EndReason::Win:
      reasonEvent = GlobalString::WIN;
      break;
    default:
      throw std::out_of_range("reason: " + std::to_string(static_cast<int>(reason)) +
                              " is not an EndReason (0 to 4)");
  }
  if (reasonEvent) NativeAnalytics::LogEvent(reasonEvent);
  NativeAnalytics::LogEvent(GlobalString::level_end,
                            {{GlobalString::level_id, kLevelId},
                             {GlobalString::attempt, std::to_string(Counter(&GameManager::countEndLvl0))},
                             {GlobalString::result, std::string(EndReasonName(reason))}});
}

}  // namespace game
