/*
 * Carries out the subcommands: each reads its JSON files, decodes them into id types, lets
 * uc::id_testkit do the cryptography and prints a short result. Failures travel upwards as Error
 * values, and the layers on the way add a sentence that names the file or step. The first failure
 * ends a command, and result text is written only after the last step that can fail, so a caller
 * sees either results or an error. The commands share no state in memory and are linked through
 * files: the output of genesis feeds the others, and the identity object from issue can go to
 * trace and verify_recovery.
 */
#include "commands.hpp"

#include <filesystem>
#include <memory>

#include "uc/account_address/account_address.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/id/types.hpp"
#include "uc/id_testkit/deterministic_rng.hpp"
#include "uc/id_testkit/identity_layer.hpp"
#include "uc/id_testkit/verifiers.hpp"

namespace uc::testkit_program {

using client_server_helpers::FileMode, client_server_helpers::Path,
    client_server_helpers::path_display, client_server_helpers::read_anonymity_revokers,
    client_server_helpers::read_file_text, client_server_helpers::read_ip_info,
    client_server_helpers::read_versioned_file, client_server_helpers::read_versioned_payload,
    client_server_helpers::write_json_to_file;

using curve_arithmetic::G1, curve_arithmetic::Rng, curve_arithmetic::SystemRng;

using crypto_common::Error;
namespace json = crypto_common::json;

namespace {

namespace tk = uc::id_testkit;

std::unexpected<Error> fail(std::string what) { return std::unexpected(Error{std::move(what)}); }
// Here what names the step that failed in the user's terms, while cause keeps the lower-level
// detail. Callers move the cause in, so they must not use it afterwards.
std::unexpected<Error> fail(Error cause, std::string what) {
  return std::unexpected(wrap(std::move(cause), std::move(what)));
}

std::string shown(const Path& p) { return path_display(p); }

// Used by both revoke and trace, so points printed by either command have the same compressed hex
// form and can be compared as text.
std::string point_hex(const G1& p) { return json::hex_encode(p.to_compressed()); }

// The three public files, read as user_cli reads them.
struct Public {
  id::GlobalContext global;
  id::IpInfo ip_info;
  id::ArInfos ars;
  // The order of the initialisers follows PublicContext (provider, revokers, parameters), not the
  // order of the fields above.
  [[nodiscard]] tk::PublicContext context() const { return {ip_info, ars.anonymity_revokers, global}; }
};

std::expected<id::GlobalContext, Error> read_global(const Path& path) {
  auto g = read_versioned_file<id::GlobalContext>(path, "Invalid cryptographic parameters version ");
  if (!g) return fail(std::move(g.error()), "Could not read cryptographic parameters from " + shown(path) + ".");
  return std::move(*g);
}

std::expected<id::IpInfo, Error> read_ip(const Path& path) {
  auto ip = read_ip_info(path);
  if (!ip) return fail(std::move(ip.error()), "Could not read the identity provider information from " + shown(path) + ".");
  return std::move(*ip);
}

std::expected<id::ArInfos, Error> read_ars(const Path& path) {
  auto ars = read_anonymity_revokers(path);
  if (!ars) return fail(std::move(ars.error()), "Could not read anonymity revokers from " + shown(path) + ".");
  return std::move(*ars);
}

// Reads the provider, then the revokers, then the parameters, so with several bad files the error
// names the first in that order. With need_ars false the path f.ars is not touched and the ars
// field stays empty; such a caller should take the fields it needs instead of calling context().
std::expected<Public, Error> read_public(const PublicFiles& f, bool need_ars = true) {
  auto ip = read_ip(f.ip_info);
  if (!ip) return std::unexpected(std::move(ip.error()));
  id::ArInfos ars;
  if (need_ars) {
    auto a = read_ars(f.ars);
    if (!a) return std::unexpected(std::move(a.error()));
    ars = std::move(*a);
  }
  auto g = read_global(f.cryptographic_parameters);
  if (!g) return std::unexpected(std::move(g.error()));
  return Public{std::move(*g), std::move(*ip), std::move(ars)};
}

// Works for types with a static from_json. The JSON passed in is what stood under "value" in the
// file, so an error gets that field name put back, and the location in the message fits the file
// as the user sees it.
template <class T>
std::expected<T, Error> decode(const json::Json& j, const Path& path, const std::string& what) {
  auto v = T::from_json(j);
  if (!v)
    return fail(json::to_error(json::in_field(std::move(v.error()), "value")),
                "Could not read " + what + " from " + shown(path) + ".");
  return std::move(*v);
}

// The word in what serves two messages: "request" gives "Invalid request version " for a wrong
// version and "Could not read request from ..." for the failure as a whole.
std::expected<json::Json, Error> payload(const Path& path, const std::string& what) {
  auto p = read_versioned_payload(path, "Invalid " + what + " version ");
  if (!p) return fail(std::move(p.error()), "Could not read " + what + " from " + shown(path) + ".");
  return std::move(*p);
}

using Request = std::variant<id::PreIdentityObject, id::PreIdentityObjectV1>;

// A version-0 request carries "pubInfoForIp", a version-1 request "idCredPub".
std::expected<Request, Error> read_request(const Path& path) {
  auto j = payload(path, "request");
  if (!j) return std::unexpected(std::move(j.error()));
  // The is_object test comes first so that an array or a plain number is not searched for a key.
  // Input without the key, malformed input included, goes to the version-1 decoder, so its errors
  // speak of version-1 fields.
  if (j->is_object() && j->contains("pubInfoForIp")) {
    auto r = decode<id::PreIdentityObject>(*j, path, "the request");
    if (!r) return std::unexpected(std::move(r.error()));
    return Request{std::move(*r)};
  }
  auto r = decode<id::PreIdentityObjectV1>(*j, path, "the request");
  if (!r) return std::unexpected(std::move(r.error()));
  return Request{std::move(*r)};
}

tk::Check check_request(const tk::PublicContext& ctx, const Request& r) {
  if (const auto* v0 = std::get_if<id::PreIdentityObject>(&r)) return tk::verify_pio(ctx, *v0);
  // With two alternatives in Request, std::get cannot throw here. A third alternative would need
  // its own branch, or this line would throw std::bad_variant_access.
  return tk::verify_pio_v1(ctx, std::get<id::PreIdentityObjectV1>(r));
}

// Wraps value as version 0 and writes it. The mode has two uses: it goes to the file writer, and
// private_file also adds the note beside the wrapped value, so a new secret file gets its warning
// just by being written with that mode.
std::expected<void, Error> write_versioned(const Path& path, json::OrderedJson value, FileMode mode,
                                           const std::string& what) {
  auto doc = json::versioned_to_json(json::Version{0}, std::move(value));
  // Readers of the versioned wrapper skip other keys; the secret files say what they are.
  if (mode == FileMode::private_file)
    doc["note"] = "TEST-ONLY secret keys made by id_testkit genesis. Never use them outside tests.";
  auto ok = write_json_to_file(path, doc, mode);
  if (!ok) return fail(std::move(ok.error()), "Could not write " + what + " to " + shown(path) + ".");
  return {};
}

}  // namespace

// Makes all keys and parameters in memory first and touches the disk afterwards, so a failure in
// make_genesis leaves no folder or files behind.
Result genesis(const GenesisOptions& o, std::ostream& out) {
  tk::GenesisParameters p;
  p.anonymity_revokers = o.ars;
  p.ip_identity = o.ip_identity;
  p.max_attributes = o.max_attributes;
  p.generator_pairs = o.generators;
  // Held through the base class because the choice between the two generators is made at run time,
  // while make_genesis takes one Rng. The same seed with the same other options repeats the same
  // stream of random values.
  std::unique_ptr<Rng> rng;
  if (o.seed) rng = std::make_unique<tk::DeterministicRng>(*o.seed);
  else rng = std::make_unique<SystemRng>();
  auto g = tk::make_genesis(p, *rng);
  if (!g) return fail(std::move(g.error()), "Could not create the identity layer.");
  std::error_code ec;
  // This overload reports through ec instead of throwing, so the failure can be returned like the
  // rest. A folder that already exists is not an error.
  std::filesystem::create_directories(o.out, ec);
  if (ec) return fail(Error{ec.message()}, "Could not create the folder " + shown(o.out) + ".");
  const auto pub = FileMode::public_file;
  const auto priv = FileMode::private_file;
  // The writes run one after another and stop at the first failure; files written before that stay
  // in the folder. The public files come first, the secret keys last.
  if (auto r = write_versioned(o.out / "cryptographic-parameters.json", id::to_json(g->global), pub, "cryptographic parameters"); !r) return r;
  if (auto r = write_versioned(o.out / "ip-info.json", id::to_json(g->ip_info), pub, "the identity provider information"); !r) return r;
  if (auto r = write_versioned(o.out / "ars.json", id::to_json(g->ars), pub, "anonymity revokers"); !r) return r;
  if (auto r = write_versioned(o.out / "ip-secret.json", tk::to_json(g->ip_secret), priv, "the identity provider's secret key"); !r) return r;
  if (auto r = write_versioned(o.out / "ar-secrets.json", tk::ar_secrets_to_json(g->ar_secrets), priv, "the anonymity revokers' secret keys"); !r) return r;
  out << "Wrote cryptographic-parameters.json, ip-info.json and ars.json (public), ip-secret.json and "
         "ar-secrets.json (test-only secret keys) to "
      << shown(o.out) << ".\n";
  return {};
}

// The public files are read before the request, so a bad parameter file is reported ahead of a bad
// request.
Result verify_request(const PublicFiles& f, const Path& request, std::ostream& out) {
  auto pub = read_public(f);
  if (!pub) return std::unexpected(std::move(pub.error()));
  auto r = read_request(request);
  if (!r) return std::unexpected(std::move(r.error()));
  if (auto ok = check_request(pub->context(), *r); !ok) return fail(std::move(ok.error()), "The request does not verify.");
  out << "request verifies\n";
  return {};
}

// Makes no call to check_request: a request that does not verify has to be refused by the issuing
// functions of the kit, and the words "request verifies" rest on their success. All inputs are
// read before anything is issued, and the file is written last.
Result issue(const PublicFiles& f, const Path& request, const Path& attributes, const Path& ip_secret,
             const Path& out_path, std::ostream& out) {
  auto pub = read_public(f);
  if (!pub) return std::unexpected(std::move(pub.error()));
  auto r = read_request(request);
  if (!r) return std::unexpected(std::move(r.error()));
  // The attribute list, bare or in the versioned wrapper.
  auto text = read_file_text(attributes);
  if (!text) return fail(std::move(text.error()), "Could not read the attribute list from " + shown(attributes) + ".");
  auto j = json::parse(*text);
  if (!j) return fail(std::move(j.error()), "Could not read the attribute list from " + shown(attributes) + ".");
  // Both keys must be present for the wrapper to be recognised. An object such as {"v": 0,
  // "value": {...}} yields the inner object, while any other JSON is taken whole as the list. Keep
  // j alive for as long as list_json is in use.
  const json::Json& list_json = j->is_object() && j->contains("v") && j->contains("value") ? j->at("value") : *j;
  auto list = id::AttributeList::from_json(list_json);
  if (!list) return fail(json::to_error(list.error()), "Could not read the attribute list from " + shown(attributes) + ".");
  auto secret_json = payload(ip_secret, "identity provider secret key");
  if (!secret_json) return std::unexpected(std::move(secret_json.error()));
  auto secret = tk::ip_secret_from_json(*secret_json);
  if (!secret)
    return fail(json::to_error(json::in_field(secret.error(), "value")),
                "Could not read the identity provider's secret key from " + shown(ip_secret) + ".");

  // Issuing draws from the system generator; the --seed option reaches genesis only, so it does
  // not make issued objects reproducible.
  SystemRng rng;
  // Both versions end up in this one variable as plain JSON, which lets them share the write step
  // and its error text.
  json::OrderedJson object;
  if (const auto* v0 = std::get_if<id::PreIdentityObject>(&*r)) {
    auto o = tk::issue_identity_object(pub->context(), *secret, *v0, *list, rng);
    if (!o) return fail(std::move(o.error()), "Could not issue the identity object.");
    object = id::to_json(*o);
  } else {
    auto o = tk::issue_identity_object_v1(pub->context(), *secret, std::get<id::PreIdentityObjectV1>(*r), *list, rng);
    if (!o) return fail(std::move(o.error()), "Could not issue the identity object.");
    object = id::to_json(*o);
  }
  if (auto w = write_versioned(out_path, std::move(object), FileMode::public_file, "the identity object"); !w) return w;
  out << "request verifies\nWrote the identity object to " << shown(out_path) << ".\n";
  return {};
}

// Works out from the file which kind of account the credential is for, since the check needs that
// target as well as the credential. A message that creates an account brings its own expiry; a
// bare credential needs the address from the caller. Each mismatch between file and --account is
// refused before any proof is checked.
Result verify_credential(const PublicFiles& f, const Path& credential, const std::optional<std::string>& account,
                         std::ostream& out) {
  auto pub = read_public(f);
  if (!pub) return std::unexpected(std::move(pub.error()));
  auto j = payload(credential, "credential");
  if (!j) return std::unexpected(std::move(j.error()));
  id::CredentialType target = id::NewAccount{};
  id::AccountCredential cred;
  // "messageExpiry" marks an account-creation message. Its expiry is copied into target, and the
  // credential is moved out of the message, so both kinds of file continue below with cred and
  // target alone.
  if (j->is_object() && j->contains("messageExpiry")) {
    auto m = decode<id::AccountCredentialMessage>(*j, credential, "the credential");
    if (!m) return std::unexpected(std::move(m.error()));
    if (account)
      return fail("The credential creates a new account (it has a message expiry); --account names an existing one.");
    target = id::NewAccount{m->message_expiry};
    cred = std::move(m->credential);
  } else {
    auto c = decode<id::AccountCredential>(*j, credential, "the credential");
    if (!c) return std::unexpected(std::move(c.error()));
    if (!account)
      return fail("The credential is for an existing account: give its address with --account (it enters the "
                  "proof and the signed hash but is not in the file).");
    auto address = account_address::AccountAddress::parse(*account);
    if (!address) return fail(to_error(address.error()), "Could not read the account address " + *account + ".");
    target = id::ExistingAccount{*address};
    cred = std::move(*c);
  }
  // The pointer refers into cred, so cred must not be reassigned or moved from while normal is in
  // use. It is null when the variant holds another kind of credential.
  const auto* normal = std::get_if<id::CredentialDeploymentInfo>(&cred.credential);
  if (!normal) return fail("The credential is an initial credential; the kit checks normal credentials.");
  auto address = tk::verify_credential(pub->context(), *normal, target);
  if (!address) return fail(std::move(address.error()), "The credential does not verify.");
  out << "credential verifies\n";
  // The check returns an address in both cases, but it is news only for a new account; for an
  // existing one the user typed it in.
  if (std::holds_alternative<id::NewAccount>(target)) out << "new account address: " << address->to_string() << "\n";
  return {};
}

namespace {
// The idCredPub that the provider has on record for an identity: in the request inside the
// identity object, of either version.
std::expected<G1, Error> id_cred_pub_of(const Path& id_object) {
  auto j = payload(id_object, "identity object");
  if (!j) return std::unexpected(std::move(j.error()));
  // Each test guards the next through short-circuiting, so at() is reached only when the key
  // exists and contains() only on an object. Anything that fails a test is decoded as version 1,
  // where the point lies directly in the request and not inside pub_info_for_ip.
  const bool v0 = j->is_object() && j->contains("preIdentityObject") && j->at("preIdentityObject").is_object() &&
                  j->at("preIdentityObject").contains("pubInfoForIp");
  if (v0) {
    auto o = decode<id::IdentityObject>(*j, id_object, "the identity object");
    if (!o) return std::unexpected(std::move(o.error()));
    return o->pre_identity_object.pub_info_for_ip.id_cred_pub;
  }
  auto o = decode<id::IdentityObjectV1>(*j, id_object, "the identity object");
  if (!o) return std::unexpected(std::move(o.error()));
  return o->pre_identity_object.id_cred_pub;
}
}  // namespace

// Leaves the revokers unread, so pub->ars is empty and the kit gets ip_info and global directly.
// Without id_object the proof alone decides; with it, the request must also carry the same
// idCredPub.
Result verify_recovery(const PublicFiles& f, const Path& request, const std::optional<Path>& id_object,
                       std::ostream& out) {
  auto pub = read_public(f, false);
  if (!pub) return std::unexpected(std::move(pub.error()));
  auto j = payload(request, "recovery request");
  if (!j) return std::unexpected(std::move(j.error()));
  auto r = decode<id::IdRecoveryRequest>(*j, request, "the recovery request");
  if (!r) return std::unexpected(std::move(r.error()));
  // The identity is read before anything is said, so a bad file leaves no half report.
  std::optional<G1> on_record;
  if (id_object) {
    auto p = id_cred_pub_of(*id_object);
    if (!p) return std::unexpected(std::move(p.error()));
    on_record = *p;
  }
  // The proof is checked before the identities are compared, so a request that fails on both
  // counts is reported as not verifying.
  if (auto ok = tk::verify_recovery(pub->ip_info, pub->global, *r); !ok)
    return fail(std::move(ok.error()), "The recovery request does not verify.");
  // The proof shows knowledge of the secret behind the request's own idCredPub, whatever
  // phrase it came from; only the identity on record says whether it is this identity.
  if (on_record && !(r->id_cred_pub == *on_record))
    return fail("The recovery request is for another identity: its idCredPub differs from that of the identity "
                "object " + shown(*id_object) + " (another phrase, network or identity index).");
  out << "recovery request verifies\n";
  if (on_record) out << "idCredPub matches the identity object\n";
  return {};
}

namespace {
// Follows the same steps as decode, but the secrets are parsed by a free function and not by a
// static from_json, so the template does not fit.
std::expected<tk::ArSecrets, Error> read_ar_secrets(const Path& path) {
  auto j = payload(path, "anonymity revokers' secret keys");
  if (!j) return std::unexpected(std::move(j.error()));
  auto s = tk::ar_secrets_from_json(*j);
  if (!s)
    return fail(json::to_error(json::in_field(s.error(), "value")),
                "Could not read the anonymity revokers' secret keys from " + shown(path) + ".");
  return std::move(*s);
}

// What the revokers need for both revoke and trace, read in the same order for both.
struct RevokerInputs {
  id::ArInfos ars;
  id::GlobalContext global;
  tk::ArSecrets secrets;
};

// The order is revokers, parameters, secrets. f.ip_info is not read and is empty for both callers,
// because their subcommands do not offer that option.
std::expected<RevokerInputs, Error> read_revoker_inputs(const PublicFiles& f, const Path& ar_secrets) {
  auto ars = read_ars(f.ars);
  if (!ars) return std::unexpected(std::move(ars.error()));
  auto global = read_global(f.cryptographic_parameters);
  if (!global) return std::unexpected(std::move(global.error()));
  auto secrets = read_ar_secrets(ar_secrets);
  if (!secrets) return std::unexpected(std::move(secrets.error()));
  return RevokerInputs{std::move(*ars), std::move(*global), std::move(*secrets)};
}
}  // namespace

// Recovers the point from the credential's values and the revokers' secrets. It does not check the
// credential first; verify_credential is the command for that. The output is a single line of hex,
// without a label.
Result revoke(const PublicFiles& f, const Path& credential, const Path& ar_secrets, std::ostream& out) {
  auto in = read_revoker_inputs(f, ar_secrets);
  if (!in) return std::unexpected(std::move(in.error()));
  auto j = payload(credential, "credential");
  if (!j) return std::unexpected(std::move(j.error()));
  // An account-creation message or a bare credential.
  const json::Json& c = j->is_object() && j->contains("messageExpiry") && j->contains("credential") ? j->at("credential") : *j;
  auto cred = id::AccountCredential::from_json(c);
  if (!cred) return fail(json::to_error(cred.error()), "Could not read the credential from " + shown(credential) + ".");
  const auto* normal = std::get_if<id::CredentialDeploymentInfo>(&cred->credential);
  if (!normal) return fail("The credential is an initial credential, which shares nothing with the revokers.");
  // PublicContext has a slot for the provider, but no provider file was read for this command, so
  // an empty one fills it.
  const id::IpInfo no_ip{};
  auto p = tk::revoke_id_cred_pub(tk::PublicContext{no_ip, in->ars.anonymity_revokers, in->global}, normal->values, in->secrets);
  if (!p) return fail(std::move(p.error()), "The anonymity revokers could not recover idCredPub.");
  out << point_hex(*p) << "\n";
  return {};
}

// Uses the revoker data inside the identity object to recover the PRF key and lists the
// registration ids that follow from it. No credential file is needed.
Result trace(const PublicFiles& f, const Path& id_object, const Path& ar_secrets, std::ostream& out) {
  auto in = read_revoker_inputs(f, ar_secrets);
  if (!in) return std::unexpected(std::move(in.error()));
  auto j = payload(id_object, "identity object");
  if (!j) return std::unexpected(std::move(j.error()));
  // The same version test as in id_cred_pub_of; the two must change together if the format of the
  // identity object does.
  const bool v0 = j->is_object() && j->contains("preIdentityObject") && j->at("preIdentityObject").is_object() &&
                  j->at("preIdentityObject").contains("pubInfoForIp");
  const id::IpInfo no_ip{};
  const tk::PublicContext ctx{no_ip, in->ars.anonymity_revokers, in->global};
  // Starts out as a success with an empty TraceResult, so both branches below must assign it
  // before the check for failure means anything.
  std::expected<tk::TraceResult, Error> result;
  if (v0) {
    auto o = decode<id::IdentityObject>(*j, id_object, "the identity object");
    if (!o) return std::unexpected(std::move(o.error()));
    const auto& pio = o->pre_identity_object;
    // The decoded object is local to its branch, so the trace is run here and not after the if.
    // The account limit comes from the object's own attribute list.
    result = tk::trace_registration_ids(ctx, pio.ip_ar_data, pio.choice_ar_data, o->attribute_list.max_accounts, in->secrets);
  } else {
    auto o = decode<id::IdentityObjectV1>(*j, id_object, "the identity object");
    if (!o) return std::unexpected(std::move(o.error()));
    const auto& pio = o->pre_identity_object;
    result = tk::trace_registration_ids(ctx, pio.ip_ar_data, pio.choice_ar_data, o->attribute_list.max_accounts, in->secrets);
  }
  if (!result) return fail(std::move(result.error()), "The anonymity revokers could not recover the PRF key.");
  // The cast makes the index print as a number, since a byte-wide integer would be streamed as a
  // character: index 7 starts its line with the digit 7 and not with a control character. A space
  // and the id in hex follow.
  for (const auto& [x, reg_id] : result->registration_ids) out << static_cast<unsigned>(x) << " " << point_hex(reg_id) << "\n";
  return {};
}

}  // namespace uc::testkit_program
