#include "core/token.h"

#include <gtest/gtest.h>

#include "core/utf8.h"
#include "fake_platform.h"

namespace zul {
namespace {

using testing::FakeVault;
using testing::StoredTokenOf;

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

class LocalToken : public ::testing::Test {
 protected:
  const std::filesystem::path root = "/r";
  const std::string path = (root / "secrets" / "token.bin").string();
  FakeVault vault;
  void store(std::string bytes, bool private_to_user = true) {
    vault.files.insert_or_assign("/r/secrets/token.bin", StoredTokenOf(std::move(bytes), private_to_user));
  }
};

TEST_F(LocalToken, AnswersTheUnprotectedBytesUnchanged) {
  vault.protection = "sealed:";
  store("sealed:tok\n");
  EXPECT_EQ(local_token(vault, root).value(), "tok\n");  // a trailing line break is kept
  store("sealed:");
  EXPECT_EQ(local_token(vault, root).value(), "");  // an empty payload is an empty token
}

TEST_F(LocalToken, ErrorTexts) {
  EXPECT_EQ(local_token(vault, root).error(),
            "token not found at " + path + ": No such file or directory (os error 2) (start ZUL first)");

  vault.protection = "sealed:";
  store("someone else's");
  EXPECT_EQ(local_token(vault, root).error(), "could not decrypt the ZUL token for this Windows user");

  store("sealed:a\xC3");
  EXPECT_EQ(local_token(vault, root).error(), "incomplete utf-8 byte sequence from index 1");
}

TEST_F(LocalToken, RefusesAFileOtherUsersCouldReadOrPlant) {
  store("tok", false);
  const auto refused = local_token(vault, root);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "the token file at " + path +
                                 " may be read or owned by another user; it must belong to you and be readable by you "
                                 "alone");
  EXPECT_EQ(refused.error().find("tok\""), std::string::npos);
}

}  // namespace
}  // namespace zul
