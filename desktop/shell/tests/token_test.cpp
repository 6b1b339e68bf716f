#include "core/token.h"

#include <gtest/gtest.h>

#include "core/utf8.h"
#include "fake_platform.h"

namespace zul {
namespace {

using testing::FakeFiles;

struct Utf8Case {
  std::string bytes;
  const char* error;  // nullptr: valid
};

TEST(Utf8, ErrorTextsMatchTheDecoder) {
  const Utf8Case cases[] = {
      {"", nullptr},
      {"plain token\n", nullptr},
      {"\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", nullptr},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},       // overlong lead
      {"a\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 1"},  // overlong second byte
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},   // surrogate
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xF0", "incomplete utf-8 byte sequence from index 0"},
      {"\xE0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // bad before the end: not incomplete
  };
  for (const auto& c : cases) {
    const auto error = utf8_error(c.bytes);
    if (c.error == nullptr) {
      EXPECT_FALSE(error.has_value()) << *error;
    } else {
      ASSERT_TRUE(error.has_value()) << c.error;
      EXPECT_EQ(*error, c.error);
    }
  }
}

TEST(LocalToken, ReturnsBytesUnchanged) {
  FakeFiles files;
  files.contents.emplace("/r/secrets/local_api_token", std::string("tok\n"));
  EXPECT_EQ(local_token(files, "/r").value(), "tok\n");
  files.contents.insert_or_assign("/r/secrets/local_api_token", std::string());
  EXPECT_EQ(local_token(files, "/r").value(), "");
}

TEST(LocalToken, ErrorTexts) {
  FakeFiles files;
  EXPECT_EQ(local_token(files, "/r").error(),
            "token not found at /r/secrets/local_api_token: No such file or directory (os error 2) (start ZUL first)");
  files.contents.emplace("/r/secrets/local_api_token", std::string("a\xC3"));
  EXPECT_EQ(local_token(files, "/r").error(), "incomplete utf-8 byte sequence from index 1");
}

}  // namespace
}  // namespace zul
