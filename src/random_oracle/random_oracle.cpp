#include "uc/random_oracle/random_oracle.hpp"

#include <openssl/evp.h>

namespace uc {

struct RandomOracle::State {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

namespace {
void check(int ok, const char* what) {
  if (ok != 1) invariant_failed(what);
}
}  // namespace

RandomOracle::RandomOracle() : state_(std::make_unique<State>()) {
  if (!state_->ctx) invariant_failed("EVP_MD_CTX_new failed.");
  check(EVP_DigestInit_ex(state_->ctx.get(), EVP_sha3_256(), nullptr), "EVP_DigestInit_ex failed.");
}
RandomOracle::RandomOracle(std::unique_ptr<State> s) : state_(std::move(s)) {}
RandomOracle::RandomOracle(RandomOracle&&) noexcept = default;
RandomOracle& RandomOracle::operator=(RandomOracle&&) noexcept = default;
RandomOracle::~RandomOracle() = default;

RandomOracle RandomOracle::domain(std::string_view label) {
  RandomOracle ro;
  ro.write_str(label);
  return ro;
}

void RandomOracle::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  check(EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()), "EVP_DigestUpdate failed.");
}

RandomOracle RandomOracle::split() const {
  auto s = std::make_unique<State>();
  if (!s->ctx) invariant_failed("EVP_MD_CTX_new failed.");
  check(EVP_MD_CTX_copy_ex(s->ctx.get(), state_->ctx.get()), "EVP_MD_CTX_copy_ex failed.");
  return RandomOracle(std::move(s));
}

Challenge RandomOracle::get_challenge() && {
  Challenge c;
  unsigned int len = 0;
  check(EVP_DigestFinal_ex(state_->ctx.get(), c.bytes.data(), &len), "EVP_DigestFinal_ex failed.");
  invariant(len == c.bytes.size(), "SHA3-256 gave an unexpected length.");
  return c;
}

Scalar RandomOracle::challenge_scalar(std::string_view label) {
  write_str(label);
  auto c = split().get_challenge();
  return scalar_from_bytes_helper(c.bytes);
}

}  // namespace uc
