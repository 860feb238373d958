// Outside text (addresses, server answers and requests, names from files) made fit for one log line: its
// control characters escaped so it can neither end the line nor forge another, its length bounded, and
// advertising identifiers inside JSON bodies masked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::logtext {

// Longest outside text a log line quotes in full unless told otherwise.
inline constexpr std::size_t kMaxQuoted = 512;

// `text` with CR, LF and tab as \r, \n, \t, other control bytes (and DEL) as \xNN and a backslash doubled;
// other bytes, UTF-8 included, as they are. Longer than `maxLength` bytes: cut there and marked
// "... (N bytes)" with the whole length.
std::string Escape(std::string_view text, std::size_t maxLength = kMaxQuoted);

// An advertising identifier shown as its first four characters and "…" (an empty one stays empty).
std::string MaskId(std::string_view id);

// A JSON body with the text values of its advertising-id members ("idfa", "gaid", "advertising_id",
// "advertisingId", "oaid") masked by MaskId, found by scanning the text (it need not be valid JSON).
std::string MaskAdvertisingIds(std::string_view body);

// A request or answer body for a log line: ids masked, escaped and bounded as Escape does (the length
// given is the body's own).
std::string Body(std::string_view body, std::size_t maxLength = kMaxQuoted);

}  // namespace engine::logtext
