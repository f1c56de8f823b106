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
using uc::crypto_common::json::Json;

// The compressed encoding of a point whose x coordinate is small: the first x for which the
// unchecked decoder gives `on_curve` (no square root: off the curve) or a point on the curve
// outside the prime-order subgroup.
std::string g1_hex(bool on_curve) {
  // x takes the values 1 to 254 in the last of the 48 big-endian bytes; 0x80 in the first byte
  // marks the compressed form. Two searches share the loop: with on_curve false the first x that
  // fails to decode is returned, with true the first that decodes but lies outside the subgroup.
  // The second needs the unchecked decoder, because a checking one would refuse the point.
  for (std::uint8_t x = 1; x < 255; ++x) {
    std::array<std::uint8_t, 48> b{};
    b[0] = 0x80;
    b[47] = x;
    auto p = uc::curve_arithmetic::G1::from_compressed_unchecked(b);
    if (!on_curve && !p) return uc::crypto_common::json::hex_encode(b);
    if (on_curve && p && !p->is_in_subgroup()) return uc::crypto_common::json::hex_encode(b);
  }
  ADD_FAILURE() << "no such x";
  return "";
}

// The names of the nesting cases contain these values as numbers (nested_60000_objects_0 for ip).
// valid() and read_error() have a branch for each value, so a new reader must be added in both.
enum class Reader { ip, ars, global, id0, id1, use_data };

struct Case {
  // Also becomes part of the gtest name, so it must be unique within its table and may hold only
  // letters, digits and underscores.
  std::string name;
  Reader reader;
  std::function<void(Json&)> damage;  // applied to the valid file's JSON; empty: raw text
  std::string raw;                    // used when `damage` is empty
  std::vector<std::string> message;   // fragments of the error's message, in order
};

// What gtest prints for a case (in failures and test listings): its name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Gives each test a folder that starts out empty. Only the TEST_P test has a parameter; the TEST_F
// test further down shares the folder handling and must not call GetParam().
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

// Builds the complete JSON for a reader from the fixtures, which a case then damages. Except for
// the private data, the content sits under "value" beside a version 0, so paths into it start with
// /value; those of use_data start at the root, as in /aci/prfKey.
Json valid(Reader r) {
  using uc::crypto_common::json::Version;
  using uc::crypto_common::json::versioned_to_json;
  switch (r) {
    case Reader::ip: return Json(versioned_to_json(Version{0}, to_json(ip_info())));
    case Reader::ars: {
      ArInfos ars;
      // The cases address these two revokers by their keys, /value/1 and /value/2, so both
      // identities must stay as they are.
      for (std::uint32_t id : {1u, 2u}) ars.anonymity_revokers.emplace(ar(id), ar_info(id));
      return Json(versioned_to_json(Version{0}, to_json(ars)));
    }
    case Reader::global: return Json(versioned_to_json(Version{0}, to_json(global_context(2, "g"))));
    case Reader::id0:
      return Json(versioned_to_json(Version{0}, to_json(IdentityObject{pio(), attribute_list(), uc::ps_sig::Signature{g1(3), g1(4)}})));
    case Reader::id1:
      return Json(versioned_to_json(Version{0}, to_json(IdentityObjectV1{pio_v1(), attribute_list(), uc::ps_sig::Signature{g1(3), g1(4)}})));
    case Reader::use_data:
      return Json(to_json(IdObjectUseData{AccCredentialInfo{CredentialHolderInfo{IdCredentials{uc::curve_arithmetic::Value(sc(5))}},
                                                             uc::dodis_yampolskiy_prf::SecretKey{uc::curve_arithmetic::Value(sc(6))}},
                                          uc::ps_sig::SigRetrievalRandomness{uc::curve_arithmetic::Value(sc(7))}}));
  }
  return {};
}

// The reader's error message, or "<read>" when the file was read.
std::string read_error(Reader r, const fs::path& p) {
  // Generic, because the readers return different types around the same kind of error. Causes are
  // appended with " / ", so one string holds all that a case may look for, as in "Could not
  // decrypt data. / Decryption error.".
  auto msg = [](const auto& v) -> std::string {
    if (v) return "<read>";
    std::string m = v.error().message;
    for (const auto& c : v.error().causes) m += " / " + c;
    return m;
  };
  switch (r) {
    case Reader::ip: return msg(uc::client_server_helpers::read_ip_info(p));
    case Reader::ars: return msg(uc::client_server_helpers::read_anonymity_revokers(p));
    case Reader::global: return msg(uc::client_server_helpers::read_global_context(p));
    case Reader::id0: return msg(uc::client_server_helpers::read_id_object(p));
    case Reader::id1: return msg(uc::client_server_helpers::read_id_object_v1(p));
    case Reader::use_data: {
      // This is not the password that container() seals with, so a container that passes its
      // checks ends in a decryption error. A container case that expects another message therefore
      // shows that the file was refused before decryption.
      uc::client_server_helpers::PasswordSource ask = [](std::string_view) -> std::expected<uc::crypto_common::SecretBuffer, uc::crypto_common::Error> {
        return uc::crypto_common::SecretBuffer(std::string("wrong password"));
      };
      return msg(uc::client_server_helpers::decrypt_input<IdObjectUseData>(p, ask));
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
  // "<read>" is what read_error returns on success. Damage that had no effect, such as erasing a
  // key that is not there, shows up here as a file that was read.
  EXPECT_NE(error, "<read>");
  // Each search starts behind the previous hit, so the fragments must appear in the given order
  // without overlap. For the wrong password the first fragment is found at 0 and has 23
  // characters; the second is then searched from 23 and found at 26, after " / ". A fragment that
  // is not found leaves the position where it was.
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
  // Writing through a pointer creates an object member that is not there yet, which is how the
  // unknown attribute "nickname" gets in. `where` is kept as a bare pointer, so callers must pass
  // text that lives as long as the case, as string literals do.
  return [where, value](Json& j) { j[ptr(where)] = value; };
}
auto erase(const char* parent, const char* key) {
  return [parent, key](Json& j) { j[ptr(parent)].erase(key); };
}

std::string truncated(Reader r) {
  std::string t = valid(r).dump(2);
  // The text is one object whose closing brace is its last character, so half of it cannot be
  // complete JSON and the parser has a position to report.
  return t.substr(0, t.size() / 2);
}

// A container of the valid private data, sealed under "right password" with one PBKDF2 round.
Json container() {
  std::array<std::uint8_t, 16> salt{}, iv{};
  salt.fill(3);
  iv.fill(4);
  const std::string plain = valid(Reader::use_data).dump();
  auto c = uc::crypto_common::encryption::encrypt_with(uc::crypto_common::encryption::Password(std::string("right password")),
                                        std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()),
                                        salt, iv, 1);
  return Json(uc::crypto_common::encryption::to_json(c));
}

std::vector<Case> cases() {
  // A compressed G1 point takes 48 bytes, or 96 hex digits. A revoker's key is written as two of
  // them, so joining the generator with one of these points puts the fault in one half and leaves
  // the other half good.
  const std::string off_curve = g1_hex(false);
  const std::string outside_subgroup = g1_hex(true);
  const std::string generator_hex = uc::crypto_common::json::base16_encode(g1(1));
  // A generator count of 2^32 - 1 followed by a single pair.
  const std::string huge_generators = "ffffffff" + generator_hex + generator_hex;
  // In a row, {} in third place means that the fourth holds the file's text; otherwise the third
  // edits a valid file. Most container rows build their text with a lambda called on the spot. The
  // huge generator count stands before a single pair, so a reader that reserved room by the count
  // alone would ask for billions of points.
  std::vector<Case> out = {
      {"ip_truncated", Reader::ip, {}, truncated(Reader::ip), {"at line"}},
      {"ars_truncated", Reader::ars, {}, truncated(Reader::ars), {"at line"}},
      {"global_truncated", Reader::global, {}, truncated(Reader::global), {"at line"}},
      {"id0_truncated", Reader::id0, {}, truncated(Reader::id0), {"at line"}},
      {"id1_truncated", Reader::id1, {}, truncated(Reader::id1), {"at line"}},
      {"use_data_truncated", Reader::use_data, {}, truncated(Reader::use_data), {"at line"}},
      {"empty_file", Reader::ip, {}, "", {"at line 1 column"}},
      {"not_versioned", Reader::ip, {}, R"({"value": {}})", {"missing field `v`"}},
      {"array_wrapper_wrong_length", Reader::ip, {}, "[0]", {"invalid length 1"}},
      {"ip_version_1", Reader::ip, set("/v", 1), {}, {"Invalid identity provider version 1."}},
      {"ars_version_7", Reader::ars, set("/v", 7), {}, {"Invalid anonymity revokers version 7."}},
      {"id1_version_1", Reader::id1, set("/v", 1), {}, {"Invalid identity object version 1."}},
      {"global_version_1", Reader::global, set("/v", 1), {}, {"Invalid cryptographic parameters version 1."}},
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
      {"global_huge_generator_count", Reader::global, set("/value/bulletproofGenerators", huge_generators), {}, {"`value.bulletproofGenerators`"}},
      {"global_key_outside_subgroup", Reader::global, set("/value/onChainCommitmentKey", outside_subgroup + generator_hex), {},
       {"not in the prime-order subgroup", "`value.onChainCommitmentKey`"}},
      {"id0_signature_off_curve", Reader::id0, set("/value/signature", off_curve + generator_hex), {}, {"not on the curve", "`value.signature`"}},
      {"id1_coefficient_outside_subgroup", Reader::id1, set("/value/preIdentityObject/prfKeySharingCoeffCommitments/1", outside_subgroup), {},
       {"not in the prime-order subgroup", "`value.preIdentityObject.prfKeySharingCoeffCommitments.1`"}},
      {"id1_huge_range_proof_count", Reader::id1,
       [](Json& j) {
         // The proof's range-proof count (8 bytes after 32 + 6 * 32 bytes) set to 2^64 - 1.
         std::string h = j["value"]["preIdentityObject"]["proofsOfKnowledge"];
         // Two hex digits stand for one byte, so the count starts at digit 2 * (32 + 192) = 448
         // and its 8 bytes take 16 digits. The replacement has the same length, which leaves the
         // rest of the proof in its place.
         h.replace(2 * (32 + 6 * 32), 16, std::string(16, 'f'));
         j["value"]["preIdentityObject"]["proofsOfKnowledge"] = h;
       },
       {}, {"at most one per chosen anonymity revoker (255) is possible.", "`value.preIdentityObject.proofsOfKnowledge`"}},
      {"id1_max_accounts_too_big", Reader::id1, set("/value/attributeList/maxAccounts", 256), {}, {"`value.attributeList.maxAccounts`"}},
      {"id1_bad_year_month", Reader::id1, set("/value/attributeList/validTo", "202213"), {}, {"`value.attributeList.validTo`"}},
      {"id1_unknown_attribute", Reader::id1, set("/value/attributeList/chosenAttributes/nickname", "x"), {}, {"`value.attributeList.chosenAttributes"}},
      {"id1_attribute_too_long", Reader::id1, set("/value/attributeList/chosenAttributes/firstName", std::string(32, 'a')), {},
       {"`value.attributeList.chosenAttributes.firstName`"}},
      {"id0_threshold_text", Reader::id0, set("/value/preIdentityObject/choiceArData/threshold", "1"), {},
       {"invalid type", "`value.preIdentityObject.choiceArData.threshold`"}},
      {"use_data_scalar_not_below_r", Reader::use_data,
       set("/aci/prfKey", "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001"), {}, {"`aci.prfKey`"}},
      {"use_data_missing_randomness", Reader::use_data, erase("", "randomness"), {}, {"missing field `randomness`"}},
      {"use_data_duplicate_key", Reader::use_data, {},
       R"({"aci": {"credentialHolderInformation": {"idCredSecret": ")" + std::string(63, '0') + "1" +
           R"("}, "prfKey": ")" + std::string(64, '0') + R"(", "prfKey": ")" + std::string(64, '0') + R"("}, "randomness": ")" +
           std::string(63, '0') + R"(2"})",
       {"duplicate field `prfKey`"}},  // the strict parse fails before either record is tried
      {"container_iv_15_bytes", Reader::use_data, {}, [] {
         Json c = container();
         // Four base64 characters give three bytes, so these 20 give 15, one short of the 16 that
         // the vector must have. The next case has 24 characters with one padding sign, 18 - 1 =
         // 17 bytes, and so tests the other side.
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
      // Bounds of the container, judged before the password is asked or a key derived.
      {"container_iterations_above_limit", Reader::use_data, {}, [] {
         Json c = container();
         // One above the limit. The file itself sets this number, so without a limit it could keep
         // the key derivation busy for a very long time.
         c["metadata"]["iterations"] = 10000001;
         return c.dump();
       }(), {"The PBKDF2 iteration count 10000001 is above the limit of 10000000.", "`metadata.iterations`"}},
      {"container_ciphertext_not_whole_blocks", Reader::use_data, {}, [] {
         Json c = container();
         c["cipherText"] = "AAAAAAAAAAAAAAAAAAAAAAA=";  // 17 bytes
         return c.dump();
       }(), {"invalid length 17, expected a positive multiple of 16 bytes", "`cipherText`"}},
      {"container_empty_ciphertext", Reader::use_data, {}, [] {
         Json c = container();
         c["cipherText"] = "";
         return c.dump();
       }(), {"invalid length 0", "`cipherText`"}},
      {"container_salt_too_long", Reader::use_data, {}, [] {
         Json c = container();
         // 1368 / 4 * 3 = 1026. Text without padding gives multiples of three bytes: 1023 would
         // still fit into 1024, and 1026 is the next.
         c["metadata"]["salt"] = std::string(1368, 'A');  // 1026 bytes
         return c.dump();
       }(), {"invalid length 1026, expected a salt of at most 1024 bytes", "`metadata.salt`"}},
  };
  // Nesting far deeper than any file: refused by every reader (before the fix a stack
  // overflow), objects and arrays alike.
  for (Reader r : {Reader::ip, Reader::ars, Reader::global, Reader::id0, Reader::id1, Reader::use_data}) {
    for (bool objects : {true, false}) {
      std::string text = "{\"v\": 0, \"value\": ";
      for (int i = 0; i < 60000; ++i) text += objects ? "{\"a\": " : "[";
      text += "1";
      for (int i = 0; i < 60000; ++i) text += objects ? "}" : "]";
      text += "}";
      // The number of the reader keeps the 12 names apart. The fragment stops before the column,
      // because a level takes six characters as an object and one as an array, so the limit is
      // passed at different columns.
      out.push_back({"nested_60000_" + std::string(objects ? "objects_" : "arrays_") + std::to_string(static_cast<int>(r)),
                     r, {}, std::move(text), {"JSON nested deeper than 64 levels at line 1 column "}});
    }
  }
  // The text before the brackets has 18 characters and its outer object is level 1. The 64
  // brackets are levels 2 to 65, so the last of them is the first one too deep, and it stands at
  // column 18 + 64 = 82.
  std::string sixty_five = "{\"v\": 0, \"value\": " + std::string(64, '[') + std::string(64, ']') + "}";
  out.push_back({"nested_65_levels", Reader::ip, {}, sixty_five, {"JSON nested deeper than 64 levels at line 1 column 82"}});
  // One bracket fewer makes 1 + 63 = 64 levels, which is just allowed. The error now comes from
  // reading the record, at `value.0`, so the parser has let the text through.
  std::string sixty_four = "{\"v\": 0, \"value\": " + std::string(63, '[') + std::string(63, ']') + "}";
  out.push_back({"nested_64_levels_read", Reader::ip, {}, sixty_four, {"invalid type: sequence", "`value.0`"}});
  // Brackets inside strings (an escaped quote among them) do not count: the file is read and
  // fails only at the field that was made wrong.
  out.push_back({"brackets_in_strings", Reader::ip,
                 [](Json& j) {
                   // If they counted, these 200 brackets would go far past 64 levels. dump writes
                   // the quote as an escaped one, and a scanner that took it for the end of the
                   // string would count the 100 braces after it.
                   j["value"]["ipDescription"]["name"] = std::string(100, '[') + "\"" + std::string(100, '{');
                   j["value"]["ipIdentity"] = "0";
                 },
                 {}, {"invalid type: string \"0\"", "`value.ipIdentity`"}});
  return out;
}

// The identity point where a key or a generator is expected, counts beyond the sane bounds,
// and identity objects whose parts disagree with the revokers chosen.
std::vector<Case> unsafe_cases() {
  // The identity in compressed form: 48 bytes, with the bits for compression and infinity set in
  // the first and zeros after it. It is a proper element of the subgroup, so checks for curve and
  // subgroup do not stop it and it needs a rule of its own.
  const std::string identity = "c0" + std::string(94, '0');
  const std::string generator_hex = uc::crypto_common::json::base16_encode(g1(1));
  // Overwrites as many digits as the replacement has, starting at the given one, so the length and
  // all that follows stay the same. Offsets count hex digits, two for each byte. The inner lambda
  // captures copies because it is called long after hex_at has returned.
  auto hex_at = [](const char* where, std::size_t digit, std::string replacement) {
    return [=](Json& j) {
      std::string h = j[ptr(where)];
      h.replace(digit, replacement.size(), replacement);
      j[ptr(where)] = h;
    };
  };
  // 4097 entries, one above the limit, each an empty object. As {} is no complete revoker, the
  // expected message about the number shows that the count is judged before the entries are read.
  auto many_ars = [] {
    std::string t = "{\"v\": 0, \"value\": {";
    for (int i = 1; i <= 4097; ++i) t += (i > 1 ? ",\"" : "\"") + std::to_string(i) + "\": {}";
    return t + "}}";
  };
  // Offsets add up from the layout: ys[0] of the provider's key starts at digit 96 + 192 + 8 =
  // 296, generator pair 1 at 8 + 2 * 96 = 200. The count 00000401 is 1025 and 00001001 is 4097,
  // each one above its limit. No points are added to match, so the count must be judged before the
  // data runs out. The id1 cases start from revokers 9 and 10 with threshold 2, the id0 cases from
  // revoker 1 alone.
  const std::vector<Case> out = {
      {"ar_key_identity", Reader::ars, set("/value/1/arPublicKey", generator_hex + identity), {},
       {"The identity point is not allowed in an anonymity revoker's public key.", "`value.1.arPublicKey`"}},
      {"ar_generator_identity", Reader::ars, set("/value/2/arPublicKey", identity + generator_hex), {},
       {"The identity point is not allowed in an anonymity revoker's public key.", "`value.2.arPublicKey`"}},
      {"ar_key_and_identity_differ", Reader::ars, set("/value/1/arIdentity", 7), {},
       {"The anonymity revoker under the key 1 has the arIdentity 7; the two must be equal.", "`value.1.arIdentity`"}},
      {"ars_too_many", Reader::ars, {}, many_ars(), {"The list holds 4097 anonymity revokers; at most 4096 are accepted."}},
      // The provider's key: g (96 digits), g~ (192), the count of ys (8), then ys[0].
      {"ip_key_g_identity", Reader::ip, hex_at("/value/ipVerifyKey", 0, identity), {},
       {"The identity point is not allowed in the identity provider's public key.", "`value.ipVerifyKey`"}},
      {"ip_key_y_identity", Reader::ip, hex_at("/value/ipVerifyKey", 96 + 192 + 8, identity), {},
       {"The identity point is not allowed in the identity provider's public key.", "`value.ipVerifyKey`"}},
      {"ip_key_too_many_generators", Reader::ip, hex_at("/value/ipVerifyKey", 96 + 192, "00000401"), {},
       {"The identity provider's key holds 1025 message generators; at most 1024 are accepted.", "`value.ipVerifyKey`"}},
      {"ip_cdi_key_identity", Reader::ip, set("/value/ipCdiVerifyKey", "01" + std::string(62, '0')), {},
       {"The identity point is not allowed in the identity provider's account-signing key.", "`value.ipCdiVerifyKey`"}},
      {"global_commitment_key_identity", Reader::global, hex_at("/value/onChainCommitmentKey", 96, identity), {},
       {"The identity point is not allowed in the commitment key.", "`value.onChainCommitmentKey`"}},
      {"global_generator_identity", Reader::global, hex_at("/value/bulletproofGenerators", 8 + 2 * 96, identity), {},
       {"The identity point is not allowed in bulletproof generator pair 1.", "`value.bulletproofGenerators`"}},
      {"global_too_many_generators", Reader::global, hex_at("/value/bulletproofGenerators", 0, "00001001"), {},
       {"The cryptographic parameters hold 4097 bulletproof generator pairs; at most 4096 are accepted.",
        "`value.bulletproofGenerators`"}},
      {"id0_threshold_zero", Reader::id0, set("/value/preIdentityObject/choiceArData/threshold", 0), {},
       {"The revocation threshold 0 is not between 1 and the number of chosen anonymity revokers (1).",
        "`value.preIdentityObject.choiceArData.threshold`"}},
      {"id1_threshold_above_revokers", Reader::id1, set("/value/preIdentityObject/choiceArData/threshold", 3), {},
       {"The revocation threshold 3 is not between 1 and the number of chosen anonymity revokers (2).",
        "`value.preIdentityObject.choiceArData.threshold`"}},
      {"id1_no_revokers", Reader::id1, set("/value/preIdentityObject/choiceArData/arIdentities", Json::array()), {},
       {"The revocation threshold 2 is not between 1 and the number of chosen anonymity revokers (0).",
        "`value.preIdentityObject.choiceArData.threshold`"}},
      {"id1_shares_of_other_revokers", Reader::id1, set("/value/preIdentityObject/choiceArData/arIdentities", Json{9, 11}), {},
       {"The anonymity revokers of ipArData (9, 10) are not the chosen ones of choiceArData (9, 11).",
        "`value.preIdentityObject.ipArData`"}},
      {"id0_share_missing", Reader::id0, erase("/value/preIdentityObject/ipArData", "1"), {},
       {"The anonymity revokers of ipArData () are not the chosen ones of choiceArData (1).", "`value.preIdentityObject.ipArData`"}},
      {"id1_coefficients_not_threshold", Reader::id1,
       [](Json& j) { j["value"]["preIdentityObject"]["prfKeySharingCoeffCommitments"].erase(1); }, {},
       {"There are 1 commitments to the sharing coefficients; the threshold 2 needs exactly 2.",
        "`value.preIdentityObject.prfKeySharingCoeffCommitments`"}},
      // The range-proof count (16 digits after the challenge and six scalars) set to 1.
      {"id1_range_proofs_not_one_per_revoker", Reader::id1,
       hex_at("/value/preIdentityObject/proofsOfKnowledge", 2 * (32 + 6 * 32), "0000000000000001"), {},
       {"The proofs hold 1 range proofs; there is one per chosen anonymity revoker (2).",
        "`value.preIdentityObject.proofsOfKnowledge`"}},
  };
  return out;
}

TEST(MalformedFilesTable, CasesPrintAsTheirNames) {
  EXPECT_EQ(::testing::PrintToString(cases().front()), cases().front().name);
}

INSTANTIATE_TEST_SUITE_P(Readers, MalformedFiles, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });
// Runs the same test over the second table, so its rows meet the same checks. The prefix keeps the
// two sets apart, as in Readers/MalformedFiles and UnsafeKeysAndCounts/MalformedFiles, and the
// lambda ends each test name with the row's name.
INSTANTIATE_TEST_SUITE_P(UnsafeKeysAndCounts, MalformedFiles, ::testing::ValuesIn(unsafe_cases()),
                         [](const auto& info) { return info.param.name; });

// Inputs beyond 16 MiB are refused before they are parsed: a regular file by its size, a
// device that never ends after one byte past the limit. A file of exactly the limit is read.
TEST_F(MalformedFiles, InputsLargerThanTheLimitAreRefusedBeforeParsing) {
  const std::string too_large = "The file is larger than 16 MiB (16777216 bytes).";
  const fs::path big = dir_ / "big.json";
  {
    std::ofstream f(big, std::ios::binary);
    f << "{}";
  }
  fs::resize_file(big, uc::client_server_helpers::max_input_file_bytes + 1);  // sparse: costs no disk
  for (Reader r : {Reader::ip, Reader::ars, Reader::global, Reader::id0, Reader::id1, Reader::use_data}) {
    SCOPED_TRACE(static_cast<int>(r));
    // EndsWith leaves room for a sentence in front, such as the one decrypt_input puts before the
    // cause when it cannot read a file.
    EXPECT_THAT(read_error(r, big), ::testing::EndsWith(too_large));
    // A device has no size to judge by, so the limit must also be applied while reading; otherwise
    // the read would never end.
    EXPECT_THAT(read_error(r, "/dev/zero"), ::testing::EndsWith(too_large));
  }
  EXPECT_EQ(fs::file_size(big), uc::client_server_helpers::max_input_file_bytes + 1);

  // Exactly the limit: read, and refused only for what it holds.
  std::string text = R"({"v": 0, "value": {}})";
  // Blanks after the closing brace are allowed in JSON, so padding the text to 16777216 bytes
  // changes its size but not its meaning.
  text.resize(uc::client_server_helpers::max_input_file_bytes, ' ');
  std::ofstream(dir_ / "limit.json", std::ios::binary) << text;
  // An error about the content, here the first thing missing from the empty "value", shows that
  // the file passed the size limit and was parsed.
  EXPECT_EQ(read_error(Reader::ip, dir_ / "limit.json"), "missing field `ipIdentity` at `value`");
}

}  // namespace
