/*
 * Gives each new node a supported identifier status with a random UUID and exposes that status as
 * a single config field.
 */
#include "framework/privacy/AdvertisementsConfigNode.h"

#include "platform/standins/privacy/RandomUuid.h"

namespace Norvel::Advertisements {

AdvertisementsConfigNode::AdvertisementsConfigNode()
    : editorAdvertisementIdentifierStatus(platform::standins::NewRandomUuid(), "", true) {}

void AdvertisementsConfigNode::Describe(ConfigFields& f) {
  f.Field("editorAdvertisementIdentifierStatus", editorAdvertisementIdentifierStatus);
}

}  // namespace Norvel::Advertisements
