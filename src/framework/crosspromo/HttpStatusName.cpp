/*
 * Turns a status code into text by searching a constant table, with the decimal digits as
 * fallback. It keeps no changing state, and no code is rejected.
 */
#include "framework/crosspromo/HttpStatusName.h"

#include <string_view>
#include <utility>

namespace Norvel::CrossPromo {

std::string HttpStatusName(long status) {
  // Codes are unique, so their order does not affect the result. Some names differ from the usual
  // reason phrases: 302 gives "Redirect", not "Found", which matters when searching logs.
  static constexpr std::pair<long, std::string_view> kNames[] = {
      {100, "Continue"}, {101, "SwitchingProtocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
      {203, "NonAuthoritativeInformation"}, {204, "NoContent"}, {205, "ResetContent"}, {206, "PartialContent"},
      {300, "Ambiguous"}, {301, "Moved"}, {302, "Redirect"}, {303, "RedirectMethod"}, {304, "NotModified"},
      {305, "UseProxy"}, {307, "RedirectKeepVerb"}, {308, "PermanentRedirect"}, {400, "BadRequest"},
      {401, "Unauthorized"}, {402, "PaymentRequired"}, {403, "Forbidden"}, {404, "NotFound"},
      {405, "MethodNotAllowed"}, {406, "NotAcceptable"}, {407, "ProxyAuthenticationRequired"},
      {408, "RequestTimeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "LengthRequired"},
      {412, "PreconditionFailed"}, {413, "RequestEntityTooLarge"}, {414, "RequestUriTooLong"},
      {415, "UnsupportedMediaType"}, {416, "RequestedRangeNotSatisfiable"}, {417, "ExpectationFailed"},
      {421, "MisdirectedRequest"}, {422, "UnprocessableEntity"}, {423, "Locked"}, {424, "FailedDependency"},
      {426, "UpgradeRequired"}, {428, "PreconditionRequired"}, {429, "TooManyRequests"},
      {431, "RequestHeaderFieldsTooLarge"}, {451, "UnavailableForLegalReasons"}, {500, "InternalServerError"},
      {501, "NotImplemented"}, {502, "BadGateway"}, {503, "ServiceUnavailable"}, {504, "GatewayTimeout"},
      {505, "HttpVersionNotSupported"}, {506, "VariantAlsoNegotiates"}, {507, "InsufficientStorage"},
      {508, "LoopDetected"}, {510, "NotExtended"}, {511, "NetworkAuthenticationRequired"}};
  // For 503 the scan stops at its entry and returns "ServiceUnavailable" as a string the caller
  // owns.
  for (const auto& [code, name] : kNames)
    if (code == status) return std::string(name);
  // Reached for codes missing from the table, such as 418, which gives "418"; zero and negative
  // values are printed the same way.
  return std::to_string(status);
}

}  // namespace Norvel::CrossPromo
