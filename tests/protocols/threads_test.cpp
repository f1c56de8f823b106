// The worker pool changes how fast a request and a credential are made, never what is made:
// with the same secrets and the same random stream, one thread and four threads write the same
// bytes, and the files pass the provider's and the chain's checks.
#include <gtest/gtest.h>

#include "flow_support.hpp"
#include "uc/crypto_common/hashes.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/key_derivation/hd_wallet.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace uc::protocols_test {

using crypto_common::Ed25519SecretKey, crypto_common::KeyIndex, crypto_common::KeyPair,
    crypto_common::SecretBuffer, crypto_common::as_bytes, crypto_common::sha256;
namespace json = crypto_common::json;

namespace {

struct Files {
  std::string request;
  std::string credential;
};

Files make_files(const Layer& layer, std::size_t threads) {
  thread_pool::set_thread_count(threads);
  tk::DeterministicRng rng("same request, same credential");
  std::vector<std::uint8_t> seed(64);
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i * 5 + 3);
  const key_derivation::QuorvaneHdWallet wallet{SecretBuffer(seed), key_derivation::Net::Testnet};
  const std::uint32_t p = layer.gen.ip_info.ip_identity.value, identity = 1;
  auto use = id::IdObjectUseData{
      id::AccCredentialInfo{id::CredentialHolderInfo{id::IdCredentials{*wallet.get_id_cred_sec(p, identity)}},
                            *wallet.get_prf_key(p, identity)},
      *wallet.get_blinding_randomness(p, identity)};

  Files out;
  auto pio = id::generate_pio_v1(layer.ctx(layer.all()), id::Threshold{2}, use, rng);
  EXPECT_TRUE(pio.has_value());
  if (!pio) return out;
  out.request = id::to_json(pio->first).dump(2);

  const auto attrs = attributes({{1, "Lovelace"}, {2, "F"}, {4, "GB"}}, 2);
  auto object = tk::issue_identity_object_v1(layer.pub(), layer.gen.ip_secret, pio->first, attrs, rng);
  EXPECT_TRUE(object.has_value());
  if (!object) return out;
  auto sign_key = wallet.get_account_signing_key(p, identity, 0);
  EXPECT_TRUE(sign_key.has_value());
  id::CredentialData keys;
  keys.keys.emplace(KeyIndex{0}, KeyPair::from_secret(Ed25519SecretKey(
                                     std::span<const std::uint8_t, 32>(sign_key->data(), 32))));
  key_derivation::CredentialContext context(p, identity, 0, wallet.clone());
  const id::CredentialType type{id::NewAccount{1700000000}};
  auto cdi = id::create_credential(layer.ctx(layer.all()), id::view(*object), use, 0, policy_of(attrs, {2}),
                                   keys, context, type, rng);
  EXPECT_TRUE(cdi.has_value());
  if (!cdi) return out;
  out.credential = id::to_json(cdi->first).dump(2);
  if (threads > 1) {
    auto request_ok = tk::verify_pio_v1(layer.pub(), pio->first);
    EXPECT_TRUE(request_ok.has_value()) << error_text(request_ok.error());
    auto credential_ok = tk::verify_credential(layer.pub(), cdi->first, type);
    EXPECT_TRUE(credential_ok.has_value()) << error_text(credential_ok.error());
  }
  return out;
}

// Both runs are made once and shared by the tests below.
struct Runs {
  Files one, four;
};
const Runs& runs() {
  static const Runs r = [] {
    const Layer layer(Layer::params(3));
    Runs out{make_files(layer, 1), make_files(layer, 4)};
    thread_pool::set_thread_count(0);
    return out;
  }();
  return r;
}

TEST(ThreadCountIndependence, OneAndFourThreadsWriteTheSameRequestAndCredential) {
  const Runs& r = runs();
  ASSERT_FALSE(r.one.request.empty());
  ASSERT_FALSE(r.one.credential.empty());
  EXPECT_EQ(r.one.request, r.four.request);
  EXPECT_EQ(r.one.credential, r.four.credential);
}

std::string digest_of(const std::string& text) { return json::hex_encode(sha256(as_bytes(text))); }

// The order in which the request and the credential draw their randomness is part of what they
// are: moving work onto the pool must leave every byte where it was. These are the digests of
// the files written before the proving work was spread over the pool.
TEST(ThreadCountIndependence, RequestAndCredentialKeepTheirBytes) {
  const Runs& r = runs();
  EXPECT_EQ(digest_of(r.one.request), "c810a4f94d0e7b043433f3bc236033c11c576615fd4150c023950b57ccf19295");
  EXPECT_EQ(digest_of(r.one.credential), "596daaf11099146960cafb228eb9d86e131c79771491a00d053452215812fdfd");
}

}  // namespace
}  // namespace uc::protocols_test
