// Whole flows through the local identity layer: request, verification and issuance by the
// provider, credentials for new and existing accounts checked as the chain checks them,
// recovery requests, and the revokers' decryption of what the holder shared with them.
#include <gtest/gtest.h>

#include "flow_support.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/id_testkit/encodings.hpp"
#include "uc/key_derivation/hd_wallet.hpp"

namespace uc::protocols_test {

using curve_arithmetic::G1, curve_arithmetic::Scalar, curve_arithmetic::Value;

using crypto_common::Ed25519SecretKey, crypto_common::KeyIndex, crypto_common::KeyPair,
    crypto_common::SecretBuffer, crypto_common::sha256;

namespace {

using tk::DeterministicRng;

// Builds the message list in the order the provider signs it: idCredSec first, the PRF key second,
// then what known_messages derives from the revoker choice and the attributes. The signature check
// pairs messages with key parts by position, so a swap here would make a good signature fail.
std::vector<Scalar> full_message_vector(const id::IdObjectUseData& use, const id::ChoiceArParameters& choice,
                                        const id::AttributeList& attrs) {
  std::vector<Scalar> m{use.aci.cred_holder_info.id_cred.id_cred_sec.expose(), use.aci.prf_key.key.expose()};
  auto known = tk::known_messages(choice, attrs);
  // This uses EXPECT because gtest's fatal ASSERT macros can only stand in functions that return
  // void.
  EXPECT_TRUE(known.has_value());
  m.insert(m.end(), known->begin(), known->end());
  return m;
}

TEST(VersionZeroFlow, RequestIssueCredentialsRevokeAndTrace) {
  // Three revokers are set up so that the threshold of 2 used below can be met by several
  // different subsets and missed by a single revoker.
  Layer layer(Layer::params(3));
  DeterministicRng rng("v0 flow");
  // The last argument is maxAccounts. With 4, the credential numbers 0 to 4 are usable, which is
  // why tracing at the end expects five registration ids.
  const auto attrs = attributes({{0, "Ada"}, {3, "19800101"}, {5, "DK"}}, 4);
  auto identity = v0_identity(layer, layer.chosen({1, 2, 3}), 2, attrs, rng);
  const auto& use = identity.use_data;
  const G1& g = layer.gen.global.on_chain_commitment_key.g;

  // The provider accepts the request, and the randomness that unblinds its signature is R.
  ASSERT_TRUE(tk::verify_pio(layer.pub(), identity.request).has_value());
  // The randomness handed back by the request must be the one kept in the use data. The holder
  // later unblinds with the stored copy, so a difference would leave the issued signature
  // unusable.
  EXPECT_EQ(identity.returned_randomness, use.randomness.randomness.expose());
  // The unblinded signature is valid on (idCredSec, k, public messages).
  const auto retrieved = tk::ps_retrieve(identity.object.signature, use.randomness.randomness.expose());
  // Checking against the full message vector shows that blind issuance really covered the two
  // secrets the provider never saw in the clear, along with the public messages.
  EXPECT_TRUE(tk::ps_verify(layer.gen.ip_info.ip_verify_key,
                            full_message_vector(use, identity.request.choice_ar_data, attrs), retrieved));

  // A new account from credential number 0: its registration id is the initial account's.
  const auto policy = policy_of(attrs, {5});
  // Each credential gets its own account key, while random_attrs is shared by both credentials of
  // this test.
  auto keys0 = one_key(rng);
  id::SystemAttributeRandomness random_attrs(rng);
  auto c0 = id::create_credential(layer.ctx(layer.all()), id::view(identity.object), use, 0, policy, keys0,
                                  random_attrs, id::NewAccount{1'700'000'000}, rng);
  ASSERT_TRUE(c0.has_value()) << c0.error().message;
  // A registration id depends on the PRF key and the credential number, not on the policy or the
  // account keys. Number 0 therefore gives the same id that the request already carried as regId.
  EXPECT_EQ(c0->first.values.cred_id, identity.request.pub_info_for_ip.reg_id);
  auto address = tk::verify_credential(layer.pub(), c0->first, id::NewAccount{1'700'000'000});
  ASSERT_TRUE(address.has_value()) << error_text(address.error());
  // The address is computed twice, as the plain SHA-256 of the compressed registration id and
  // through the library function, so the verifier's result is tied to both.
  EXPECT_EQ(address->bytes, sha256(c0->first.values.cred_id.to_compressed()));
  EXPECT_EQ(*address, id::account_address_from_registration_id(c0->first.values.cred_id));
  // The expiry is in the signed hash: another expiry is refused.
  EXPECT_FALSE(tk::verify_credential(layer.pub(), c0->first, id::NewAccount{1'700'000'001}).has_value());

  // Credential number 4 (= maxAccounts, the largest allowed) for that existing account.
  auto keys1 = one_key(rng);
  // An empty list reveals no attribute, so this credential has to prove all of them in hidden
  // form, where the first one revealed tag 5.
  const auto policy_none = policy_of(attrs, {});
  auto c1 = id::create_credential(layer.ctx(layer.all()), id::view(identity.object), use, 4, policy_none,
                                  keys1, random_attrs, id::ExistingAccount{*address}, rng);
  ASSERT_TRUE(c1.has_value()) << c1.error().message;
  auto again = tk::verify_credential(layer.pub(), c1->first, id::ExistingAccount{*address});
  ASSERT_TRUE(again.has_value()) << error_text(again.error());
  // For an existing account the verifier returns the address it was given. It is not derived from
  // this credential's own registration id, which belongs to number 4.
  EXPECT_EQ(*again, *address);
  // The address enters transcript and hash: another address, or none, is refused.
  account_address::AccountAddress other = *address;
  // Flipping one bit of the first byte is enough, since the address goes into a hash.
  other.bytes[0] ^= 1;
  EXPECT_FALSE(tk::verify_credential(layer.pub(), c1->first, id::ExistingAccount{other}).has_value());
  EXPECT_FALSE(tk::verify_credential(layer.pub(), c1->first, id::NewAccount{0}).has_value());

  // Revocation recovers idCredPub from any two of the three revokers.
  const G1 id_cred_pub = g.mul(use.aci.cred_holder_info.id_cred.id_cred_sec.expose());
  // The expected value is computed straight from the secret as g times idCredSec, so the
  // revocation results below are compared with something that does not come from decryption.
  EXPECT_EQ(identity.request.pub_info_for_ip.id_cred_pub, id_cred_pub);
  // The last entry holds all three revokers: more shares than the threshold must give the same
  // point as exactly two.
  for (const auto& pair : std::vector<std::vector<std::uint32_t>>{{1, 2}, {2, 3}, {1, 3}, {1, 2, 3}}) {
    tk::ArSecrets some;
    for (auto i : pair) some.emplace(ar(i), layer.gen.ar_secrets.at(ar(i)));
    // The shares come from the second credential, which shows that later credentials can be
    // revoked just as well as the first.
    auto revoked = tk::revoke_id_cred_pub(layer.pub(), c1->first.values, some);
    ASSERT_TRUE(revoked.has_value()) << error_text(revoked.error());
    EXPECT_EQ(*revoked, id_cred_pub);
  }
  tk::ArSecrets one{{ar(2), layer.gen.ar_secrets.at(ar(2))}};
  // One share is below the threshold of 2, so the call must fail instead of returning a wrong
  // point.
  EXPECT_FALSE(tk::revoke_id_cred_pub(layer.pub(), c0->first.values, one).has_value());

  // Tracing lists the registration id of every credential made from the object.
  tk::ArSecrets two{{ar(1), layer.gen.ar_secrets.at(ar(1))}, {ar(3), layer.gen.ar_secrets.at(ar(3))}};
  auto traced = tk::trace_registration_ids(layer.pub(), identity.request.ip_ar_data,
                                           identity.request.choice_ar_data, attrs.max_accounts, two);
  ASSERT_TRUE(traced.has_value()) << error_text(traced.error());
  // Numbering starts at 0, so maxAccounts of 4 gives 4 + 1 = 5 entries, including those for
  // numbers 1 to 3, for which no credential was made.
  ASSERT_EQ(traced->registration_ids.size(), 5U);
  EXPECT_EQ(traced->registration_ids[0].second, c0->first.values.cred_id);
  // The position in the list is the credential number: entry 0 belongs to the first credential and
  // entry 4 to the second.
  EXPECT_EQ(traced->registration_ids[4].second, c1->first.values.cred_id);
}

TEST(VersionOneFlow, SeedBasedRequestAndCredentials) {
  Layer layer(Layer::params(2));
  DeterministicRng rng("v1 flow");
  std::vector<std::uint8_t> seed(64);
  // A fixed pattern keeps the run repeatable: the bytes go 1, 8, 15 and so on, and wrap past 255,
  // so byte 37 is 260 - 256 = 4.
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const key_derivation::QuorvaneHdWallet wallet{SecretBuffer(seed), key_derivation::Net::Testnet};
  // The same provider number and identity index must go into each wallet call below. A different
  // pair would derive other secrets, and the comparisons at the end would fail.
  const std::uint32_t p = layer.gen.ip_info.ip_identity.value, identity_index = 2;
  // The idCredSec, the PRF key and the blinding randomness all come from the wallet. The rng is
  // used for the proofs and for issuance, not for the holder's long-lived secrets.
  auto use = id::IdObjectUseData{
      id::AccCredentialInfo{id::CredentialHolderInfo{id::IdCredentials{*wallet.get_id_cred_sec(p, identity_index)}},
                            *wallet.get_prf_key(p, identity_index)},
      *wallet.get_blinding_randomness(p, identity_index)};

  // Unlike the version 0 request, this one takes no initial account. The threshold of 1 means a
  // single one of the two revokers is enough.
  auto pio = id::generate_pio_v1(layer.ctx(layer.all()), id::Threshold{1}, use, rng);
  ASSERT_TRUE(pio.has_value());
  // The request must blind with the wallet's randomness and not draw its own, or the holder could
  // not derive it again from the seed.
  EXPECT_EQ(pio->second.expose(), use.randomness.randomness.expose());
  ASSERT_TRUE(tk::verify_pio_v1(layer.pub(), pio->first).has_value());
  const auto attrs = attributes({{1, "Lovelace"}, {2, "F"}, {4, "GB"}}, 2);
  auto object = tk::issue_identity_object_v1(layer.pub(), layer.gen.ip_secret, pio->first, attrs, rng);
  ASSERT_TRUE(object.has_value()) << error_text(object.error());

  // x serves as both the credential number and the wallet's credential index. Number 0 opens a new
  // account and number 1 joins an existing one, and both lie within the maxAccounts of 2.
  for (std::uint8_t x : {0, 1}) {
    auto sign_key = wallet.get_account_signing_key(p, identity_index, x);
    ASSERT_TRUE(sign_key.has_value());
    id::CredentialData keys;
    keys.keys.emplace(KeyIndex{0}, KeyPair::from_secret(Ed25519SecretKey(
                                       std::span<const std::uint8_t, 32>(sign_key->data(), 32))));
    // This context takes the place of SystemAttributeRandomness as the source of commitment
    // randomness. It receives its own clone of the wallet because the loop goes on using the
    // original.
    key_derivation::CredentialContext context(p, identity_index, x, wallet.clone());
    // The existing account's address is arbitrary, with first byte 7 and zeros after it. It can be
    // so because the proof binds the address but does not derive it from the credential.
    const id::CredentialType type = x == 0 ? id::CredentialType{id::NewAccount{99}}
                                           : id::CredentialType{id::ExistingAccount{
                                                 account_address::AccountAddress{{7}}}};
    auto cdi = id::create_credential(layer.ctx(layer.all()), id::view(*object), use, x, policy_of(attrs, {2}),
                                     keys, context, type, rng);
    ASSERT_TRUE(cdi.has_value()) << cdi.error().message;
    auto ok = tk::verify_credential(layer.pub(), cdi->first, type);
    EXPECT_TRUE(ok.has_value()) << error_text(ok.error());
    // The hidden attributes are committed with the wallet's randomness.
    for (std::uint8_t tag : {1, 4}) {
      // Tags 1 and 4 are the ones the policy leaves hidden. Tag 2 is revealed, so it is left out
      // of this loop.
      auto r = wallet.get_attribute_commitment_randomness(p, identity_index, x, tag);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(cdi->second.attributes_rand.at(id::AttributeTag{tag}).expose(), r->expose());
      // The commitment is rebuilt from the attribute value and the wallet's randomness. Equality
      // shows that the published point, and not just the returned randomness, can be opened again
      // from the seed.
      EXPECT_EQ(cdi->first.proofs.id_proofs.commitments.cmm_attributes.at(id::AttributeTag{tag}).point,
                layer.gen.global.on_chain_commitment_key.hide(
                    tk::kit_attribute_scalar(attrs.chosen_attributes.at(id::AttributeTag{tag})), r->expose()).point);
    }
  }
}

TEST(RecoveryFlow, ProofIsBoundToProviderChainAndTime) {
  Layer layer(Layer::params(1));
  DeterministicRng rng("recovery");
  const Value id_cred_sec = Value::generate(rng);
  // The timestamp is fixed so that the change of one second below is the sole difference between
  // the accepted and the refused request.
  auto request = id::generate_id_recovery_request(layer.gen.ip_info, layer.gen.global, id_cred_sec,
                                                  1'650'000'000, rng);
  // The unchanged request has to verify first. Otherwise each refusal below could have some cause
  // other than the changed part.
  ASSERT_TRUE(tk::verify_recovery(layer.gen.ip_info, layer.gen.global, request).has_value());
  EXPECT_EQ(request.id_cred_pub, layer.gen.global.on_chain_commitment_key.g.mul(id_cred_sec.expose()));

  auto later = request;
  later.timestamp += 1;
  EXPECT_FALSE(tk::verify_recovery(layer.gen.ip_info, layer.gen.global, later).has_value());
  // Here the request stays as it was and the verifier's own provider data changes, which stands
  // for a request sent on to a different provider.
  auto other_ip = layer.gen.ip_info;
  other_ip.ip_identity.value += 1;
  EXPECT_FALSE(tk::verify_recovery(other_ip, layer.gen.global, request).has_value());
  auto other_chain = layer.gen.global;
  // The keys stay equal and just the genesis string differs, so this refusal shows that the string
  // itself enters the proof.
  other_chain.genesis_string += ".";
  EXPECT_FALSE(tk::verify_recovery(layer.gen.ip_info, other_chain, request).has_value());
  auto other_key = request;
  // Adding g gives the public point for idCredSec + 1. It is still a proper point, so the refusal
  // comes from the proof not matching the key.
  other_key.id_cred_pub = other_key.id_cred_pub + layer.gen.global.on_chain_commitment_key.g;
  EXPECT_FALSE(tk::verify_recovery(layer.gen.ip_info, layer.gen.global, other_key).has_value());
}

}  // namespace
}  // namespace uc::protocols_test
