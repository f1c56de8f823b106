// SHA3-256 fed piece by piece, for transcripts that fork: a copy goes on from the same state
// while the original keeps absorbing.
#pragma once

#include <memory>

#include "uc/crypto_common/hashes.hpp"

namespace uc::crypto_common {

class Sha3_256 {
 public:
  Sha3_256();
  Sha3_256(const Sha3_256& other);
  Sha3_256& operator=(const Sha3_256& other);
  Sha3_256(Sha3_256&&) noexcept;
  Sha3_256& operator=(Sha3_256&&) noexcept;
  ~Sha3_256();

  void update(ByteSpan data);
  // The digest of everything absorbed; the state is used up.
  [[nodiscard]] Digest32 finish() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace uc::crypto_common
