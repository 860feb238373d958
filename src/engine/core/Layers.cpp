// The layer names and the layer-pair collision table.
#include "engine/core/Layers.h"

#include "engine/core/Json.h"

#include <nlohmann/json.hpp>

namespace engine {

namespace {

// Keeps one process-wide table of layer names and ignored layer pairs, which the Layers functions
// read and change in place without locking. Ignored pairs are stored as bits in both layers' rows,
// so a lookup needs just one row and each change must touch two. LoadFromText works on a copy,
// reading names before pairs, and replaces the shared table only once the whole document has been
// accepted.
struct LayerTable {
  std::array<std::string, Layers::kCount> names;
  std::array<std::uint32_t, Layers::kCount> ignore{};  // bit b of ignore[a]: a and b do not collide

  LayerTable() { Reset(); }
  void Reset() {
    names = {};
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    ignore = {};
  }
};

LayerTable& Table() {
  static LayerTable table;
  return table;
}

bool Valid(int layer) { return layer >= 0 && layer < Layers::kCount; }

}  // namespace

// The view points into the table, so it must not be kept across SetName, ResetToDefaults or a
// successful LoadFromText.
std::string_view Layers::LayerToName(int layer) { return Valid(layer) ? std::string_view(Table().names[layer]) : ""; }

int Layers::NameToLayer(std::string_view name) {
  // Unnamed layers hold an empty string, so without this test an empty name would find the first
  // of them, layer 3 by default.
  if (name.empty()) return -1;
  const auto& names = Table().names;
  for (int i = 0; i < kCount; ++i)
    if (names[i] == name) return i;
  return -1;
}

void Layers::SetName(int layer, std::string name) {
  if (Valid(layer)) Table().names[layer] = std::move(name);
}

LayerMask Layers::GetMask(std::initializer_list<std::string_view> names) {
  LayerMask mask;
  for (auto n : names) {
    const int layer = NameToLayer(n);
    // Unknown names add nothing to the mask. With the default names, "Water" and "UI" give bits 4
    // and 5, a value of 48.
    if (layer >= 0) mask.value |= 1u << layer;
  }
  return mask;
}

bool Layers::GetCollision(int a, int b) {
  if (!Valid(a) || !Valid(b)) return false;
  return ((Table().ignore[a] >> b) & 1u) == 0;
}

void Layers::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (!Valid(a) || !Valid(b)) return;
  auto& t = Table().ignore;
  if (ignore) {
    // Both directions are set because GetCollision(a, b) looks only at row a. With a equal to b,
    // the layer ignores itself.
    t[a] |= 1u << b;
    t[b] |= 1u << a;
  } else {
    t[a] &= ~(1u << b);
    t[b] &= ~(1u << a);
  }
}

void Layers::ResetToDefaults() { Table().Reset(); }

bool Layers::LoadFromText(std::string_view jsonText, std::string& error) {
  nlohmann::json doc;
  if (!json::Parse(jsonText, doc, error, "layers.json", {1u << 20, 16})) return false;
  if (!doc.is_object()) {
    error = "layers.json is not a JSON object";
    return false;
  }
  // Starting from the current table makes a load additive: layers not listed keep their names, and
  // pairs already ignored stay ignored.
  LayerTable next = Table();
  if (auto it = doc.find("layers"); it != doc.end()) {
    if (!it->is_object()) {
      error = "layers.json: \"layers\" must be an object of layer number to name";
      return false;
    }
    for (const auto& [key, value] : it->items()) {
      int layer = -1;
      try {
        std::size_t used = 0;
        layer = std::stoi(key, &used);
        // stoi stops at the first character that is no digit, so "8x" yields 8 with one character
        // used; comparing with the key's length rejects it. Text without a number, or one too
        // large for int, throws instead.
        if (used != key.size()) layer = -1;
      } catch (const std::exception&) {
        layer = -1;
      }
      if (!Valid(layer) || !value.is_string()) {
        error = "layers.json: entry '" + key + "' must map a layer number 0..31 to a name";
        return false;
      }
      next.names[layer] = value.get<std::string>();
    }
  }
  // Names are looked up in next, so a pair may use a name given in the same document. The lowest
  // layer wins when two share a name.
  auto layerOf = [&](const nlohmann::json& v) {
    if (v.is_number_integer()) {
      const auto n = v.get<std::int64_t>();
      // The second comparison catches numbers that only look valid after narrowing: 4294967304
      // becomes 8 as an int but differs from the original, so it gives -1.
      return Valid(static_cast<int>(n)) && n == static_cast<int>(n) ? static_cast<int>(n) : -1;
    }
    if (v.is_string())
      for (int i = 0; i < kCount; ++i)
        if (!next.names[i].empty() && next.names[i] == v.get<std::string>()) return i;
    return -1;
  };
  if (auto it = doc.find("ignoreCollisions"); it != doc.end()) {
    if (!it->is_array()) {
      error = "layers.json: \"ignoreCollisions\" must be a list of [layer, layer] pairs";
      return false;
    }
    for (const auto& pair : *it) {
      // Anything but a two-element array becomes -1 here and ends in the same error as an unknown
      // layer.
      const int a = pair.is_array() && pair.size() == 2 ? layerOf(pair[0]) : -1;
      const int b = pair.is_array() && pair.size() == 2 ? layerOf(pair[1]) : -1;
      if (a < 0 || b < 0) {
        error = "layers.json: ignoreCollisions entry " + pair.dump() + " must name two known layers";
        return false;
      }
      next.ignore[a] |= 1u << b;
      next.ignore[b] |= 1u << a;
    }
  }
  Table() = std::move(next);
  return true;
}

}  // namespace engine
