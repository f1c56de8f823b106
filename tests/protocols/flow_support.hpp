// A small local identity layer for the protocol tests: parameters, a provider and revokers
// made from a fixed seed, and the user's side of a version-0 request and its identity object.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "uc/id/account_holder.hpp"
#include "uc/id/types.hpp"
#include "uc/id_testkit/deterministic_rng.hpp"
#include "uc/id_testkit/identity_layer.hpp"
#include "uc/id_testkit/verifiers.hpp"

namespace uc::protocols_test {

namespace tk = uc::id_testkit;

// The value is passed on as nonzero, so callers must not give 0.
inline id::ArIdentity ar(std::uint32_t v) { return id::ArIdentity::from_nonzero_unchecked(v); }

// The result is dereferenced without a test, so the year and month must form a date that create
// accepts. The same holds for the text given to kind.
inline id::YearMonth ym(std::uint16_t y, std::uint8_t m) { return *id::YearMonth::create(y, m); }

inline id::AttributeKind kind(std::string v) { return *id::AttributeKind::create(std::move(v)); }

// Owns all the parameters and keys of one test. The user's side works through ctx with a chosen
// set of revokers, while the provider and the verifiers work through pub, which knows them all.
struct Layer {
  tk::Genesis gen;

  explicit Layer(tk::GenesisParameters p, std::string_view seed = "layer") : gen(make(p, seed)) {}
  // Static because it runs in the constructor's initializer list, before gen exists. The same
  // parameters and seed give the same keys on every run.
  static tk::Genesis make(const tk::GenesisParameters& p, std::string_view seed) {
    tk::DeterministicRng rng(seed);
    auto g = tk::make_genesis(p, rng);
    crypto_common::invariant(g.has_value(), "test genesis");
    return std::move(*g);
  }
  static tk::GenesisParameters params(std::uint32_t ars, std::uint32_t max_attributes = 4) {
    tk::GenesisParameters p;
    p.anonymity_revokers = ars;
    p.max_attributes = max_attributes;
    return p;
  }

  // Returns a reference into gen, so it must not be used after the layer is gone.
  [[nodiscard]] const std::map<id::ArIdentity, id::ArInfo>& all() const {
    return gen.ars.anonymity_revokers;
  }
  // Makes a new map sorted by identity, so {5, 2} is iterated as 2, 5. A number that the layer has
  // no revoker for makes at throw.
  [[nodiscard]] std::map<id::ArIdentity, id::ArInfo> chosen(std::initializer_list<std::uint32_t> ids) const {
    std::map<id::ArIdentity, id::ArInfo> out;
    for (auto i : ids) out.emplace(ar(i), all().at(ar(i)));
    return out;
  }
  [[nodiscard]] tk::PublicContext pub() const { return {gen.ip_info, all(), gen.global}; }
  [[nodiscard]] id::IpContext ctx(const std::map<id::ArIdentity, id::ArInfo>& ars) const {
    return {gen.ip_info, ars, gen.global};
  }
};

// Braced initialization evaluates from left to right, so the draws come in a fixed order: identity
// credentials, PRF key, then signature randomness. Reordering them would change every value a
// seeded test derives afterwards.
inline id::IdObjectUseData make_use_data(curve_arithmetic::Rng& rng) {
  return id::IdObjectUseData{
      id::AccCredentialInfo{id::CredentialHolderInfo{id::IdCredentials::generate(rng)},
                            dodis_yampolskiy_prf::SecretKey::generate(rng)},
      ps_sig::SigRetrievalRandomness::generate_non_zero(rng)};
}

// Takes the scalars as given, which lets a test set values that random generation would
// practically never produce, such as a PRF key of 0 or -1.
inline id::IdObjectUseData use_data_of(const curve_arithmetic::Scalar& id_cred_sec, const curve_arithmetic::Scalar& prf, const curve_arithmetic::Scalar& r) {
  return id::IdObjectUseData{id::AccCredentialInfo{id::CredentialHolderInfo{id::IdCredentials{curve_arithmetic::Value(id_cred_sec)}},
                                                   dodis_yampolskiy_prf::SecretKey{curve_arithmetic::Value(prf)}},
                             ps_sig::SigRetrievalRandomness{curve_arithmetic::Value(r)}};
}

// The highest usable credential number is max_accounts itself, since counting starts at 0: the
// default 3 allows the numbers 0 to 3.
inline id::AttributeList attributes(std::map<std::uint8_t, std::string> values, std::uint8_t max_accounts = 3) {
  id::AttributeList a;
  a.valid_to = ym(2030, 5);
  a.created_at = ym(2024, 5);
  a.max_accounts = max_accounts;
  for (auto& [t, v] : values) a.chosen_attributes.emplace(id::AttributeTag{t}, kind(v));
  return a;
}

// The dates are copied from the list so that policy and attributes agree. Each revealed tag must
// be present in the list, otherwise at throws.
inline id::Policy policy_of(const id::AttributeList& a, std::set<std::uint8_t> revealed) {
  id::Policy p;
  p.valid_to = a.valid_to;
  p.created_at = a.created_at;
  for (auto t : revealed) p.revealed_attributes.emplace(id::AttributeTag{t}, a.chosen_attributes.at(id::AttributeTag{t}));
  return p;
}

// One key at index 0 with threshold 1 is the smallest set that can sign on its own.
inline id::CredentialData one_key(curve_arithmetic::Rng& rng) {
  id::CredentialData d;
  d.keys.emplace(crypto_common::KeyIndex{0}, crypto_common::KeyPair::generate(rng));
  d.threshold = crypto_common::SignatureThreshold{1};
  return d;
}

inline id::InitialAccountData initial_account(curve_arithmetic::Rng& rng) {
  id::InitialAccountData d;
  d.keys.emplace(crypto_common::KeyIndex{0}, crypto_common::KeyPair::generate(rng));
  d.threshold = crypto_common::SignatureThreshold{1};
  return d;
}

// The user's side of a version-0 identity: secrets, request and the issued object.
struct V0Identity {
  id::IdObjectUseData use_data;
  id::PreIdentityObject request;
  // Taken out of its secret wrapper so that a test can read it directly.
  curve_arithmetic::Scalar returned_randomness;
  id::IdentityObject object;
};

// Runs the request and the issuing in one go. The user sees only the chosen revokers, while the
// provider checks the request against all of the layer's. The threshold must lie between 1 and the
// number of chosen revokers, since no request is made otherwise.
inline V0Identity v0_identity(const Layer& layer, const std::map<id::ArIdentity, id::ArInfo>& chosen,
                              std::uint8_t threshold, const id::AttributeList& attrs, curve_arithmetic::Rng& rng) {
  auto use = make_use_data(rng);
  auto init = initial_account(rng);
  auto pio = id::generate_pio(layer.ctx(chosen), id::Threshold{threshold}, use, init, rng);
  EXPECT_TRUE(pio.has_value());
  auto obj = tk::issue_identity_object(layer.pub(), layer.gen.ip_secret, pio->first, attrs, rng);
  EXPECT_TRUE(obj.has_value()) << (obj ? "" : obj.error().message + ": " +
                                                  (obj.error().causes.empty() ? "" : obj.error().causes[0]));
  return V0Identity{std::move(use), pio->first, pio->second.expose(), std::move(*obj)};
}

// Joins the message and its causes in order, so a message "a" with causes "b" and "c" reads "a / b
// / c". Without causes the message is returned unchanged.
inline std::string error_text(const crypto_common::Error& e) {
  std::string s = e.message;
  for (const auto& c : e.causes) s += " / " + c;
  return s;
}

}  // namespace uc::protocols_test
