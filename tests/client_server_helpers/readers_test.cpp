/*
 * Checks the readers of versioned JSON files, both on good records and on the exact error texts.
 * The fixture gives each test its own temporary folder. Files get there in two ways: a record is
 * wrapped with a version and written by the library, or raw text is stored as it is, for input the
 * library's writer would not produce. The test then passes the path to a reader and compares the
 * record or the message that comes back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "../id_types/fixtures.hpp"
#include "uc/client_server_helpers/io.hpp"

namespace {

namespace fs = std::filesystem;
using namespace uc::id;
using namespace uc::id::test;
using uc::crypto_common::json::Json;
using uc::crypto_common::json::OrderedJson;
using uc::crypto_common::json::Version;

class ReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "uc_readers_test_XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the path can be copied to dir_ only
    // after this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The version is written as given, whatever the record type, so a test can pair a good record
  // with a wrong version. EXPECT is used because ASSERT cannot return from a function that has a
  // result.
  template <class T>
  fs::path versioned(const std::string& name, const T& value, std::uint32_t v = 0) {
    auto p = dir_ / name;
    EXPECT_TRUE(uc::client_server_helpers::write_json_to_file(p, uc::crypto_common::json::versioned_to_json(Version{v}, to_json(value))));
    return p;
  }
  fs::path text(const std::string& name, std::string_view t) {
    auto p = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the text is on file before a
    // reader opens it.
    std::ofstream(p) << t;
    return p;
  }

  fs::path dir_;
};

TEST_F(ReadersTest, EachReaderReadsItsVersionedRecord) {
  auto ip = ip_info();
  // A result that holds an error never equals a record, so a failed read fails here too.
  EXPECT_EQ(uc::client_server_helpers::read_ip_info(versioned("ip.json", ip)), ip);

  ArInfos ars;
  for (std::uint32_t id : {1u, 2u, 10u}) ars.anonymity_revokers.emplace(ar(id), ar_info(id));
  EXPECT_EQ(uc::client_server_helpers::read_anonymity_revokers(versioned("ars.json", ars)), ars);

  // The é is not ASCII and must survive both writing and reading.
  auto gc = global_context(4, "genesis é");
  EXPECT_EQ(uc::client_server_helpers::read_global_context(versioned("global.json", gc)), gc);

  IdentityObject obj0{pio(), attribute_list(), uc::ps_sig::Signature{g1(3), g1(4)}};
  EXPECT_EQ(uc::client_server_helpers::read_id_object(versioned("id0.json", obj0)), obj0);
  IdentityObjectV1 obj1{pio_v1(), attribute_list(), uc::ps_sig::Signature{g1(3), g1(4)}};
  EXPECT_EQ(uc::client_server_helpers::read_id_object_v1(versioned("id1.json", obj1)), obj1);
}

TEST_F(ReadersTest, VersionOtherThanZeroFailsEveryReader) {
  IdentityObjectV1 obj1{pio_v1(), attribute_list(), uc::ps_sig::Signature{g1(3), g1(4)}};
  ArInfos ars;
  ars.anonymity_revokers.emplace(ar(1), ar_info(1));
  EXPECT_EQ(uc::client_server_helpers::read_ip_info(versioned("ip.json", ip_info(), 1)).error().message,
            "Invalid identity provider version 1.");
  EXPECT_EQ(uc::client_server_helpers::read_anonymity_revokers(versioned("ars.json", ars, 2)).error().message,
            "Invalid anonymity revokers version 2.");
  EXPECT_EQ(uc::client_server_helpers::read_id_object_v1(versioned("id1.json", obj1, 1)).error().message,
            "Invalid identity object version 1.");
  // A V1 record with the largest 32-bit version goes to the other reader; the version is still
  // what gets reported.
  EXPECT_EQ(uc::client_server_helpers::read_id_object(versioned("id1b.json", obj1, 4294967295u)).error().message,
            "Invalid identity object version 4294967295.");
  EXPECT_EQ(uc::client_server_helpers::read_global_context(versioned("global.json", global_context(1, "g"), 1)).error().message,
            "Invalid cryptographic parameters version 1.");
}

TEST_F(ReadersTest, GlobalContextSaysWhyItFailed) {
  struct Case {
    uc::client_server_helpers::Path path;
    std::string message;
  };
  // Only a part of each message is compared, so the column of the syntax error is left open.
  for (const Case& c : std::vector<Case>{
           {dir_ / "absent.json", "No such file or directory (os error 2)"},
           {text("bad.json", "{\"v\": 0,"), "at line 1 column"},
           {text("wrong.json", R"({"v": 0, "value": {}})"), "missing field `onChainCommitmentKey` at `value`"},
       }) {
    auto r = uc::client_server_helpers::read_global_context(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_THAT(r.error().message, ::testing::HasSubstr(c.message));
  }
}

TEST_F(ReadersTest, DecodingErrorsNameTheFieldInTheFile) {
  Json j = Json(uc::crypto_common::json::versioned_to_json(Version{0}, to_json(ip_info())));
  j["value"].erase("ipCdiVerifyKey");
  auto p = text("ip.json", j.dump());
  EXPECT_EQ(uc::client_server_helpers::read_ip_info(p).error().message, "missing field `ipCdiVerifyKey` at `value`");
  // The erased field returns with a bad value, so the error now concerns its content, not its
  // absence.
  j["value"]["ipCdiVerifyKey"] = "0200000000000000000000000000000000000000000000000000000000000000";
  p = text("ip2.json", j.dump());
  EXPECT_EQ(uc::client_server_helpers::read_ip_info(p).error().message, "signature error at `value.ipCdiVerifyKey`");
  EXPECT_EQ(uc::client_server_helpers::read_ip_info(dir_ / "absent.json").error().message, "No such file or directory (os error 2)");
  // The first value ends at column 21 and a space follows, so the second opening brace is at
  // column 23.
  EXPECT_EQ(uc::client_server_helpers::read_id_object(text("t.json", "{\"v\": 0, \"value\": {}} {}")).error().message,
            "syntax error: unexpected text after the value at line 1 column 23");
}

}  // namespace
