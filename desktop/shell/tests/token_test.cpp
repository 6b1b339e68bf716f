/*
 * Checks how UTF-8 is validated, how the token is read from disk, and how paths convert to and
 * from UTF-8, mainly by comparing exact error texts. The token tests share a fixture: a test fills
 * an in-memory file table and a vault, then calls local_token, which looks at the folder and file
 * facts, reads a bounded number of bytes, removes the protection and validates the text. Since
 * facts and contents are set separately, a test can make them disagree or show that a refusal came
 * before a read.
 */
#include "core/token.h"

#include <gtest/gtest.h>

#include "core/small_files.h"
#include "core/utf8.h"
#include "fake_platform.h"

namespace zul {
namespace {

using testing::FakeFiles;
using testing::FakeVault;

// The bytes are built from string literals, so a case cannot contain a zero byte: the literal
// would end there.
struct Utf8Case {
  std::string bytes;
  const char* error;  // nullptr: valid
};

// The reported length is the part of a sequence that was still acceptable before the offending
// byte. In E2 82 x, the lead and one continuation fit and x does not, so the text says 2 bytes
// from index 0. "Incomplete" is kept for input that ends while the sequence could still have
// become valid.
TEST(Utf8, ErrorTextsMatchTheDecoder) {
  // A \x escape takes in every hex digit that follows it, so the letter after an escape must not
  // be a to f; the x used here ends the escape.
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
      // The streamed *error is evaluated only when the expectation fails, which is when the
      // optional has a value.
      EXPECT_FALSE(error.has_value()) << *error;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the optional.
      ASSERT_TRUE(error.has_value()) << c.error;
      EXPECT_EQ(*error, c.error);
    }
  }
}

// Each test gets a fresh fixture, so stored files, facts and vault settings do not carry over from
// one test to the next.
class LocalToken : public ::testing::Test {
 protected:
  const std::filesystem::path root = "/r";
  // The fake file table is keyed by this spelling with forward slashes, while the error texts are
  // compared with the separately built shown.
  const std::string path = "/r/secrets/token.bin";
  // As error texts show it: with the system's separators.
  const std::string shown = path_text(root / "secrets" / "token.bin");
  const std::string shown_folder = path_text(root / "secrets");
  FakeFiles files;
  FakeVault vault;
  // Replaces earlier contents, so one test can store several times; emplace would keep the first
  // value.
  void store(std::string bytes) { files.contents.insert_or_assign(path, std::move(bytes)); }
  // Reads again on each call, so a change to files or vault takes effect at the next token().
  Result<std::string> token() { return local_token(files, vault, root); }
};

TEST_F(LocalToken, AnswersTheUnprotectedBytesUnchanged) {
  // The fake protection is a plain prefix: "sealed:tok\n" unprotects to "tok\n".
  vault.protection = "sealed:";
  store("sealed:tok\n");
  EXPECT_EQ(token().value(), "tok\n");  // a trailing line break is kept
  store("sealed:");
  EXPECT_EQ(token().value(), "");  // an empty payload is an empty token
}

TEST_F(LocalToken, ErrorTexts) {
  // Nothing has been stored yet, so this is the answer for an absent file.
  EXPECT_EQ(token().error(),
            "token not found at " + shown + ": No such file or directory (os error 2) (start ZUL first)");

  vault.protection = "sealed:";
  // Lacks the "sealed:" prefix, so the vault cannot unprotect it.
  store("someone else's");
  EXPECT_EQ(token().error(), "could not decrypt the ZUL token for this Windows user");

  // The index counts in the unprotected bytes: a is 0 and C3 is 1, whereas in the stored bytes C3
  // would be at 8.
  store("sealed:a\xC3");
  EXPECT_EQ(token().error(), "incomplete utf-8 byte sequence from index 1");

  // An entry can hold a failure instead of bytes; its text then appears inside the "token not
  // found" message.
  files.contents.insert_or_assign(path, fail("Permission denied (os error 13)"));
  EXPECT_EQ(token().error(), "token not found at " + shown + ": Permission denied (os error 13) (start ZUL first)");
}

// How the file or its folder may be wrong: each is refused with its text before a byte is read.
TEST_F(LocalToken, RefusesWhatIsNotTheUsersOwnSmallPrivateFile) {
  // Each of these file descriptions changes one field from its default, so a refusal can be traced
  // to that field.
  FileFacts fifo;
  fifo.regular = false;
  FileFacts huge;
  // 16 MiB, far above the 16384 bytes allowed.
  huge.size = uint64_t{16} * 1024 * 1024;
  FileFacts readable;
  readable.others_may_read = true;
  FileFacts foreign;
  foreign.owned_by_user = false;
  FileFacts link;
  link.link = true;
  FileFacts open_folder = FakeFiles::folder();
  open_folder.others_may_write = true;
  FileFacts foreign_folder = FakeFiles::folder();
  foreign_folder.owned_by_user = false;
  FileFacts folder_link = FakeFiles::folder();
  folder_link.link = true;
  // Left at its defaults, which describe a file, and placed at the folder's path below.
  FileFacts not_a_folder;

  const std::string privacy = "the token file at " + shown +
                              " may be read or owned by another user; it must belong to you and be readable by you "
                              "alone";
  const std::string changeable = "the secrets folder at " + shown_folder +
                                 " can be changed by other users; it must belong to you and be writable by you alone";
  struct Case {
    const char* where;
    FileFacts facts;
    std::string error;
  } cases[] = {
      {"/r/secrets/token.bin", fifo, "the token file at " + shown + " is not a regular file"},
      {"/r/secrets/token.bin", huge, "the token file at " + shown + " is larger than 16384 bytes"},
      {"/r/secrets/token.bin", readable, privacy},
      {"/r/secrets/token.bin", foreign, privacy},
      {"/r/secrets/token.bin", link, "the token file at " + shown + " is a link; it must be a plain file"},
      {"/r/secrets", open_folder, changeable},
      {"/r/secrets", foreign_folder, changeable},
      {"/r/secrets", folder_link,
       "the secrets folder at " + shown_folder + " is a link; the token is only read from a plain folder"},
      {"/r/secrets", not_a_folder, "the secrets folder at " + shown_folder + " is not a folder"},
  };
  for (const auto& c : cases) {
    // A new file table for each case keeps one case's facts and its bytes_read count out of the
    // next.
    FakeFiles wrong;
    wrong.contents.emplace(path, std::string("tok"));
    wrong.facts.emplace(c.where, c.facts);
    const auto refused = local_token(wrong, vault, root);
    ASSERT_FALSE(refused.ok()) << c.error;
    EXPECT_EQ(refused.error(), c.error);
    // Zero bytes read shows that the refusal rests on the facts and not on the contents.
    EXPECT_EQ(wrong.bytes_read, 0U) << c.error;
  }
}

// A protection only this user can undo makes the file's readers irrelevant; what the file is
// (a small plain file, not a link) still matters.
TEST_F(LocalToken, AUserBoundProtectionIgnoresWhoElseMayReadButNotWhatTheFileIs) {
  // The same kinds of facts that are refused without this flag are accepted below for sharing and
  // ownership.
  vault.binds = true;
  FileFacts shared;
  shared.others_may_read = shared.others_may_write = true;
  shared.owned_by_user = false;
  FileFacts open_folder = FakeFiles::folder();
  open_folder.others_may_write = true;
  FileFacts link;
  link.link = true;
  FileFacts huge;
  huge.size = uint64_t{16} * 1024 * 1024;

  FakeFiles lenient;
  lenient.contents.emplace(path, std::string("tok"));
  lenient.facts.emplace(path, shared);
  lenient.facts.emplace("/r/secrets", open_folder);
  EXPECT_EQ(local_token(lenient, vault, root).value(), "tok");

  // Both refusals must survive the user-bound protection; each pair gives the facts and the end of
  // the expected text.
  for (const auto& [facts, error] :
       {std::pair{link, " is a link; it must be a plain file"}, std::pair{huge, " is larger than 16384 bytes"}}) {
    FakeFiles wrong;
    wrong.contents.emplace(path, std::string("tok"));
    wrong.facts.emplace(path, facts);
    EXPECT_EQ(local_token(wrong, vault, root).error(), "the token file at " + shown + error);
  }
}

// The described size of 3 passes the first check, so the limit has to be enforced again while
// reading. One byte more than the limit is enough to prove the file too large: of the limit plus
// 100 stored bytes, the limit plus 1 are read.
TEST_F(LocalToken, AFileThatGrewAfterItWasDescribedIsCutOffAndRefused) {
  FileFacts small;
  small.size = 3;
  files.facts.emplace(path, small);
  store(std::string(TOKEN_FILE_LIMIT + 100, 'x'));
  EXPECT_EQ(token().error(), "the token file at " + shown + " is larger than 16384 bytes");
  EXPECT_EQ(files.bytes_read, TOKEN_FILE_LIMIT + 1);
}

// On Windows a path built from a narrow string goes through the active code page, which can alter
// non-ASCII names; these names must come back byte for byte.
TEST(Utf8Paths, RoundTripWithoutTheNarrowCodePage) {
  const std::string root = "/home/j\xC3\xBCrgen/\xE2\x80\x94zul";
  const auto path = path_from_utf8(root) / path_from_utf8("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(path_text(path.parent_path()), root);
  EXPECT_EQ(path_text(path.filename()), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(path_text(path_from_utf8("")), "");
}

}  // namespace
}  // namespace zul
