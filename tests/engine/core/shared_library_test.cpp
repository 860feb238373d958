// Libraries opened on first use: what is found, and what a missing library or function is reported as.
#include "engine/core/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SharedLibraryTest, FindsFunctionsAndSaysWhatIsMissing) {
  std::string error;
  void* libm = engine::OpenSharedLibrary("libm.so.6", "the maths library", error);
  ASSERT_NE(libm, nullptr) << error;
  double (*cosine)(double) = nullptr;
  ASSERT_TRUE(engine::FindSharedFunction(libm, "libm.so.6", "cos", "the maths library", cosine, error));
  EXPECT_DOUBLE_EQ(cosine(0.5), std::cos(0.5));

  void (*none)() = nullptr;
  EXPECT_FALSE(
      engine::FindSharedFunction(libm, "libm.so.6", "no_such_function", "the maths library", none, error));
  EXPECT_EQ(error, "the maths library libm.so.6 lacks no_such_function");

  error.clear();
  void* missing = engine::OpenSharedLibrary("libsandbash-missing.so.1", "the window library", error);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(error.rfind("the window library is not available: ", 0), 0u) << error;
  EXPECT_NE(error.find("libsandbash-missing.so.1"), std::string::npos) << error;
  // Looking up in a library that did not open keeps the reason it did not.
  const std::string opening = error;
  EXPECT_FALSE(engine::FindSharedFunction(missing, "libsandbash-missing.so.1", "SDL_Init",
                                          "the window library", none, error));
  EXPECT_EQ(error, opening);
}

}  // namespace
