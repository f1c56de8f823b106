// The parties of a local identity layer: the chain's parameters, one identity provider that
// signs identity objects blindly, and anonymity revokers that decrypt what was shared with
// them. Test keys only: every secret here is for tests and demonstrations.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "uc/crypto_common/account_keys.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/id/types.hpp"
#include "uc/id_testkit/ps_keys.hpp"
#include "uc/id_testkit/verifiers.hpp"

namespace uc::id_testkit {

struct GenesisParameters {
  std::uint32_t anonymity_revokers = 3;  // identities 1..N
  std::uint32_t ip_identity = 0;
  // The provider's key gets max_attributes + (revoker scalars) + 6 message generators: a
  // credential's message vector has 5 + m + n entries, and credential creation asks for a key
  // strictly longer than that. The default gives 30 generators for up to 7 revokers.
  std::uint32_t max_attributes = 23;
  std::uint32_t generator_pairs = 256;
  std::string genesis_string = "Local identity layer of id_testkit";
};

struct IpSecret {
  id::IpIdentity ip_identity;
  PsSecretKey ps_secret;
  crypto_common::Ed25519SecretKey cdi_secret;
};

// The revokers' ElGamal secret scalars by identity.
using ArSecrets = std::map<id::ArIdentity, curve_arithmetic::Value>;

struct Genesis {
  id::GlobalContext global;
  id::IpInfo ip_info;
  id::ArInfos ars;
  IpSecret ip_secret;
  ArSecrets ar_secrets;
};

// Fresh parameters; every revoker's ElGamal generator is the first point of the on-chain
// commitment key, so that shares of idCredPub recombine in the exponent.
[[nodiscard]] std::expected<Genesis, crypto_common::Error> make_genesis(const GenesisParameters& p, curve_arithmetic::Rng& rng);

// {"ipIdentity", "psSecretKey": {"x", "ys"}, "cdiSecretKey"} and {"<id>": {"arSecretKey"}}.
[[nodiscard]] crypto_common::json::OrderedJson to_json(const IpSecret& s);
[[nodiscard]] crypto_common::json::Result<IpSecret> ip_secret_from_json(const crypto_common::json::Json& j);
[[nodiscard]] crypto_common::json::OrderedJson ar_secrets_to_json(const ArSecrets& s);
[[nodiscard]] crypto_common::json::Result<ArSecrets> ar_secrets_from_json(const crypto_common::json::Json& j);

// The provider's secret belongs to its published key: g~^x = X~ and g~^y_i = Y~_i, Y_i = g^y_i.
[[nodiscard]] std::expected<PsKeyPair, crypto_common::Error> provider_key_pair(const id::IpInfo& ip_info,
                                                                const IpSecret& secret);

// The messages that follow idCredSec and the PRF key in the vector the provider signs:
// the public credential values, the revokers' scalars, the tag set, maxAccounts and each
// attribute in ascending tag order.
[[nodiscard]] std::expected<std::vector<curve_arithmetic::Scalar>, crypto_common::Error> known_messages(
    const id::ChoiceArParameters& choice, const id::AttributeList& attributes);

// Verifies the request, then signs blindly: (g^u, (g^(x + sum_(i>=2) y_i m_i) cmm_sc
// cmm_prf)^u). The holder subtracts R sigma1 to obtain the signature on the full vector.
[[nodiscard]] std::expected<id::IdentityObject, crypto_common::Error> issue_identity_object(
    const PublicContext& ctx, const IpSecret& secret, const id::PreIdentityObject& request,
    const id::AttributeList& attributes, curve_arithmetic::Rng& rng);
[[nodiscard]] std::expected<id::IdentityObjectV1, crypto_common::Error> issue_identity_object_v1(
    const PublicContext& ctx, const IpSecret& secret, const id::PreIdentityObjectV1& request,
    const id::AttributeList& attributes, curve_arithmetic::Rng& rng);

// Revocation: each revoker with a secret decrypts its share G^s of idCredPub; the first t of
// them (ascending identity) recombine idCredPub by Lagrange interpolation in the exponent.
// When more than t shares are available, the last t must give the same point.
[[nodiscard]] std::expected<curve_arithmetic::G1, crypto_common::Error> revoke_id_cred_pub(const PublicContext& ctx,
                                                          const id::CredentialDeploymentValues& v,
                                                          const ArSecrets& secrets);

// Tracing: the revokers decrypt the eight 32-bit chunks of their PRF-key shares (by
// baby-step giant-step), the first t shares recombine the PRF key k, and the result lists
// g^(1/(k + x)) for every credential number x from 0 to maxAccounts (the largest number that
// a credential's range proof admits), skipping an x with k + x = 0.
struct TraceResult {
  std::vector<id::ArIdentity> used_revokers;
  std::vector<std::pair<std::uint32_t, curve_arithmetic::G1>> registration_ids;
};
[[nodiscard]] std::expected<TraceResult, crypto_common::Error> trace_registration_ids(
    const PublicContext& ctx, const id::IpArDataMap& ip_ar_data,
    const id::ChoiceArParameters& choice, std::uint8_t max_accounts, const ArSecrets& secrets);

// The discrete logarithm of `target` to base `base`, when it is below 2^32.
[[nodiscard]] std::optional<std::uint32_t> small_discrete_log(const curve_arithmetic::G1& base, const curve_arithmetic::G1& target);

}  // namespace uc::id_testkit
