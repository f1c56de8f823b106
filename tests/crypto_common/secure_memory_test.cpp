// The secret holders keep their bytes in memory that core dumps leave out, also after they
// grow or move, and freed secure memory comes back wiped.
#include "uc/crypto_common/secure_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "uc/crypto_common/account_keys.hpp"
#include "uc/crypto_common/secret.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc {

using curve_arithmetic::Scalar, curve_arithmetic::Value;

using crypto_common::Ed25519SecretKey, crypto_common::Secret, crypto_common::SecretBuffer,
    crypto_common::secure_allocate, crypto_common::secure_deallocate;

namespace {

// The VmFlags of the mapping that holds `p`, from /proc/self/smaps ("dd": left out of core
// dumps); empty when no mapping holds it.
std::string vm_flags_of(const void* p) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> start >> dash >> end && dash == '-' &&
        line.find(':') > line.find(' ')) {
      inside = start <= at && at < end;
      continue;
    }
    if (inside && line.starts_with("VmFlags:")) return line.substr(8) + " ";
  }
  return {};
}

bool left_out_of_core_dumps(const void* p) { return vm_flags_of(p).find(" dd ") != std::string::npos; }

TEST(SecureMemory, SecretHoldersKeepTheirBytesOutOfCoreDumps) {
  SecretBuffer seed(64);
  SecretBuffer large(100000);
  SecretBuffer one_letter(std::string("p"));
  SecretBuffer grown;
  for (int i = 0; i < 1000; ++i) grown.push_back('w');
  SecretBuffer moved_from(std::string("correct horse"));
  SecretBuffer moved_to(std::move(moved_from));
  moved_from.append("reused");
  const Ed25519SecretKey key(std::array<std::uint8_t, 32>{1, 2, 3});
  const Ed25519SecretKey key_copy = key;
  const Value scalar(Scalar::one());
  const Value shared = scalar;
  const Secret<std::array<std::uint8_t, 7>> box;

  const struct {
    const char* name;
    const void* p;
  } holders[] = {
      {"seed", seed.data()},
      {"large secret bytes", large.data() + 99999},
      {"one-letter string", one_letter.expose().data()},
      {"grown string", grown.expose().data()},
      {"moved-to string", moved_to.expose().data()},
      {"moved-from string, reused", moved_from.expose().data()},
      {"Ed25519 secret key", key.expose().data()},
      {"copied Ed25519 secret key", key_copy.expose().data()},
      {"scalar holder", &scalar.expose()},
      {"box", &box.expose()},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.name);
    EXPECT_TRUE(left_out_of_core_dumps(h.p)) << vm_flags_of(h.p);
  }
  EXPECT_EQ(&shared.expose(), &scalar.expose());
  EXPECT_EQ(moved_to.expose_text(), "correct horse");
  EXPECT_EQ(moved_from.expose_text(), "reused");
  EXPECT_EQ(key_copy, key);

  // The check tells the two kinds of memory apart.
  std::vector<std::uint8_t> plain(100000, 1);
  EXPECT_FALSE(left_out_of_core_dumps(plain.data()));
}

TEST(SecureMemory, FreedMemoryComesBackWiped) {
  for (std::size_t bytes : {std::size_t{1}, std::size_t{40}, std::size_t{64}, std::size_t{5000}}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<std::uint8_t*>(secure_allocate(bytes));
    for (std::size_t i = 0; i < bytes; ++i) EXPECT_EQ(p[i], 0);
    std::fill(p, p + bytes, std::uint8_t{0xA5});
    secure_deallocate(p, bytes);
    // Small blocks are reused at once, and so are the pages of large ones.
    auto* q = static_cast<std::uint8_t*>(secure_allocate(bytes));
    for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(q[i], 0) << i;
    secure_deallocate(q, bytes);
  }
}

}  // namespace
}  // namespace uc
