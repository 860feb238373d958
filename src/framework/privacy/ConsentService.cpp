/*
 * Asks the user for consent through configured views and records the answers. Initialize builds a
 * status controller and a table of views from the configuration, then starts the automatic
 * request. A request snapshots the statuses, shows the matching views one after another and passes
 * their answers to ApplyConsentStatusChange, which stores and announces the differences. The
 * requests are coroutines that can outlast a new Initialize, so they work on their own copies of
 * the controller pointer and of the view data. The state has no lock and belongs to the main
 * thread.
 */
#include "framework/privacy/ConsentService.h"

#include "engine/core/Task.h"
#include "framework/core/Config.h"
#include "framework/core/Core.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"
#include "framework/privacy/PrivacyTypeRegistry.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace Norvel::Privacy {

namespace {

constexpr std::string_view kAsk = "AskForConsentAsync";
constexpr std::string_view kApply = "ApplyConsentStatusChange";
constexpr std::string_view kAskAutomatically = "AskForConsentAutomatically";
constexpr std::string_view kNodeName = ConsentConfigNode::kTypeName;

// In these texts {n} stands for the argument at position n, so the order of arguments at a call
// must follow the text; {1} appears twice in kBitmaskParameter.
constexpr std::string_view kNotSetUp = "'{0}' is not set up. This is required for {1} to work.";
constexpr std::string_view kViewTypeNotFound = "{0} consent view type '{1}' not found. Check '{2}'.";
constexpr std::string_view kUnsupportedTypes =
    "{0} {1} unable to ask for consent of type '{2}'. Supported consent types are '{3}'. Configure consent "
    "views "
    "for missing types in '{4}'.";
constexpr std::string_view kUnsupportedResult = "Unable to ask for consent. Unsupported consent type.";
constexpr std::string_view kAsking = "{0} {1} for type {2} using view {3}.";
constexpr std::string_view kViewDoesNotSupport =
    "{0} {1} '{2}' does not support consent types '{3}'. Asking for consent type '{4}' failed. Fix "
    "configuration "
    "in '{5}'.";
constexpr std::string_view kInvalidViewResult = "Configuration error. Invalid consent type for view.";
constexpr std::string_view kStatusChanged = "{0} {1} consent type '{2}' status changed from '{3}' to '{4}'.";
constexpr std::string_view kBitmaskParameter =
    "{0} {1} invalid '{2}'. {1} method does not support '{2}' parameter in form of bitmask.";
constexpr std::string_view kNoManagementView = "Configuration consent view is not configured.";

// Gives the position of a single type in kConsentTypeValues, which is also its position in
// Statuses. A mask of several types, or None, matches no entry and gives the size, which callers
// must treat as not found.
std::size_t IndexOf(ConsentType single) {
  for (std::size_t i = 0; i < kConsentTypeValues.size(); ++i)
    if (kConsentTypeValues[i] == single) return i;
  return kConsentTypeValues.size();
}

// "Norvel.Privacy.PrivacyPolicyView" becomes "PrivacyPolicyView"; a name without a dot is returned
// whole.
std::string ShortName(std::string_view fullName) {
  const auto dot = fullName.rfind('.');
  return std::string(dot == std::string_view::npos ? fullName : fullName.substr(dot + 1));
}

void AssertMainThread() {
  assert(engine::MainThreadQueue::IsMainThread() && "consent service: main thread only");
}

}  // namespace

// A mask ranks by its foremost type: one that holds the entries at positions 2 and 0 of
// ConsentPriority gets 0. A mask with none of them gets INT_MAX and so sorts last.
int ConsentService::GetPriorityIndex(ConsentType mask) {
  for (std::size_t i = 0; i < ConsentPriority.size(); ++i)
    if (HasAny(mask, ConsentPriority[i])) return static_cast<int>(i);
  return INT_MAX;
}

ConsentService::ConsentService() = default;

// The automatic requests go first because their coroutines use this object. The handler must be
// removed by hand, since the controller is shared and a request may keep it alive longer than the
// service.
ConsentService::~ConsentService() {
  automaticRequests_.clear();
  if (consentStatusController_)
    consentStatusController_->ConsentStatusChanged.Remove(this, &ConsentService::OnControllerStatusChanged);
}

bool ConsentService::Initialize() {
  AssertMainThread();
  Norvel::Config& config = Core::Config();
  if (!config.HasKey(ConsentConfigNode::ConfigKey)) {
    Log::ErrorFormat(kNotSetUp, kNodeName, kTypeName);
    if (consentStatusController_)
      consentStatusController_->ConsentStatusChanged.Remove(this, &ConsentService::OnControllerStatusChanged);
    consentStatusController_.reset();
    return true;  // the service stays registered; its requests fail and statuses read Unknown
  }
  configNode_ = config.GetConfigNode<ConsentConfigNode>();

  // On a repeated Initialize the old controller may live on inside a running request, so it is
  // detached before being replaced; otherwise its changes would still be passed on as this
  // service's own.
  if (consentStatusController_)
    consentStatusController_->ConsentStatusChanged.Remove(this, &ConsentService::OnControllerStatusChanged);
  consentStatusController_ =
      std::make_shared<ConsentStatusController>(configNode_->consentStatusDataTypeName);
  consentStatusController_->ConsentStatusChanged.Add(this, &ConsentService::OnControllerStatusChanged);

  CreateViewsInfos();

  // Only finished requests are dropped; one still running from an earlier Initialize is kept,
  // because destroying its task would end it.
  std::erase_if(automaticRequests_, [](const engine::Task<void>& t) { return t.IsDone(); });
  // The task is stored before it starts, so the list owns it from its first step.
  automaticRequests_.push_back(AskForConsentAutomatically());
  automaticRequests_.back().Start();
  return true;
}

void ConsentService::Deinitialize() {
  AssertMainThread();
  // The automatic request belongs to the initialised service: ending it also closes a view it shows.
  automaticRequests_.clear();
  consentViewsInfo_.clear();
  consentConfigurationView_.reset();
  supportedConsentTypes_ = ConsentType::None;
  // The controller itself is kept, so GetConsentStatus still answers, but its changes are no
  // longer passed on. With the supported mask at None, a request for any type is refused.
  if (consentStatusController_)
    consentStatusController_->ConsentStatusChanged.Remove(this, &ConsentService::OnControllerStatusChanged);
}

bool ConsentService::IsAskingAutomatically() const {
  return std::any_of(automaticRequests_.begin(), automaticRequests_.end(),
                     [](const engine::Task<void>& t) { return t.IsValid() && !t.IsDone(); });
}

void ConsentService::OnControllerStatusChanged(ConsentType consentType, ConsentStatus consentStatus) {
  ConsentStatusChanged.Invoke(consentType, consentStatus);
}

// Returns the table entry for a view type, adding one on first use. An empty name gives nullptr
// silently, an unregistered one gives nullptr with a logged error. The pointer refers into the
// vector, so it holds only until the next entry is added.
ConsentService::ConsentViewInfo* ConsentService::FindOrCreateViewInfo(const std::string& typeName) {
  if (typeName.empty()) return nullptr;
  for (auto& info : consentViewsInfo_)
    if (info.consentViewTypeName == typeName) return &info;
  const auto* entry = FactoryRegistry<IConsentView>::Find(typeName);
  if (!entry) {
    Log::ErrorFormat(kViewTypeNotFound, kTypeName, typeName, kNodeName);
    return nullptr;
  }
  consentViewsInfo_.push_back({typeName, ShortName(entry->fullName), entry->create, ConsentType::None});
  return &consentViewsInfo_.back();
}

void ConsentService::CreateViewsInfos() {
  consentViewsInfo_.clear();
  consentConfigurationView_.reset();
  supportedConsentTypes_ = ConsentType::None;
  for (const auto& row : configNode_->consentTypeViewConfigurations) {
    ConsentViewInfo* info = FindOrCreateViewInfo(row.consentViewTypeName);
    if (!info) continue;
    // Rows that name the same view are merged: one row for PrivacyPolicy and one for Analytics
    // give a single entry with both, so the view is shown once. Types are counted as supported
    // only when their view was found.
    info->consentType |= row.consentType;
    supportedConsentTypes_ |= row.consentType;
  }
  // Sorting waits until the rows are merged, because each merge can change a view's rank. Views of
  // equal rank keep the order of the configuration.
  std::stable_sort(consentViewsInfo_.begin(), consentViewsInfo_.end(),
                   [](const ConsentViewInfo& a, const ConsentViewInfo& b) {
                     return GetPriorityIndex(a.consentType) < GetPriorityIndex(b.consentType);
                   });
  const std::string& managementName = configNode_->consentManagementViewTypeName;
  if (!managementName.empty()) {
    auto same =
        std::find_if(consentViewsInfo_.begin(), consentViewsInfo_.end(),
                     [&](const ConsentViewInfo& i) { return i.consentViewTypeName == managementName; });
    // A management view that also asks for consent reuses its entry; any other is looked up on its
    // own and stays out of the asking table. OpenConsentManagementAsync shows it with all types,
    // whatever mask is stored here.
    if (same != consentViewsInfo_.end()) {
      consentConfigurationView_ = *same;
    } else if (const auto* entry = FactoryRegistry<IConsentView>::Find(managementName)) {
      consentConfigurationView_ =
          ConsentViewInfo{managementName, ShortName(entry->fullName), entry->create, ConsentType::None};
    } else {
      Log::ErrorFormat(kViewTypeNotFound, kTypeName, managementName, kNodeName);
    }
  }
}

ConsentStatus ConsentService::GetConsentStatus(ConsentType consentType) {
  AssertMainThread();
  // A mask could cover types with different statuses, so there is no one answer for it.
  if (!IsSingleConsentType(consentType)) {
    Log::WarningFormat(kBitmaskParameter, kTypeName, "GetConsentStatus", "consentType");
    return ConsentStatus::Unknown;
  }
  return consentStatusController_ ? consentStatusController_->GetConsentStatus(consentType)
                                  : ConsentStatus::Unknown;
}

void ConsentService::SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) {
  AssertMainThread();
  const int status = static_cast<int>(consentStatus);
  // The number is checked because an enum can carry a value outside its named ones through a cast.
  // This comes before the controller test, so a bad value is reported even when the service is not
  // set up.
  if (status < 0 || status > static_cast<int>(ConsentStatus::Denied))
    return Exceptions::Raise(ArgumentOutOfRangeException(
        "consentStatus",
        "Unsupported ConsentStatus " + std::to_string(status) + "; use Unknown, Granted or Denied."));
  if (!consentStatusController_) return;
  // Unlike GetConsentStatus, this accepts a mask: PrivacyPolicy and Analytics together become two
  // separate calls to the controller.
  for (ConsentType single : kConsentTypeValues)
    if (HasAny(consentType, single)) consentStatusController_->SetConsentStatus(single, consentStatus);
}

ConsentService::Statuses ConsentService::GetAllStatuses(ConsentStatusController& controller) {
  Statuses statuses{};
  // Position i belongs to kConsentTypeValues[i]; ApplyConsentStatusChange relies on this when it
  // looks up an old status with IndexOf.
  for (std::size_t i = 0; i < kConsentTypeValues.size(); ++i)
    statuses[i] = controller.GetConsentStatus(kConsentTypeValues[i]);
  return statuses;
}

std::vector<ConsentState> ConsentService::CurrentStates(ConsentStatusController& controller,
                                                        ConsentType mask) {
  std::vector<ConsentState> states;
  for (ConsentType single : kConsentTypeValues)
    if (HasAny(mask, single)) states.push_back({single, controller.GetConsentStatus(single)});
  return states;
}

engine::Task<ConsentViewResult> ConsentService::AskForConsentAsync(ConsentType consentType) {
  AssertMainThread();
  // Support is all or nothing: with PrivacyPolicy and Analytics supported, a request for
  // PrivacyPolicy and Profiling leaves Profiling over and is refused before any view is shown.
  const ConsentType unsupported = consentType & ~supportedConsentTypes_;
  if (unsupported != ConsentType::None || !consentStatusController_) {
    Log::ErrorFormat(kUnsupportedTypes, kTypeName, kAsk, ToString(unsupported),
                     ToString(supportedConsentTypes_), kNodeName);
    co_return ConsentViewResult::FromError(std::string(kUnsupportedResult));
  }

  // Held locally because Initialize may replace or drop the member while this coroutine is
  // suspended.
  const std::shared_ptr<ConsentStatusController> controller = consentStatusController_;
  co_await controller->WaitForInitialization();
  // Taken after the wait, so that the baseline for later comparison holds initialised statuses,
  // and before any view can change them.
  const Statuses previous = GetAllStatuses(*controller);

  // A copy: the table may be rebuilt while a view is showing.
  const std::vector<ConsentViewInfo> infos = consentViewsInfo_;
  std::vector<ConsentState> collected;
  for (const ConsentViewInfo& info : infos) {
    // One shared type is enough to choose a view, and the view then gets its whole mask: a request
    // for Analytics alone also shows PrivacyPolicy if the same view covers both.
    if (!HasAny(info.consentType, consentType)) continue;
    Log::InfoFormat(kAsking, kTypeName, kAsk, ToString(info.consentType), info.viewName);

    std::unique_ptr<IConsentView> view = info.create();
    const ConsentType viewTypes = view->SupportedConsentTypes();
    // The configured mask must lie within what the view itself can handle; this can be tested only
    // once the view exists.
    if (!HasAll(viewTypes, info.consentType)) {
      Log::ErrorFormat(kViewDoesNotSupport, kTypeName, kAsk, info.viewName,
                       ToString(info.consentType & ~viewTypes), ToString(consentType), kNodeName);
      co_return ConsentViewResult::FromError(std::string(kInvalidViewResult));
    }

    ConsentViewResult result = co_await view->Show(CurrentStates(*controller, info.consentType));

    if (Log::CanDisplayLog(Log::Severity::Info)) {
      std::string line;
      line.append(kTypeName).append(" ").append(kAsk).append(" for type ").append(ToString(info.consentType));
      line.append(" using view ").append(info.viewName).append(". Result is ");
      if (result.HasError()) {
        line.append("an error: '").append(result.Error).append("'.");
      } else if (result.ConsentsStates) {
        for (const ConsentState& s : *result.ConsentsStates)
          line.append("\n").append(ToString(s.ConsentType)).append(" : ").append(ToString(s.ConsentStatus));
      }
      Log::Info(line);
    }

    // An error ends the whole request, and answers from earlier views are dropped with it, since
    // nothing is applied until the last view has finished. A result with neither error nor states
    // adds nothing, and the next view follows.
    if (result.HasError()) co_return result;
    if (result.ConsentsStates)
      collected.insert(collected.end(), result.ConsentsStates->begin(), result.ConsentsStates->end());
  }

  // The answers are passed by value, so this call works on a copy and the list can still be moved
  // into the result below.
  co_await ApplyConsentStatusChange(controller, previous, collected);
  co_return ConsentViewResult::FromStates(std::move(collected));
}

engine::Task<ConsentViewResult> ConsentService::OpenConsentManagementAsync() {
  AssertMainThread();
  if (!consentConfigurationView_ || !consentStatusController_)
    co_return ConsentViewResult::FromError(std::string(kNoManagementView));
  // Copied before the view is shown, since a rebuild of the table during the wait resets the
  // member.
  const ConsentViewInfo info = *consentConfigurationView_;
  const std::shared_ptr<ConsentStatusController> controller = consentStatusController_;
  const Statuses previous = GetAllStatuses(*controller);
  std::unique_ptr<IConsentView> view = info.create();
  ConsentViewResult result = co_await view->Show(CurrentStates(*controller, ConsentType::All));
  // With an error, or without states, nothing is stored and the caller gets the view's result as
  // it is.
  if (!result.HasError() && result.ConsentsStates)
    co_await ApplyConsentStatusChange(controller, previous, *result.ConsentsStates);
  co_return result;
}

// Stores the answers that differ from the snapshot. With PrivacyPolicy Unknown and Analytics
// Granted before, answers of Granted for both store and announce PrivacyPolicy alone. The
// parameters are taken by value so that they live in the coroutine across the save.
engine::Task<void> ConsentService::ApplyConsentStatusChange(
    std::shared_ptr<ConsentStatusController> controller, Statuses previous,
    std::vector<ConsentState> states) {
  bool changed = false;
  for (const ConsentState& state : states) {
    const std::size_t index = IndexOf(state.ConsentType);
    if (index >= previous.size()) continue;  // not a single type: nothing to store it under
    if (state.ConsentStatus == previous[index]) continue;
    Log::InfoFormat(kStatusChanged, kTypeName, kApply, ToString(state.ConsentType), ToString(previous[index]),
                    ToString(state.ConsentStatus));
    controller->SetConsentStatus(state.ConsentType, state.ConsentStatus);
    ConsentStatusChanged.Invoke(state.ConsentType, state.ConsentStatus);
    changed = true;
  }
  // Saving once after the loop covers all the changes, and an unchanged set of answers causes no
  // save.
  if (changed) co_await controller->SaveConsentStatuses();
}

engine::Task<void> ConsentService::AskForConsentAutomatically() {
  // Initialize starts this task without awaiting it, so exceptions are caught and logged here
  // rather than left to a caller.
  try {
    Log::InfoFormat("{0} {1}", kTypeName, kAskAutomatically);
    ConsentType automatic = ConsentType::None;
    // Rows without a view name have no entry in the table; counting their types could make
    // AskForConsentAsync refuse the whole mask.
    for (const auto& row : configNode_->consentTypeViewConfigurations)
      if (row.askForConsentAutomatically && !row.consentViewTypeName.empty()) automatic |= row.consentType;

    const std::shared_ptr<ConsentStatusController> controller = consentStatusController_;
    // Statuses are read only after this wait, since one that is not yet initialised could pass for
    // Unknown and bring up a needless view.
    co_await controller->WaitForInitialization();

    ConsentType toAsk = ConsentType::None;
    // Types already decided are left out: if PrivacyPolicy is Granted and Analytics Unknown, only
    // Analytics is asked for. When nothing is Unknown, no view is shown.
    for (ConsentType single : kConsentTypeValues)
      if (HasAny(automatic, single) && controller->GetConsentStatus(single) == ConsentStatus::Unknown)
        toAsk |= single;
    if (toAsk != ConsentType::None) (void)co_await AskForConsentAsync(toAsk);
  } catch (const std::exception& e) {
    Log::ErrorFormat("{0} {1} failed: {2}", kTypeName, kAskAutomatically, e.what());
  }
}

}  // namespace Norvel::Privacy
