// Writes the seed corpora of the fuzz targets: valid encodings and files of sample records,
// one folder per target below the given folder. Each input starts with the selector byte of
// its target where the target has one.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "uc/account_address/account_address.hpp"
#include "uc/crypto_common/encryption.hpp"
#include "uc/crypto_common/json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace uc;

using uc::curve_arithmetic::G1, uc::curve_arithmetic::G2, uc::curve_arithmetic::Scalar,
    uc::curve_arithmetic::Value;

using uc::crypto_common::ByteBuffer, uc::crypto_common::VerifyKey, uc::crypto_common::to_bytes;
namespace encryption = uc::crypto_common::encryption;
namespace json = uc::crypto_common::json;

using namespace uc::id;
using namespace uc::id::test;

// Set from the command line before the first call of put, which builds its paths from it.
fs::path root;
// Counts calls of put, so a name used twice in one folder would count twice but leave one file.
int written = 0;

// Creates the target's folder on demand and replaces a file of the same name. The stream is a
// temporary, so the file is flushed and closed at the end of the statement.
void put(const std::string& target, const std::string& name, std::vector<std::uint8_t> bytes) {
  fs::create_directories(root / target);
  std::ofstream(root / target / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ++written;
}

// The targets that take a selector read it from the first byte and decode the rest, so it goes in
// front of the finished encoding.
std::vector<std::uint8_t> with_selector(std::uint8_t selector, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> out{selector};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// Copies the characters alone, without a terminating zero, which a text reader would see as an
// extra character.
std::vector<std::uint8_t> text_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Takes the JSON by value: a caller's document is copied, while a temporary is moved into the
// version 0 envelope.
template <class J>
std::vector<std::uint8_t> versioned_file(std::uint8_t selector, J value) {
  return with_selector(selector, text_bytes(json::to_pretty(json::versioned_to_json(json::Version{0}, std::move(value)))));
}

// Built from fixed scalars, so the plain text and the encrypted container below hold equal
// records.
IdObjectUseData use_data() {
  return IdObjectUseData{AccCredentialInfo{CredentialHolderInfo{IdCredentials{Value(sc(5))}},
                                           dodis_yampolskiy_prf::SecretKey{Value(sc(6))}},
                         ps_sig::SigRetrievalRandomness{Value(sc(7))}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds <folder>\n";
    return 2;
  }
  root = argv[1];

  put("fuzz_curve", "g1", with_selector(0, to_bytes(g1(1))));
  // The identity is a special case of the point encoding, so both groups get a seed for it.
  put("fuzz_curve", "g1_identity", with_selector(0, to_bytes(G1::identity())));
  put("fuzz_curve", "g2", with_selector(1, to_bytes(g2(2))));
  put("fuzz_curve", "g2_identity", with_selector(1, to_bytes(G2::identity())));
  put("fuzz_curve", "scalar", with_selector(2, to_bytes(sc(12345))));
  // Zero minus one wraps around to the group order minus one, the largest canonical scalar.
  put("fuzz_curve", "scalar_minus_one", with_selector(2, to_bytes(Scalar::zero() - Scalar::one())));

  // Running selector for fuzz_binary: the calls below must follow the order of that target's
  // decoder table. The first record gets 0 and the last, the Ed25519 key, 21. A record inserted in
  // one list only would send the later seeds to the wrong decoder.
  std::uint8_t k = 0;
  auto binary = [&](const std::string& name, std::vector<std::uint8_t> bytes) {
    put("fuzz_binary", name, with_selector(k++, bytes));
  };
  binary("ps_key", to_bytes(ps_key(3)));
  binary("elgamal_key", to_bytes(elgamal::PublicKey{G1::generator(), g1(9)}));
  binary("cipher", to_bytes(elgamal::Cipher{g1(3), g1(4)}));
  binary("commitment_key", to_bytes(pedersen_scheme::CommitmentKey{g1(1), g1(2)}));
  binary("generators", to_bytes(global_context(4, "").bulletproof_generators));
  binary("range_proof", to_bytes(range_proof(10, 3)));
  binary("inner_product", to_bytes(range_proof(20, 2).ip_proof));
  binary("pio_proof", to_bytes(pio().proofs_of_knowledge));
  binary("pio_v1_proof", to_bytes(pio_v1().proofs_of_knowledge));
  binary("ownership", to_bytes(ownership({0, 3})));
  binary("id_ownership", to_bytes(credential_proofs({1, 2}).id_proofs));
  binary("cred_proofs", to_bytes(credential_proofs({1, 2})));
  {
    // This entry is decoded by deserial_content rather than deserial, so its bytes come from
    // serial_content and not from to_bytes.
    ByteBuffer b;
    credential_proofs({1}).serial_content(b);
    binary("cred_proofs_content", std::move(b).result());
  }
  binary("cred_values", to_bytes(credential_values({1, 2})));
  binary("public_keys", to_bytes(public_keys({0, 1, 7})));
  binary("verify_key", to_bytes(VerifyKey{key_pair(3).public_key()}));
  // The last character takes two bytes in UTF-8, so the text has 9 characters but 10 bytes, and a
  // length counted in characters would show up.
  binary("global_context", to_bytes(global_context(2, "genesis \xc3\xa6")));
  binary("policy", to_bytes(credential_values({1}).policy));
  binary("choice", to_bytes(choice({1, 5}, 2)));
  binary("pub_info", to_bytes(pio().pub_info_for_ip));
  binary("signature", to_bytes(ps_sig::Signature{g1(3), g1(4)}));
  binary("ed25519_key", to_bytes(key_pair(4).public_key()));

  put("fuzz_hex", "g1", text_bytes(json::base16_encode(g1(7))));
  put("fuzz_hex", "g1_upper", text_bytes("97F1D3A73197D7942695638C4FA9AC0FC3688C4F9774B905A14E3A3F171BAC586C55E83FF97A1AEFFB3AF00ADB22C6BB"));
  // Three digits cannot make whole bytes, which leads to the error path.
  put("fuzz_hex", "odd", text_bytes("abc"));

  // The two extremes of the address bytes, all 0x00 and all 0xff. The address target has no
  // selector, so the text stands alone.
  account_address::AccountAddress zero{};
  account_address::AccountAddress ones{};
  ones.bytes.fill(0xff);
  put("fuzz_address", "zero", text_bytes(zero.to_string()));
  put("fuzz_address", "ones", text_bytes(ones.to_string()));

  put("fuzz_verify_key", "object", text_bytes(json::to_pretty(VerifyKey{key_pair(3).public_key()}.to_json())));
  // The quotes are added by hand to make the bare hex digits a JSON string.
  put("fuzz_verify_key", "bare", text_bytes("\"" + json::base16_encode(key_pair(3).public_key()) + "\""));
  put("fuzz_verify_key", "public_keys", text_bytes(json::to_pretty(public_keys({0, 2, 10}).to_json())));

  put("fuzz_public_files", "ip_info", versioned_file(0, to_json(ip_info())));
  // Also the base of the mismatch seed further down, which looks up the entry with key "1".
  ArInfos ars;
  ars.anonymity_revokers.emplace(ar(1), ar_info(1));
  ars.anonymity_revokers.emplace(ar(10), ar_info(10));
  put("fuzz_public_files", "ars", versioned_file(1, to_json(ars)));
  put("fuzz_public_files", "global", versioned_file(2, to_json(global_context(3, "genesis"))));

  put("fuzz_id_object", "v0", versioned_file(0, to_json(IdentityObject{pio(), attribute_list(), ps_sig::Signature{g1(3), g1(4)}})));
  put("fuzz_id_object", "v1", versioned_file(1, to_json(IdentityObjectV1{pio_v1(), attribute_list(), ps_sig::Signature{g1(3), g1(4)}})));

  {
    // Credentials are written without the versioned envelope. The selectors follow the switch in
    // fuzz_credential: 0 for a message, 1 for a credential, 2 for one without proofs.
    auto text = [](std::uint8_t selector, const json::Json& j) {
      return with_selector(selector, text_bytes(json::to_pretty(j)));
    };
    const CredentialDeploymentInfo normal{credential_values({1, 2}), credential_proofs({1, 2})};
    const InitialCredentialDeploymentInfo initial{
        {public_keys({0}), g1(5), IpIdentity{3}, credential_values({1}).policy}, signature(7)};
    put("fuzz_credential", "message", text(0, to_json(AccountCredentialMessage{1700000000, AccountCredential{normal}})));
    put("fuzz_credential", "normal", text(1, to_json(AccountCredential{normal})));
    put("fuzz_credential", "initial", text(1, to_json(AccountCredential{initial})));
    put("fuzz_credential", "without_proofs",
        text(2, to_json(AccountCredentialWithoutProofs{
                    CredentialDeploymentValuesWithCommitments{credential_values({1}), credential_commitments()}})));
    // Only the values are passed on, since this form leaves out the signature that the initial
    // credential carries.
    put("fuzz_credential", "initial_without_proofs",
        text(2, to_json(AccountCredentialWithoutProofs{initial.values})));
  }

  const std::string plain = json::to_pretty(to_json(use_data()));
  put("fuzz_private_data", "plain", with_selector(0, text_bytes(plain)));
  const std::string compact = json::to_compact(to_json(use_data()));
  // Fixed salt and initialisation vector make the container come out the same on every run.
  std::array<std::uint8_t, 16> salt{}, iv{};
  salt.fill(1);
  iv.fill(2);
  auto container = encryption::encrypt_with(encryption::Password(std::string("fuzz")), text_bytes(compact), salt, iv, 1);
  put("fuzz_private_data", "container", with_selector(0, text_bytes(json::to_pretty(encryption::to_json(container)))));
  // Next to the bounds of the container: a count one above the limit, a ciphertext that is not
  // whole blocks; and the same plain data nested past the depth limit.
  {
    json::OrderedJson c = encryption::to_json(container);
    c["metadata"]["iterations"] = encryption::max_iterations + 1;
    put("fuzz_private_data", "container_iterations_above_limit", with_selector(0, text_bytes(json::to_pretty(c))));
    // Starts again from the untouched container, so that the raised iteration count does not carry
    // over and this seed differs in its ciphertext only.
    c = encryption::to_json(container);
    c["cipherText"] = "AAAAAAAAAAAAAAAAAAAAAAA=";
    put("fuzz_private_data", "container_17_bytes", with_selector(0, text_bytes(json::to_pretty(c))));
  }
  // In grow, 0xef selects nesting with 57 + 15 = 72 extra levels, above the limit of 64 by
  // themselves.
  put("fuzz_private_data", "nested", with_selector(0xef, text_bytes(plain)));

  // Counts next to the bounds of the public files and identity objects.
  {
    json::OrderedJson g = to_json(global_context(3, "genesis"));
    std::string gens = g["bulletproofGenerators"];
    // The field is hex text that opens with a four-byte big-endian count, hence eight digits:
    // 0x1001 is 4097. The points behind it stay those of three pairs, so the count claims far more
    // than the data holds.
    gens.replace(0, 8, "00001001");  // 4097 pairs
    g["bulletproofGenerators"] = gens;
    put("fuzz_public_files", "global_4097_generators", versioned_file(2, g));
    json::OrderedJson ip = to_json(ip_info());
    std::string key = ip["ipVerifyKey"];
    // The count follows one 48-byte and one 96-byte point. At two digits per byte it starts at
    // digit 288, and 0x401 is 1025.
    key.replace(2 * (48 + 96), 8, "00000401");  // 1025 message generators
    ip["ipVerifyKey"] = key;
    put("fuzz_public_files", "ip_1025_generators", versioned_file(0, ip));
    json::OrderedJson mismatch = to_json(ars);
    // The entry keeps its key "1" while the record inside now names revoker 7.
    mismatch["1"]["arIdentity"] = 7;
    put("fuzz_public_files", "ars_key_mismatch", versioned_file(1, mismatch));
    // A single revoker record on its own, without the envelope that the other seeds of this folder
    // have.
    put("fuzz_public_files", "ars_4100", with_selector(0xda, text_bytes(json::to_compact(to_json(ar_info(1))))));
    // In grow, 0xe7 adds 57 + 7 = 64 levels. With the document's own levels the total passes the
    // limit, though check_grown asserts a refusal only above 64 extra levels.
    put("fuzz_public_files", "ip_nested", with_selector(0xe7, text_bytes(json::to_compact(json::versioned_to_json(json::Version{0}, to_json(ip_info()))))));
  }
  {
    auto v1 = pio_v1();
    IdentityObjectV1 obj{v1, attribute_list(), ps_sig::Signature{g1(3), g1(4)}};
    json::OrderedJson j = to_json(obj);
    j["preIdentityObject"]["choiceArData"]["threshold"] = 0;
    put("fuzz_id_object", "v1_threshold_0", versioned_file(1, j));
    // Rebuilt from the object before each change, so that every seed has a single fault and an
    // earlier one cannot hide it.
    j = to_json(obj);
    json::OrderedJson ids = json::OrderedJson::array();
    // 256 identities are one more than a single byte can count.
    for (int i = 1; i <= 256; ++i) ids.push_back(i);
    j["preIdentityObject"]["choiceArData"]["arIdentities"] = ids;
    put("fuzz_id_object", "v1_256_revokers", versioned_file(1, j));
    j = to_json(obj);
    // Only the list of identities changes; the rest of the object keeps what was made for its own
    // revokers.
    j["preIdentityObject"]["choiceArData"]["arIdentities"] = json::OrderedJson::array({9, 11});
    put("fuzz_id_object", "v1_other_revokers", versioned_file(1, j));
    // In grow, 0xe8 adds 57 + 8 = 65 levels, the smallest number for which check_grown demands the
    // refusal.
    put("fuzz_id_object", "v0_nested", with_selector(0xe8, text_bytes(json::to_compact(json::versioned_to_json(
                                                              json::Version{0}, to_json(IdentityObject{pio(), attribute_list(), ps_sig::Signature{g1(3), g1(4)}}))))));
  }

  std::cout << "fuzz_seeds: wrote " << written << " seeds below " << root.string() << "\n";
  return 0;
}
