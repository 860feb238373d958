/*
 * Turns a property list into a flat map by letting libplist build a node tree and reading each
 * entry of the root dictionary as text. The tree belongs to a smart pointer for the length of the
 * call, and the strings and iterator that libplist allocates are freed by hand. Failures come back
 * as an empty optional plus a message, not as exceptions.
 */
#include "sdk/facade/PropertyList.h"

#include <plist/plist.h>

#include <charconv>
#include <cstdlib>
#include <memory>

namespace Tarvik::HyperCasual {

namespace {

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

// Gives the shortest text that parses back to the same double, whatever the locale: 0.1 becomes
// "0.1" and 2.0 becomes "2".
std::string RealText(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc{} ? std::string(buffer, end) : std::string();
}

std::string TextOf(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      // By pointer and length: libplist's copying getter asserts on texts with a NUL inside.
      std::uint64_t length = 0;
      const char* value = plist_get_string_ptr(node, &length);
      return value ? std::string(value, static_cast<std::size_t>(length)) : std::string();
    }
    case PLIST_KEY: {
      // A key where a value belongs (a malformed dictionary) reads as its text.
      char* value = nullptr;
      plist_get_key_val(node, &value);
      std::string text = value ? value : "";
      std::free(value);
      return text;
    }
    case PLIST_BOOLEAN: {
      std::uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return value ? "True" : "False";
    }
    // A node holding 0xFFFFFFFFFFFFFFFB therefore prints as "-5".
    case PLIST_UINT: {
      std::uint64_t value = 0;
      plist_get_uint_val(node, &value);
      // libplist keeps negative integers in the same node type, as two's complement.
      return std::to_string(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return RealText(value);
    }
    default:
      return {};
  }
}

}  // namespace

std::optional<Configuration> ParsePropertyListDictionary(std::string_view document, std::string& error) {
  if (document.empty()) {
    error = "the property list is empty";
    return std::nullopt;
  }
  plist_t root = nullptr;
  plist_from_memory(document.data(), static_cast<std::uint32_t>(document.size()), &root);
  // Takes ownership before the checks below, so each early return frees the tree.
  std::unique_ptr<void, PlistDeleter> owner(root);
  if (!root) {
    error = "the text is not a property list (neither XML nor binary)";
    return std::nullopt;
  }
  if (plist_get_node_type(root) != PLIST_DICT) {
    error = "the property list's root is not a dictionary";
    return std::nullopt;
  }
  Configuration out;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root, &it);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root, it, &key, &value);
    // A null key marks the end of the dictionary.
    if (!key) break;
    // The map copies the key, so libplist's string can be freed next; a repeated key keeps its
    // last value.
    out[key] = value ? TextOf(value) : std::string();
    std::free(key);
  }
  std::free(it);
  return out;
}

}  // namespace Tarvik::HyperCasual
