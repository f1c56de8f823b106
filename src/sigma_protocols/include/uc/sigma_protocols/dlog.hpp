// Knowledge of x with P = G^x (Schnorr, J. Cryptology 1991). Response z = k + c*x.
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include "uc/sigma_protocols/common.hpp"

namespace uc::sigma_protocols::dlog {

struct DlogSecret {
  Value secret;
};

// z, 32 bytes.
struct Witness {
  Scalar witness;

  bool operator==(const Witness&) const = default;
  void serial(Buffer& out) const { uc::serial(out, witness); }
  static std::expected<Witness, Error> deserial(Source& in) {
    auto z = uc::deserial<Scalar>(in);
    if (!z) return std::unexpected(std::move(z.error()));
    return Witness{*z};
  }
};

// Statement: the public value P and the base G.
struct Dlog {
  G1 public_point;
  G1 coeff;

  using CommitMessage = G1;
  using ProverState = Value;
  using SecretData = DlogSecret;
  using Witness = dlog::Witness;

  [[nodiscard]] std::optional<std::pair<CommitMessage, ProverState>> commit_point(
      Rng& rng) const;
  void public_(RandomOracle& ro) const;
  [[nodiscard]] Scalar get_challenge(const Challenge& ch) const { return challenge_to_scalar(ch); }
  [[nodiscard]] std::optional<Witness> generate_witness(const SecretData& secret,
                                                        ProverState&& state,
                                                        const Scalar& c) const;
};

}  // namespace uc::sigma_protocols::dlog

namespace uc::sigma_protocols {
using dlog::Dlog;
using dlog::DlogSecret;
static_assert(SigmaProtocol<Dlog>);
}  // namespace uc::sigma_protocols
