// The loader of shared objects: a library and its entry point, the loader's
// own reasons for every failure, and names without a folder taken from the
// working folder only.
#include "platform/dyn-load.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp-dir.h"

namespace {

TEST(DynLoad, ALibraryAndItsSymbols) {
  std::string why;
  DynLibrary library = DynLoad(TAROX_TEST_PLUGIN, &why);
  ASSERT_NE(library, nullptr) << why;
  EXPECT_NE(DynSymbol(library, "winampGetInModule2", &why), nullptr);
  EXPECT_EQ(DynSymbol(library, "NoSuchEntry", &why), nullptr);
  EXPECT_NE(why.find("NoSuchEntry"), std::string::npos) << why;
  DynUnload(library);
  DynUnload(nullptr);
}

TEST(DynLoad, EachFailureSaysWhy) {
  TempDir dir;
  const std::string text = dir.Write("text.so", "not a library");
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {dir / "missing.so", "cannot open shared object file"},
      {text, text},
      {"libc.so.6", "./libc.so.6: cannot open shared object file"},
      {"", "no library named"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(DynLoad(c.path.c_str(), &why), nullptr) << c.path;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.path << ": " << why;
  }
  std::string why;
  EXPECT_EQ(DynLoad(nullptr, &why), nullptr);
  EXPECT_EQ(DynSymbol(nullptr, "x", &why), nullptr);
}

}  // namespace
