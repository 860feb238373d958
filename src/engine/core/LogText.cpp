// Escaping, bounding and masking of outside text in log lines.
#include "engine/core/LogText.h"

#include <array>
#include <cstdio>

namespace engine::logtext {

// Turns outside text into bounded, single-line log text with identifiers shortened. Body is the
// full path: MaskAdvertisingIds scans for known keys and passes their string values to MaskId,
// then the result is cut and goes through Escape. Length limits count bytes before escaping, so
// the output can be longer than the limit.
std::string Escape(std::string_view text, std::size_t maxLength) {
  const bool cut = text.size() > maxLength;
  const std::string_view shown = cut ? text.substr(0, maxLength) : text;
  std::string out;
  out.reserve(shown.size() + 16);
  for (const char ch : shown) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Doubling the backslash keeps a real line break, written as \n, distinct from a backslash
      // and an n in the text.
      case '\\': out += "\\\\"; break;
      default:
        // Bytes from 0x80 up are copied as they are, which leaves UTF-8 characters readable.
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  if (cut) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string MaskId(std::string_view id) {
  if (id.empty()) return {};
  // Whole UTF-8 characters only, so the mask never splits one.
  std::size_t end = 0;
  // Each round takes one lead byte and then its continuation bytes, recognised by the top bits 10.
  // An id starting with a two-byte letter followed by "abcd" keeps five bytes, four characters.
  for (int shown = 0; end < id.size() && shown < 4; ++shown) {
    ++end;
    while (end < id.size() && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(id.substr(0, end)) + "\xE2\x80\xA6";
}

std::string MaskAdvertisingIds(std::string_view body) {
  static constexpr std::array<std::string_view, 5> kKeys = {"idfa", "gaid", "advertising_id", "advertisingId",
                                                            "oaid"};
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  // i marks the first byte not yet copied. For {"idfa":"12345678"} the text up to the value's
  // opening quote is copied, then 1234 and an ellipsis, then the closing quote.
  while (i < body.size()) {
    const std::size_t quote = body.find('"', i);
    if (quote == std::string_view::npos) break;
    // A quoted key followed by optional blanks, a colon, blanks and a string value.
    std::size_t end = quote + 1;
    while (end < body.size() && body[end] != '"') end += body[end] == '\\' ? 2 : 1;
    if (end >= body.size()) break;
    const std::string_view key = body.substr(quote + 1, end - quote - 1);
    std::size_t k = end + 1;
    auto skipBlanks = [&] {
      while (k < body.size() && (body[k] == ' ' || body[k] == '\t' || body[k] == '\n' || body[k] == '\r')) ++k;
    };
    bool isIdKey = false;
    for (auto name : kKeys) isIdKey = isIdKey || key == name;
    skipBlanks();
    if (!isIdKey || k >= body.size() || body[k] != ':') {
      // Quoted values come through here as well, since they are scanned like keys; without a colon
      // after them they are just copied.
      out.append(body.substr(i, end + 1 - i));
      i = end + 1;
      continue;
    }
    ++k;
    skipBlanks();
    if (k >= body.size() || body[k] != '"') {
      out.append(body.substr(i, k - i));
      // Scanning resumes at the value itself, so keys inside a nested object are still examined.
      i = k;
      continue;
    }
    std::size_t valueEnd = k + 1;
    while (valueEnd < body.size() && body[valueEnd] != '"') valueEnd += body[valueEnd] == '\\' ? 2 : 1;
    // Skipping an escape advances by two and can pass the end when the body stops at a backslash,
    // hence the min.
    const std::string_view value = body.substr(k + 1, std::min(valueEnd, body.size()) - k - 1);
    out.append(body.substr(i, k + 1 - i));
    out += MaskId(value);
    if (valueEnd >= body.size()) return out;  // an unterminated value: nothing of it beyond the mask
    out += '"';
    i = valueEnd + 1;
  }
  if (i < body.size()) out.append(body.substr(i));
  return out;
}

std::string Body(std::string_view body, std::size_t maxLength) {
  // Masking comes before escaping because an escaped line break between key and colon would no
  // longer count as a blank, and the key would be missed.
  const std::string masked = MaskAdvertisingIds(body);
  if (masked.size() <= maxLength) return Escape(masked, maxLength);
  // The length said is the body's own, as it was sent.
  return Escape(std::string_view(masked).substr(0, maxLength), maxLength) + "... (" + std::to_string(body.size()) +
         " bytes)";
}

}  // namespace engine::logtext
