/*
 * Checks the file helpers on real files: JSON and possibly encrypted output, the versioned reader,
 * reading with a password, and how a path is shown in a message. An IoTest test works in a folder
 * of its own: it calls the helpers there and then looks at results such as the bytes, the
 * permission bits and the number of entries left. Answers takes the place of the terminal and
 * counts the prompts. Some tests change state of the whole process, such as the umask, the
 * file-size limit or the effective user, and set it back before checking the result.
 */
#include "uc/client_server_helpers/io.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using uc::crypto_common::json::Json;
using uc::crypto_common::json::OrderedJson;

// A small record to read: {"name": string}.
struct Rec {
  std::string name;
  static uc::crypto_common::json::Result<Rec> from_json(const Json& j) {
    auto n = uc::crypto_common::json::read_field(j, "name", uc::crypto_common::json::read_string);
    if (!n) return std::unexpected(n.error());
    return Rec{*n};
  }
};

class IoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "uc_io_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // Removing entries needs write permission on the folder. ReadOnlyFolderLeavesTheOldFile takes
    // that away and may end early through a skip or a failed assertion, so it is given back here.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  fs::path file(const std::string& name) const { return dir_ / name; }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void put(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
  }
  // Counts what lies directly in the folder; a subfolder counts as one. A temporary file left
  // beside the target would raise the number, which is how the tests notice it.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
  }

  fs::path dir_;
};

// A password source that answers from a list and records its prompts.
struct Answers {
  std::vector<std::string> answers;
  std::vector<std::string> prompts;
  uc::client_server_helpers::PasswordSource source() {
    return [this](std::string_view prompt) -> std::expected<uc::crypto_common::SecretBuffer, uc::crypto_common::Error> {
      prompts.emplace_back(prompt);
      // The prompt is recorded before this check, so the count includes the current one: the first
      // prompt makes the size 1 and takes answers[0]. With an empty list the first prompt already
      // fails, like a terminal that gives no input.
      if (prompts.size() > answers.size()) return std::unexpected(uc::crypto_common::Error{"end of input"});
      return uc::crypto_common::SecretBuffer(answers[prompts.size() - 1]);
    };
  }
};

// OrderedJson keeps the order of insertion, so "name" comes before "b" here, while a tree with
// sorted keys puts "b" first. The written text therefore shows which kind of tree was used.
OrderedJson sample() {
  OrderedJson v = OrderedJson::object();
  v["name"] = "alice";
  v["b"] = OrderedJson::array({1, 2});
  return v;
}

TEST_F(IoTest, WritesIndentedJsonAndReplacesTheWholeFile) {
  auto p = file("out.json");
  put(p, std::string(500, 'x'));
  ASSERT_TRUE(uc::client_server_helpers::write_json_to_file(p, sample()));
  EXPECT_EQ(slurp(p), "{\n  \"name\": \"alice\",\n  \"b\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(entries(), 1u);  // no temporary file left behind

  // A generic tree sorts its keys.
  ASSERT_TRUE(uc::client_server_helpers::write_json_to_file(p, Json(sample())));
  EXPECT_EQ(slurp(p), "{\n  \"b\": [\n    1,\n    2\n  ],\n  \"name\": \"alice\"\n}");
}

TEST_F(IoTest, PrivateFilesAreOwnerOnlyPublicFilesFollowTheUmask) {
  // With umask 022 a new file requested as 0666 comes out as 0644, the mode expected for the
  // public file. The umask belongs to the whole process, so the previous one is kept and set again
  // below.
  mode_t old = ::umask(022);
  auto pub = file("public.json");
  auto priv = file("private.json");
  put(priv, "old");
  ::chmod(priv.c_str(), 0644);
  ASSERT_TRUE(uc::client_server_helpers::write_json_to_file(pub, sample()));
  ASSERT_TRUE(uc::client_server_helpers::write_json_to_file(priv, sample(), uc::client_server_helpers::FileMode::private_file));
  ::umask(0);
  // Under umask 0 nothing is masked away, so 0600 here can only come from the writer itself.
  // Without a password the output is plain JSON, yet still owner-only.
  auto priv2 = file("private2.json");
  ASSERT_TRUE(uc::client_server_helpers::write_possibly_encrypted(priv2, sample(), std::nullopt));
  ::umask(old);
  EXPECT_EQ(mode_of(pub), 0644u);
  ::chmod(pub.c_str(), 0640);
  ASSERT_TRUE(uc::client_server_helpers::write_json_to_file(pub, sample()));
  EXPECT_EQ(mode_of(pub), 0640u);  // a replaced public file keeps its permissions
  EXPECT_EQ(mode_of(priv), 0600u);
  EXPECT_EQ(mode_of(priv2), 0600u);
}

TEST_F(IoTest, FailedWriteLeavesTheOldFile) {
  // A file-size limit makes the write fail as a full disk would.
  auto p = file("keys.json");
  put(p, "old content");
  // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write return the error
  // EFBIG, number 27 on Linux, which the message below shows.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so even an unprivileged
  // process may raise the soft one back afterwards. The JSON text of more than 1000 bytes cannot
  // fit into 16.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  OrderedJson big = OrderedJson::object();
  big["data"] = std::string(1000, 'a');
  auto r = uc::client_server_helpers::write_json_to_file(p, big);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Checked only after the limit is back at its saved value: it holds for the whole process and
  // would also hit a test report written to a file.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "File too large (os error 27)");
  EXPECT_EQ(slurp(p), "old content");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(IoTest, ReadOnlyFolderLeavesTheOldFile) {
  auto p = file("keys.json");
  put(p, "old content");
  // Folder permissions do not bind the superuser, so it acts as an ordinary user here.
  const bool as_root = ::geteuid() == 0;
  constexpr uid_t nobody = 65534;
  if (as_root) {
    ASSERT_EQ(::chown(dir_.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(p.c_str(), nobody, nobody), 0);
  }
  // Read and search without write (0500): the target can still be found and is itself writable by
  // its owner, but nothing can be created beside it. The error expected below shows that the
  // writer needs the folder and does not overwrite the file in place.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  if (as_root && ::seteuid(nobody) != 0) {
    GTEST_SKIP() << "cannot act as an ordinary user";
  }
  auto r = uc::client_server_helpers::write_json_to_file(p, sample());
  if (as_root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  fs::permissions(dir_, fs::perms::owner_all);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Cannot write " + p.string() + ": its folder is not writable.");
  EXPECT_EQ(r.error().causes, std::vector<std::string>{"Permission denied (os error 13)"});
  EXPECT_EQ(slurp(p), "old content");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(IoTest, WriteErrors) {
  auto r = uc::client_server_helpers::write_json_to_file(file("missing/out.json"), sample());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Cannot write " + file("missing/out.json").string() + ": its folder does not exist.");
  fs::create_directory(file("adir"));
  fs::create_directory(file("adir/inner"));
  EXPECT_FALSE(uc::client_server_helpers::write_json_to_file(file("adir"), sample()));
  EXPECT_TRUE(fs::is_directory(file("adir/inner")));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(IoTest, WritingThroughALinkReplacesItsTarget) {
  auto target = file("target.json");
  auto link = file("link.json");
  put(target, "old");
  fs::create_symlink(target, link);
  // A rename onto the link's own path would put a regular file where the link was and leave the
  // target old. The two checks below rule that out: the link is still a link, and the target has
  // the new text.
  ASSERT_TRUE(uc::client_server_helpers::write_json_to_file(link, sample()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(target), uc::crypto_common::json::to_pretty(sample()));
}

TEST_F(IoTest, VersionedReaderChecksTheVersionAndNamesTheField) {
  auto p = file("in.json");
  struct Case {
    std::string text, error;
  };
  // The first row holds a good record, so only the version can be at fault. In the last row the
  // second line ends with closing braces at columns 23 and 24, a space, and the x at column 26,
  // which is the position reported.
  for (const auto& c : std::vector<Case>{
           {R"({"v": 1, "value": {"name": "a"}})", "Invalid identity object version 1."},
           {R"({"v": 0, "value": {"nam": "a"}})", "missing field `name` at `value`"},
           {R"({"v": 0, "value": {"name": 5}})", "invalid type: integer `5`, expected a string at `value.name`"},
           {R"({"value": {"name": "a"}})", "missing field `v`"},
           {"{\"v\": 0,\n \"value\": {\"name\": \"a\"}} x", "syntax error: unexpected text after the value at line 2 column 26"},
       }) {
    put(p, c.text);
    auto r = uc::client_server_helpers::read_versioned_file<Rec>(p, uc::client_server_helpers::invalid_id_object_version_message);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error);
  }
  put(p, R"({"value": {"name": "a"}, "v": 0})");
  auto ok = uc::client_server_helpers::read_versioned_file<Rec>(p, uc::client_server_helpers::invalid_ip_version_message);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->name, "a");
  auto missing = uc::client_server_helpers::read_versioned_file<Rec>(file("nope.json"), uc::client_server_helpers::invalid_ip_version_message);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

TEST_F(IoTest, DecryptInputReturnsAPlainFileWithoutAsking) {
  auto p = file("data.json");
  put(p, R"({"name": "bob"})");
  Answers a;
  auto r = uc::client_server_helpers::decrypt_input<Rec>(p, a.source());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "bob");
  EXPECT_TRUE(a.prompts.empty());
}

TEST_F(IoTest, EncryptedOutputReadsBackWithThePassword) {
  auto p = file("data.json");
  OrderedJson v = OrderedJson::object();
  v["name"] = "carol";
  auto w = uc::client_server_helpers::write_possibly_encrypted(p, v, uc::crypto_common::encryption::Password("pw"));
  ASSERT_TRUE(w);
  EXPECT_TRUE(*w);
  EXPECT_EQ(mode_of(p), 0600u);

  // The file is the container as indented JSON; the content is compact JSON.
  auto container = uc::crypto_common::encryption::encrypted_data_from_json(Json::parse(slurp(p))).value();
  EXPECT_EQ(slurp(p), uc::crypto_common::json::to_pretty(uc::crypto_common::encryption::to_json(container)));
  auto bytes = uc::crypto_common::encryption::decrypt(uc::crypto_common::encryption::Password("pw"), container).value();
  EXPECT_EQ(std::string(bytes.expose().begin(), bytes.expose().end()), R"({"name":"carol"})");

  Answers a{{"pw"}, {}};
  auto r = uc::client_server_helpers::decrypt_input<Rec>(p, a.source());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->name, "carol");
  ASSERT_EQ(a.prompts.size(), 1u);
  EXPECT_EQ(a.prompts[0], "Enter password to decrypt file " + p.string() + " with: ");
}

TEST_F(IoTest, EmptyPasswordWritesPlainJson) {
  auto p = file("plain.json");
  for (const auto& pw : {std::optional<uc::crypto_common::encryption::Password>{}, std::optional{uc::crypto_common::encryption::Password("")}}) {
    auto w = uc::client_server_helpers::write_possibly_encrypted(p, sample(), pw);
    ASSERT_TRUE(w);
    EXPECT_FALSE(*w);
    EXPECT_EQ(slurp(p), uc::crypto_common::json::to_pretty(sample()));
  }
}

TEST_F(IoTest, DecryptInputFailures) {
  auto enc = file("enc.json");
  // A fixed salt and a single key-derivation round keep this quick and repeatable. The content is
  // valid JSON without "name", so the same container serves the block with the wrong password and
  // the one that decrypts but finds no record.
  auto container = uc::crypto_common::encryption::encrypt_with(uc::crypto_common::encryption::Password("right"), uc::crypto_common::as_bytes(R"({"x": 1})"),
                                                std::vector<std::uint8_t>(16, 1), {}, 1);
  ASSERT_TRUE(uc::client_server_helpers::write_json_to_file(enc, uc::crypto_common::encryption::to_json(container)));

  {  // wrong password: one prompt, no retry
    Answers a{{"wrong"}, {}};
    auto r = uc::client_server_helpers::decrypt_input<Rec>(enc, a.source());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (uc::crypto_common::Error{"Could not decrypt data.", {"Decryption error."}}));
    EXPECT_EQ(a.prompts.size(), 1u);
  }
  {  // decrypts, but the content is not the record
    Answers a{{"right"}, {}};
    auto r = uc::client_server_helpers::decrypt_input<Rec>(enc, a.source());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (uc::crypto_common::Error{"Could not parse decrypted data.", {"missing field `name`"}}));
  }
  {  // the terminal fails
    Answers a;
    auto r = uc::client_server_helpers::decrypt_input<Rec>(enc, a.source());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "end of input");
  }
  {  // plain JSON that is no container: the record's error, which names the field
    auto p = file("other.json");
    put(p, R"({"nam": "x"})");
    Answers a;
    auto r = uc::client_server_helpers::decrypt_input<Rec>(p, a.source());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "missing field `name`");
    EXPECT_TRUE(a.prompts.empty());
  }
  {  // a damaged container: the container's error, before any prompt
    auto p = file("damaged.json");
    // One field of a container is present, so the error is about the container's missing
    // `metadata` and not about the record's missing `name`.
    put(p, R"({"cipherText": "AAAA"})");
    Answers a;
    auto r = uc::client_server_helpers::decrypt_input<Rec>(p, a.source());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "missing field `metadata`");
    EXPECT_TRUE(a.prompts.empty());
  }
  {  // a repeated key is an error on this path
    auto p = file("dup.json");
    // The second "name" opens at column 15 and its closing quote is at column 20, the position
    // reported. Taking either value silently would hide a damaged file.
    put(p, R"({"name": "x", "name": "y"})");
    Answers a;
    auto r = uc::client_server_helpers::decrypt_input<Rec>(p, a.source());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "duplicate field `name` at line 1 column 20");
  }
  {
    Answers a;
    auto r = uc::client_server_helpers::decrypt_input<Rec>(file("absent.json"), a.source());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (uc::crypto_common::Error{"Cannot read input file.", {"No such file or directory (os error 2)"}}));
  }
}

// Decrypted text is private: a fault in it is reported by field and kind, never by value.
TEST_F(IoTest, DecryptedContentIsNeverQuotedInAnError) {
  // {"name": string, "key": hex of secret bytes}
  auto decode = [](const Json& j) -> uc::crypto_common::json::Result<Rec> {
    auto n = uc::crypto_common::json::read_field(j, "name", uc::crypto_common::json::read_string);
    if (!n) return std::unexpected(n.error());
    auto k = uc::crypto_common::json::read_field(j, "key", [](const Json& v) -> uc::crypto_common::json::Result<int> {
      // The inner reader returns its error with an empty path and read_field adds the field, which
      // gives "Odd number of digits at `key`". get_ref needs a string here; every "key" in the
      // table is one.
      auto bytes = uc::crypto_common::json::hex_decode_secret(v.get_ref<const std::string&>());
      if (!bytes) return std::unexpected(uc::crypto_common::json::JsonError{bytes.error(), {}});
      return 0;
    });
    if (!k) return std::unexpected(k.error());
    return Rec{*n};
  };
  // The second text itself contains ", expected a map": a message cleaned by cutting at the first
  // such words would let the tail "secret" through. In "00ffzz" the first z is at position 4,
  // counted from 0.
  const struct {
    const char* plaintext;
    const char* secret;  // a piece of the plaintext that no message may show
    const char* cause;
  } cases[] = {
      {R"("correct horse battery staple")", "horse", "invalid type: string, expected a map"},
      {R"("x, expected a map, secret")", "secret", "invalid type: string, expected a map"},
      {"987654321", "987654321", "invalid type: integer, expected a map"},
      {"-12.75", "12.75", "invalid type: floating point, expected a map"},
      {R"({"name": 314159265})", "314159265", "invalid type: integer, expected a string at `name`"},
      {R"({"name": ["s3cr3t"]})", "s3cr3t", "invalid type: sequence, expected a string at `name`"},
      {R"({"name": "ok", "key": "00ffzz"})", "'z'", "Invalid character at position 4 at `key`"},
      {R"({"name": "ok", "key": "0"})", "\"0\"", "Odd number of digits at `key`"},
      {R"({"name": "ok"})", "ok", "missing field `key`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plaintext);
    auto enc = file("enc.json");
    auto container = uc::crypto_common::encryption::encrypt_with(uc::crypto_common::encryption::Password("pw"), uc::crypto_common::as_bytes(c.plaintext),
                                                  std::vector<std::uint8_t>(16, 1), {}, 1);
    ASSERT_TRUE(uc::client_server_helpers::write_json_to_file(enc, uc::crypto_common::encryption::to_json(container)));
    Answers a{{"pw"}, {}};
    auto r = uc::client_server_helpers::decrypt_input<Rec>(enc, a.source(), decode);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (uc::crypto_common::Error{"Could not parse decrypted data.", {c.cause}}));
    EXPECT_EQ(r.error().message.find(c.secret), std::string::npos);
  }
}

TEST(PathDisplay, ReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(uc::client_server_helpers::path_display("dir/ké.json"), "dir/ké.json");
  // The literal is split because a hex escape takes all the hex digits that follow, and b is one.
  // The byte ff occurs in no UTF-8 text and becomes U+FFFD, the bytes ef bf bd.
  EXPECT_EQ(uc::client_server_helpers::path_display(std::string("a\xff" "b")), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(uc::client_server_helpers::path_display(std::string("\xc3")), "\xef\xbf\xbd");
  // c0 cannot start a character and af alone is a stray continuation byte, so each gets a
  // replacement of its own: two bytes in, two marks out.
  EXPECT_EQ(uc::client_server_helpers::path_display(std::string("\xc0\xaf")), "\xef\xbf\xbd\xef\xbf\xbd");  // overlong
}

}  // namespace
