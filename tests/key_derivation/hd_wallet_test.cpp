/*
 * Checks that the wallet derives its keys and randomness at the right hardened paths and reports
 * bad input as a DeriveError. A phrase becomes a seed, make_path turns the indices into a path,
 * SLIP-0010 derives 32 key bytes there, and all secrets but the signing key then pass through
 * KeyGen to become scalars. Results are compared with recorded values and with the same derivation
 * spelled out step by step. CredentialContext is tested as a wrapper that fixes the three indices
 * and leaves the tag to the caller.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "uc/key_derivation/hd_wallet.hpp"
#include "uc/key_derivation/key_derivation.hpp"
#include "uc/key_derivation/keygen_bls.hpp"
#include "vector_file.hpp"

namespace {

namespace key_derivation = uc::key_derivation;

using uc::key_derivation::DeriveError;
using uc::key_derivation::Net;
using uc::key_derivation::QuorvaneHdWallet;
using uc::test::to_hex;

// Bit 31 marks a hardened index, so 44 | h is 0x8000002c.
constexpr std::uint32_t h = 0x80000000u;
constexpr std::string_view phrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
    "abandon art";

// Fills in the seed directly rather than calling from_phrase, which has its own test against the
// same known values.
QuorvaneHdWallet wallet_of(Net net) {
  return QuorvaneHdWallet{key_derivation::words_to_seed(phrase), net};
}

// Scalars are printed as big-endian bytes; the two overloads below unwrap their type and end up
// here, so all scalar secrets compare in one format.
std::string hex_of(const uc::curve_arithmetic::Value& v) { return to_hex(v.expose().to_bytes_be()); }
std::string hex_of(const uc::dodis_yampolskiy_prf::SecretKey& k) { return hex_of(k.key); }
std::string hex_of(const uc::ps_sig::SigRetrievalRandomness& r) { return hex_of(r.randomness); }

// The scalar at an explicit path, by SLIP-0010 and KeyGen directly.
std::string scalar_at(const QuorvaneHdWallet& w, const std::vector<std::uint32_t>& path) {
  // The derived key bytes serve as input keying material for KeyGen, with empty key info. The
  // chain code is not used.
  auto keys = key_derivation::derive_from_parsed_path(path, w.seed.expose());
  EXPECT_TRUE(keys.has_value());
  auto sk = key_derivation::keygen_bls(keys->key.expose(), {});
  EXPECT_TRUE(sk.has_value());
  return to_hex(sk->expose().to_bytes_be());
}

TEST(MakePath, PrefixesPurposeAndCoinTypeAndHardensEveryIndex) {
  EXPECT_EQ(key_derivation::make_path(Net::Mainnet, {}).value(),
            (std::vector<std::uint32_t>{44 | h, 919 | h}));
  // Covers both ends of the allowed range: 0 becomes 0x80000000 and 0x7fffffff becomes 0xffffffff.
  const std::vector<std::uint32_t> idx{0, 7, 0x7fffffff};
  EXPECT_EQ(key_derivation::make_path(Net::Testnet, idx).value(),
            (std::vector<std::uint32_t>{44 | h, 1 | h, h, 7 | h, 0xffffffff}));
  // The numeric values of the enum are fixed here, so reordering its members fails the test.
  EXPECT_EQ(static_cast<int>(Net::Mainnet), 0);
  EXPECT_EQ(static_cast<int>(Net::Testnet), 1);
  // The offending index stands alone, last and first, so a check of just one position would not
  // pass.
  for (const auto& bad : std::vector<std::vector<std::uint32_t>>{{h}, {1, 2, 0xffffffff}, {h, 3}}) {
    auto p = key_derivation::make_path(Net::Mainnet, bad);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error(), DeriveError::InvalidPath);
  }
}

// Known values for the phrase above at p = 1, i = 2, k = 3, computed by a separate
// implementation of BIP-39, SLIP-0010 and KeyGen.
struct Known {
  Net net;
  // Lowercase hex, as to_hex writes it; the two attribute values differ only in the tag, 0 or 13.
  std::string_view signing_key, id_cred_sec, prf_key, blinding, attribute_tag0, attribute_tag13;
};
// Keep Mainnet first and Testnet second: the CredentialContext test reads the Testnet row as
// known[1].
constexpr Known known[] = {
    {Net::Mainnet, "9c46372095ff782aba49151836185e29f06f5df5cc4b5286ce6db3aa80f88945",
     "35375a201d9ee77440e77d759d0f773edcdc635d811f6176efbdddddad61e6b0",
     "23bf8663c8b860552e219965e3a92c0a814729ff9a4441c0c3c1a556f0b71b93",
     "14bc020f0e0133ce841a03e886ac727bdeaeca8a42ee185ed80f17956a21701d",
     "22b0a6258c423530e9ccf31cb1823f01fc169be1da907dd11059c3d4a9c9b9b3",
     "49c4ce734effbebeaa1b532c1879d1f0a4d61c6b3df155064a8450ac62c3b6c0"},
    {Net::Testnet, "4d8cd600a62be240a5ff62baf32c93ea76d94c04b5630a835130dd0a3d4fe182",
     "4032ccafd537b02e11109d3ff5140a711a9d00736b508e945902e90ea223f5a6",
     "67329cbe17699d1a279e319937d2c9c9b32df379b529c9e6c369ea2152dc27a1",
     "0725caa1547a75291c321141b564a9d8d42ac66b4c28f985e646242ea1fdff46",
     "03970a284ba65189d43f7c03ee4aee1ccd2baa9dc5908010583827040be2bc13",
     "726feee67c50b3440df18dfcae40d4ed8cfac223bb0c43ffc41cac96b22e4579"},
};

TEST(QuorvaneHdWallet, GettersGiveKnownValues) {
  for (const auto& k : known) {
    SCOPED_TRACE(static_cast<int>(k.net));
    const auto w = wallet_of(k.net);
    // The signing key is the raw SLIP-0010 key, so it is printed as bytes; the other getters
    // return scalars and go through hex_of.
    EXPECT_EQ(to_hex(w.get_account_signing_key(1, 2, 3).value().expose()), k.signing_key);
    EXPECT_EQ(hex_of(w.get_id_cred_sec(1, 2).value()), k.id_cred_sec);
    EXPECT_EQ(hex_of(w.get_prf_key(1, 2).value()), k.prf_key);
    EXPECT_EQ(hex_of(w.get_blinding_randomness(1, 2).value()), k.blinding);
    EXPECT_EQ(hex_of(w.get_attribute_commitment_randomness(1, 2, 3, 0).value()), k.attribute_tag0);
    EXPECT_EQ(hex_of(w.get_attribute_commitment_randomness(1, 2, 3, 13).value()),
              k.attribute_tag13);
  }
}

TEST(QuorvaneHdWallet, FromPhraseGivesTheKnownValuesOfItsSeed) {
  for (const auto& k : known) {
    SCOPED_TRACE(static_cast<int>(k.net));
    const auto w = QuorvaneHdWallet::from_phrase(phrase, k.net);
    EXPECT_EQ(w.net, k.net);
    EXPECT_EQ(to_hex(w.get_account_signing_key(1, 2, 3).value().expose()), k.signing_key);
    EXPECT_EQ(hex_of(w.get_id_cred_sec(1, 2).value()), k.id_cred_sec);
  }
}

TEST(QuorvaneHdWallet, GettersEqualDerivationAtTheLiteralPaths) {
  for (Net net : {Net::Mainnet, Net::Testnet}) {
    const auto w = wallet_of(net);
    const std::uint32_t coin = net == Net::Mainnet ? 919 : 1;
    // p is the largest index allowed, so its path element is 0xffffffff.
    const std::uint32_t p = 0x7fffffff, i = 5, k = 9;
    const std::vector<std::uint32_t> base{44 | h, coin | h, p | h, i | h};
    // Copies the common prefix for each call, so one path cannot leak into the next.
    auto at = [&](std::vector<std::uint32_t> tail) {
      auto path = base;
      path.insert(path.end(), tail.begin(), tail.end());
      return path;
    };
    // The element after the identity index selects the kind of secret: 0 for signing keys, and
    // below 2, 3, 4 and 5 for the scalars. Changing one of these numbers would change the keys
    // that an existing phrase yields.
    auto signing = key_derivation::derive_from_parsed_path(at({0 | h, k | h}), w.seed.expose());
    ASSERT_TRUE(signing.has_value());
    EXPECT_EQ(to_hex(w.get_account_signing_key(p, i, k).value().expose()), to_hex(signing->key.expose()));
    EXPECT_EQ(hex_of(w.get_id_cred_sec(p, i).value()), scalar_at(w, at({2 | h})));
    EXPECT_EQ(hex_of(w.get_prf_key(p, i).value()), scalar_at(w, at({3 | h})));
    EXPECT_EQ(hex_of(w.get_blinding_randomness(p, i).value()), scalar_at(w, at({4 | h})));
    // The tag is the last path element and is hardened like the rest; 255 is the largest 8-bit
    // tag.
    EXPECT_EQ(hex_of(w.get_attribute_commitment_randomness(p, i, k, 255).value()),
              scalar_at(w, at({5 | h, k | h, 255 | h})));
  }
}

TEST(QuorvaneHdWallet, EverySecretIsDistinctAcrossGettersIndicesAndNetworks) {
  std::set<std::string> seen;
  std::size_t count = 0;
  // Counts every value but stores it in a set, so a single repeated secret leaves the set smaller
  // than the count.
  auto add = [&](std::string s) {
    ++count;
    seen.insert(std::move(s));
  };
  for (Net net : {Net::Mainnet, Net::Testnet}) {
    const auto w = wallet_of(net);
    add(to_hex(w.get_account_signing_key(0, 0, 0).value().expose()));
    add(to_hex(w.get_account_signing_key(0, 0, 1).value().expose()));
    add(hex_of(w.get_id_cred_sec(0, 0).value()));
    add(hex_of(w.get_prf_key(0, 0).value()));
    add(hex_of(w.get_blinding_randomness(0, 0).value()));
    // The pairs (0, 1) and (1, 0) would collide if the order of the indices did not matter.
    add(hex_of(w.get_id_cred_sec(0, 1).value()));
    add(hex_of(w.get_id_cred_sec(1, 0).value()));
    add(hex_of(w.get_attribute_commitment_randomness(0, 0, 0, 1).value()));
    add(hex_of(w.get_attribute_commitment_randomness(0, 0, 0, 2).value()));
    add(hex_of(w.get_attribute_commitment_randomness(0, 0, 1, 1).value()));
  }
  EXPECT_EQ(seen.size(), count);
}

TEST(QuorvaneHdWallet, IndexOfTwoToTheThirtyOneIsAnInvalidPath) {
  const auto w = wallet_of(Net::Mainnet);
  // 2147483648 already has bit 31 set. Hardening it with a plain OR would leave it unchanged and
  // give the same path element as index 0, so it has to be refused.
  const std::uint32_t big = 2147483648u, max_ok = 2147483647u;
  EXPECT_EQ(w.get_account_signing_key(big, 0, 0).error(), DeriveError::InvalidPath);
  EXPECT_EQ(w.get_account_signing_key(0, big, 0).error(), DeriveError::InvalidPath);
  EXPECT_EQ(w.get_account_signing_key(0, 0, big).error(), DeriveError::InvalidPath);
  EXPECT_EQ(w.get_id_cred_sec(0, big).error(), DeriveError::InvalidPath);
  EXPECT_EQ(w.get_prf_key(big, 0).error(), DeriveError::InvalidPath);
  EXPECT_EQ(w.get_blinding_randomness(0, 0xffffffff).error(), DeriveError::InvalidPath);
  EXPECT_EQ(w.get_attribute_commitment_randomness(0, 0, big, 1).error(), DeriveError::InvalidPath);
  EXPECT_TRUE(w.get_id_cred_sec(max_ok, max_ok).has_value());
  EXPECT_TRUE(w.get_account_signing_key(max_ok, max_ok, max_ok).has_value());
  EXPECT_TRUE(w.get_attribute_commitment_randomness(max_ok, max_ok, max_ok, 255).has_value());
}

TEST(QuorvaneHdWallet, ShortSeedIsReportedNotHidden) {
  // A wallet built around a seed of the wrong size passes the derivation's error on unchanged.
  const QuorvaneHdWallet w{uc::crypto_common::SecretBuffer(15), Net::Mainnet};
  EXPECT_EQ(w.get_prf_key(0, 0).error(), DeriveError::InvalidSeed);
  // With both faults present the path error is returned, because the indices are checked while the
  // path is built, before the seed is used.
  EXPECT_EQ(w.get_prf_key(0, 2147483648u).error(), DeriveError::InvalidPath);
}

TEST(CredentialContext, GivesTheWalletsAttributeRandomnessOrTheErrorText) {
  const auto w = wallet_of(Net::Testnet);
  // The context gets its own clone, so w remains available for the comparison below.
  key_derivation::CredentialContext ctx(1, 2, 3, w.clone());
  // Calls go through the interface, the way a caller that knows nothing of wallets would make
  // them.
  key_derivation::HasAttributeRandomness& source = ctx;
  for (std::uint8_t tag : {std::uint8_t{0}, std::uint8_t{13}}) {
    auto r = source.get_attribute_commitment_randomness(tag);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(hex_of(*r), hex_of(w.get_attribute_commitment_randomness(1, 2, 3, tag).value()));
  }
  EXPECT_EQ(hex_of(source.get_attribute_commitment_randomness(13).value()),
            known[1].attribute_tag13);

  // The constructor takes an index that is too large; the error appears when randomness is
  // requested, as message text instead of a DeriveError.
  key_derivation::CredentialContext bad(1, 2, 2147483648u, w.clone());
  auto r = bad.get_attribute_commitment_randomness(0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "Invalid derivation path.");
}

}  // namespace
