// The device's advertising identifier as a provider reports it. The identifier is personal data:
// ToString() masks it, so the record can be logged.
#pragma once

#include <string>

namespace Norvel {
class ConfigFields;
}

namespace Norvel::Advertisements {

class IAdvertisingIdentifierStatus {
 public:
  virtual ~IAdvertisingIdentifierStatus() = default;
  virtual bool IsSupported() const = 0;
  virtual const std::string& AdvertisingIdentifier() const = 0;
  virtual const std::string& ErrorMessage() const = 0;  // empty when there was no error
};

class AdvertisingIdentifierStatus final : public IAdvertisingIdentifierStatus {
 public:
  std::string advertisingIdentifier;
  std::string errorMessage;
  bool isSupported = false;

  AdvertisingIdentifierStatus() = default;
  AdvertisingIdentifierStatus(std::string identifier, std::string error, bool supported)
      : advertisingIdentifier(std::move(identifier)),
        errorMessage(std::move(error)),
        isSupported(supported) {}

  bool IsSupported() const override { return isSupported; }
  const std::string& AdvertisingIdentifier() const override { return advertisingIdentifier; }
  const std::string& ErrorMessage() const override { return errorMessage; }

  // "supported, identifier 3f2a****-..., no error" (the identifier masked).
  std::string ToString() const;
  void Describe(ConfigFields& f);
};

}  // namespace Norvel::Advertisements
