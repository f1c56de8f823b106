// The binary decoders of every record that the tool reads from a hex field: keys, generators,
// ciphertexts, the proofs of requests and credentials, account keys and policies. The first
// byte picks the record; a decoded record encodes back to exactly the bytes it was read from.
#include "fuzz_common.hpp"
#include "uc/id/types.hpp"

namespace {

using namespace uc;

using uc::crypto_common::AccountOwnershipProof, uc::crypto_common::ByteBuffer,
    uc::crypto_common::CredentialPublicKeys, uc::crypto_common::Ed25519PublicKey,
    uc::crypto_common::Source, uc::crypto_common::VerifyKey;

using Decoder = void (*)(std::span<const std::uint8_t>);

template <class T>
void round_trip(std::span<const std::uint8_t> data) {
  fuzz::binary_round_trip<T>(data, typeid(T).name());
}

void cred_proofs_content(std::span<const std::uint8_t> data) {
  Source in(data);
  auto v = id::CredDeploymentProofs::deserial_content(in);
  if (!v) return;
  ByteBuffer b;
  v->serial_content(b);
  const auto& again = b.bytes();
  fuzz::check(again.size() == in.position() && std::equal(again.begin(), again.end(), data.begin()),
              "credential proofs content round trip");
}

constexpr Decoder decoders[] = {
    round_trip<ps_sig::PublicKey>,
    round_trip<elgamal::PublicKey>,
    round_trip<elgamal::Cipher>,
    round_trip<pedersen_scheme::CommitmentKey>,
    round_trip<bulletproofs::Generators>,
    round_trip<bulletproofs::RangeProof>,
    round_trip<bulletproofs::InnerProductProof>,
    round_trip<id::PreIdentityProof>,
    round_trip<id::CommonPioProofFields>,
    round_trip<AccountOwnershipProof>,
    round_trip<id::IdOwnershipProofs>,
    round_trip<id::CredDeploymentProofs>,
    cred_proofs_content,
    round_trip<id::CredentialDeploymentValues>,
    round_trip<CredentialPublicKeys>,
    round_trip<VerifyKey>,
    round_trip<id::GlobalContext>,
    round_trip<id::Policy>,
    round_trip<id::ChoiceArParameters>,
    round_trip<id::PublicInformationForIp>,
    round_trip<ps_sig::Signature>,
    round_trip<Ed25519PublicKey>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  decoders[data[0] % std::size(decoders)](std::span<const std::uint8_t>(data + 1, size - 1));
  return 0;
}
