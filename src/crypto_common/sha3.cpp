/*
 * Computes SHA3-256 incrementally through OpenSSL's EVP interface: construction starts the digest,
 * update absorbs bytes in call order and finish yields the hash, with OpenSSL failures going to
 * invariant_failed.
 */
#include "uc/crypto_common/sha3.hpp"

#include <openssl/evp.h>

#include "uc/crypto_common/error.hpp"

namespace uc::crypto_common {

struct Sha3_256::State {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};

  State() {
    if (!ctx) invariant_failed("EVP_MD_CTX_new failed.");
  }
};

namespace {
void check(int ok, const char* what) {
  if (ok != 1) invariant_failed(what);
}
}  // namespace

Sha3_256::Sha3_256() : state_(std::make_unique<State>()) {
  check(EVP_DigestInit_ex(state_->ctx.get(), EVP_sha3_256(), nullptr), "EVP_DigestInit_ex failed.");
}

// Duplicates the running digest, so a shared prefix is absorbed once and each copy continues on
// its own.
Sha3_256::Sha3_256(const Sha3_256& other) : state_(std::make_unique<State>()) {
  check(EVP_MD_CTX_copy_ex(state_->ctx.get(), other.state_->ctx.get()),
        "EVP_MD_CTX_copy_ex failed.");
}

Sha3_256& Sha3_256::operator=(const Sha3_256& other) {
  // The temporary's context replaces state_ whole, so a moved-from target, whose state_ is null,
  // can be assigned to.
  if (this != &other) *this = Sha3_256(other);
  return *this;
}

Sha3_256::Sha3_256(Sha3_256&&) noexcept = default;
Sha3_256& Sha3_256::operator=(Sha3_256&&) noexcept = default;
Sha3_256::~Sha3_256() = default;

void Sha3_256::update(ByteSpan data) {
  if (data.empty()) return;
  check(EVP_DigestUpdate(state_->ctx.get(), data.data(), data.size()), "EVP_DigestUpdate failed.");
}

// Finalising ends the context for further updates; for an intermediate digest, finish a copy.
Digest32 Sha3_256::finish() && {
  Digest32 out{};
  unsigned int len = 0;
  check(EVP_DigestFinal_ex(state_->ctx.get(), out.data(), &len), "EVP_DigestFinal_ex failed.");
  invariant(len == out.size(), "SHA3-256 gave an unexpected length.");
  return out;
}

}  // namespace uc::crypto_common
