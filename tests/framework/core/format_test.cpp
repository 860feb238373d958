// Composite formatting of log lines.
#include "framework/core/MessageArgs.h"

#include <gtest/gtest.h>

namespace {

using Norvel::FilteredLogger::FormatArg;
using Norvel::FilteredLogger::FormatComposite;

// Stands for a type without formatting of its own; its text comes from ToString.
struct Shown {
  std::string ToString() const { return "shown"; }
};

TEST(CompositeFormat, Items) {
  const Shown shown;
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
  };
  // Worked values: a width of 4 pads 7 on the left and -4 pads it on the right; P0 multiplies by
  // 100, so 1234.5 gives 123,450 %; a null argument gives no text, which leaves two spaces in a
  // row.
  const Case cases[] = {
      {"{0}-{1}", {1, 2}, "1-2"},
      {"{1}{0}{1}", {"a", "b"}, "bab"},
      {"{{literal}} {0}", {5}, "{literal} 5"},
      {"[{0,4}] [{0,-4}]", {7}, "[   7] [7   ]"},
      {"{0:D3} {0:X} {0:x4}", {255}, "255 FF 00ff"},
      {"{0:F2} {0:N1} {0:P0}", {1234.5}, "1234.50 1,234.5 123,450 %"},
      {"{0:E2}", {1234.5}, "1.23E+003"},
      {"{0} {1} {2}", {0.1, 1e20, 1.5e-7}, "0.1 1E+20 1.5E-07"},
      {"{0} {1} {2} {3}", {true, false, nullptr, 'c'}, "True False  c"},
      {"{0} {1}", {-42, std::uint64_t(18446744073709551615ull)}, "-42 18446744073709551615"},
      {"{0}", {FormatArg(shown)}, "shown"},
      {"{0}", {100000.0}, "100000"},
      // Malformed: written unchanged.
      {"{0", {1}, "{0"},
      {"}", {1}, "}"},
      {"{2}", {1}, "{2}"},
      {"{x}", {1}, "{x}"},
  };
  // A malformed format returns whole and does not throw, so a bad log call still leaves its text.
  for (const auto& c : cases) EXPECT_EQ(FormatComposite(c.format, c.args), c.expected) << c.format;
}

}  // namespace
