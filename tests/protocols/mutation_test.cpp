// A changed byte anywhere in a request, an identity object or a credential makes the local
// identity layer refuse it: the file no longer decodes, or a check fails.
#include <gtest/gtest.h>

#include "flow_support.hpp"
#include "uc/crypto_common/json.hpp"

namespace uc::protocols_test {

namespace json = crypto_common::json;

namespace {

using tk::DeterministicRng;

// Goes through text to turn the order-keeping JSON type into the plain one, which the mutation
// helpers and from_json calls below work on.
json::Json sorted(const json::OrderedJson& j) { return *json::parse(j.dump()); }

// Flips the lowest bit of the hex digit at `offset` of the string at `pointer`.
json::Json flip_hex(json::Json j, const std::string& pointer, std::size_t offset) {
  // The reference points into j, which is this function's own copy, so the caller's original stays
  // intact for the next mutation.
  auto& s = j.at(json::Json::json_pointer(pointer)).get_ref<std::string&>();
  EXPECT_LT(offset, s.size()) << pointer;
  const std::string digits = "0123456789abcdef";
  const auto d = digits.find(s[offset]);
  // Flipping the lowest bit swaps neighbours, such as 0 with 1, or a (10) with b (11). The result
  // is a different but still valid hex digit and the length stays the same, so the change can't be
  // caught as bad hex.
  s[offset] = digits[d ^ 1];
  return j;
}

// Uses at(), which throws when the path is missing. A mistyped pointer therefore fails loudly
// instead of adding a field that the decoder might ignore.
json::Json set_number(json::Json j, const std::string& pointer, std::uint64_t v) {
  j.at(json::Json::json_pointer(pointer)) = v;
  return j;
}

struct Mutation {
  std::string pointer;
  std::size_t offset;  // hex digit; or the new value for a number
  bool number = false;
};

// Hex offsets: for a point, a digit of its x coordinate; for proofs, digits spread over every
// component.
std::vector<Mutation> request_mutations(bool version0, std::size_t proof_hex_length) {
  // Sums in the offsets give the start of a field plus a digit inside it. As 64 hex digits are 32
  // bytes, 128 + 60 is digit 60 of the third 32-byte part.
  std::vector<Mutation> m{
      {"/ipArData/1/encPrfKeyShare", 20},
      {"/ipArData/1/encPrfKeyShare", 1536 - 5},
      {"/ipArData/1/proofComEncEq", 3},
      {"/ipArData/2/proofComEncEq", 64 + 10},
      {"/ipArData/2/proofComEncEq", 128 + 60},
      {"/choiceArData/threshold", 1, true},
      {"/idCredSecCommitment", 40},
      {"/prfKeyCommitmentWithIP", 90},
      {"/prfKeySharingCoeffCommitments/0", 33},
      {"/prfKeySharingCoeffCommitments/1", 95},
  };
  // Challenge, the Dlog, ComEq and ComEqDiffGroups responses.
  for (std::size_t o : {10, 64 + 12, 128 + 2, 192 + 60, 256 + 30, 320 + 63, 384 + 1})
    m.push_back({"/proofsOfKnowledge", o});
  // The two versions keep idCredPub in different places. Version 0 also carries the registration
  // id and the initial account's keys, with two more proof parts to match.
  if (version0) {
    m.push_back({"/pubInfoForIp/idCredPub", 50});
    m.push_back({"/pubInfoForIp/regId", 7});
    m.push_back({"/pubInfoForIp/publicKeys/keys/0/verifyKey", 11});
    m.push_back({"/proofsOfKnowledge", 448 + 5});    // the registration-id response
    m.push_back({"/proofsOfKnowledge", 576 + 4 + 20});  // the initial account's signature
  } else {
    m.push_back({"/idCredPub", 50});
  }
  // The range proofs: spread over the last part of the hex.
  for (std::size_t back : {10, 70, 500, 1200, 2248 + 300})
    m.push_back({"/proofsOfKnowledge", proof_hex_length - back});
  return m;
}

// Checks that the unchanged request survives encoding, decoding and verification, then applies the
// mutations one at a time to fresh copies. A mutation counts as refused if decoding fails or the
// given verify function rejects the result.
template <class Pio, class Verify>
void expect_every_mutation_refused(const Layer& layer, const Pio& pio, bool version0, Verify verify) {
  const json::Json original = sorted(to_json(pio));
  {
    auto back = Pio::from_json(original);
    ASSERT_TRUE(back.has_value());
    // Without this baseline a fault in the round trip would make each mutation look refused.
    ASSERT_TRUE(verify(layer.pub(), *back).has_value());
  }
  // The full length is needed because the last group of offsets is counted back from the end of
  // the proof.
  const auto proofs_len = original.at("proofsOfKnowledge").get<std::string>().size();
  std::size_t refused_by_a_check = 0;
  for (const auto& m : request_mutations(version0, proofs_len)) {
    // For a number the offset field holds the new value, not a position.
    const json::Json changed = m.number ? set_number(original, m.pointer, m.offset)
                                        : flip_hex(original, m.pointer, m.offset);
    auto decoded = Pio::from_json(changed);
    // A flipped digit in a point may leave an x coordinate that belongs to no valid point, and
    // then the decoder refuses it before any proof is looked at.
    if (!decoded) continue;  // refused while reading
    EXPECT_FALSE(verify(layer.pub(), *decoded).has_value()) << m.pointer << " @" << m.offset;
    ++refused_by_a_check;
  }
  // Changed responses and counts still decode: the verifier itself must catch them.
  EXPECT_GE(refused_by_a_check, 12U);
}

TEST(Mutations, EveryChangedPartOfAVersionZeroRequestIsRefused) {
  Layer layer(Layer::params(2));
  DeterministicRng rng("mutate v0");
  auto use = make_use_data(rng);
  auto init = initial_account(rng);
  // A threshold of 2 is needed by the mutation list: it addresses sharing coefficients 0 and 1,
  // and it sets the threshold to 1, which has to differ from the original.
  auto pio = id::generate_pio(layer.ctx(layer.all()), id::Threshold{2}, use, init, rng);
  ASSERT_TRUE(pio.has_value());
  expect_every_mutation_refused(layer, pio->first, true,
                                [](const tk::PublicContext& c, const id::PreIdentityObject& p) { return tk::verify_pio(c, p); });
}

TEST(Mutations, EveryChangedPartOfAVersionOneRequestIsRefused) {
  Layer layer(Layer::params(2));
  DeterministicRng rng("mutate v1");
  auto use = make_use_data(rng);
  auto pio = id::generate_pio_v1(layer.ctx(layer.all()), id::Threshold{2}, use, rng);
  ASSERT_TRUE(pio.has_value());
  // Passing false selects the top-level idCredPub path and leaves out the fields that exist in
  // version 0 requests alone.
  expect_every_mutation_refused(layer, pio->first, false,
                                [](const tk::PublicContext& c, const id::PreIdentityObjectV1& p) { return tk::verify_pio_v1(c, p); });
}

// The order of the members matters. They are initialised as declared, and identity is built from
// layer, attrs and rng, so it has to come last.
struct CredentialCase {
  Layer layer{Layer::params(2)};
  DeterministicRng rng{"mutate credential"};
  id::AttributeList attrs = attributes({{0, "Grace"}, {7, "AB123"}, {9, "202001"}}, 5);
  V0Identity identity = v0_identity(layer, layer.all(), 2, attrs, rng);
};

TEST(Mutations, EveryChangedPartOfACredentialIsRefused) {
  CredentialCase k;
  auto keys = one_key(k.rng);
  id::SystemAttributeRandomness random_attrs(k.rng);
  // The credential reveals tag 7, the document number, so that the revealed value can be changed
  // further down.
  auto cdi = id::create_credential(k.layer.ctx(k.layer.all()), id::view(k.identity.object), k.identity.use_data, 2,
                                   policy_of(k.attrs, {7}), keys, random_attrs, id::NewAccount{77}, k.rng);
  ASSERT_TRUE(cdi.has_value());
  const json::Json original =
      json::Json(to_json(id::AccountCredentialMessage{77, id::AccountCredential{cdi->first}}));
  // Treats a failed decode and a failed check alike as a refusal. The expiry handed to the
  // verifier is read from the message itself, so changing messageExpiry from 77 to 78 reaches the
  // check of the signed hash.
  auto verify = [&](const json::Json& j) -> bool {
    auto msg = id::AccountCredentialMessage::from_json(j);
    if (!msg) return false;
    const auto& c = std::get<id::CredentialDeploymentInfo>(msg->credential.credential);
    return tk::verify_credential(k.layer.pub(), c, id::NewAccount{msg->message_expiry}).has_value();
  };
  ASSERT_TRUE(verify(original));

  const std::string base = "/credential/contents";
  const auto proofs_len = original.at(json::Json::json_pointer(base + "/proofs")).get<std::string>().size();
  // For a share made of compressed points, 96 hex digits are one 48-byte point, so offset 96 + 12
  // falls in the second point of the encryption.
  std::vector<Mutation> mutations{
      {"/messageExpiry", 78, true},
      {base + "/credId", 30},
      {base + "/arData/1/encIdCredPubShare", 12},
      {base + "/arData/2/encIdCredPubShare", 96 + 12},
      {base + "/ipIdentity", 1, true},
      {base + "/revocationThreshold", 1, true},
      {base + "/credentialPublicKeys/keys/0/verifyKey", 9},
      {base + "/credentialPublicKeys/threshold", 2, true},
  };
  // Every component of the proofs: the blinded signature, the commitments, the challenge,
  // the share-encryption, signature and registration-id responses, the account signature and
  // the range proof; offsets spread over the whole hex.
  for (std::size_t o = 3; o < proofs_len; o += proofs_len / 29) mutations.push_back({base + "/proofs", o});
  // The stride can stop short of the end, so the last digit is added by hand. With 2900 digits the
  // step would be 100 and the loop would end at 2803, while this entry hits 2899.
  mutations.push_back({base + "/proofs", proofs_len - 1});
  for (const auto& m : mutations) {
    const json::Json changed = m.number ? set_number(original, m.pointer, m.offset) : flip_hex(original, m.pointer, m.offset);
    EXPECT_FALSE(verify(changed)) << m.pointer << " @" << m.offset;
  }
  // A changed revealed value or date.
  auto revealed = original;
  // The commitments and the provider's signature were made for AB123, so a neighbouring value must
  // not pass as the revealed one.
  revealed.at(json::Json::json_pointer(base + "/policy/revealedAttributes/idDocNo")) = "AB124";
  EXPECT_FALSE(verify(revealed));
  auto dated = original;
  dated.at(json::Json::json_pointer(base + "/policy/validTo")) = "203006";
  EXPECT_FALSE(verify(dated));
}

// Changes the identity object before a credential is made from it. The refusal may come from
// decoding, from create_credential or from the final verification, and the test accepts any of the
// three.
TEST(Mutations, ACredentialFromAChangedIdentityObjectIsRefused) {
  CredentialCase k;
  const json::Json original = sorted(to_json(k.identity.object));
  auto credential_verifies = [&](const json::Json& j) -> bool {
    auto obj = id::IdentityObject::from_json(j);
    if (!obj) return false;
    auto keys = one_key(k.rng);
    id::SystemAttributeRandomness random_attrs(k.rng);
    // The policy is built from the decoded list, changed or not, so it agrees with the object in
    // hand and not with the original attributes.
    auto cdi = id::create_credential(k.layer.ctx(k.layer.all()), id::view(*obj), k.identity.use_data, 1,
                                     policy_of(obj->attribute_list, {}), keys, random_attrs, id::NewAccount{1}, k.rng);
    if (!cdi) return false;
    return tk::verify_credential(k.layer.pub(), cdi->first, id::NewAccount{1}).has_value();
  };
  // Shows that the whole chain works on the untouched object, so that a false below is due to the
  // change.
  ASSERT_TRUE(credential_verifies(original));
  // Covers altered values as well as one addition: lastName is not among the original attributes,
  // while firstName goes from Grace to Grack and maxAccounts from 5 to 6.
  std::vector<std::pair<std::string, json::Json>> changes{
      {"/attributeList/maxAccounts", 6},
      {"/attributeList/validTo", "203006"},
      {"/attributeList/createdAt", "202404"},
      {"/attributeList/chosenAttributes/firstName", "Grack"},
      {"/attributeList/chosenAttributes/lastName", "Hopper"},
      {"/preIdentityObject/choiceArData/threshold", 1},
  };
  for (const auto& [pointer, value] : changes) {
    auto changed = original;
    // Uses operator[] and not at(), because the lastName entry does not exist yet and has to be
    // created.
    changed[json::Json::json_pointer(pointer)] = value;
    EXPECT_FALSE(credential_verifies(changed)) << pointer;
  }
  // One digit in each of the two signature points: the first takes up 96 hex digits, so 96 + 20
  // lies in the second.
  for (std::size_t o : {20, 96 + 20})
    EXPECT_FALSE(credential_verifies(flip_hex(original, "/signature", o))) << "signature @" << o;
}

}  // namespace
}  // namespace uc::protocols_test
