/*
 * Wraps OpenSSL's digests, HMAC, PBKDF2, HKDF and random generator behind functions that work on
 * spans. Small internal helpers take the algorithm as a parameter, and the public functions fix it
 * and the output size. A library call that fails ends the process through invariant_failed, so
 * callers get no error value to check. The secret_ variants run the same helpers but have the
 * result written straight into a Secret.
 */
#include "uc/crypto_common/hashes.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>

#include "uc/crypto_common/error.hpp"

namespace uc::crypto_common {
namespace {

void check(int ok, const char* what) {
  if (ok != 1) invariant_failed(what);
}

// N must be the digest size of md. The library writes that many bytes into out before len can be
// compared, so the check confirms the pairing but cannot prevent a wrong one. hmac_into has the
// same requirement.
template <std::size_t N>
void digest_into(const EVP_MD* md, ByteSpan data, std::array<std::uint8_t, N>& out) {
  unsigned int len = 0;
  check(EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr), "EVP_Digest failed.");
  invariant(len == N, "EVP_Digest gave an unexpected length.");
}

template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* md, ByteSpan data) {
  std::array<std::uint8_t, N> out{};
  digest_into(md, data, out);
  return out;
}

template <std::size_t N>
void hmac_into(const EVP_MD* md, ByteSpan key, ByteSpan data, std::array<std::uint8_t, N>& out) {
  unsigned int len = 0;
  // HMAC() with a null key pointer and zero length is valid, but some versions reject a null
  // pointer; give it a non-null one.
  static const std::uint8_t empty = 0;
  const std::uint8_t* k = key.empty() ? &empty : key.data();
  if (HMAC(md, k, static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len) ==
      nullptr)
    invariant_failed("HMAC failed.");
  invariant(len == N, "HMAC gave an unexpected length.");
}

template <std::size_t N>
std::array<std::uint8_t, N> hmac(const EVP_MD* md, ByteSpan key, ByteSpan data) {
  std::array<std::uint8_t, N> out{};
  hmac_into(md, key, data, out);
  return out;
}

// The lengths and the count are passed to OpenSSL as int, so iterations must not exceed INT_MAX;
// derive_key in encryption.cpp sends larger counts down another path. Empty inputs get a valid
// pointer with length 0.
void pbkdf2(const EVP_MD* md, ByteSpan password, ByteSpan salt, std::uint32_t iterations,
            std::span<std::uint8_t> out) {
  static const std::uint8_t empty = 0;
  check(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.empty() ? &empty : password.data()),
                          static_cast<int>(password.size()), salt.empty() ? &empty : salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), md,
                          static_cast<int>(out.size()), out.data()),
        "PKCS5_PBKDF2_HMAC failed.");
}

using KdfCtx = std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)>;

// Serves all three HKDF modes by choosing which parameters to pass. Extraction needs room for the
// 32-byte pseudorandom key in out. Expansion can give at most 255 * 32 = 8160 bytes; asking for
// more makes the derivation fail and ends the process.
void hkdf(int mode, ByteSpan salt, ByteSpan key, ByteSpan info, std::span<std::uint8_t> out) {
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr),
                                                        &EVP_KDF_free);
  if (!kdf) invariant_failed("EVP_KDF_fetch(HKDF) failed.");
  KdfCtx ctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
  if (!ctx) invariant_failed("EVP_KDF_CTX_new failed.");
  static const std::uint8_t zeros[32] = {};
  // A writable array because the parameter constructor takes a non-const char pointer; the length
  // 0 passed with it tells OpenSSL to measure the string.
  char digest_name[] = "SHA256";
  // Sized for the fullest case: mode, digest, key, salt, info and the end marker. The entries hold
  // pointers and not copies, so what they refer to must live until EVP_KDF_derive returns. A
  // further parameter needs a larger array.
  OSSL_PARAM params[6];
  int n = 0;
  params[n++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest_name, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(
      OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(key.empty() ? zeros : key.data()), key.size());
  if (mode != EVP_KDF_HKDF_MODE_EXPAND_ONLY) {
    // RFC 5869: an absent salt is HashLen zero bytes.
    ByteSpan s = salt.empty() ? ByteSpan(zeros, 32) : salt;
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                                    const_cast<std::uint8_t*>(s.data()), s.size());
  }
  // Leaving out an empty info gives the same output as passing a zero-length one.
  if (mode != EVP_KDF_HKDF_MODE_EXTRACT_ONLY && !info.empty())
    params[n++] = OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()), info.size());
  params[n] = OSSL_PARAM_construct_end();
  check(EVP_KDF_derive(ctx.get(), out.data(), out.size(), params), "EVP_KDF_derive failed.");
}

}  // namespace

// Fills the whole span or ends the process, so a caller never goes on with predictable bytes.
void random_bytes(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  check(RAND_bytes(out.data(), static_cast<int>(out.size())), "RAND_bytes failed.");
}

Digest32 sha256(ByteSpan data) { return digest<32>(EVP_sha256(), data); }
// SHA-256 applied to its own 32-byte result; base58.cpp takes its checksum from this.
Digest32 sha256d(ByteSpan data) {
  auto once = sha256(data);
  return sha256(once);
}
Digest64 sha512(ByteSpan data) { return digest<64>(EVP_sha512(), data); }
Digest32 sha3_256(ByteSpan data) { return digest<32>(EVP_sha3_256(), data); }

Digest32 hmac_sha256(ByteSpan key, ByteSpan data) { return hmac<32>(EVP_sha256(), key, data); }
Digest64 hmac_sha512(ByteSpan key, ByteSpan data) { return hmac<64>(EVP_sha512(), key, data); }

void pbkdf2_hmac_sha256(ByteSpan password, ByteSpan salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out) {
  pbkdf2(EVP_sha256(), password, salt, iterations, out);
}
void pbkdf2_hmac_sha512(ByteSpan password, ByteSpan salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out) {
  pbkdf2(EVP_sha512(), password, salt, iterations, out);
}

// The first HKDF step alone. The result is the prk that hkdf_sha256_expand expects, so one
// extraction can serve several expansions with different info; hkdf_sha256 does both steps in one
// call.
Digest32 hkdf_sha256_extract(ByteSpan salt, ByteSpan ikm) {
  Digest32 prk{};
  hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, salt, ikm, {}, prk);
  return prk;
}
void hkdf_sha256_expand(ByteSpan prk, ByteSpan info, std::span<std::uint8_t> out) {
  // The empty salt is only a placeholder, as hkdf passes no salt in this mode.
  hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, {}, prk, info, out);
}
void hkdf_sha256(ByteSpan salt, ByteSpan ikm, ByteSpan info, std::span<std::uint8_t> out) {
  hkdf(EVP_KDF_HKDF_MODE_EXTRACT_AND_EXPAND, salt, ikm, info, out);
}

// The lambda fills the Secret's own array, so the digest does not pass through an ordinary local
// Digest32 as it would by way of sha256. The other secret_ functions follow the same pattern.
Secret<Digest32> secret_sha256(ByteSpan data) {
  return Secret<Digest32>::created([&](Digest32& out) { digest_into(EVP_sha256(), data, out); });
}
Secret<Digest32> secret_hmac_sha256(ByteSpan key, ByteSpan data) {
  return Secret<Digest32>::created([&](Digest32& out) { hmac_into(EVP_sha256(), key, data, out); });
}
Secret<Digest64> secret_hmac_sha512(ByteSpan key, ByteSpan data) {
  return Secret<Digest64>::created([&](Digest64& out) { hmac_into(EVP_sha512(), key, data, out); });
}
Secret<Digest32> secret_hkdf_sha256_extract(ByteSpan salt, ByteSpan ikm) {
  return Secret<Digest32>::created(
      [&](Digest32& out) { hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, salt, ikm, {}, out); });
}

// For comparing secret values such as authentication tags: CRYPTO_memcmp takes the same time
// wherever the bytes differ. The lengths are not hidden, since unequal sizes return at once.
bool constant_time_equal(ByteSpan a, ByteSpan b) {
  if (a.size() != b.size()) return false;
  // Two empty spans are equal, and returning here avoids handing their possibly null pointers to
  // the library.
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace uc::crypto_common
