/*
 * Checks the credential records built by the fixtures: deployment values, commitments, proofs, and
 * the tagged credentials and messages that wrap them. Most tests encode a record, compare chosen
 * offsets or key lists, then decode it and compare the whole with the original. Two differences
 * between the forms recur: binary maps go by number while JSON keys sort as text, and proofs carry
 * a length prefix in binary but not in JSON hex.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "test_util.hpp"

namespace {

using namespace uc::id;
using namespace uc::id::test;
using uc::crypto_common::json::Json;
using Bytes = std::vector<std::uint8_t>;

// Returns the keys in the order the tree visits them, so a comparison checks both which keys are
// present and how they sort. Pass an object, since other values have no keys.
std::vector<std::string> keys_of(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// Both parts are given the same revoker list, so the values and the proofs refer to the same
// revokers.
CredentialDeploymentInfo normal_credential() {
  return CredentialDeploymentInfo{credential_values({2, 10}), credential_proofs({2, 10})};
}

TEST(CredentialValuesOrder, RevokersAscendInBinaryButSortAsTextInJson) {
  auto v = credential_values({10, 2});
  auto bytes = uc::crypto_common::to_bytes(v);
  // keys (1 + 3 * 34 + 1), credId, ipIdentity, threshold, then the revoker count and entries.
  const std::size_t ar_at = 1 + 3 * 34 + 1 + 48 + 4 + 1;
  // ar_at is 1 + 102 + 1 + 48 + 4 + 1 = 157. The two-byte count of 2 comes first, then revoker 2
  // as four bytes, although the fixture was given 10 first. Its share takes 96 bytes, and revoker
  // 10 follows.
  EXPECT_EQ(Bytes(bytes.begin() + ar_at, bytes.begin() + ar_at + 6), (Bytes{0, 2, 0, 0, 0, 2}));
  EXPECT_EQ(Bytes(bytes.begin() + ar_at + 6 + 96, bytes.begin() + ar_at + 6 + 100), (Bytes{0, 0, 0, 10}));
  // The policy closes the record: 0x07EE and 12 are December 2030, 0x07E8 and 1 are January 2024.
  // One attribute follows, tag 5 with the two bytes DK.
  EXPECT_EQ(Bytes(bytes.end() - 12, bytes.end()),
            (Bytes{0x07, 0xEE, 0x0C, 0x07, 0xE8, 0x01, 0, 1, 5, 2, 'D', 'K'}));
  auto back = uc::crypto_common::from_bytes<CredentialDeploymentValues>(bytes);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, v);

  Json j = to_json(v);
  // The character 1 sorts before 2, so 10 comes first here. Reading the tree back below still
  // gives a record equal to v.
  EXPECT_EQ(keys_of(j["arData"]), (std::vector<std::string>{"10", "2"}));
  EXPECT_EQ(keys_of(j["credentialPublicKeys"]["keys"]), (std::vector<std::string>{"0", "10", "2"}));
  EXPECT_EQ(keys_of(j["policy"]), (std::vector<std::string>{"createdAt", "revealedAttributes", "validTo"}));
  EXPECT_EQ(j["credId"].get<std::string>().size(), 96u);
  auto from_json = CredentialDeploymentValues::from_json(j);
  ASSERT_TRUE(from_json) << error_of(from_json);
  EXPECT_EQ(*from_json, v);
}

// The revokers' shares are counted in two bytes when the values are encoded; a map with
// more distinct revokers is refused while reading, naming the field. The values are never
// decoded for such a map, so placeholders suffice.
TEST(CredentialValuesJson, RevokerShareCountFitsTheBinaryCountWidth) {
  Json j = to_json(credential_values({2}));
  Json shares = Json::object();
  // Ids start at 1 because zero is not a valid revoker. Running to 65536 gives one more than the
  // 65535 that a two-byte count can hold.
  for (std::uint32_t id = 1; id <= 65536; ++id) shares[std::to_string(id)] = nullptr;
  j["arData"] = shares;
  EXPECT_EQ(error_of(CredentialDeploymentValues::from_json(j)),
            "Too many anonymity revoker shares: at most 65535 can be given. at `arData`");

  // Texts naming the same revoker count once: 65535 distinct revokers pass the count and the
  // first placeholder is then refused as a value.
  shares.erase("65536");
  // The map has 65536 texts again but 65535 distinct numbers, since 01 and 1 are equal as numbers.
  // The text 01 sorts before the others, which is why the error path below names it.
  shares["01"] = nullptr;
  j["arData"] = shares;
  auto r = error_of(CredentialDeploymentValues::from_json(j));
  EXPECT_EQ(r.find("Too many"), std::string::npos) << r;
  EXPECT_NE(r.find("at `arData.01`"), std::string::npos) << r;
}

TEST(CredentialCommitmentsBinary, CountWidthsAndRoundTrip) {
  auto c = credential_commitments();
  auto bytes = uc::crypto_common::to_bytes(c);
  // Three 48-byte commitments, a two-byte count with two 49-byte entries, then an eight-byte count
  // with two 48-byte coefficients: 144 + 100 + 8 + 96 = 348. The two counts differ in width, so
  // they cannot share one encoding.
  ASSERT_EQ(bytes.size(), 3 * 48u + 2 + 2 * 49 + 8 + 2 * 48);
  EXPECT_EQ(Bytes(bytes.begin() + 144, bytes.begin() + 147), (Bytes{0, 2, 0}));
  EXPECT_EQ(Bytes(bytes.begin() + 144 + 2 + 98, bytes.begin() + 144 + 2 + 106), (Bytes{0, 0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(*uc::crypto_common::from_bytes<CredentialDeploymentCommitments>(bytes), c);
  Json j = to_json(c);
  EXPECT_EQ(keys_of(j), (std::vector<std::string>{"cmmAttributes", "cmmCredCounter", "cmmIdCredSecSharingCoeff",
                                                  "cmmMaxAccounts", "cmmPrf"}));
  // This is the reverse of the binary order, where tag 0, firstName, comes before tag 20. As text,
  // the capital U sorts before the small f.
  EXPECT_EQ(keys_of(j["cmmAttributes"]), (std::vector<std::string>{"UNNAMED#20", "firstName"}));
  EXPECT_EQ(*CredentialDeploymentCommitments::from_json(j), c);
}

TEST(CredentialProofsBinary, LengthPrefixAndAccountSignaturesBeforeRangeProof) {
  auto p = credential_proofs({2, 10});
  auto bytes = uc::crypto_common::to_bytes(p);
  uc::crypto_common::ByteBuffer content;
  p.serial_content(content);
  // serial_content writes the proofs without a length, and the full encoding puts four big-endian
  // length bytes before the same content.
  ASSERT_EQ(bytes.size(), content.bytes().size() + 4);
  const auto n = static_cast<std::uint32_t>(content.bytes().size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4),
            (Bytes{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                   static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}));
  EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()), content.bytes());

  // The ownership proofs alone end with the range proof; in the credential proofs the account
  // signatures sit just before it.
  auto ownership = uc::crypto_common::to_bytes(p.id_proofs);
  auto range = uc::crypto_common::to_bytes(p.id_proofs.cred_counter_less_than_max_accounts);
  auto acc = uc::crypto_common::to_bytes(p.proof_acc_sk);
  // Cuts the range proof off the end of the ownership proofs so that the account signatures can go
  // in before it. Appending them to the whole encoding would give the wrong order.
  Bytes expected(ownership.begin(), ownership.end() - static_cast<std::ptrdiff_t>(range.size()));
  expected.insert(expected.end(), acc.begin(), acc.end());
  expected.insert(expected.end(), range.begin(), range.end());
  EXPECT_EQ(content.bytes(), expected);

  EXPECT_EQ(*uc::crypto_common::from_bytes<CredDeploymentProofs>(bytes), p);
  EXPECT_EQ(*uc::crypto_common::from_bytes<IdOwnershipProofs>(ownership), p.id_proofs);
  Bytes cut(bytes.begin(), bytes.end() - 1);
  EXPECT_EQ(uc::crypto_common::from_bytes<CredDeploymentProofs>(cut).error().message, "failed to fill whole buffer");
}

// A length prefix larger than the proofs it announces: the decoder used to stop after the
// range proof and drop the rest, so the record did not encode back to the bytes it was read
// from. Both the binary form and the JSON hex (whose length stands in for the prefix) refuse it.
TEST(CredentialProofsBinary, LengthThatClaimsUnusedBytesIsRefused) {
  auto p = credential_proofs({2});
  uc::crypto_common::ByteBuffer content;
  p.serial_content(content);
  const auto n = static_cast<std::uint32_t>(content.bytes().size());
  struct Case {
    const char* name;
    std::uint32_t length;
    Bytes tail;  // after the content
  };
  // The tail is as long as the excess in the length, so the announced bytes are all present. With
  // a shorter tail the input would run out, and the case would not test the mismatch.
  const Case cases[] = {
      {"one spare byte inside the length", n + 1, {0x00}},
      {"four spare bytes inside the length", n + 4, {0xde, 0xad, 0xbe, 0xef}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes{static_cast<std::uint8_t>(c.length >> 24), static_cast<std::uint8_t>(c.length >> 16),
                static_cast<std::uint8_t>(c.length >> 8), static_cast<std::uint8_t>(c.length)};
    bytes.insert(bytes.end(), content.bytes().begin(), content.bytes().end());
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    auto r = uc::crypto_common::from_bytes<CredDeploymentProofs>(bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, proofs_length_mismatch_message);
  }

  // Bytes after the sub-record belong to whatever follows it and stay unread.
  auto exact = uc::crypto_common::to_bytes(p);
  Bytes followed = exact;
  followed.push_back(0x07);
  // Decoding from a Source exposes the position afterwards. It must stop right after the
  // sub-record, leaving the added 0x07 for the next reader.
  uc::crypto_common::Source in(followed);
  auto ok = uc::crypto_common::deserial<CredDeploymentProofs>(in);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(in.position(), exact.size());
  EXPECT_EQ(uc::crypto_common::to_bytes(*ok), exact);

  CredentialDeploymentInfo cdi{credential_values({2}), p};
  Json j = to_json(cdi);
  // Two hex digits are one more byte. The JSON form takes the length from the text itself, so this
  // matches the spare-byte case above.
  j["proofs"] = j["proofs"].get<std::string>() + "00";
  EXPECT_EQ(error_of(CredentialDeploymentInfo::from_json(j)),
            std::string(proofs_length_mismatch_message) + " at `proofs`");
}

TEST(CredentialJson, ProofsHexIsTheContentWithoutLength) {
  auto cdi = normal_credential();
  Json j = to_json(cdi);
  EXPECT_EQ(keys_of(j), (std::vector<std::string>{"arData", "credId", "credentialPublicKeys", "ipIdentity",
                                                  "policy", "proofs", "revocationThreshold"}));
  uc::crypto_common::ByteBuffer content;
  cdi.proofs.serial_content(content);
  EXPECT_EQ(j["proofs"], uc::crypto_common::json::hex_encode(content.bytes()));
  // The text starts with the blinded signature, not with a length.
  EXPECT_EQ(j["proofs"].get<std::string>().substr(0, 96), uc::crypto_common::json::base16_encode(g1(81)));
  auto back = CredentialDeploymentInfo::from_json(j);
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, cdi);
}

TEST(AccountCredentialJson, TaggedKindsAndMessage) {
  AccountCredentialMessage msg{1700000000, AccountCredential{normal_credential()}};
  Json j = to_json(msg);
  EXPECT_EQ(keys_of(j), (std::vector<std::string>{"credential", "messageExpiry"}));
  EXPECT_EQ(keys_of(j["credential"]), (std::vector<std::string>{"contents", "type"}));
  EXPECT_EQ(j["credential"]["type"], "normal");
  // Goes through printed text and a fresh parse, so the message is tested as it would be sent and
  // not just as a tree in memory.
  auto back = AccountCredentialMessage::from_json(parse(uc::crypto_common::json::to_pretty(j)));
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, msg);

  InitialCredentialDeploymentInfo initial{
      {public_keys({0}), g1(5), IpIdentity{3}, Policy{ym(2030, 1), ym(2025, 1), {}}}, signature(7)};
  Json ij = to_json(AccountCredential{initial});
  EXPECT_EQ(ij["type"], "initial");
  EXPECT_EQ(keys_of(ij["contents"]),
            (std::vector<std::string>{"credentialPublicKeys", "ipIdentity", "policy", "regId", "sig"}));
  EXPECT_EQ(ij["contents"]["sig"].get<std::string>().size(), 128u);
  auto iback = AccountCredential::from_json(ij);
  ASSERT_TRUE(iback) << error_of(iback);
  EXPECT_EQ(*iback, AccountCredential{initial});

  Json unknown = ij;
  unknown["type"] = "other";
  EXPECT_EQ(error_of(AccountCredential::from_json(unknown)),
            "unknown variant `other`, expected `initial` or `normal` at `type`");
  // Works on a copy of the normal credential. The message names the missing field and the path
  // names the object that lacks it, so the path ends at contents.
  Json bad_contents = j["credential"];
  bad_contents["contents"].erase("proofs");
  EXPECT_EQ(error_of(AccountCredential::from_json(bad_contents)), "missing field `proofs` at `contents`");
}

TEST(AccountCredentialWithoutProofsJson, BothKinds) {
  AccountCredentialWithoutProofs normal{
      CredentialDeploymentValuesWithCommitments{credential_values({1}), credential_commitments()}};
  Json j = to_json(normal);
  // The commitments sit beside the value fields in one flat object instead of wrapping them, and
  // there is no proofs key.
  EXPECT_EQ(keys_of(j["contents"]),
            (std::vector<std::string>{"arData", "commitments", "credId", "credentialPublicKeys", "ipIdentity",
                                      "policy", "revocationThreshold"}));
  auto back = AccountCredentialWithoutProofs::from_json(j);
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(*back, normal);

  // The initial kind has regId where the normal one has credId, and no sig in this form. A default
  // Policy is used, so its dates must also survive being written and read.
  AccountCredentialWithoutProofs initial{
      InitialCredentialDeploymentValues{public_keys({1}), g1(6), IpIdentity{0}, Policy{}}};
  Json ij = to_json(initial);
  EXPECT_EQ(keys_of(ij["contents"]),
            (std::vector<std::string>{"credentialPublicKeys", "ipIdentity", "policy", "regId"}));
  EXPECT_EQ(*AccountCredentialWithoutProofs::from_json(ij), initial);
}

}  // namespace
