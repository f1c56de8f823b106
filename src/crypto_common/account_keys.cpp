/*
 * Reads, checks and writes Ed25519 keys, signatures and the credential structures built from them,
 * in binary and JSON form, and signs and verifies through OpenSSL. Ed25519PublicKey::from_bytes
 * accepts only encodings that decompress to a curve point, and both the binary reader and key
 * derivation go through it. The larger types read their parts in order and hand the first Error
 * up, with JSON errors gaining the field name on the way. Bad input is reported through return
 * values, while OpenSSL calls that should not fail are guarded by check.
 */
#include "uc/crypto_common/account_keys.hpp"

#include <limits>
#include <memory>

#include <openssl/bn.h>
#include <openssl/evp.h>

namespace uc::crypto_common {

namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using BnCtxPtr = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Meant for conditions that input cannot cause, such as a failed allocation. Anything that depends
// on received bytes has to be reported as a return value instead.
void check(bool ok, std::string_view what) { invariant(ok, what); }

BnPtr bn() {
  BnPtr b(BN_new(), &BN_free);
  check(b != nullptr, "BN_new failed.");
  return b;
}

BnPtr bn_hex(const char* hex) {
  // The pointer must start as null: BN_hex2bn then allocates the number itself, and the BnPtr
  // returned below becomes its owner.
  BIGNUM* b = nullptr;
  check(BN_hex2bn(&b, hex) != 0, "BN_hex2bn failed.");
  return BnPtr(b, &BN_free);
}

// The constants of edwards25519 (RFC 8032 section 5.1): p = 2^255 - 19,
// d = -121665 / 121666 mod p, and sqrt(-1) = 2^((p - 1) / 4) mod p.
struct Curve25519Constants {
  BnPtr p = bn_hex("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed");
  BnPtr d = bn_hex("52036cee2b6ffe738cc740797779e89800700a4d4141d8ab75eb4dca135978a3");
  BnPtr sqrt_m1 = bn_hex("2b8324804fc1df0b2b4d00993dfbd7a72f431806ad2fe478c4ee1b274a0ea0b0");
  // Equals 2^252 - 3. This exponent gives a square root candidate because p leaves remainder 5
  // when divided by 8.
  BnPtr exp_p58 = bn_hex("0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffd");  // (p-5)/8
};

// Built on the first call and shared by all later ones. The const does not reach the numbers
// behind the pointers, so these may be passed to BN functions only as inputs, never as the result.
const Curve25519Constants& constants() {
  static const Curve25519Constants c;
  return c;
}

PkeyPtr private_pkey(const Ed25519SecretKey& secret) {
  PkeyPtr k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret.expose().data(),
                                         secret.expose().size()),
            &EVP_PKEY_free);
  check(k != nullptr, "Ed25519 key setup failed.");
  return k;
}

Error signature_error() { return Error{std::string(signature_error_message)}; }

// Strings come out without quotes, other values as JSON. The replace handler keeps dump from
// throwing on invalid UTF-8.
std::string json_text(const json::Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

}  // namespace

// RFC 8032 section 5.1.3, steps 1 to 4. Public keys are not secret, so plain big-number
// arithmetic is used.
std::optional<std::array<std::uint8_t, 32>> detail::ed25519_decompress_x(
    std::span<const std::uint8_t, ed25519_public_key_bytes> bytes) {
  const auto& c = constants();
  std::array<std::uint8_t, 32> le{};
  std::copy(bytes.begin(), bytes.end(), le.begin());
  // The top bit of the last byte is the sign of x, and the other 255 bits are y in little-endian
  // order. The bit has to be cleared before the conversion, or y would come out 2^255 too large.
  const bool x0 = (le[31] & 0x80) != 0;
  le[31] &= 0x7f;

  BnCtxPtr ctx(BN_CTX_new(), &BN_CTX_free);
  check(ctx != nullptr, "BN_CTX_new failed.");
  BnPtr y = bn();
  // Values from p upwards are refused rather than reduced, so that each y has one encoding. The
  // bytes of p itself, for instance, would otherwise be a second way to write y = 0.
  check(BN_lebin2bn(le.data(), static_cast<int>(le.size()), y.get()) != nullptr, "BN_lebin2bn failed.");
  // Step 1: y must be below p.
  if (BN_cmp(y.get(), c.p.get()) >= 0) return std::nullopt;

  // Step 2: x^2 = u / v with u = y^2 - 1 and v = d y^2 + 1; candidate x = u v^3 (u v^7)^((p-5)/8).
  BnPtr y2 = bn(), u = bn(), v = bn(), one = bn();
  check(BN_one(one.get()) == 1, "BN_one failed.");
  check(BN_mod_sqr(y2.get(), y.get(), c.p.get(), ctx.get()) == 1, "BN_mod_sqr failed.");
  // The BN_mod functions return values from 0 to p - 1, even where the plain difference is
  // negative: y = 0 gives u = p - 1. The BN_cmp tests in step 3 rely on this reduced form.
  check(BN_mod_sub(u.get(), y2.get(), one.get(), c.p.get(), ctx.get()) == 1, "BN_mod_sub failed.");
  check(BN_mod_mul(v.get(), c.d.get(), y2.get(), c.p.get(), ctx.get()) == 1, "BN_mod_mul failed.");
  check(BN_mod_add(v.get(), v.get(), one.get(), c.p.get(), ctx.get()) == 1, "BN_mod_add failed.");

  // This form equals (u / v)^((p+3)/8) but needs no inverse of v, so a single BN_mod_exp is
  // enough.
  BnPtr v3 = bn(), v7 = bn(), t = bn(), x = bn();
  check(BN_mod_sqr(v3.get(), v.get(), c.p.get(), ctx.get()) == 1, "BN_mod_sqr failed.");
  check(BN_mod_mul(v3.get(), v3.get(), v.get(), c.p.get(), ctx.get()) == 1, "BN_mod_mul failed.");  // v^3
  check(BN_mod_sqr(v7.get(), v3.get(), c.p.get(), ctx.get()) == 1, "BN_mod_sqr failed.");
  check(BN_mod_mul(v7.get(), v7.get(), v.get(), c.p.get(), ctx.get()) == 1, "BN_mod_mul failed.");  // v^7
  check(BN_mod_mul(t.get(), u.get(), v7.get(), c.p.get(), ctx.get()) == 1, "BN_mod_mul failed.");
  check(BN_mod_exp(t.get(), t.get(), c.exp_p58.get(), c.p.get(), ctx.get()) == 1, "BN_mod_exp failed.");
  check(BN_mod_mul(x.get(), u.get(), v3.get(), c.p.get(), ctx.get()) == 1, "BN_mod_mul failed.");
  check(BN_mod_mul(x.get(), x.get(), t.get(), c.p.get(), ctx.get()) == 1, "BN_mod_mul failed.");

  // Step 3: v x^2 = u gives x; v x^2 = -u gives x sqrt(-1); otherwise there is no root.
  BnPtr vx2 = bn(), neg_u = bn();
  // The candidate may belong to u, to -u or to neither, so it is put back into v x^2 before it is
  // trusted as a root.
  check(BN_mod_sqr(vx2.get(), x.get(), c.p.get(), ctx.get()) == 1, "BN_mod_sqr failed.");
  check(BN_mod_mul(vx2.get(), vx2.get(), v.get(), c.p.get(), ctx.get()) == 1, "BN_mod_mul failed.");
  // The subtraction is reduced as well, so u = 0 gives 0 and not p. That case occurs for y = 1,
  // where x is 0 and the first branch below applies.
  check(BN_mod_sub(neg_u.get(), c.p.get(), u.get(), c.p.get(), ctx.get()) == 1, "BN_mod_sub failed.");
  if (BN_cmp(vx2.get(), u.get()) == 0) {
    // x is a root.
  } else if (BN_cmp(vx2.get(), neg_u.get()) == 0) {
    // Multiplying x by sqrt(-1) negates x^2, which turns v x^2 = -u into v x^2 = u.
    check(BN_mod_mul(x.get(), x.get(), c.sqrt_m1.get(), c.p.get(), ctx.get()) == 1, "BN_mod_mul failed.");
  } else {
    return std::nullopt;
  }

  // Step 4: x = 0 has no negative, so a set sign bit is invalid; otherwise pick the root
  // whose parity is the sign bit.
  if (BN_is_zero(x.get()) && x0) return std::nullopt;
  // As p is odd, p - x has the opposite parity of x: with x = 4 and the sign bit set, the result
  // is the odd p - 4. Zero never gets here with a set sign bit, so the result stays below p.
  if ((BN_is_odd(x.get()) != 0) != x0) check(BN_sub(x.get(), c.p.get(), x.get()) == 1, "BN_sub failed.");

  std::array<std::uint8_t, 32> out{};
  // The output is big-endian, unlike the key bytes, and padded with leading zeros to 32 bytes.
  check(BN_bn2binpad(x.get(), out.data(), static_cast<int>(out.size())) == 32, "BN_bn2binpad failed.");
  return out;
}

std::expected<Ed25519PublicKey, Error> Ed25519PublicKey::from_bytes(
    std::span<const std::uint8_t, ed25519_public_key_bytes> bytes) {
  // The decompressed x serves only as proof that the bytes encode a point. The key keeps the
  // encoded bytes, which is the form OpenSSL and the serializers take.
  if (!detail::ed25519_decompress_x(bytes)) return std::unexpected(signature_error());
  Ed25519PublicKey k;
  std::copy(bytes.begin(), bytes.end(), k.bytes_.begin());
  return k;
}

std::expected<Ed25519PublicKey, Error> Ed25519PublicKey::deserial(Source& in) {
  auto b = in.read(ed25519_public_key_bytes);
  if (!b) return std::unexpected(std::move(b.error()));
  return from_bytes(b->first<ed25519_public_key_bytes>());
}

// Nothing but the reading of the bytes can fail here; whether they form a valid signature comes
// out in ed25519_verify.
std::expected<Ed25519Signature, Error> Ed25519Signature::deserial(Source& in) {
  auto b = crypto_common::deserial<std::array<std::uint8_t, ed25519_signature_bytes>>(in);
  if (!b) return std::unexpected(std::move(b.error()));
  return Ed25519Signature{*b};
}

Ed25519PublicKey ed25519_public_key(const Ed25519SecretKey& secret) {
  auto k = private_pkey(secret);
  std::array<std::uint8_t, ed25519_public_key_bytes> pub{};
  // Holds the buffer size on the way in and the written length on the way out, which is why it is
  // compared afterwards.
  std::size_t n = pub.size();
  check(EVP_PKEY_get_raw_public_key(k.get(), pub.data(), &n) == 1 && n == pub.size(),
        "Ed25519 public key failed.");
  auto pk = Ed25519PublicKey::from_bytes(pub);
  // A derived key that fails to decompress would be an internal fault, not bad input, so it goes
  // to check instead of being returned as an Error.
  check(pk.has_value(), "Ed25519 public key failed.");
  return *pk;
}

Ed25519Signature ed25519_sign(const Ed25519SecretKey& secret, const Ed25519PublicKey& public_key,
                              std::span<const std::uint8_t> message) {
  // OpenSSL recomputes the public key from the secret; a pair built from mismatched parts
  // signs as the secret's own pair.
  (void)public_key;
  auto k = private_pkey(secret);
  MdCtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  check(ctx != nullptr, "Ed25519 signing failed.");
  // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a digest
  // here and supports only the one-shot EVP_DigestSign.
  check(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) == 1, "Ed25519 signing failed.");
  Ed25519Signature sig;
  std::size_t n = sig.bytes.size();
  // An empty span may have a null data pointer, so a real address is passed in its place. The
  // length is still 0, and the byte never becomes part of the message.
  static const std::uint8_t empty = 0;
  check(EVP_DigestSign(ctx.get(), sig.bytes.data(), &n, message.empty() ? &empty : message.data(),
                       message.size()) == 1 &&
            n == sig.bytes.size(),
        "Ed25519 signing failed.");
  return sig;
}

// Gives false for a wrong signature and also for a key that OpenSSL does not take; only a failed
// context allocation goes to check.
bool ed25519_verify(const Ed25519PublicKey& public_key, std::span<const std::uint8_t> message,
                    const Ed25519Signature& signature) {
  PkeyPtr k(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.bytes().data(),
                                        public_key.bytes().size()),
            &EVP_PKEY_free);
  if (k == nullptr) return false;
  MdCtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  check(ctx != nullptr, "Ed25519 verification failed.");
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1) return false;
  static const std::uint8_t empty = 0;
  // EVP_DigestVerify can return 0 or a negative value on failure, so the result must be compared
  // with 1 and not used as a truth value.
  return EVP_DigestVerify(ctx.get(), signature.bytes.data(), signature.bytes.size(),
                          message.empty() ? &empty : message.data(), message.size()) == 1;
}

KeyPair KeyPair::from_secret(const Ed25519SecretKey& secret) {
  return KeyPair(secret, ed25519_public_key(secret));
}

// The object contains the secret key in plain hex, so it needs the same care as the key itself.
json::OrderedJson KeyPair::to_json() const {
  json::OrderedJson out = json::OrderedJson::object();
  out["signKey"] = json::hex_encode(secret_.expose());
  out["verifyKey"] = json::hex_encode(public_.bytes());
  return out;
}

// Every byte value is a valid index, so there is no range check, unlike in SignatureThreshold.
std::expected<KeyIndex, Error> KeyIndex::deserial(Source& in) {
  auto v = in.read_uint<std::uint8_t>();
  if (!v) return std::unexpected(std::move(v.error()));
  return KeyIndex{*v};
}

std::expected<CredentialIndex, Error> CredentialIndex::deserial(Source& in) {
  auto v = in.read_uint<std::uint8_t>();
  if (!v) return std::unexpected(std::move(v.error()));
  return CredentialIndex{*v};
}

// Accepts decimal digits only, so an empty text, a sign or a blank fails. Leading zeros are
// allowed, which means "7" and "007" name the same index.
json::Result<std::uint8_t> read_u8_key(std::string_view key) {
  unsigned v = 0;
  bool ok = !key.empty();
  for (char ch : key) {
    // The range is tested after each digit, so v is at most 255 before it is multiplied and cannot
    // overflow. "256" passes through 2 and 25 and fails at 256.
    if (ch < '0' || ch > '9' || (v = v * 10 + static_cast<unsigned>(ch - '0')) > 255) {
      ok = false;
      break;
    }
  }
  if (!ok)
    return std::unexpected(json::invalid_value(
        "invalid value: string " +
        json::Json(std::string(key)).dump(-1, ' ', false, json::Json::error_handler_t::replace) + ", expected u8"));
  return static_cast<std::uint8_t>(v);
}

std::expected<VerifyKey, Error> VerifyKey::deserial(Source& in) {
  auto tag = in.read_uint<std::uint8_t>();
  if (!tag) return std::unexpected(std::move(tag.error()));
  // An unknown tag is refused before any key bytes are read.
  if (*tag != ed25519_scheme_tag)
    return std::unexpected(Error{"Unknown signature scheme type " + std::to_string(*tag)});
  auto k = Ed25519PublicKey::deserial(in);
  if (!k) return std::unexpected(std::move(k.error()));
  return VerifyKey{*k};
}

json::OrderedJson VerifyKey::to_json() const {
  json::OrderedJson out = json::OrderedJson::object();
  out["schemeId"] = ed25519_scheme_name;
  out["verifyKey"] = json::hex_encode(key.bytes());
  return out;
}

// Takes either a bare hex string or an object with a scheme and a key. In the object, decoding
// waits until both fields have been seen, so an unknown scheme is reported before a malformed key.
json::Result<VerifyKey> VerifyKey::from_json(const json::Json& v) {
  auto from_hex = [](const json::Json& s) -> json::Result<VerifyKey> {
    auto k = json::base16_decode<Ed25519PublicKey>(s);
    if (!k) return std::unexpected(std::move(k.error()));
    return VerifyKey{*k};
  };
  if (v.is_string()) return from_hex(v);
  if (!v.is_object())
    return std::unexpected(json::invalid_type(v, "Either a string or a map with verification key."));
  // The generic tree visits keys in ascending order: "schemeId" comes before "verifyKey".
  bool seen_scheme = false;
  // Points into `v`, so no copy is made and it is valid only during this call.
  const json::Json* key = nullptr;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.value().is_string())
      return std::unexpected(json::in_field(json::invalid_type(it.value(), "a string"), it.key()));
    if (it.key() == "schemeId") {
      if (it.value() != ed25519_scheme_name)
        return std::unexpected(json::in_field(
            json::invalid_value("Unknown signature scheme type " + json_text(it.value())), "schemeId"));
      seen_scheme = true;
    } else if (it.key() == "verifyKey") {
      key = &it.value();
    }
    if (seen_scheme && key != nullptr) {
      auto r = from_hex(*key);
      if (!r) return std::unexpected(json::in_field(std::move(r.error()), "verifyKey"));
      // Only fields sorted after the completing one are refused. An extra "note" with a string
      // value is passed over because it precedes "verifyKey", whereas "zone" leads to this error.
      // A malformed key is reported first.
      if (std::next(it) != v.end())
        return std::unexpected(json::invalid_value("invalid length " + std::to_string(v.size()) +
                                                   ", expected fewer elements in map"));
      return r;
    }
  }
  return std::unexpected(json::invalid_value("At least the two keys 'schemeId' and 'verifyKey' are expected."));
}

std::expected<SignatureThreshold, Error> SignatureThreshold::deserial(Source& in) {
  auto v = in.read_uint<std::uint8_t>();
  if (!v) return std::unexpected(std::move(v.error()));
  // Refusing 0 gives the binary form the same range as from_json, 1 to 255.
  if (*v == 0) return std::unexpected(Error{"Signature threshold out of range 0"});
  return SignatureThreshold{*v};
}

json::Result<SignatureThreshold> SignatureThreshold::from_json(const json::Json& v) {
  if (!v.is_number_integer()) return std::unexpected(json::invalid_type(v, "A non-zero u8."));
  // Integers held as unsigned (parsed non-negative numbers) or signed (built in code).
  bool in_range = false;
  std::string text;
  // The two representations are read separately so that a negative number is tested and printed as
  // it is: -1 is reported as "-1", not as a huge unsigned value. Fractions were already refused as
  // a wrong type.
  if (v.is_number_unsigned()) {
    auto x = v.get<std::uint64_t>();
    in_range = x >= 1 && x <= 255;
    text = std::to_string(x);
  } else {
    auto x = v.get<std::int64_t>();
    in_range = x >= 1 && x <= 255;
    text = std::to_string(x);
  }
  if (!in_range) return std::unexpected(json::invalid_value("Signature threshold out of range " + text));
  return SignatureThreshold{static_cast<std::uint8_t>(v.get<std::uint64_t>())};
}

// The binary order is the key map first and the threshold after it, so the two reads cannot be
// swapped.
std::expected<CredentialPublicKeys, Error> CredentialPublicKeys::deserial(Source& in) {
  auto keys = deserial_map<std::uint8_t, KeyIndex, VerifyKey>(in);
  if (!keys) return std::unexpected(std::move(keys.error()));
  auto t = SignatureThreshold::deserial(in);
  if (!t) return std::unexpected(std::move(t.error()));
  return CredentialPublicKeys{std::move(*keys), *t};
}

namespace {

json::Result<std::map<KeyIndex, VerifyKey>> verify_keys_from_json(const json::Json& x) {
  if (!x.is_object()) return std::unexpected(json::invalid_type(x, "a map"));
  std::map<KeyIndex, VerifyKey> keys;
  for (auto it = x.begin(); it != x.end(); ++it) {
    auto k = read_u8_key(it.key());
    if (!k) return std::unexpected(json::in_field(std::move(k.error()), it.key()));
    auto vk = VerifyKey::from_json(it.value());
    if (!vk) return std::unexpected(json::in_field(std::move(vk.error()), it.key()));
    // Texts that name the same index ("1", "01"): the later one in the object's order wins.
    keys.insert_or_assign(KeyIndex{*k}, *vk);
  }
  // Counted after the loop, when texts for the same index have been merged. The indices 0 to 255
  // allow 256 entries, one more than the limit.
  if (keys.size() > std::numeric_limits<std::uint8_t>::max())
    return std::unexpected(json::invalid_value(std::string(too_many_credential_keys_message)));
  return keys;
}

json::OrderedJson verify_keys_to_json(const std::map<KeyIndex, VerifyKey>& keys) {
  json::OrderedJson ks = json::OrderedJson::object();
  for (const auto& [i, k] : keys) ks[i.to_string()] = k.to_json();
  return ks;
}

// One table serves both from_json and to_json, so field names and codecs stay the same in both
// directions. A new field has to be added here.
constexpr auto public_keys_fields = json::fields(
    json::field("keys", &CredentialPublicKeys::keys, json::Codec{verify_keys_from_json, verify_keys_to_json}),
    json::field("threshold", &CredentialPublicKeys::threshold,
                json::Codec{SignatureThreshold::from_json, [](SignatureThreshold t) { return t.to_json(); }}));

}  // namespace

json::OrderedJson CredentialPublicKeys::to_json() const {
  return json::write_fields<json::OrderedJson>(*this, public_keys_fields);
}

json::Result<CredentialPublicKeys> CredentialPublicKeys::from_json(const json::Json& v) {
  return json::read_fields<CredentialPublicKeys>(v, "CredentialPublicKeys", public_keys_fields);
}

std::expected<AccountOwnershipProof, Error> AccountOwnershipProof::deserial(Source& in) {
  auto n = in.read_uint<std::uint8_t>();
  if (!n) return std::unexpected(std::move(n.error()));
  // The count is read separately from the map so that 0 can be refused before any signature is
  // read.
  if (*n == 0) return std::unexpected(Error{std::string(need_one_proof_message)});
  auto sigs = deserial_map_no_length<KeyIndex, Ed25519Signature>(in, *n);
  if (!sigs) return std::unexpected(std::move(sigs.error()));
  return AccountOwnershipProof{std::move(*sigs)};
}

}  // namespace uc::crypto_common
