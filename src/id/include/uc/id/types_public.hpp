// The public parameter files: the chain's cryptographic parameters, an identity provider's
// public information and the anonymity revokers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>

#include "uc/bulletproofs/range_proof.hpp"
#include "uc/crypto_common/account_keys.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/crypto_common/serialize.hpp"
#include "uc/elgamal/elgamal.hpp"
#include "uc/id/types_basic.hpp"
#include "uc/pedersen_scheme/pedersen_scheme.hpp"
#include "uc/ps_sig/ps_sig.hpp"

namespace uc::id {

// Sane bounds of the public files, checked before the points are decoded, so no file can keep
// the tool decoding points for minutes. A real chain's parameters hold 256 generator pairs
// (the protocols use at most that), a provider's key needs at most 254 attributes + 37
// revoker scalars + 6 message generators, and a chain has a handful of revokers.
inline constexpr std::size_t max_bulletproof_generator_pairs = 4096;
inline constexpr std::size_t max_ps_message_generators = 1024;
inline constexpr std::size_t max_anonymity_revokers_in_list = 4096;

// The chain's cryptographic parameters. Its binary form (commitment key, generators with a
// u32 count, genesis text with a u32 byte length) is what the protocols put in transcripts.
struct GlobalContext {
  pedersen_scheme::CommitmentKey on_chain_commitment_key;
  bulletproofs::Generators bulletproof_generators;
  std::string genesis_string;

  bool operator==(const GlobalContext&) const = default;
  void serial(crypto_common::Buffer& out) const;
  [[nodiscard]] static std::expected<GlobalContext, crypto_common::Error> deserial(crypto_common::Source& in);
  [[nodiscard]] static crypto_common::json::Result<GlobalContext> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const GlobalContext& v);

// An identity provider's public information.
struct IpInfo {
  IpIdentity ip_identity;
  Description ip_description;
  ps_sig::PublicKey ip_verify_key;         // signs identity objects
  crypto_common::Ed25519PublicKey ip_cdi_verify_key;      // signs initial credentials

  bool operator==(const IpInfo&) const = default;
  [[nodiscard]] static crypto_common::json::Result<IpInfo> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const IpInfo& v);

// An anonymity revoker's public information.
struct ArInfo {
  ArIdentity ar_identity;
  Description ar_description;
  elgamal::PublicKey ar_public_key;

  bool operator==(const ArInfo&) const = default;
  [[nodiscard]] static crypto_common::json::Result<ArInfo> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const ArInfo& v);

// The anonymity revokers by identity, ascending. JSON: one object keyed by the identities as
// decimal text. A key that differs from the "arIdentity" inside its value is refused: such a
// file is broken, and using either number would let the choice and the request disagree.
struct ArInfos {
  std::map<ArIdentity, ArInfo> anonymity_revokers;

  bool operator==(const ArInfos&) const = default;
  [[nodiscard]] static crypto_common::json::Result<ArInfos> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const ArInfos& v);

}  // namespace uc::id
