/*
 * Plays the parties around an identity: it creates the chain context with provider and revoker
 * keys, signs identity objects, and lets revokers open what was encrypted to them. The signing and
 * decryption secrets are checked against their public keys before use. Issuing verifies the
 * request, builds the list of known messages and signs it together with the request's commitments.
 * Revocation and tracing share a path: pick the usable secrets, decrypt one share per revoker and
 * interpolate at zero. Tracing must also solve small discrete logarithms, because it needs its
 * shares as scalars.
 */
#include "uc/id_testkit/identity_layer.hpp"

#include <algorithm>
#include <unordered_map>

#include "uc/id_testkit/encodings.hpp"

namespace uc::id_testkit {

using curve_arithmetic::G1, curve_arithmetic::Rng, curve_arithmetic::Scalar,
    curve_arithmetic::Value, curve_arithmetic::generate_non_zero_scalar,
    curve_arithmetic::multiexp_vartime;

using crypto_common::Ed25519SecretKey, crypto_common::Error, crypto_common::ed25519_public_key;
namespace json = crypto_common::json;

namespace {

std::unexpected<Error> fail(std::string what) { return std::unexpected(Error{std::move(what)}); }

G1 random_point(Rng& rng) { return G1::generator().mul_vartime(generate_non_zero_scalar(rng)); }

json::Result<Scalar> scalar_from_hex(const json::Json& v) { return json::base16_decode_secret<Scalar>(v); }

std::string scalar_hex(const Scalar& s) { return json::hex_encode(s.to_bytes_be()); }

}  // namespace

// The order of the draws from `rng` is part of the result: with a deterministic generator, moving
// one changes the keys that are drawn after it. Nothing is drawn when a parameter is refused.
std::expected<Genesis, Error> make_genesis(const GenesisParameters& p, Rng& rng) {
  if (p.anonymity_revokers < 1) return fail("At least one anonymity revoker is needed.");
  if (p.generator_pairs < 256)
    return fail("A request needs at least 256 generator pairs (for eight 32-bit chunks).");
  // Rounds up to the number of scalars that kit_encode_ars makes: 7 revokers need (7 + 6) / 7 = 1,
  // and 8 need 2.
  const std::size_t ar_scalars = (p.anonymity_revokers + 6) / 7;
  // Five fixed messages join the attributes and revoker scalars: the two committed ones, the
  // public values, the tag set and the account limit. The sixth place is spare. With 10 attributes
  // and 8 revokers the key has 18 generators, of which sign_request uses at most 17.
  const std::size_t key_length = std::size_t{p.max_attributes} + ar_scalars + 6;

  id::GlobalContext global;
  global.on_chain_commitment_key = {random_point(rng), random_point(rng)};
  global.bulletproof_generators.G_H.reserve(p.generator_pairs);
  for (std::uint32_t i = 0; i < p.generator_pairs; ++i)
    global.bulletproof_generators.G_H.emplace_back(random_point(rng), random_point(rng));
  global.genesis_string = p.genesis_string;

  PsKeyPair ps = generate_ps_key(key_length, rng);
  std::array<std::uint8_t, 32> cdi_bytes{};
  rng.fill(cdi_bytes);
  const Ed25519SecretKey cdi_secret(cdi_bytes);
  id::IpInfo ip_info{id::IpIdentity{p.ip_identity},
                           id::Description{"Test identity provider " + std::to_string(p.ip_identity),
                                           "https://identity-provider.invalid",
                                           "Local identity provider of id_testkit; test keys only."},
                           ps.public_key, ed25519_public_key(cdi_secret)};
  IpSecret ip_secret{id::IpIdentity{p.ip_identity}, std::move(ps.secret), cdi_secret};

  id::ArInfos ars;
  ArSecrets ar_secrets;
  const G1& g = global.on_chain_commitment_key.g;
  // Identities start at 1 because they are also the points at which shares are interpolated, and
  // the value at 0 is the shared secret itself.
  for (std::uint32_t a = 1; a <= p.anonymity_revokers; ++a) {
    const auto id = id::ArIdentity::from_nonzero_unchecked(a);
    Value x = Value::generate_non_zero(rng);
    // The public key must be computed before x is moved away below. Its generator is the chain's
    // g, which revoke_id_cred_pub requires.
    ars.anonymity_revokers.emplace(
        id, id::ArInfo{id,
                       id::Description{"Test anonymity revoker " + std::to_string(a),
                                       "https://anonymity-revoker.invalid",
                                       "Local anonymity revoker of id_testkit; test keys only."},
                       elgamal::PublicKey{g, g.mul_vartime(x.expose())}});
    ar_secrets.emplace(id, std::move(x));
  }
  return Genesis{std::move(global), std::move(ip_info), std::move(ars), std::move(ip_secret),
                 std::move(ar_secrets)};
}

json::OrderedJson to_json(const IpSecret& s) {
  json::OrderedJson ys = json::OrderedJson::array();
  for (const auto& y : s.ps_secret.ys) ys.push_back(scalar_hex(y.expose()));
  json::OrderedJson ps;
  ps["x"] = scalar_hex(s.ps_secret.x.expose());
  ps["ys"] = std::move(ys);
  json::OrderedJson out;
  out["ipIdentity"] = s.ip_identity.value;
  out["psSecretKey"] = std::move(ps);
  out["cdiSecretKey"] = json::hex_encode(s.cdi_secret.expose());
  return out;
}

// Checks only the form of the input; whether the numbers belong to a provider's public key is left
// to provider_key_pair. Errors are wrapped from the inside out, so a bad third entry is reported
// at index 2, in ys, in psSecretKey.
json::Result<IpSecret> ip_secret_from_json(const json::Json& j) {
  auto ip = json::read_field(j, "ipIdentity", [](const json::Json& v) { return id::IpIdentity::from_json(v); });
  if (!ip) return std::unexpected(ip.error());
  auto ps = json::field(j, "psSecretKey");
  if (!ps) return std::unexpected(ps.error());
  auto x = json::read_field(**ps, "x", scalar_from_hex);
  if (!x) return std::unexpected(json::in_field(x.error(), "psSecretKey"));
  auto ys_field = json::field(**ps, "ys");
  if (!ys_field) return std::unexpected(json::in_field(ys_field.error(), "psSecretKey"));
  if (!(*ys_field)->is_array())
    return std::unexpected(json::in_field(json::in_field(json::invalid_type(**ys_field, "a sequence"), "ys"), "psSecretKey"));
  PsSecretKey secret{Value(*x), {}};
  std::size_t i = 0;
  for (const auto& y : **ys_field) {
    auto v = scalar_from_hex(y);
    if (!v)
      return std::unexpected(json::in_field(json::in_field(json::in_index(v.error(), i), "ys"), "psSecretKey"));
    secret.ys.emplace_back(*v);
    ++i;
  }
  auto cdi = json::read_field(j, "cdiSecretKey", [](const json::Json& v) -> json::Result<Ed25519SecretKey> {
    if (!v.is_string()) return std::unexpected(json::invalid_type(v, "a base 16 string"));
    auto b = json::hex_decode_secret(v.get_ref<const std::string&>());
    if (!b) return std::unexpected(json::JsonError{b.error(), {}});
    // The span below has a fixed length of 32 and does not check what it is given, so the size has
    // to be tested first.
    if (b->size() != 32) return std::unexpected(json::invalid_length(b->size(), "32 bytes"));
    return Ed25519SecretKey(std::span<const std::uint8_t, 32>(b->data(), 32));
  });
  if (!cdi) return std::unexpected(cdi.error());
  return IpSecret{*ip, std::move(secret), *cdi};
}

json::OrderedJson ar_secrets_to_json(const ArSecrets& s) {
  json::OrderedJson out = json::OrderedJson::object();
  for (const auto& [id, x] : s) {
    json::OrderedJson entry;
    entry["arSecretKey"] = scalar_hex(x.expose());
    out[id.to_string()] = std::move(entry);
  }
  return out;
}

json::Result<ArSecrets> ar_secrets_from_json(const json::Json& j) {
  if (!j.is_object()) return std::unexpected(json::invalid_type(j, "a map"));
  ArSecrets out;
  for (const auto& [key, value] : j.items()) {
    auto id = id::ArIdentity::from_key(key);
    if (!id) return std::unexpected(json::in_field(id.error(), key));
    auto x = json::read_field(value, "arSecretKey", scalar_from_hex);
    if (!x) return std::unexpected(json::in_field(x.error(), key));
    out.emplace(*id, Value(*x));
  }
  return out;
}

// Recomputes the public key from the secret: x must give X~, and each y must give its generator in
// both groups. The returned pair takes its public half from `ip_info`, so signatures are made for
// the key that is published there.
std::expected<PsKeyPair, Error> provider_key_pair(const id::IpInfo& ip_info, const IpSecret& secret) {
  const auto& pk = ip_info.ip_verify_key;
  const std::string mismatch = "The identity provider's secret key does not belong to its public key";
  if (secret.ip_identity != ip_info.ip_identity)
    return fail("The identity provider's secret key is for identity provider " +
                secret.ip_identity.to_string() + ", not " + ip_info.ip_identity.to_string() + ".");
  if (pk.g_tilda.mul_vartime(secret.ps_secret.x.expose()) != pk.x_tilda) return fail(mismatch + " (X~).");
  // Has to come before the loop, which uses the length of pk.ys to index all three lists.
  if (secret.ps_secret.ys.size() != pk.ys.size() || pk.ys.size() != pk.y_tildas.size())
    return fail(mismatch + " (number of message generators).");
  for (std::size_t i = 0; i < pk.ys.size(); ++i) {
    const Scalar& y = secret.ps_secret.ys[i].expose();
    if (pk.g.mul_vartime(y) != pk.ys[i] || pk.g_tilda.mul_vartime(y) != pk.y_tildas[i])
      return fail(mismatch + " (message generator " + std::to_string(i) + ").");
  }
  PsKeyPair kp{PsSecretKey{secret.ps_secret.x, secret.ps_secret.ys}, pk};
  return kp;
}

// The order here fixes which generator signs which value, starting at generator 2. With 3 revokers
// and 2 attributes the list is public values, one revoker scalar, tags, account limit and two
// attributes: 6 scalars on generators 2 to 7. Anyone who checks the signature has to build the
// same order.
std::expected<std::vector<Scalar>, Error> known_messages(const id::ChoiceArParameters& choice,
                                                         const id::AttributeList& attributes) {
  std::vector<Scalar> out;
  out.push_back(kit_encode_public_values(attributes.created_at, attributes.valid_to, choice.threshold));
  for (const auto& s : kit_encode_ars(choice.ar_identities)) out.push_back(s);
  std::vector<id::AttributeTag> tags;
  for (const auto& [tag, v] : attributes.chosen_attributes) tags.push_back(tag);
  auto tag_scalar = kit_encode_tags(tags);
  if (!tag_scalar) return fail("The attribute list cannot be signed: " + tag_scalar.error() + ".");
  out.push_back(*tag_scalar);
  out.push_back(Scalar::from_u64(attributes.max_accounts));
  for (const auto& [tag, v] : attributes.chosen_attributes) out.push_back(kit_attribute_scalar(v));
  return out;
}

namespace {

std::expected<ps_sig::Signature, Error> sign_request(const PublicContext& ctx, const IpSecret& secret,
                                                     const id::ChoiceArParameters& choice,
                                                     const pedersen_scheme::Commitment& cmm_sc,
                                                     const pedersen_scheme::Commitment& cmm_prf,
                                                     const id::AttributeList& attributes, Rng& rng) {
  auto key = provider_key_pair(ctx.ip_info, secret);
  if (!key) return std::unexpected(std::move(key.error()));
  auto known = known_messages(choice, attributes);
  if (!known) return std::unexpected(std::move(known.error()));
  // The 2 stands for the committed messages. Testing here gives the caller an error to handle
  // before the invariant in ps_sign_commitment is reached.
  if (2 + known->size() > key->public_key.ys.size())
    return fail("The identity provider's key has " + std::to_string(key->public_key.ys.size()) +
                " message generators; this attribute list needs " +
                std::to_string(2 + known->size()) + ".");
  // The sum of the two commitments covers generators 0 and 1 in one point, so the known messages
  // start at 2. This needs commitments made with ys[0] and ys[1] and blinded with the key's g; the
  // sum of both blinding values then comes off with ps_retrieve.
  return ps_sign_commitment(*key, cmm_sc.point + cmm_prf.point, 2, *known, rng);
}

}  // namespace

std::expected<id::IdentityObject, Error> issue_identity_object(const PublicContext& ctx,
                                                               const IpSecret& secret,
                                                               const id::PreIdentityObject& request,
                                                               const id::AttributeList& attributes,
                                                               Rng& rng) {
  // Verification comes first because the provider signs commitments whose content it cannot see; a
  // request that fails gets no signature.
  if (auto ok = verify_pio(ctx, request); !ok)
    return std::unexpected(wrap(std::move(ok.error()), "The request does not verify."));
  auto sig = sign_request(ctx, secret, request.choice_ar_data, request.id_cred_sec_commitment,
                          request.prf_key_commitment_with_ip, attributes, rng);
  if (!sig) return std::unexpected(std::move(sig.error()));
  return id::IdentityObject{request, attributes, *sig};
}

std::expected<id::IdentityObjectV1, Error> issue_identity_object_v1(
    const PublicContext& ctx, const IpSecret& secret, const id::PreIdentityObjectV1& request,
    const id::AttributeList& attributes, Rng& rng) {
  // The steps are those of version 0; sign_request takes the fields that both versions have, so
  // only the verifier and the result type differ.
  if (auto ok = verify_pio_v1(ctx, request); !ok)
    return std::unexpected(wrap(std::move(ok.error()), "The request does not verify."));
  auto sig = sign_request(ctx, secret, request.choice_ar_data, request.id_cred_sec_commitment,
                          request.prf_key_commitment_with_ip, attributes, rng);
  if (!sig) return std::unexpected(std::move(sig.error()));
  return id::IdentityObjectV1{request, attributes, *sig};
}

// ---------------------------------------------------------------------------------------------

namespace {

// Secrets that match the revokers' public keys, for the identities in `ids`, ascending.
std::expected<std::vector<std::pair<id::ArIdentity, const Value*>>, Error> usable_secrets(
    const PublicContext& ctx, const std::set<id::ArIdentity>& ids, const ArSecrets& secrets) {
  // The pointers lead into `secrets`, so the result must not outlive that map.
  std::vector<std::pair<id::ArIdentity, const Value*>> out;
  for (const auto& a : ids) {
    auto s = secrets.find(a);
    // A missing secret is no error here, as the threshold may be met without it; the callers count
    // what is left. A secret that does not fit its public key is an error, since its share would
    // spoil the interpolation.
    if (s == secrets.end()) continue;
    auto info = ctx.ars.find(a);
    if (info == ctx.ars.end())
      return fail("Anonymity revoker " + a.to_string() + " is not among the known revokers.");
    const auto& pk = info->second.ar_public_key;
    if (pk.generator.mul_vartime(s->second.expose()) != pk.key)
      return fail("The secret key of anonymity revoker " + a.to_string() +
                  " does not match its public key.");
    out.emplace_back(a, &s->second);
  }
  return out;
}

// `shares` must hold at least t entries and t must be at least 1; the callers check both.
// `combine` gets t shares and their weights in the same order, so one routine serves points and
// scalars.
template <class T, class Combine>
std::expected<T, Error> recombine(std::span<const std::pair<id::ArIdentity, T>> shares,
                                  std::size_t t, Combine&& combine, const char* what) {
  auto interpolate = [&](std::size_t first) {
    std::vector<Scalar> points;
    for (std::size_t i = first; i < first + t; ++i) points.push_back(Scalar::from_u64(shares[i].first.to_u64()));
    std::vector<Scalar> lambdas;
    for (std::size_t i = 0; i < t; ++i) lambdas.push_back(lagrange_at_zero(points, i));
    return combine(shares.subspan(first, t), lambdas);
  };
  T result = interpolate(0);
  // With more than t shares, the first t and the last t must give the same value: for t = 2 and 3
  // shares, {0, 1} against {1, 2}. Exactly t shares always fit some polynomial, so there is
  // nothing to compare.
  if (shares.size() > t && !(interpolate(shares.size() - t) == result))
    return fail(std::string("The revokers' shares of ") + what +
                " do not agree: different groups of revokers recombine different values.");
  return result;
}

}  // namespace

std::expected<G1, Error> revoke_id_cred_pub(const PublicContext& ctx,
                                            const id::CredentialDeploymentValues& v,
                                            const ArSecrets& secrets) {
  std::set<id::ArIdentity> ids;
  for (const auto& [a, d] : v.ar_data) ids.insert(a);
  auto usable = usable_secrets(ctx, ids, secrets);
  if (!usable) return std::unexpected(std::move(usable.error()));
  const std::size_t t = v.revocation_threshold.value;
  if (t == 0) return fail("The credential's revocation threshold is 0.");
  if (usable->size() < t)
    return fail("The credential needs " + std::to_string(t) + " anonymity revokers, but the secrets of only " +
                std::to_string(usable->size()) + " of its revokers are given.");
  const G1& g = ctx.global.on_chain_commitment_key.g;
  std::vector<std::pair<id::ArIdentity, G1>> shares;
  for (const auto& [a, x] : *usable) {
    // usable_secrets tested the secret against the revoker's own generator; this ties that
    // generator to the chain's g.
    if (ctx.ars.at(a).ar_public_key.generator != g)
      return fail("The generator of anonymity revoker " + a.to_string() +
                  " is not the chain's commitment generator, so its share cannot be recombined.");
    const auto& c = v.ar_data.at(a).enc_id_cred_pub_share;
    // ElGamal decryption: c2 is the share plus x times c1, so taking that product away leaves the
    // share as a point.
    shares.emplace_back(a, c.c2 - c.c1.mul_vartime(x->expose()));
  }
  return recombine<G1>(
      shares, t,
      [](std::span<const std::pair<id::ArIdentity, G1>> s, const std::vector<Scalar>& l) {
        // The weights are applied to the points themselves, so idCredPub comes out without a
        // discrete logarithm.
        std::vector<G1> points;
        for (const auto& [a, p] : s) points.push_back(p);
        return multiexp_vartime(points, l);
      },
      "idCredPub");
}

// ---------------------------------------------------------------------------------------------

namespace {

// Baby steps j B for j = 1 .. 2^16 keyed by their affine x coordinate; together with the
// negation this finds c - c0 in [-2^16, 2^16] for a target c B, so each giant step advances
// by 2^17 + 1.
class DiscreteLog {
 public:
  static constexpr std::uint64_t baby = 1ULL << 16;
  // Windows of this width meet without gap or overlap: the centre 65536 covers 0 to 131072, and
  // the next, 196609, covers 131073 to 262145.
  static constexpr std::uint64_t giant = 2 * baby + 1;

  explicit DiscreteLog(const G1& base) : base_(base) {
    std::vector<G1> steps(baby);
    G1 acc = G1::identity();
    for (std::uint64_t j = 0; j < baby; ++j) {
      acc += base;
      steps[j] = acc;
    }
    // key() reads affine coordinates, so the points are normalised before they enter the table.
    bls12_381::batch_normalize(steps);
    table_.reserve(baby);
    for (std::uint64_t j = 0; j < baby; ++j) table_.emplace(key(steps[j]), j + 1);
    giant_step_ = base.mul_vartime(Scalar::from_u64(giant));
  }

  // Looks for c below 2^32 with target = c B. For c = 70000 the first q is 4464 B, which is in the
  // table, and 65536 + 4464 = 70000. For c = 5 it is -65531 B; the table has its negative under
  // the same x, and 65536 - 65531 = 5.
  [[nodiscard]] std::optional<std::uint32_t> solve(const G1& target) const {
    constexpr std::uint64_t limit = 1ULL << 32;
    constexpr std::size_t batch = 512;
    // q_i = target - (i giant + baby) B for i = 0, 1, ...
    G1 q = target - base_.mul_vartime(Scalar::from_u64(baby));
    std::vector<G1> qs(batch);
    // The bound is tested once per batch and lies one giant step beyond 2^32, so the last window
    // is covered. A target out of range costs 65 batches before nullopt comes back.
    for (std::uint64_t i0 = 0; i0 * giant < limit + giant; i0 += batch) {
      for (std::size_t k = 0; k < batch; ++k) {
        qs[k] = q;
        q -= giant_step_;
      }
      bls12_381::batch_normalize(qs);
      for (std::size_t k = 0; k < batch; ++k) {
        const std::uint64_t center = (i0 + k) * giant + baby;
        std::optional<std::uint64_t> c;
        // The identity has no affine x to look up; here it means that c is exactly the centre.
        if (qs[k].is_identity()) {
          c = center;
        } else if (auto it = table_.find(key(qs[k])); it != table_.end()) {
          // A hit shows only that the keys agree. The point is computed again to confirm it and to
          // tell P from -P, which share their x.
          const G1 p = base_.mul_vartime(Scalar::from_u64(it->second));
          if (p == qs[k]) c = center + it->second;
          else if (-p == qs[k] && center >= it->second) c = center - it->second;
        }
        // The last windows reach past 2^32, and a result there must not be cut down to 32 bits.
        if (c && *c < limit) return static_cast<std::uint32_t>(*c);
      }
    }
    return std::nullopt;
  }

 private:
  // Expects a normalised point other than the identity. Distinct points may share a key, which is
  // why solve() compares the points after a hit.
  static std::uint64_t key(const G1& affine) {
    // The coordinates are private to the curve library: hash the low bytes of the affine x.
    const auto xy = affine.affine_xy_be();
    std::uint64_t k = 0;
    for (std::size_t i = 40; i < 48; ++i) k = (k << 8) | xy[0][i];
    return k ^ (static_cast<std::uint64_t>(xy[0][0]) << 56);
  }
  G1 base_;
  G1 giant_step_;
  std::unordered_multimap<std::uint64_t, std::uint64_t> table_;
};

}  // namespace

std::optional<std::uint32_t> small_discrete_log(const G1& base, const G1& target) {
  // solve() would find 0 as well, but returning here saves building the table of 65536 points.
  if (target.is_identity()) return 0;
  return DiscreteLog(base).solve(target);
}

// Recovers the PRF key K in three stages: decrypt the 32-bit chunks, join them into one share per
// revoker, and interpolate the shares. The registration IDs are then g times 1 / (K + x), for x
// from 0 to the account limit.
std::expected<TraceResult, Error> trace_registration_ids(const PublicContext& ctx,
                                                         const id::IpArDataMap& ip_ar_data,
                                                         const id::ChoiceArParameters& choice,
                                                         std::uint8_t max_accounts,
                                                         const ArSecrets& secrets) {
  std::set<id::ArIdentity> ids;
  for (const auto& [a, d] : ip_ar_data) ids.insert(a);
  auto usable = usable_secrets(ctx, ids, secrets);
  if (!usable) return std::unexpected(std::move(usable.error()));
  const std::size_t t = choice.threshold.value;
  if (t == 0) return fail("The request's revocation threshold is 0.");
  if (usable->size() < t)
    return fail("The request needs " + std::to_string(t) + " anonymity revokers, but the secrets of only " +
                std::to_string(usable->size()) + " of its revokers are given.");
  // Decrypting more shares than needed only serves the agreement check; keep it to t + 1.
  if (usable->size() > t + 1) usable->erase(usable->begin() + static_cast<std::ptrdiff_t>(t + 1), usable->end());

  const G1& h = ctx.global.on_chain_commitment_key.h;
  // Built once and used for all chunks, since the constructor computes 65536 points. The base is h
  // because a decrypted chunk appears as that multiple of h.
  const DiscreteLog dlog(h);
  std::vector<std::pair<id::ArIdentity, Scalar>> shares;
  for (const auto& [a, x] : *usable) {
    std::array<std::uint64_t, 4> words{};
    const auto& ciphers = ip_ar_data.at(a).enc_prf_key_share;
    for (std::size_t i = 0; i < ciphers.size(); ++i) {
      const G1 point = ciphers[i].c2 - ciphers[i].c1.mul_vartime(x->expose());
      auto chunk = point.is_identity() ? std::optional<std::uint32_t>(0) : dlog.solve(point);
      if (!chunk)
        return fail("Chunk " + std::to_string(i) + " of the PRF-key share of anonymity revoker " +
                    a.to_string() + " is not an encryption of a value below 2^32.");
      // Two chunks fill a word, low half first, so chunk 5 goes to bits 32 to 63 of word 2. The
      // four words have room for eight chunks.
      words[i / 2] |= std::uint64_t{*chunk} << (32 * (i % 2));
    }
    shares.emplace_back(a, Scalar::from_u256_reduced(words));
  }
  auto key = recombine<Scalar>(
      shares, t,
      [](std::span<const std::pair<id::ArIdentity, Scalar>> s, const std::vector<Scalar>& l) {
        Scalar k = Scalar::zero();
        for (std::size_t i = 0; i < s.size(); ++i) k += l[i] * s[i].second;
        return k;
      },
      "the PRF key");
  if (!key) return std::unexpected(std::move(key.error()));

  TraceResult out;
  for (const auto& [a, x] : *usable) out.used_revokers.push_back(a);
  const G1& g = ctx.global.on_chain_commitment_key.g;
  // The counter is wider than max_accounts, as an 8-bit one could never pass 255. The bound is
  // included, so a limit of 2 gives x = 0, 1 and 2.
  for (std::uint32_t x = 0; x <= max_accounts; ++x) {
    const Scalar inv = (*key + Scalar::from_u64(x)).inverse();
    // K + x = 0 has no inverse and so no registration ID; the x stored beside each ID keeps the
    // numbering right across the gap.
    if (inv.is_zero()) continue;
    out.registration_ids.emplace_back(x, g.mul_vartime(inv));
  }
  return out;
}

}  // namespace uc::id_testkit
