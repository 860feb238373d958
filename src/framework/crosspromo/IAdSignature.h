// An ad network attribution signature for a promoted app.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Norvel::CrossPromo {

class IAdSignature {
 public:
  virtual ~IAdSignature() = default;
  virtual std::optional<std::string> Signature() const = 0;
  virtual std::optional<std::string> Nonce() const = 0;
  virtual std::int64_t Timestamp() const = 0;
  virtual std::uint16_t CampaignId() const = 0;
  virtual std::optional<std::string> PromotedAppId() const = 0;
  virtual std::optional<std::string> PromotingAppId() const = 0;
};

}  // namespace Norvel::CrossPromo
