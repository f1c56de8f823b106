// Every reader against a table of damaged files: truncated text, wrong versions, wrong types,
// bad hex, points off the curve or outside the subgroup, counts far beyond the data, repeated
// keys in the private data, damaged containers. Each must fail with a message that names the
// field (where there is one), and a failed read must leave the file as it was. Private data
// that is neither the record nor a container reports the container's error: the commands add
// the sentence that names the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "../id_types/fixtures.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/crypto_common/encryption.hpp"

namespace {

namespace fs = std::filesystem;
using namespace uc::id;
using namespace uc::id::test;
using ::testing::HasSubstr;
using uc::json::Json;

// The compressed encoding of a point whose x coordinate is small: the first x for which the
// unchecked decoder gives `on_curve` (no square root: off the curve) or a point on the curve
// outside the prime-order subgroup.
std::string g1_hex(bool on_curve) {
  for (std::uint8_t x = 1; x < 255; ++x) {
    std::array<std::uint8_t, 48> b{};
    b[0] = 0x80;
    b[47] = x;
    auto p = uc::G1::from_compressed_unchecked(b);
    if (!on_curve && !p) return uc::json::hex_encode(b);
    if (on_curve && p && !p->is_in_subgroup()) return uc::json::hex_encode(b);
  }
  ADD_FAILURE() << "no such x";
  return "";
}

enum class Reader { ip, ars, global, id0, id1, use_data };

struct Case {
  std::string name;
  Reader reader;
  std::function<void(Json&)> damage;  // applied to the valid file's JSON; empty: raw text
  std::string raw;                    // used when `damage` is empty
  std::vector<std::string> message;   // fragments of the error's message, in order
};

// What gtest prints for a case (in failures and test listings): its name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MalformedFiles : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "uc_malformed_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

Json valid(Reader r) {
  using uc::json::Version;
  using uc::json::versioned_to_json;
  switch (r) {
    case Reader::ip: return Json(versioned_to_json(Version{0}, to_json(ip_info())));
    case Reader::ars: {
      ArInfos ars;
      for (std::uint32_t id : {1u, 2u}) ars.anonymity_revokers.emplace(ar(id), ar_info(id));
      return Json(versioned_to_json(Version{0}, to_json(ars)));
    }
    case Reader::global: return Json(versioned_to_json(Version{0}, to_json(global_context(2, "g"))));
    case Reader::id0:
      return Json(versioned_to_json(Version{0}, to_json(IdentityObject{pio(), attribute_list(), uc::ps_sig::Signature{g1(3), g1(4)}})));
    case Reader::id1:
      return Json(versioned_to_json(Version{0}, to_json(IdentityObjectV1{pio_v1(), attribute_list(), uc::ps_sig::Signature{g1(3), g1(4)}})));
    case Reader::use_data:
      return Json(to_json(IdObjectUseData{AccCredentialInfo{CredentialHolderInfo{IdCredentials{uc::Value(sc(5))}},
                                                             uc::dodis_yampolskiy_prf::SecretKey{uc::Value(sc(6))}},
                                          uc::ps_sig::SigRetrievalRandomness{uc::Value(sc(7))}}));
  }
  return {};
}

// The reader's error message, or "<read>" when the file was read.
std::string read_error(Reader r, const fs::path& p) {
  auto msg = [](const auto& v) -> std::string {
    if (v) return "<read>";
    std::string m = v.error().message;
    for (const auto& c : v.error().causes) m += " / " + c;
    return m;
  };
  switch (r) {
    case Reader::ip: return msg(uc::read_ip_info(p));
    case Reader::ars: return msg(uc::read_anonymity_revokers(p));
    case Reader::global: return uc::read_global_context(p) ? "<read>" : "<no value>";
    case Reader::id0: return msg(uc::read_id_object(p));
    case Reader::id1: return msg(uc::read_id_object_v1(p));
    case Reader::use_data: {
      uc::PasswordSource ask = [](std::string_view) -> std::expected<uc::SecretString, uc::Error> {
        return uc::SecretString(std::string("wrong password"));
      };
      return msg(uc::decrypt_input<IdObjectUseData>(p, ask));
    }
  }
  return {};
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_P(MalformedFiles, FailsNamingTheFieldAndLeavesTheFile) {
  const Case& c = GetParam();
  std::string text;
  if (c.damage) {
    Json j = valid(c.reader);
    c.damage(j);
    text = j.dump(2);
  } else {
    text = c.raw;
  }
  const fs::path p = dir_ / "input.json";
  std::ofstream(p, std::ios::binary) << text;
  const std::string error = read_error(c.reader, p);
  EXPECT_NE(error, "<read>");
  std::size_t at = 0;
  for (const auto& fragment : c.message) {
    auto found = error.find(fragment, at);
    EXPECT_NE(found, std::string::npos) << "missing \"" << fragment << "\" in: " << error;
    if (found != std::string::npos) at = found + fragment.size();
  }
  EXPECT_EQ(slurp(p), text);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

Json::json_pointer ptr(const char* s) { return Json::json_pointer(s); }
auto set(const char* where, Json value) {
  return [where, value](Json& j) { j[ptr(where)] = value; };
}
auto erase(const char* parent, const char* key) {
  return [parent, key](Json& j) { j[ptr(parent)].erase(key); };
}

std::string truncated(Reader r) {
  std::string t = valid(r).dump(2);
  return t.substr(0, t.size() / 2);
}

// A container of the valid private data, sealed under "right password" with one PBKDF2 round.
Json container() {
  std::array<std::uint8_t, 16> salt{}, iv{};
  salt.fill(3);
  iv.fill(4);
  const std::string plain = valid(Reader::use_data).dump();
  auto c = uc::encryption::encrypt_with(uc::encryption::Password(std::string("right password")),
                                        std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()),
                                        salt, iv, 1);
  return Json(uc::encryption::to_json(c));
}

std::vector<Case> cases() {
  const std::string off_curve = g1_hex(false);
  const std::string outside_subgroup = g1_hex(true);
  const std::string generator_hex = uc::json::base16_encode(g1(1));
  // A generator count of 2^32 - 1 followed by a single pair.
  const std::string huge_generators = "ffffffff" + generator_hex + generator_hex;
  std::vector<Case> out = {
      {"ip_truncated", Reader::ip, {}, truncated(Reader::ip), {"at line"}},
      {"ars_truncated", Reader::ars, {}, truncated(Reader::ars), {"at line"}},
      {"global_truncated", Reader::global, {}, truncated(Reader::global), {"<no value>"}},
      {"id0_truncated", Reader::id0, {}, truncated(Reader::id0), {"at line"}},
      {"id1_truncated", Reader::id1, {}, truncated(Reader::id1), {"at line"}},
      {"use_data_truncated", Reader::use_data, {}, truncated(Reader::use_data), {"at line"}},
      {"empty_file", Reader::ip, {}, "", {"at line 1 column"}},
      {"not_versioned", Reader::ip, {}, R"({"value": {}})", {"missing field `v`"}},
      {"array_wrapper_wrong_length", Reader::ip, {}, "[0]", {"invalid length 1"}},
      {"ip_version_1", Reader::ip, set("/v", 1), {}, {"Invalid identity provider version 1."}},
      {"ars_version_7", Reader::ars, set("/v", 7), {}, {"Invalid anonymity revokers version 7."}},
      {"id1_version_1", Reader::id1, set("/v", 1), {}, {"Invalid identity object version 1."}},
      {"global_version_1", Reader::global, set("/v", 1), {}, {"<no value>"}},
      {"version_negative", Reader::ip, set("/v", -1), {}, {"invalid"}},
      {"ip_identity_as_text", Reader::ip, set("/value/ipIdentity", "0"), {}, {"invalid type: string \"0\"", "`value.ipIdentity`"}},
      {"ip_identity_too_big", Reader::ip, set("/value/ipIdentity", 4294967296), {}, {"`value.ipIdentity`"}},
      {"ip_description_number", Reader::ip, set("/value/ipDescription", 5), {}, {"invalid type", "`value.ipDescription`"}},
      {"ip_missing_cdi_key", Reader::ip, erase("/value", "ipCdiVerifyKey"), {}, {"missing field `ipCdiVerifyKey`"}},
      {"ip_key_bad_hex", Reader::ip, set("/value/ipVerifyKey", "zz"), {}, {"Invalid character 'z' at position 0", "`value.ipVerifyKey`"}},
      {"ip_key_odd_hex", Reader::ip, set("/value/ipVerifyKey", "abc"), {}, {"Odd number of digits", "`value.ipVerifyKey`"}},
      {"ip_key_number", Reader::ip, set("/value/ipVerifyKey", 12), {}, {"A base 16 string.", "`value.ipVerifyKey`"}},
      {"ip_key_truncated", Reader::ip, set("/value/ipVerifyKey", generator_hex), {}, {"failed to fill whole buffer", "`value.ipVerifyKey`"}},
      {"ar_zero_identity", Reader::ars, [](Json& j) { j["value"]["0"] = j["value"]["1"]; }, {}, {"Zero is not a valid ArIdentity."}},
      {"ar_key_off_curve", Reader::ars, set("/value/1/arPublicKey", generator_hex + off_curve), {},
       {"not on the curve", "`value.1.arPublicKey`"}},
      {"ar_key_outside_subgroup", Reader::ars, set("/value/2/arPublicKey", generator_hex + outside_subgroup), {},
       {"not in the prime-order subgroup", "`value.2.arPublicKey`"}},
      {"global_huge_generator_count", Reader::global, set("/value/bulletproofGenerators", huge_generators), {}, {"<no value>"}},
      {"global_key_outside_subgroup", Reader::global, set("/value/onChainCommitmentKey", outside_subgroup + generator_hex), {}, {"<no value>"}},
      {"id0_signature_off_curve", Reader::id0, set("/value/signature", off_curve + generator_hex), {}, {"not on the curve", "`value.signature`"}},
      {"id1_coefficient_outside_subgroup", Reader::id1, set("/value/preIdentityObject/prfKeySharingCoeffCommitments/1", outside_subgroup), {},
       {"not in the prime-order subgroup", "`value.preIdentityObject.prfKeySharingCoeffCommitments.1`"}},
      {"id1_huge_range_proof_count", Reader::id1,
       [](Json& j) {
         // The proof's range-proof count (8 bytes after 32 + 6 * 32 bytes) set to 2^64 - 1.
         std::string h = j["value"]["preIdentityObject"]["proofsOfKnowledge"];
         h.replace(2 * (32 + 6 * 32), 16, std::string(16, 'f'));
         j["value"]["preIdentityObject"]["proofsOfKnowledge"] = h;
       },
       {}, {"failed to fill whole buffer", "`value.preIdentityObject.proofsOfKnowledge`"}},
      {"id1_max_accounts_too_big", Reader::id1, set("/value/attributeList/maxAccounts", 256), {}, {"`value.attributeList.maxAccounts`"}},
      {"id1_bad_year_month", Reader::id1, set("/value/attributeList/validTo", "202213"), {}, {"`value.attributeList.validTo`"}},
      {"id1_unknown_attribute", Reader::id1, set("/value/attributeList/chosenAttributes/nickname", "x"), {}, {"`value.attributeList.chosenAttributes"}},
      {"id1_attribute_too_long", Reader::id1, set("/value/attributeList/chosenAttributes/firstName", std::string(32, 'a')), {},
       {"`value.attributeList.chosenAttributes.firstName`"}},
      {"id0_threshold_text", Reader::id0, set("/value/preIdentityObject/choiceArData/threshold", "1"), {},
       {"invalid type", "`value.preIdentityObject.choiceArData.threshold`"}},
      {"use_data_scalar_not_below_r", Reader::use_data,
       set("/aci/prfKey", "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001"), {}, {"missing field `metadata`"}},
      {"use_data_missing_randomness", Reader::use_data, erase("", "randomness"), {}, {"missing field `metadata`"}},
      {"use_data_duplicate_key", Reader::use_data, {},
       R"({"aci": {"credentialHolderInformation": {"idCredSecret": ")" + std::string(63, '0') + "1" +
           R"("}, "prfKey": ")" + std::string(64, '0') + R"(", "prfKey": ")" + std::string(64, '0') + R"("}, "randomness": ")" +
           std::string(63, '0') + R"(2"})",
       {"duplicate field `prfKey`"}},  // the strict parse fails before either record is tried
      {"container_iv_15_bytes", Reader::use_data, {}, [] {
         Json c = container();
         c["metadata"]["initializationVector"] = "AAAAAAAAAAAAAAAAAAAA";  // 15 bytes
         return c.dump();
       }(), {"Data of incorrect length."}},
      {"container_iv_17_bytes", Reader::use_data, {}, [] {
         Json c = container();
         c["metadata"]["initializationVector"] = "AAAAAAAAAAAAAAAAAAAAAAA=";  // 17 bytes
         return c.dump();
       }(), {"Data of incorrect length."}},
      {"container_bad_base64", Reader::use_data, {}, [] {
         Json c = container();
         c["cipherText"] = "!!!!";
         return c.dump();
       }(), {"cipherText"}},
      {"container_foreign_method", Reader::use_data, {}, [] {
         Json c = container();
         c["metadata"]["encryptionMethod"] = "AES-128";
         return c.dump();
       }(), {"encryptionMethod"}},
      {"container_wrong_password", Reader::use_data, {}, container().dump(), {"Could not decrypt data.", "Decryption error."}},
  };
  return out;
}

TEST(MalformedFilesTable, CasesPrintAsTheirNames) {
  EXPECT_EQ(::testing::PrintToString(cases().front()), cases().front().name);
}

INSTANTIATE_TEST_SUITE_P(Readers, MalformedFiles, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
