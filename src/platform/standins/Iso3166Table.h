// The country codes of ISO 3166-1: every alpha-3 code with its alpha-2 code, sorted by alpha-3.
#pragma once

#include <array>
#include <string_view>

namespace platform {

struct Iso3166Row {
  std::string_view alpha3;
  std::string_view alpha2;
};

extern const std::array<Iso3166Row, 249> kIso3166Alpha3ToAlpha2;

}  // namespace platform
