// The consent service: keeps the player's privacy decisions, asks for them through the configured views
// in priority order, stores them and announces every change.
#pragma once

#include "framework/core/CoreService.h"
#include "framework/privacy/ConsentConfigNode.h"
#include "framework/privacy/ConsentStatusController.h"
#include "framework/privacy/IConsentService.h"
#include "framework/privacy/IConsentView.h"

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::Privacy {

class ConsentService final : public CoreService, public IConsentService {
 public:
  static constexpr std::string_view kFullName = "Norvel.Privacy.ConsentService";
  static constexpr std::string_view kTypeName = "ConsentService";

  // The order views are shown in: a view asking for the privacy policy comes first, the
  // advertising-identifier view last.
  static constexpr std::array<ConsentType, 5> ConsentPriority = {
      ConsentType::PrivacyPolicy, ConsentType::Analytics, ConsentType::Profiling, ConsentType::Over16YearsOld,
      ConsentType::AdvertisingIdentifier};
  static constexpr const std::array<ConsentType, 5>& consentTypeValues = kConsentTypeValues;

  // Position of the first ConsentPriority entry in `mask`; INT_MAX when there is none.
  static int GetPriorityIndex(ConsentType mask);

  // One view type and the mask of every type the configuration asks it for.
  struct ConsentViewInfo {
    std::string consentViewTypeName;  // as configured
    std::string viewName;             // the type's short name, for messages
    std::function<std::unique_ptr<IConsentView>()> create;
    ConsentType consentType = ConsentType::None;
  };

  ConsentService();
  ~ConsentService() override;

  ConsentStatus GetConsentStatus(ConsentType consentType) override;
  void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) override;
  engine::Task<ConsentViewResult> AskForConsentAsync(ConsentType consentType) override;
  engine::Task<ConsentViewResult> OpenConsentManagementAsync() override;

  // Inspection (tests, tools).
  const std::vector<ConsentViewInfo>& consentViewsInfo() const { return consentViewsInfo_; }
  ConsentType supportedConsentTypes() const { return supportedConsentTypes_; }
  const std::optional<ConsentViewInfo>& consentConfigurationView() const { return consentConfigurationView_; }
  ConsentStatusController* consentStatusController() const { return consentStatusController_.get(); }
  // Whether the request started at initialisation is still running.
  bool IsAskingAutomatically() const;

 protected:
  bool Initialize() override;
  void Deinitialize() override;

 private:
  using Statuses = std::array<ConsentStatus, 5>;  // indexed like consentTypeValues

  void CreateViewsInfos();
  ConsentViewInfo* FindOrCreateViewInfo(const std::string& typeName);
  static Statuses GetAllStatuses(ConsentStatusController& controller);
  static std::vector<ConsentState> CurrentStates(ConsentStatusController& controller, ConsentType mask);
  engine::Task<void> ApplyConsentStatusChange(std::shared_ptr<ConsentStatusController> controller,
                                              Statuses previous, std::vector<ConsentState> states);
  engine::Task<void> AskForConsentAutomatically();
  void OnControllerStatusChanged(ConsentType consentType, ConsentStatus consentStatus);

  std::shared_ptr<ConsentConfigNode> configNode_;
  // Shared with running requests, which finish on the controller they started with.
  std::shared_ptr<ConsentStatusController> consentStatusController_;
  std::vector<ConsentViewInfo> consentViewsInfo_;
  ConsentType supportedConsentTypes_ = ConsentType::None;
  std::optional<ConsentViewInfo> consentConfigurationView_;
  // Declared last: a running automatic request refers to everything above.
  std::vector<engine::Task<void>> automaticRequests_;
};

}  // namespace Norvel::Privacy
