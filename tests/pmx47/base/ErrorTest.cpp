/*
 * Checks the error record that other classes carry: setting a code, looking up its text, copying,
 * and the scope object that restores diagnostic fields. Code and text are independent, so a text
 * appears only after MessageFor is called.
 */
#include <gtest/gtest.h>

#include "pmx47/base/Error.h"

namespace {

TEST(ErrorTest, SetStoresOnlyTheCode) {
  Error error;
  EXPECT_EQ(error.GetCode(), 0);
  EXPECT_TRUE(error.GetMessage().empty());
  error.Set(7);
  EXPECT_EQ(error.GetCode(), 7);
  EXPECT_TRUE(error.GetMessage().empty());
  error.MessageFor(7);
  EXPECT_EQ(error.GetMessage(), "Close failed");
}

TEST(ErrorTest, OnlySharedCodesHaveTexts) {
  const std::pair<int32_t, const char*> texts[] = {
      {1, "Pointer is null"}, {6, "Open failed"}, {15, "Area Check error"},
      {20, "Invalid value;"}, {22, "Set failed"},
  };
  for (const auto& [code, text] : texts) {
    Error error;
    error.MessageFor(code);
    EXPECT_EQ(error.GetMessage(), text) << code;
  }
  Error error;
  // A known text is loaded first, because a code without a text must leave the previous one
  // standing rather than clear it.
  error.MessageFor(4);
  for (int32_t code : {0, 23, -1, 1000}) {
    error.MessageFor(code);
    EXPECT_EQ(error.GetMessage(), "Load failed") << code;
  }
}

TEST(ErrorTest, CopiesCarryEveryField) {
  Error error("Buffer");
  error.Set(ErrorCode::kOpenFailed);
  error.function = "SaveToFile";
  error.sourceFile = "Buffer.cpp";
  error.line = 42;
  error.MessageFor(6);
  Error copy = error;
  EXPECT_EQ(copy.GetCode(), 6);
  EXPECT_EQ(copy.GetOwner(), "Buffer");
  EXPECT_EQ(copy.function, "SaveToFile");
  EXPECT_EQ(copy.sourceFile, "Buffer.cpp");
  EXPECT_EQ(copy.line, 42);
  EXPECT_EQ(copy.GetMessage(), "Open failed");
}

TEST(ErrorTest, ScopeRestoresTheDiagnosticFields) {
  Error error("Texture");
  {
    // The inner block matters: the scope's destructor puts owner and line back, so the checks have
    // to come after it.
    ErrorScope scope(error);
    error.owner = "Other";
    error.line = 9;
    error.Set(3);
  }
  EXPECT_EQ(error.GetOwner(), "Texture");
  EXPECT_EQ(error.line, 0);
  EXPECT_EQ(error.GetCode(), 3);  // the code is not part of the scope
}

}  // namespace
