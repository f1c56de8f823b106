// The five commands through pipes (the line protocol of the prompts), with every written file
// judged by the test kit: requests verify, identity objects issue, credentials and recovery
// requests verify.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "e2e_support.hpp"
#include "piped_session.hpp"

namespace uc::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using Strings = std::vector<std::string>;

std::time_t unix_now() { return std::time(nullptr); }

// seconds shown in a zone that is `offset` seconds east of UTC.
std::string shown_at_offset(std::uint64_t seconds, long offset, const char* zone) {
  // The offset is added first and the sum formatted as UTC, so the time zone of the test process
  // plays no part. Example: 0 seconds with offset 19800 (5.5 hours) gives "1970-01-01 05:30:00 "
  // and then the zone text.
  const std::time_t t = static_cast<std::time_t>(seconds) + offset;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S ", &tm);
  return std::string(buf) + zone;
}

// These lists are compared whole, so the order of the keys counts as well as their names. The
// request of generate-request differs in its first key: pubInfoForIp instead of idCredPub.
const Strings request_v1_keys{"idCredPub",
                              "ipArData",
                              "choiceArData",
                              "idCredSecCommitment",
                              "prfKeyCommitmentWithIP",
                              "prfKeySharingCoeffCommitments",
                              "proofsOfKnowledge"};
// Key file of a credential that opens a new account: it carries the account's encryption keys and
// aci beside the signing keys.
const Strings new_account_key_file{"accountKeys",           "aci",
                                   "address",               "commitmentsRandomness",
                                   "credentials",           "encryptionPublicKey",
                                   "encryptionSecretKey"};
// Key file of a credential added to an account that exists already: the encryption keys and aci
// are left out.
const Strings existing_account_key_file{"accountKeys", "address", "commitmentsRandomness",
                                        "credentials"};

// One chain in which each step feeds the next: request, identity object, credential for a new
// account, the same credential again, a credential for that account, and recovery. The answers "y"
// for Mainnet, the known phrase and identity index 2 stay the same throughout, until the Testnet
// run changes the first one.
TEST(SeedPhraseCommands, RequestCredentialsForANewAndAnExistingAccountAndRecovery) {
  Layer layer;
  const std::string phrase = phrase_lines(known_phrase());
  const std::string request = layer.file("request.json");

  // Revokers given out of order are used in ascending order; Mainnet; identity index 2.
  auto r = run_cli(concat({"generate-request-v1", "--use-existing-phrase", "--selected-ars", "2",
                           "1", "--ar-threshold", "2", "--request-out", request},
                          layer.public_args()),
                   "y\n" + phrase + "2\n");
  // Fatal, unlike most checks on content, because the steps below need the file this run writes.
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_EQ(r.out, "Please enter existing phrase below.\nWrote the identity object request to " +
                       request + ". Send it to the identity provider.\n");
  const auto req = read_json(request);
  EXPECT_THAT(keys_of(req), ElementsAre("v", "value"));
  EXPECT_EQ(req["v"], 0);
  EXPECT_EQ(keys_of(req["value"]), request_v1_keys);
  // Given as "2 1" on the command line.
  EXPECT_EQ(req["value"]["choiceArData"]["arIdentities"], nlohmann::ordered_json::parse("[1,2]"));
  EXPECT_EQ(req["value"]["choiceArData"]["threshold"], 2);
  layer.kit_ok(concat({"verify-request", "--request", request}, layer.public_args()));
  const std::string id_object = layer.file("id-object.json");
  // Turns the request into the identity object from which the credentials below are made.
  layer.issue(request, id_object);

  // A new account revealing firstName and dob (items 1 and 3 in tag order), credential number
  // by the prompt's default, keys in plain text; the expiry shown in the zone of TZ.
  const std::string keys = layer.file("keys.json"), credential = layer.file("credential.json");
  // Read before and after the run, the clock gives exact bounds for the expiry without any guess
  // at how long the proofs take.
  const std::time_t before = unix_now();
  // After the phrase and the identity index come the attributes "1 3", an empty line for the
  // credential number and an empty password. In a POSIX TZ value the sign is reversed: "XYZ-05:30"
  // is 5 hours 30 minutes east of UTC, shown as +05:30.
  r = run_cli(concat({"create-credential-v1", "--id-object", id_object, "--keys-out", keys,
                      "--credential-out", credential},
                     layer.public_args()),
              "y\n" + phrase + "2\n1 3\n\n\n", {"TZ=XYZ-05:30"});
  const std::time_t after = unix_now();
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  const auto key_file = read_json(keys);
  const auto cred_file = read_json(credential);
  const std::string address = key_file["address"];
  const std::uint64_t expiry = cred_file["value"]["messageExpiry"];
  // Without --message-expiry the transaction is valid for 900 seconds, a quarter of an hour,
  // counted from a moment between the two clock readings.
  EXPECT_GE(expiry, static_cast<std::uint64_t>(before) + 900);
  EXPECT_LE(expiry, static_cast<std::uint64_t>(after) + 900);
  // The time is computed from the expiry in the written file, so the sentence on the screen and
  // the transaction must agree to the second. Address and paths come from the files in the same
  // way, which allows an exact comparison of the whole output.
  EXPECT_EQ(r.out, "Please enter existing phrase below.\n"
                   "No password supplied, so output will not be encrypted.\n"
                   "Generated fresh keys of the account and wrote them to " + keys +
                       ". Keys are in plaintext. DO NOT LOSE THIS FILE.\n"
                       "Wrote the account creation transaction to " + credential +
                       ". Submit it before " + shown_at_offset(expiry, 19800, "+05:30") +
                       ".\nThis transaction will create an account with address " + address +
                       ".\n");
  // Prompts go to the error stream, which is why the output compared above does not contain them.
  EXPECT_THAT(r.err, HasSubstr("Credential number (between 0 and 25)"));
  EXPECT_EQ(keys_of(key_file), new_account_key_file);
  EXPECT_EQ(permissions(keys), 0600u);
  // The first credential of a new account has key index 0.
  EXPECT_THAT(keys_of(key_file["credentials"]["value"]), ElementsAre("0"));
  EXPECT_THAT(keys_of(cred_file), ElementsAre("v", "value"));
  // A transaction that opens an account carries its expiry; the credential for an existing account
  // further down has the keys "contents" and "type" instead.
  EXPECT_THAT(keys_of(cred_file["value"]), ElementsAre("credential", "messageExpiry"));
  const auto& contents = cred_file["value"]["credential"]["contents"];
  // The file lists the names alphabetically, although firstName comes before dob in the prompt.
  EXPECT_THAT(keys_of(contents["policy"]["revealedAttributes"]), ElementsAre("dob", "firstName"));
  auto v = layer.kit_ok(concat({"verify-credential", "--credential", credential},
                               layer.public_args()));
  // The kit reports the address from the credential file, so this ties the transaction to the key
  // file: both must speak of the same account.
  EXPECT_THAT(v.out, HasSubstr("new account address: " + address));

  // The same phrase, network, identity and credential number give the same keys and the same
  // attribute commitments: only the proofs' randomness is fresh.
  const std::string keys_again = layer.file("keys-again.json");
  const std::string credential_again = layer.file("credential-again.json");
  // Credential number 1 is given by option here and was the prompt's default before. That removes
  // one question, so only the empty password follows the attributes.
  r = run_cli(concat({"create-credential-v1", "--id-object", id_object, "--keys-out", keys_again,
                      "--credential-out", credential_again, "--index", "1"},
                     layer.public_args()),
              "y\n" + phrase + "2\n1 3\n\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  const auto again = read_json(keys_again);
  EXPECT_EQ(again["accountKeys"], key_file["accountKeys"]);
  // Equal addresses also confirm that the default number in the first run was 1.
  EXPECT_EQ(again["address"], key_file["address"]);
  const auto cred_again = read_json(credential_again);
  const auto& contents_again = cred_again["value"]["credential"]["contents"];
  // The key files hold the credentials without proofs, with their commitments.
  const auto& commitments = key_file["credentials"]["value"]["0"]["contents"]["commitments"];
  // Checked first because operator[] on a constant JSON value must not be used with a key that is
  // absent.
  ASSERT_TRUE(commitments.contains("cmmAttributes"));
  EXPECT_EQ(again["credentials"]["value"]["0"]["contents"]["commitments"]["cmmAttributes"],
            commitments["cmmAttributes"]);
  // Only attributes that stay hidden have a commitment here; firstName and dob were revealed and
  // are missing from the list.
  EXPECT_EQ(keys_of(commitments["cmmAttributes"]), std::vector<std::string>({"countryOfResidence", "lastName"}));
  // Taken from the transaction files, since the key files hold no proofs.
  EXPECT_NE(contents_again["proofs"], contents["proofs"]);

  // The same identity onto that account as credential 2, revealing nothing.
  const std::string keys2 = layer.file("keys2.json"), credential2 = layer.file("credential2.json");
  // The two empty lines after the identity index mean no revealed attributes and no password. Key
  // index 2 is the credential's place on the account, while credential number 3 is the one it is
  // derived from; giving them different values shows that the two are not mixed up.
  r = run_cli(concat({"create-credential-v1", "--id-object", id_object, "--keys-out", keys2,
                      "--credential-out", credential2, "--account", address, "--key-index", "2",
                      "--index", "3"},
                     layer.public_args()),
              "y\n" + phrase + "2\n\n\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_EQ(r.out, "Please enter existing phrase below.\n"
                   "No password supplied, so output will not be encrypted.\n"
                   "Generated additional keys for the account. They are written to " + keys2 +
                       ". Keys are in plaintext.\nWrote the credential to " + credential2 +
                       ". Add it to a transaction and send it.\n");
  const auto key_file2 = read_json(keys2);
  EXPECT_EQ(keys_of(key_file2), existing_account_key_file);
  EXPECT_EQ(key_file2["address"], address);
  // The three maps checked here must use the key index 2, not the credential number 3 and not 0.
  EXPECT_THAT(keys_of(key_file2["credentials"]["value"]), ElementsAre("2"));
  EXPECT_THAT(keys_of(key_file2["commitmentsRandomness"]), ElementsAre("2"));
  EXPECT_THAT(keys_of(key_file2["accountKeys"]["keys"]), ElementsAre("2"));
  const auto cred_file2 = read_json(credential2);
  // No expiry: this file is not a finished transaction but a part to put into one.
  EXPECT_THAT(keys_of(cred_file2["value"]), ElementsAre("contents", "type"));
  // The credential is checked against the existing address, which the kit has to be told.
  layer.kit_ok(concat({"verify-credential", "--credential", credential2, "--account", address},
                      layer.public_args()));
  // Recovery with the same phrase proves the secret behind the request's idCredPub.
  const std::string recovery = layer.file("recovery.json");
  // Recovery asks for the network, the phrase and the identity index. The answers are those of the
  // request, and the result can match only if these three are the same.
  r = run_cli({"recover-identity", "--ip-info", layer.ip_info, "--cryptographic-parameters",
               layer.global, "--request-out", recovery},
              "y\n" + phrase + "2\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_EQ(r.out,
            "Please enter existing phrase below.\nIdentity recovery request was generated for "
            "Mainnet.\n");
  const auto rec = read_json(recovery);
  EXPECT_THAT(keys_of(rec["value"]), ElementsAre("idCredPub", "timestamp", "proof"));
  // The same idCredPub as in the request, found again without reading the request or the identity
  // object.
  EXPECT_EQ(rec["value"]["idCredPub"], req["value"]["idCredPub"]);
  EXPECT_EQ(std::string(rec["value"]["proof"]).size(), 128u);
  layer.kit_ok({"verify-recovery", "--request", recovery, "--ip-info", layer.ip_info,
                "--cryptographic-parameters", layer.global});

  // Testnet derives another identity from the same phrase.
  const std::string recovery_testnet = layer.file("recovery-testnet.json");
  // Only the first answer differs from the run above, so a different idCredPub can come from the
  // network alone.
  r = run_cli({"recover-identity", "--ip-info", layer.ip_info, "--cryptographic-parameters",
               layer.global, "--request-out", recovery_testnet},
              "n\n" + phrase + "2\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_THAT(r.out, EndsWith("generated for Testnet.\n"));
  EXPECT_NE(read_json(recovery_testnet)["value"]["idCredPub"], req["value"]["idCredPub"]);
  // Without an identity object to compare with, this request verifies too: its proof is sound,
  // only for another identity. The check with the identity object below tells the two apart.
  layer.kit_ok({"verify-recovery", "--request", recovery_testnet, "--ip-info", layer.ip_info,
                "--cryptographic-parameters", layer.global});

  // The provider's real check: the request is for the identity it has on record.
  const Strings kit_public = {"--ip-info", layer.ip_info, "--cryptographic-parameters",
                              layer.global, "--id-object", id_object};
  EXPECT_EQ(layer.kit_ok(concat({"verify-recovery", "--request", recovery}, kit_public)).out,
            "recovery request verifies\nidCredPub matches the identity object\n");
  // This run is expected to fail, so the kit is started directly instead of through kit_ok.
  auto other = test::run_process(kit, concat({"verify-recovery", "--request", recovery_testnet},
                                             kit_public));
  EXPECT_TRUE(other.status.exited_with(1));
  EXPECT_EQ(other.out, "");
  EXPECT_EQ(other.err, "Error: The recovery request is for another identity: its idCredPub "
                       "differs from that of the identity object " + id_object +
                           " (another phrase, network or identity index).\n");
}

// The phrase is drawn at random, so the input cannot be prepared in advance: the test reads the
// words from the output, first types a wrong phrase, then the right one, and finally proves with a
// recovery that the words shown really are the identity.
TEST(SeedPhraseCommands, AFreshPhraseIsShownAndMustBeTypedBackBeforeTheRequestIsWritten) {
  Layer layer;
  const std::string request = layer.file("request.json");
  auto s = PipedSession::spawn(cli, concat({"generate-request-v1", "--selected-ars", "3",
                                            "--ar-threshold", "1", "--request-out", request},
                                           layer.public_args()));
  ASSERT_NE(s, nullptr);
  // The first question is the network; "n" chooses Testnet, and the recovery at the end must
  // answer the same.
  s->send("n\n");
  ASSERT_TRUE(s->expect_out("Please write down your recovery phrase on paper.\n"));
  ASSERT_TRUE(s->expect_out("Word 24: "));
  // Waiting for the line end after the label makes sure that word 24 has arrived completely.
  // Without it the parsing below could run on half a word.
  ASSERT_TRUE(s->expect_out("\n"));
  Strings words;
  {
    // out() returns everything read so far, including the text that expect_out has already moved
    // past.
    const std::string& out = s->out();
    const auto start = out.find("Please write down your recovery phrase on paper.\n");
    std::size_t at = out.find("Word 1: ", start);
    for (int i = 1; i <= 24; ++i) {
      const std::string label = "Word " + std::to_string(i) + ": ";
      // The search goes on from the end of the previous word. The colon and the space belong to
      // the label, so "Word 1: " does not match "Word 11: ". The word itself is what stands
      // between the label and the end of the line.
      at = out.find(label, at);
      ASSERT_NE(at, std::string::npos);
      const auto end = out.find('\n', at);
      words.push_back(out.substr(at + label.size(), end - at - label.size()));
      at = end;
    }
  }
  // ESC [2J clears a terminal, so the phrase appears on an empty screen.
  EXPECT_THAT(s->out(), StartsWith("\x1b[2J"));
  // Not yet written down, then yes; the first confirmation swaps two words.
  s->send("n\ny\n");
  // The answer to "n": the command repeats its demand and asks again, and the "y" sent with it
  // then leads on to the confirmation.
  ASSERT_TRUE(s->expect_out("Please write down all words.\n"));
  // The clearing sequence stands directly before the request to type the phrase, so the words are
  // no longer on the screen when they have to be entered.
  ASSERT_TRUE(s->expect_out("\x1b[2JPlease enter recovery phrase again to confirm.\n"));
  // A valid phrase, but not the one shown (a wrong checksum would end the command).
  s->send(phrase_lines(known_phrase()));
  // A phrase that does not match is no fatal error: the screen is cleared and the whole phrase is
  // asked for again.
  ASSERT_TRUE(s->expect_out("\x1b[2JRecovery phrases do not match. Try again.\n"));
  // The command is now waiting for the second attempt, so a request file at this point would have
  // been written without a confirmed phrase.
  EXPECT_FALSE(exists(request));
  s->send(phrase_lines(words));
  // The identity index, asked for after the phrase has been confirmed.
  s->send("0\n");
  auto status = s->wait();
  ASSERT_TRUE(status.exited_with(0)) << s->err();
  EXPECT_THAT(s->out(), EndsWith("Wrote the identity object request to " + request +
                                 ". Send it to the identity provider.\n"));
  layer.kit_ok(concat({"verify-request", "--request", request}, layer.public_args()));

  // The phrase that was shown is the identity: typed in as an existing phrase (Testnet,
  // index 0) it gives the same idCredPub.
  const std::string recovery = layer.file("recovery.json");
  // Testnet, the words read from the screen and index 0, in the order in which the recovery asks
  // for them.
  auto r = run_cli({"recover-identity", "--ip-info", layer.ip_info, "--cryptographic-parameters",
                    layer.global, "--request-out", recovery},
                   "n\n" + phrase_lines(words) + "0\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_EQ(read_json(recovery)["value"]["idCredPub"], read_json(request)["value"]["idCredPub"]);
}

// The path without a phrase: the secrets are random and live in the private data file, which is
// encrypted here. The test makes a request, then a credential for a new account, then one for the
// initial account, and last tries a wrong password.
TEST(RandomSecretCommands, RequestWithChosenRevokersThenCredentialsFromTheEncryptedData) {
  Layer layer;
  const std::string request = layer.file("request.json"), use_data = layer.file("use-data.json"),
                    initial = layer.file("initial-keys.json");
  // Revokers 1 and 3 chosen at the prompt; the threshold prompt preselects n - 1 = 1.
  // No password for the key file, a password for the private data.
  auto r = run_cli(concat({"generate-request", "--request-out", request, "--id-use-data-out",
                           use_data, "--initial-keys-out", initial},
                          layer.public_args()),
                   "1 3\n\n\npw\npw\n");
  // The input was used up as follows: "1 3" for the revokers, an empty line for the threshold, an
  // empty password for the key file, then "pw" and its confirmation for the private data. An empty
  // password is not asked for twice.
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  const auto keys = read_json(initial);
  const std::string address = keys["address"];
  // The two files are reported differently, "in plaintext" and "encrypted", so passwords assigned
  // to the wrong files would show here. The address comes from the key file.
  EXPECT_EQ(r.out,
            "Generated private keys for initial account. The credential has one key with key "
            "index 0.\nAddress of the initial account will be " + address +
                ".\nNo password supplied, so output will not be encrypted.\n"
                "Generated the request and id object use data. Writing them to " + use_data +
                ".\nWrote private keys of initial account to file " + initial +
                ". Keys are in plaintext.\n"
                "Wrote id object use data to " + use_data +
                ". Keys are encrypted.\n"
                "Wrote the identity object request to " + request +
                ". Send it to the identity provider.\n");
  EXPECT_THAT(r.err, HasSubstr("Choose anonymity revokers"));
  EXPECT_THAT(r.err, HasSubstr("Revocation threshold"));
  // Each password prompt is introduced by the file it is for, on the prompt stream.
  const std::string prompt = "Enter password to encrypt (leave empty for no encryption): ";
  // The two introductions must follow each other with nothing but one prompt between them, which
  // also shows that the empty first password led to no confirmation.
  EXPECT_THAT(r.err, HasSubstr("Password for the account keys (" + initial + ")\n" + prompt +
                               "Password for the private data (" + use_data + ")\n" + prompt));
  const auto req = read_json(request);
  EXPECT_THAT(keys_of(req["value"]),
              ElementsAre("pubInfoForIp", "ipArData", "choiceArData", "idCredSecCommitment",
                          "prfKeyCommitmentWithIP", "prfKeySharingCoeffCommitments",
                          "proofsOfKnowledge"));
  EXPECT_EQ(req["value"]["choiceArData"]["arIdentities"], nlohmann::ordered_json::parse("[1,3]"));
  // Two revokers were chosen and the preselected threshold was accepted: 2 - 1 = 1.
  EXPECT_EQ(req["value"]["choiceArData"]["threshold"], 1);
  // The initial account's file has no credentials or commitmentsRandomness, unlike the files
  // written by the credential commands.
  EXPECT_THAT(keys_of(keys), ElementsAre("accountKeys", "aci", "address", "encryptionPublicKey",
                                         "encryptionSecretKey"));
  const std::string reg_id = req["value"]["pubInfoForIp"]["regId"];
  // The registration id sent to the provider is the last part of the account's public encryption
  // key, so the request and the key file must belong together.
  EXPECT_THAT(std::string(keys["encryptionPublicKey"]), EndsWith(reg_id));
  EXPECT_EQ(std::string(keys["encryptionPublicKey"]).size(), 192u);
  EXPECT_EQ(std::string(keys["encryptionSecretKey"]).size(), 160u);
  EXPECT_EQ(permissions(initial), 0600u);
  EXPECT_EQ(permissions(use_data), 0600u);
  // In plain private data idUseData is a key name, as the next test shows, so its absence means
  // that the content was encrypted.
  EXPECT_THAT(*test::read_file(use_data), Not(HasSubstr("idUseData")));
  layer.kit_ok(concat({"verify-request", "--request", request}, layer.public_args()));
  const std::string id_object = layer.file("id-object.json");
  layer.issue(request, id_object);

  // A new account from the encrypted private data: lastName revealed, credential number 1 by
  // default, the keys encrypted after a mismatched confirmation.
  const std::string cred_keys = layer.file("keys.json"), credential = layer.file("credential.json");
  // In order: "pw" to decrypt, item 2 for lastName, an empty line for the credential number, "a"
  // and "b" as a failed confirmation, then "k" twice. No public arguments are needed, because the
  // private data file contains them.
  r = run_cli({"create-credential", "--id-object", id_object, "--id-use-data", use_data,
               "--keys-out", cred_keys, "--credential-out", credential},
              "pw\n2\n\na\nb\nk\nk\n", {"TZ=UTC0"});
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Enter password to decrypt file " + use_data + " with: "));
  // The mismatch is reported on the output and not on the error stream, and it costs only another
  // round of the password question.
  EXPECT_THAT(r.out, StartsWith("Passwords were not equal. Try again.\n"
                                "Generated fresh keys of the account and wrote them to " +
                                cred_keys + ". Keys are encrypted. DO NOT LOSE THIS FILE.\n"));
  // The offset belongs to TZ=UTC0, which the run was given.
  EXPECT_THAT(r.out, HasSubstr(" +00:00.\nThis transaction will create an account with address "));
  const auto cred = read_json(credential);
  const auto& contents = cred["value"]["credential"]["contents"];
  EXPECT_THAT(keys_of(contents["policy"]["revealedAttributes"]), ElementsAre("lastName"));
  EXPECT_EQ(permissions(cred_keys), 0600u);
  // The key names of a plain key file must not be readable in the encrypted one.
  EXPECT_THAT(*test::read_file(cred_keys), Not(HasSubstr("accountKeys")));
  layer.kit_ok(concat({"verify-credential", "--credential", credential}, layer.public_args()));

  // The initial account gets credential 2 (credential number 2), keys in plain text.
  const std::string keys2 = layer.file("keys2.json"), credential2 = layer.file("credential2.json");
  // After the decryption password, one empty line reveals no attributes and the other leaves the
  // new keys in plain text. The number comes from --index, so it is not asked for.
  r = run_cli({"create-credential", "--id-object", id_object, "--id-use-data", use_data,
               "--keys-out", keys2, "--credential-out", credential2, "--account", address,
               "--key-index", "2", "--index", "2"},
              "pw\n\n\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_THAT(r.out, EndsWith("Wrote the credential to " + credential2 +
                              ". Add it to a transaction and send it.\n"));
  const auto key_file2 = read_json(keys2);
  EXPECT_EQ(keys_of(key_file2), existing_account_key_file);
  // The keys stand under the --key-index that was given.
  EXPECT_THAT(keys_of(key_file2["accountKeys"]["keys"]), ElementsAre("2"));
  layer.kit_ok(concat({"verify-credential", "--credential", credential2, "--account", address},
                      layer.public_args()));

  // A wrong password: the causes end in the decryption error, and nothing is written.
  const std::string keys3 = layer.file("keys3.json"), credential3 = layer.file("credential3.json");
  r = run_cli({"create-credential", "--id-object", id_object, "--id-use-data", use_data,
               "--keys-out", keys3, "--credential-out", credential3},
              "wrong\n");
  EXPECT_TRUE(r.status.exited_with(1));
  EXPECT_EQ(r.out, "");
  // Only the end is compared, because the password prompt precedes the error on the same stream.
  EXPECT_THAT(r.err, EndsWith("Error: Could not read identity object use data from " + use_data +
                              ".\n\nCaused by:\n    Could not decrypt data.\n    Decryption "
                              "error.\n"));
  EXPECT_FALSE(exists(keys3));
  EXPECT_FALSE(exists(credential3));
}

// Leaves the private data unencrypted, which lets the test look into it, change single fields and
// feed the result back. The identity object has no attributes, so that question does not come up
// either.
TEST(RandomSecretCommands, PlainPrivateDataAnIdentityWithoutAttributesAndAnUnsupportedVersion) {
  Layer layer;
  const std::string request = layer.file("request.json"), use_data = layer.file("use-data.json"),
                    initial = layer.file("initial-keys.json");
  auto r = run_cli(concat({"generate-request", "--selected-ars", "2", "--ar-threshold", "1",
                           "--request-out", request, "--id-use-data-out", use_data,
                           "--initial-keys-out", initial},
                          layer.public_args()),
                   "\n\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Wrote id object use data to " + use_data +
                               ". Keys are in plaintext.\n"));
  const auto stored = read_json(use_data);
  EXPECT_THAT(keys_of(stored), ElementsAre("v", "value"));
  // Provider, revokers and global parameters are stored beside the secrets; this is why
  // create-credential can work from this file without being given them again.
  EXPECT_THAT(keys_of(stored["value"]), ElementsAre("ars", "ipInfo", "globalCtx", "idUseData"));
  // Every revoker of the list is stored, not only the chosen one.
  EXPECT_THAT(keys_of(stored["value"]["ars"]), ElementsAre("1", "2", "3"));
  EXPECT_THAT(keys_of(stored["value"]["idUseData"]), ElementsAre("aci", "randomness"));
  const std::string id_object = layer.file("id-object.json");
  layer.issue(request, id_object, layer.no_attributes);

  const std::string keys = layer.file("keys.json"), credential = layer.file("credential.json");
  // With no attributes to choose and the number and expiry given by options, the only input left
  // is the empty password for the key file.
  r = run_cli({"create-credential", "--id-object", id_object, "--id-use-data", use_data,
               "--keys-out", keys, "--credential-out", credential, "--message-expiry", "3600",
               "--index", "0"},
              "\n");
  ASSERT_TRUE(r.status.exited_with(0)) << r.err;
  EXPECT_THAT(r.err, StartsWith("No attributes on the identity object, so none will be on the "
                                "credential.\n"));
  const auto cred = read_json(credential);
  EXPECT_TRUE(cred["value"]["credential"]["contents"]["policy"]["revealedAttributes"].empty());
  const std::uint64_t expiry = cred["value"]["messageExpiry"];
  // The clock is read after the run, so the value may be off by the time the command took; 120
  // seconds allow for a slow machine.
  EXPECT_NEAR(static_cast<double>(expiry), static_cast<double>(unix_now() + 3600), 120.0);
  // Credential number 0 has the registration id of the initial account.
  EXPECT_EQ(read_json(keys)["address"], read_json(initial)["address"]);
  layer.kit_ok(concat({"verify-credential", "--credential", credential}, layer.public_args()));

  // A credential number above maxAccounts could never verify: it is refused before any file.
  r = run_cli({"create-credential", "--id-object", id_object, "--id-use-data", use_data,
               "--keys-out", layer.file("k26.json"), "--credential-out", layer.file("c26.json"),
               "--index", "26"},
              "");
  EXPECT_TRUE(r.status.exited_with(1));
  // Looked for inside the stream rather than compared with all of it, since the notice about
  // missing attributes is printed before the credential is attempted.
  EXPECT_THAT(r.err, HasSubstr("Error: Could not generate the credential.\n\nCaused by:\n    "));
  EXPECT_FALSE(exists(layer.file("k26.json")));
  EXPECT_FALSE(exists(layer.file("c26.json")));

  // The same private data under version 1 of the wrapper.
  auto text = *test::read_file(use_data);
  // The first match is the wrapper's own version, as "v" is its first key. The 6 characters are
  // the text from the opening quote to the digit, so this depends on the single space after the
  // colon. If the layout changed, find would return npos and replace would throw, which fails the
  // test instead of running it on an unchanged file.
  text.replace(text.find("\"v\": 0"), 6, "\"v\": 1");
  const std::string v1 = layer.file("use-data-v1.json");
  test::write_file(v1, text);
  r = run_cli({"create-credential", "--id-object", id_object, "--id-use-data", v1, "--keys-out",
               layer.file("k.json"), "--credential-out", layer.file("c.json")},
              "");
  EXPECT_TRUE(r.status.exited_with(1));
  // The error stream is compared whole: the version is refused before a question or a notice
  // appears.
  EXPECT_EQ(r.err, "Error: Could not read identity object use data from " + v1 +
                       ".\n\nCaused by:\n    Only version 0 of id use data is supported.\n");
  EXPECT_FALSE(exists(layer.file("k.json")));

  // Damaged identity objects and private data are refused when read, naming the field, before
  // any prompt; nothing is written.
  struct Damage {
    const char* name;
    bool in_use_data;  // else in the identity object
    const char* pointer;
    nlohmann::ordered_json value;
    std::string report;
  };
  const std::string object_sentence = "Error: Could not read the identity object from ";
  const std::string data_sentence = "Error: Could not read identity object use data from ";
  // The identity object was made with the single revoker 2, so 1 is the only valid threshold: 0 is
  // just below and 2 just above. Replacing the chosen revoker 2 by 1 leaves a valid threshold, so
  // only the comparison with ipArData can fail, and the report names ipArData although
  // choiceArData was changed.
  const std::vector<Damage> damages = {
      {"threshold 0", false, "/value/preIdentityObject/choiceArData/threshold", 0,
       "The revocation threshold 0 is not between 1 and the number of chosen anonymity revokers (1). at "
       "`value.preIdentityObject.choiceArData.threshold`"},
      {"threshold above the revokers", false, "/value/preIdentityObject/choiceArData/threshold", 2,
       "The revocation threshold 2 is not between 1 and the number of chosen anonymity revokers (1). at "
       "`value.preIdentityObject.choiceArData.threshold`"},
      {"shares for other revokers", false, "/value/preIdentityObject/choiceArData/arIdentities",
       nlohmann::ordered_json::array({1}),
       "The anonymity revokers of ipArData (2) are not the chosen ones of choiceArData (1). at "
       "`value.preIdentityObject.ipArData`"},
      {"stored revoker under another number", true, "/value/ars/1/arIdentity", 7,
       "The anonymity revoker under the key 1 has the arIdentity 7; the two must be equal. at "
       "`value.ars.1.arIdentity`"},
      // A private field's content is not quoted, not even one bad digit of it.
      {"bad field in plain private data", true, "/value/idUseData/aci/prfKey", "zz",
       "Invalid character at position 0 at `value.idUseData.aci.prfKey`"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const std::string& source = d.in_use_data ? use_data : id_object;
    // Read anew from the intact file for each case, so the damages do not add up.
    auto j = read_json(source);
    // A JSON pointer reaches a nested value in one step, and the assignment replaces what is
    // there.
    j[nlohmann::ordered_json::json_pointer(d.pointer)] = d.value;
    const std::string damaged = layer.file(d.in_use_data ? "damaged-use-data.json" : "damaged-object.json");
    test::write_file(damaged, j.dump(2));
    // Only one of the two inputs is the damaged one; the other is the intact original, so the
    // report must name the right file.
    r = run_cli({"create-credential", "--id-object", d.in_use_data ? id_object : damaged, "--id-use-data",
                 d.in_use_data ? damaged : use_data, "--keys-out", layer.file("kd.json"), "--credential-out",
                 layer.file("cd.json")},
                "");
    EXPECT_TRUE(r.status.exited_with(1)) << r.err;
    // An exact match with an empty input shows that the refusal comes before the first prompt, and
    // even before the notice about missing attributes seen above.
    EXPECT_EQ(r.err, (d.in_use_data ? data_sentence : object_sentence) + damaged + ".\n\nCaused by:\n    " +
                         d.report + "\n");
    EXPECT_EQ(r.out, "");
    // The output names are the same in every case, so a file written by one of them would also
    // fail those that follow.
    EXPECT_FALSE(exists(layer.file("kd.json")));
    EXPECT_FALSE(exists(layer.file("cd.json")));
  }
}

}  // namespace
}  // namespace uc::e2e
