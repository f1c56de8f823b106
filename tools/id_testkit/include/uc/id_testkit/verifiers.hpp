// The checks that an identity provider makes on a request for an identity object and on a
// recovery request, and the checks that the chain makes on a credential. Each replays the
// request's random-oracle transcript from the public values alone, recomputes every commit
// message from the responses, and checks every signature; a failure names the check.
#pragma once

#include <expected>
#include <map>

#include "uc/account_address/account_address.hpp"
#include "uc/crypto_common/error.hpp"
#include "uc/id/account_holder.hpp"
#include "uc/id/types.hpp"

namespace uc::id_testkit {

// The public files that every check is made against. `ars` is every revoker that the
// verifier knows; a request or credential may name any subset of them.
struct PublicContext {
  const id::IpInfo& ip_info;
  const std::map<id::ArIdentity, id::ArInfo>& ars;
  const id::GlobalContext& global;
};

using Check = std::expected<void, crypto_common::Error>;

// Version 0: the whole transcript, every range proof on the chunk ciphers, the compound
// proof with the registration-id conjunct, and the initial account's signatures on SHA-256 of
// its public information.
[[nodiscard]] Check verify_pio(const PublicContext& ctx, const id::PreIdentityObject& pio);
// Version 1: the same without the initial account.
[[nodiscard]] Check verify_pio_v1(const PublicContext& ctx, const id::PreIdentityObjectV1& pio);

// A credential for a new account (with its message expiry) or for an existing account (with
// its address, which is in the transcript and the signed hash but not in the credential).
// Returns the address of the account: for a new account the one that the credential creates.
[[nodiscard]] std::expected<account_address::AccountAddress, crypto_common::Error> verify_credential(
    const PublicContext& ctx, const id::CredentialDeploymentInfo& cdi,
    const id::CredentialType& target);

// The proof of knowledge of idCredSec of a recovery request, bound to the provider and the
// chain.
[[nodiscard]] Check verify_recovery(const id::IpInfo& ip_info, const id::GlobalContext& global,
                                    const id::IdRecoveryRequest& request);

}  // namespace uc::id_testkit
