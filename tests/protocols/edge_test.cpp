// The edge cases of the identity-layer protocols that catch faults: wire bytes of the choice
// of revokers and of the signed public information, the kit's independent encoders against
// the product's, revoker order, one-revoker thresholds, the provider-key length rule and the
// order of credential-creation failures.
#include <gtest/gtest.h>

#include "flow_support.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/id_testkit/encodings.hpp"

namespace uc::protocols_test {

using curve_arithmetic::G1, curve_arithmetic::Scalar;

using crypto_common::ByteBuffer, crypto_common::KeyIndex, crypto_common::ed25519_verify,
    crypto_common::sha256, crypto_common::to_bytes;

namespace {

using tk::DeterministicRng;

// A std::set sorts its members and drops duplicates, so the order in which a test lists the
// revokers has no effect on the result.
std::set<id::ArIdentity> ids(std::initializer_list<std::uint32_t> v) {
  std::set<id::ArIdentity> out;
  for (auto x : v) out.insert(ar(x));
  return out;
}

TEST(WireBytes, ChoiceOfRevokersOneAndTwoWithThresholdTwo) {
  // The revokers are given as 2, 1 on purpose, since the wire form must list them in ascending
  // order.
  const id::ChoiceArParameters choice{ids({2, 1}), id::Threshold{2}};
  // Two bytes hold the count 2, then each identity takes four big-endian bytes, and the last byte
  // is the threshold: 2 + 2 * 4 + 1 = 11 bytes.
  const std::vector<std::uint8_t> expected{0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x02};
  ByteBuffer kit;
  tk::encode_choice_ar_parameters(kit, choice);
  // Both encoders are compared with the literal bytes and not just with each other, so a mistake
  // they share would still show.
  EXPECT_EQ(kit.bytes(), expected);
  EXPECT_EQ(to_bytes(choice), expected);
}

TEST(WireBytes, SignedPublicInformationIs132BytesAndTheKitAgrees) {
  DeterministicRng rng("pub info");
  auto init = initial_account(rng);
  // Different multiples of the generator make the two points distinct, so an encoder that swapped
  // them would give other bytes.
  const id::PublicInformationForIp info{G1::generator().mul(Scalar::from_u64(3)),
                                        G1::generator().mul(Scalar::from_u64(5)), init.get_public_keys()};
  const auto kit = tk::bytes_of_public_information_for_ip(info);
  EXPECT_EQ(kit.size(), 132U);
  EXPECT_EQ(kit, to_bytes(info));
  const auto proof = id::sign_public_information_for_ip(init, info);
  ASSERT_EQ(proof.sigs.size(), 1U);
  const auto digest = sha256(kit);
  EXPECT_TRUE(ed25519_verify(init.keys.at(KeyIndex{0}).public_key(), digest, proof.sigs.at(KeyIndex{0})));
  // The signature covers the SHA-256 digest of the encoding. Checking it against the raw bytes
  // must fail, which shows that the hashing step is not left out.
  EXPECT_FALSE(ed25519_verify(init.keys.at(KeyIndex{0}).public_key(), kit, proof.sigs.at(KeyIndex{0})));
}

TEST(IndependentEncoders, AgreeWithTheProductsMessageScalars) {
  // The set sizes sit around the packing limit of seven identities per scalar: seven fill one
  // scalar, eight spill into a second and fifteen (7 + 7 + 1) into a third. The identity
  // 4000000000 exceeds 2^31, so it would come out wrong if it were handled as a signed 32-bit
  // number.
  for (const auto& set : std::vector<std::set<id::ArIdentity>>{
           ids({1}), ids({1, 2}), ids({7, 4000000000U}), ids({1, 2, 3, 4, 5, 6, 7}), ids({1, 2, 3, 4, 5, 6, 7, 8}),
           ids({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})}) {
    auto product = id::encode_ars(set);
    ASSERT_TRUE(product.has_value());
    EXPECT_EQ(*product, tk::kit_encode_ars(set)) << set.size() << " revokers";
  }
  // The lists cover no tag at all, low tags, and tags spread over all four 64-bit words up to 253,
  // the highest one accepted. Tag 64 is the lowest bit of the second word.
  for (const auto& tags : std::vector<std::vector<id::AttributeTag>>{{}, {{0}, {5}}, {{13}, {64}, {200}, {253}}}) {
    auto product = id::encode_tags(tags);
    auto kit = tk::kit_encode_tags(tags);
    ASSERT_TRUE(product.has_value() && kit.has_value());
    EXPECT_EQ(*product, *kit);
  }
  // A fixed value anchors the comparison: tags 0 and 5 set bits 0 and 5, and 1 + 32 = 33.
  EXPECT_EQ(*tk::kit_encode_tags(std::vector<id::AttributeTag>{{0}, {5}}), Scalar::from_u64(33));
  // The second row uses large values: 9999 * 256 + 12 = 2559756 still fits its 32-bit field, and
  // 255 is the largest threshold an 8-bit number can hold.
  for (auto [c, v, t] : std::vector<std::tuple<id::YearMonth, id::YearMonth, std::uint8_t>>{
           {ym(2021, 5), ym(2026, 5), 2}, {ym(1000, 1), ym(9999, 12), 255}}) {
    EXPECT_EQ(id::encode_public_credential_values(c, v, id::Threshold{t}),
              tk::kit_encode_public_values(c, v, id::Threshold{t}));
  }
  for (const std::string v : {"", "M", "1234567890123456789012345678901"})
    EXPECT_EQ(id::to_field_element(kind(v)), tk::kit_attribute_scalar(kind(v)));
}

TEST(RevokerOrder, ChosenAsFiveAndTwoAreProcessedAsTwoAndFive) {
  Layer layer(Layer::params(5));
  DeterministicRng rng("five two");
  const auto attrs = attributes({{4, "FR"}}, 1);
  // t = 1: one coefficient commitment, every share is the key itself.
  auto identity = v0_identity(layer, layer.chosen({5, 2}), 1, attrs, rng);
  const auto& req = identity.request;
  // The request keeps its revokers in sorted containers, so the order 5, 2 used to choose them is
  // gone from here on.
  EXPECT_EQ(req.choice_ar_data.ar_identities, ids({2, 5}));
  ASSERT_EQ(req.ip_ar_data.size(), 2U);
  EXPECT_EQ(req.ip_ar_data.begin()->first, ar(2));
  EXPECT_EQ(req.prf_key_sharing_coeff_commitments.size(), 1U);
  ASSERT_TRUE(tk::verify_pio(layer.pub(), req).has_value());

  // The credential names the same revokers in the same order; either one alone revokes.
  auto keys = one_key(rng);
  id::SystemAttributeRandomness random_attrs(rng);
  auto cdi = id::create_credential(layer.ctx(layer.all()), id::view(identity.object), identity.use_data, 1,
                                   policy_of(attrs, {}), keys, random_attrs, id::NewAccount{5}, rng);
  ASSERT_TRUE(cdi.has_value()) << cdi.error().message;
  ASSERT_TRUE(tk::verify_credential(layer.pub(), cdi->first, id::NewAccount{5}).has_value());
  EXPECT_EQ(cdi->first.values.ar_data.begin()->first, ar(2));
  // With threshold 1 a single decrypted share is enough, so each revoker is tried alone and must
  // reach the same public identity as the request.
  for (std::uint32_t a : {2U, 5U}) {
    auto r = tk::revoke_id_cred_pub(layer.pub(), cdi->first.values, {{ar(a), layer.gen.ar_secrets.at(ar(a))}});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, req.pub_info_for_ip.id_cred_pub);
  }
  // Revoker 5 alone recovers the PRF key: the share of a threshold-one sharing is the key.
  auto traced = tk::trace_registration_ids(layer.pub(), req.ip_ar_data, req.choice_ar_data, 1,
                                           {{ar(5), layer.gen.ar_secrets.at(ar(5))}});
  ASSERT_TRUE(traced.has_value()) << error_text(traced.error());
  // The position in the traced list is the credential number. Entry 0 is the registration id of
  // the request, and entry 1 belongs to the credential created above with number 1.
  EXPECT_EQ(traced->registration_ids.at(0).second, req.pub_info_for_ip.reg_id);
  EXPECT_EQ(traced->registration_ids.at(1).second, cdi->first.values.cred_id);

  // A verifier that does not know revoker 5 refuses the request and names the revoker.
  auto known = layer.chosen({1, 2, 3, 4});
  auto refused = tk::verify_pio(tk::PublicContext{layer.gen.ip_info, known, layer.gen.global}, req);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "Anonymity revoker 5 is not among the known revokers.");
}

TEST(RequestContext, ThresholdZeroOrAboveTheRevokersGivesNoRequest) {
  Layer layer(Layer::params(2));
  DeterministicRng rng("thresholds");
  auto use = make_use_data(rng);
  // The layer has two revokers, so the valid thresholds are 1 and 2, and the values tried lie just
  // outside on either side. The separate context check must agree with the request generator.
  for (std::uint8_t t : {0, 3}) {
    EXPECT_FALSE(id::generate_pio_v1(layer.ctx(layer.all()), id::Threshold{t}, use, rng).has_value());
    EXPECT_FALSE(id::check_pio_context(layer.ctx(layer.all()), id::Threshold{t}).has_value());
  }
  // A version-0 request with the PRF key 0 gives nothing.
  auto zero = use_data_of(Scalar::from_u64(9), Scalar::zero(), Scalar::one());
  auto init = initial_account(rng);
  // Threshold and revokers are valid here, so the refusal comes from the key. The registration id
  // for number x needs the inverse of k + x, and with k = 0 and x = 0 there is none.
  EXPECT_FALSE(id::generate_pio(layer.ctx(layer.all()), id::Threshold{1}, zero, init, rng).has_value());
}

// One attribute-list size against a key of 8 message generators (max_attributes 1, one
// revoker scalar): 5 + m + n messages, and the key must be strictly longer.
TEST(ProviderKeyLength, NPlusMPlusFiveIsRefusedAndNPlusMPlusSixAccepted) {
  Layer layer(Layer::params(1, 1));
  ASSERT_EQ(layer.gen.ip_info.ip_verify_key.y_tildas.size(), 8U);
  DeterministicRng rng("key length");
  struct Case {
    std::map<std::uint8_t, std::string> attributes;
    bool accepted;
  };
  // With one revoker scalar, one attribute gives 5 + 1 + 1 = 7 messages, below the key length of
  // 8. Two attributes give 5 + 1 + 2 = 8, which equals the length and is refused.
  for (const auto& c : std::vector<Case>{{{{0, "a"}}, true}, {{{0, "a"}, {1, "b"}}, false}}) {
    const auto attrs = attributes(c.attributes, 1);
    // Issuing is expected to succeed for both lists, so the length rule under test is the one
    // applied when the credential is created.
    auto identity = v0_identity(layer, layer.all(), 1, attrs, rng);
    auto keys = one_key(rng);
    id::SystemAttributeRandomness random_attrs(rng);
    // Every attribute revealed: no attribute commitments, every message public.
    auto cdi = id::create_credential(layer.ctx(layer.all()), id::view(identity.object), identity.use_data, 0,
                                     policy_of(attrs, {0}), keys, random_attrs, id::NewAccount{5}, rng);
    if (c.accepted) {
      ASSERT_TRUE(cdi.has_value()) << cdi.error().message;
      // The commitments in the proof and the randomness kept by the holder belong together: an
      // attribute that is revealed needs neither.
      EXPECT_TRUE(cdi->first.proofs.id_proofs.commitments.cmm_attributes.empty());
      EXPECT_TRUE(cdi->second.attributes_rand.empty());
      EXPECT_TRUE(tk::verify_credential(layer.pub(), cdi->first, id::NewAccount{5}).has_value());
    } else {
      ASSERT_FALSE(cdi.has_value());
      EXPECT_EQ(cdi.error().message, "The PS key must be long enough to accommodate all the attributes");
    }
  }
}

TEST(CredentialFailures, EachCaseReportsTheFirstFailingStep) {
  Layer layer(Layer::params(2, 1));  // 8 message generators
  DeterministicRng rng("failures");
  const auto attrs = attributes({{0, "a"}}, 2);
  auto identity = v0_identity(layer, layer.all(), 2, attrs, rng);
  const auto& use = identity.use_data;
  // chosen returns a new map by value, so it needs a name here. The cases below only keep a
  // reference to it.
  const auto only_one = layer.chosen({1});

  // In the scalar field this is the element that gives zero when 1 is added, so credential number
  // 1 makes k + x vanish.
  const auto minus_one = Scalar::zero() - Scalar::one();
  // Only the PRF key is replaced. The other secrets stay those of the issued identity, so nothing
  // else about the holder can cause the failure.
  const auto no_key = use_data_of(use.aci.cred_holder_info.id_cred.id_cred_sec.expose(), minus_one,
                                  use.randomness.randomness.expose());
  // Three attributes and one revoker scalar make 5 + 1 + 3 = 9 messages, more than the 8
  // generators of the key.
  const auto long_list = attributes({{0, "a"}, {1, "b"}, {2, "c"}}, 2);
  auto tag_254 = attrs;
  tag_254.chosen_attributes.clear();
  tag_254.chosen_attributes.emplace(id::AttributeTag{254}, kind("x"));
  // This policy must be built from the long list, because policy_of looks up every revealed tag in
  // the list it is given. Paired with the one-attribute list below, it reveals more items than the
  // list has.
  auto reveals_two = policy_of(long_list, {0, 1});

  // The reference members point at locals of this test and at the layer's own map, all of which
  // outlive the table. A temporary map passed here would dangle once the table was built.
  struct Case {
    const char* name;
    const id::IdObjectUseData& use;
    std::uint8_t x;
    const std::map<id::ArIdentity, id::ArInfo>& ars;
    const id::AttributeList& list;
    id::Policy policy;
    std::string message;
  };
  // The order of the checks is pinned by cases that break two rules at once. The first also lacks
  // revoker 2 and must still report the zero sum, and the third also has a short list and must
  // still report the revoker. The last list gives only 7 messages, so it passes the length rule
  // and gets as far as the tag.
  const std::vector<Case> cases{
      {"k + x = 0 before a missing revoker", no_key, 1, only_one, attrs, policy_of(attrs, {}),
       "Cannot create CDI with this account number because K + 1 = 0."},
      {"counter above maxAccounts", use, 3, layer.all(), attrs, policy_of(attrs, {}),
       "The credential number 3 is not allowed: this identity allows credential numbers from 0 to 2."},
      {"missing revoker before a short list", use, 0, only_one, attrs, reveals_two,
       "Cannot find anonymity revoker 2 in the context."},
      {"short list", use, 0, layer.all(), attrs, reveals_two,
       "Attribute list is shorter than the number of revealed items in the policy."},
      {"short key", use, 0, layer.all(), long_list, policy_of(long_list, {}),
       "The PS key must be long enough to accommodate all the attributes"},
      {"tag out of range", use, 0, layer.all(), tag_254, policy_of(attrs, {}), "Tag out of range: 254"},
  };
  for (const auto& c : cases) {
    auto keys = one_key(rng);
    id::SystemAttributeRandomness random_attrs(rng);
    // The view is put together by hand so that each case can swap in its own attribute list while
    // the signature and revoker choice stay those of the issued object. No new identity has to be
    // issued per case.
    const id::IdentityObjectView view{identity.object.pre_identity_object.choice_ar_data, c.list,
                                      identity.object.signature,
                                      identity.object.pre_identity_object.pub_info_for_ip.id_cred_pub,
                                      "preIdentityObject.pubInfoForIp.idCredPub"};
    auto cdi = id::create_credential(layer.ctx(c.ars), view, c.use, c.x, c.policy, keys, random_attrs,
                                     id::NewAccount{1}, rng);
    ASSERT_FALSE(cdi.has_value()) << c.name;
    EXPECT_EQ(cdi.error().message, c.message) << c.name;
  }
}

}  // namespace
}  // namespace uc::protocols_test
