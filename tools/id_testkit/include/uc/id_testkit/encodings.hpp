// The byte strings that identity providers and the chain hash, sign and put in transcripts,
// written field by field from the records' published layouts. The kit does not use the
// records' own encoders for these, so that a wrong byte on the product side makes a check
// fail instead of being reproduced.
#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "uc/bulletproofs/range_proof.hpp"
#include "uc/crypto_common/serialize.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"
#include "uc/id/types.hpp"

namespace uc::id_testkit {

void put_g1(crypto_common::Buffer& out, const curve_arithmetic::G1& p);
void put_g2(crypto_common::Buffer& out, const curve_arithmetic::G2& p);
void put_scalar(crypto_common::Buffer& out, const curve_arithmetic::Scalar& s);

// Commitment key, u32 count of generator pairs, the pairs, u32 byte length of the genesis
// text, the text.
void encode_global_context(crypto_common::Buffer& out, const id::GlobalContext& g);
// g, g~, u32 count and Y_i, u32 count and Y~_i, X~.
void encode_ps_key(crypto_common::Buffer& out, const ps_sig::PublicKey& pk);
// A, S, T1, T2, tx, tx~, e~, u32 round count, (L, R) per round, a, b.
void encode_range_proof(crypto_common::Buffer& out, const bulletproofs::RangeProof& p);
// u8 count, (u8 index, u8 scheme 0, 32 key bytes) per key, u8 threshold.
void encode_credential_public_keys(crypto_common::Buffer& out, const crypto_common::CredentialPublicKeys& k);
// validTo, createdAt (u16 year, u8 month), u16 count, (u8 tag, u8 length, bytes) per entry.
void encode_policy(crypto_common::Buffer& out, const id::Policy& p);
// idCredPub, regId, the public keys.
void encode_public_information_for_ip(crypto_common::Buffer& out, const id::PublicInformationForIp& p);
// u16 count, u32 identities ascending, u8 threshold.
void encode_choice_ar_parameters(crypto_common::Buffer& out, const id::ChoiceArParameters& c);
// Keys, credId, u32 ipIdentity, u8 threshold, u16 count and (u32 id, cipher) per revoker,
// policy.
void encode_credential_values(crypto_common::Buffer& out, const id::CredentialDeploymentValues& v);
// The seven components of the ownership proofs, no length in front.
void encode_id_ownership_proofs(crypto_common::Buffer& out, const id::IdOwnershipProofs& p);

[[nodiscard]] std::vector<std::uint8_t> bytes_of_public_information_for_ip(
    const id::PublicInformationForIp& p);

// The scalars of the message vector that the identity provider signs.
// Seven identities per scalar (identity j of a chunk in bits 32j..32j+31), doubled; the last
// scalar plus 1. A single 1 for no identities.
[[nodiscard]] std::vector<curve_arithmetic::Scalar> kit_encode_ars(const std::set<id::ArIdentity>& ars);
// Sum of 2^tag; tags above 253 and repeated tags are refused.
[[nodiscard]] std::expected<curve_arithmetic::Scalar, std::string> kit_encode_tags(
    std::span<const id::AttributeTag> tags);
// createdAt + validTo 2^32 + t 2^64, months as year 256 + month.
[[nodiscard]] curve_arithmetic::Scalar kit_encode_public_values(const id::YearMonth& created_at,
                                              const id::YearMonth& valid_to,
                                              id::Threshold t);
// Length byte first, the value's bytes last, read as a 32-byte big-endian integer.
[[nodiscard]] curve_arithmetic::Scalar kit_attribute_scalar(const id::AttributeKind& v);

// Lagrange coefficient at 0 of point `i` among `points` (all distinct, non-zero).
[[nodiscard]] curve_arithmetic::Scalar lagrange_at_zero(std::span<const curve_arithmetic::Scalar> points, std::size_t i);
// C0 C1^x C2^(x^2) ... by Horner's rule on points.
[[nodiscard]] curve_arithmetic::G1 share_commitment_at(std::span<const pedersen_scheme::Commitment> coeff,
                                     std::uint32_t x);

}  // namespace uc::id_testkit
