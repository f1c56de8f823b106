// The id_testkit program over files: genesis writes the public layouts that the product's
// readers accept, and each subcommand reports success or names the failed check with exit 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "flow_support.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/crypto_common/json.hpp"
#include "uc/test_support/process.hpp"
#include "uc/test_support/temp_dir.hpp"

namespace uc::protocols_test {

using client_server_helpers::read_anonymity_revokers, client_server_helpers::read_global_context,
    client_server_helpers::read_id_object, client_server_helpers::read_ip_info,
    client_server_helpers::write_json_to_file;

using curve_arithmetic::G1;

namespace json = crypto_common::json;

namespace {

using tk::DeterministicRng;
using uc::test::run_process;

// The path of the program under test, supplied by the build as a macro.
const std::string kit = UC_PROGRAM_ID_TESTKIT;

template <class T>
void write_versioned(const std::string& path, const T& value) {
  // Wraps the value in the version 0 envelope before writing. A failed ASSERT here returns from
  // this helper, not from the test that called it.
  ASSERT_TRUE(write_json_to_file(path, json::versioned_to_json(json::Version{0}, to_json(value))).has_value());
}

// Computes the registration id for number x directly from the PRF key, as g times the exponent for
// x. This gives an expected value for a number that has no credential.
G1 g1_of_counter(const id::IdObjectUseData& use, const id::GlobalContext& g, std::uint8_t x) {
  return g.on_chain_commitment_key.g.mul(use.aci.prf_key.prf_exponent(x)->expose());
}

// Runs one identity through the subcommands in order. Each step reads files that an earlier one
// wrote, so the order can't be changed: genesis, request, issuance, credentials, then revocation
// and tracing.
TEST(Program, GenesisIssueVerifyRevokeAndTraceOverFiles) {
  uc::test::TempDir dir;
  auto g = run_process(kit, {"genesis", "--out", dir.path().string(), "--ars", "2", "--max-attributes", "3",
                             "--seed", "program test"});
  ASSERT_TRUE(g.status.exited_with(0)) << g.err;
  struct stat st {};
  ASSERT_EQ(stat(dir.file("ar-secrets.json").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. Both secret files must be readable and
  // writable by their owner and closed to everyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  ASSERT_EQ(stat(dir.file("ip-secret.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);

  // The product reads the public files.
  auto ip = read_ip_info(dir.file("ip-info.json"));
  auto ars = read_anonymity_revokers(dir.file("ars.json"));
  auto global = read_global_context(dir.file("cryptographic-parameters.json"));
  // Fatal, because the three results are dereferenced throughout the rest of the test.
  ASSERT_TRUE(ip && ars && global);
  // The 3 is the --max-attributes value given to genesis, so the key must have 3 + 1 + 6 = 10
  // entries here.
  EXPECT_EQ(ip->ip_verify_key.y_tildas.size(), 3U + 1 + 6);
  for (const auto& [a, info] : ars->anonymity_revokers)
    EXPECT_EQ(info.ar_public_key.generator, global->on_chain_commitment_key.g);
  const std::vector<std::string> pub{"--cryptographic-parameters", dir.file("cryptographic-parameters.json"),
                                     "--ip-info", dir.file("ip-info.json"), "--ars", dir.file("ars.json")};
  // Takes the arguments by value and adds the three public files at the end, so the subcommand
  // stays first.
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), pub.begin(), pub.end());
    return args;
  };

  DeterministicRng rng("program flow");
  auto use = make_use_data(rng);
  auto init = initial_account(rng);
  // The holder's side is built from the files as read back. A request that verifies therefore also
  // shows that what genesis wrote is complete and consistent.
  const id::IpContext ctx{*ip, ars->anonymity_revokers, *global};
  auto pio = id::generate_pio(ctx, id::Threshold{2}, use, init, rng);
  ASSERT_TRUE(pio.has_value());
  write_versioned(dir.file("request.json"), pio->first);
  // maxAccounts of 2 allows the numbers 0 to 2, which fixes the three lines expected from trace
  // further down.
  ASSERT_TRUE(uc::test::write_file(dir.file("attributes.json"),
                                   R"({"validTo": "203012", "createdAt": "202501", "maxAccounts": 2,
                                       "chosenAttributes": {"firstName": "Ada", "nationality": "GB"}})"));

  auto v = run_process(kit, with({"verify-request", "--request", dir.file("request.json")}));
  ASSERT_TRUE(v.status.exited_with(0)) << v.err;
  EXPECT_EQ(v.out, "request verifies\n");
  auto issued = run_process(kit, with({"issue", "--request", dir.file("request.json"), "--attributes",
                                       dir.file("attributes.json"), "--ip-secret", dir.file("ip-secret.json"),
                                       "--out", dir.file("id-object.json")}));
  ASSERT_TRUE(issued.status.exited_with(0)) << issued.err;
  // The issued file is read with the product's reader and not with the test kit's, and the
  // credentials below are made from that result.
  auto object = read_id_object(dir.file("id-object.json"));
  ASSERT_TRUE(object.has_value()) << object.error().message;

  // A new account, and a credential for an existing one.
  auto keys = one_key(rng);
  id::SystemAttributeRandomness random_attrs(rng);
  auto c0 = id::create_credential(ctx, id::view(*object), use, 0, policy_of(object->attribute_list, {}), keys,
                                  random_attrs, id::NewAccount{123}, rng);
  ASSERT_TRUE(c0.has_value()) << c0.error().message;
  // For a new account the file holds the whole message, so the program finds the expiry of 123 in
  // it and needs no further option.
  write_versioned(dir.file("c0.json"), id::AccountCredentialMessage{123, id::AccountCredential{c0->first}});
  auto vc = run_process(kit, with({"verify-credential", "--credential", dir.file("c0.json")}));
  ASSERT_TRUE(vc.status.exited_with(0)) << vc.err;
  const auto address = id::account_address_from_registration_id(c0->first.values.cred_id);
  // Compares the complete output, so an extra line or a changed wording would fail as well.
  EXPECT_EQ(vc.out, "credential verifies\nnew account address: " + address.to_string() + "\n");

  // Number 2 equals maxAccounts and is the highest one allowed. Number 1 is skipped on purpose for
  // the trace check, and the new policy reveals tag 5.
  auto c1 = id::create_credential(ctx, id::view(*object), use, 2, policy_of(object->attribute_list, {5}), keys,
                                  random_attrs, id::ExistingAccount{address}, rng);
  ASSERT_TRUE(c1.has_value()) << c1.error().message;
  // Written as a bare credential with no message around it, so the account it belongs to has to be
  // given on the command line.
  write_versioned(dir.file("c1.json"), id::AccountCredential{c1->first});
  auto existing = run_process(kit, with({"verify-credential", "--credential", dir.file("c1.json"), "--account",
                                         address.to_string()}));
  ASSERT_TRUE(existing.status.exited_with(0)) << existing.err;
  EXPECT_EQ(existing.out, "credential verifies\n");
  auto no_account = run_process(kit, with({"verify-credential", "--credential", dir.file("c1.json")}));
  EXPECT_TRUE(no_account.status.exited_with(1));
  // The error must mention the option by name, so that a user who left it out can tell what to
  // add.
  EXPECT_NE(no_account.err.find("--account"), std::string::npos) << no_account.err;

  // Revocation and tracing take the revokers' secrets but no provider file, so they have an
  // argument list of their own.
  const std::vector<std::string> secrets_args{"--ar-secrets", dir.file("ar-secrets.json"), "--ars", dir.file("ars.json"),
                                              "--cryptographic-parameters", dir.file("cryptographic-parameters.json")};
  auto args_with_secrets = [&](std::vector<std::string> a) {
    a.insert(a.end(), secrets_args.begin(), secrets_args.end());
    return a;
  };
  auto revoked = run_process(kit, args_with_secrets({"revoke", "--credential", dir.file("c1.json")}));
  ASSERT_TRUE(revoked.status.exited_with(0)) << revoked.err;
  // The threshold is 2 of 2 revokers, so both entries of the secrets file are needed to arrive at
  // the idCredPub from the request.
  EXPECT_EQ(revoked.out, json::hex_encode(pio->first.pub_info_for_ip.id_cred_pub.to_compressed()) + "\n");
  auto traced = run_process(kit, args_with_secrets({"trace", "--id-object", dir.file("id-object.json")}));
  ASSERT_TRUE(traced.status.exited_with(0)) << traced.err;
  // One line for each number from 0 to maxAccounts, as the number, a space and the hex id. No
  // credential exists for number 1, so its id is computed from the PRF key.
  EXPECT_EQ(traced.out, "0 " + json::hex_encode(c0->first.values.cred_id.to_compressed()) + "\n1 " +
                            json::hex_encode(g1_of_counter(use, *global, 1).to_compressed()) + "\n2 " +
                            json::hex_encode(c1->first.values.cred_id.to_compressed()) + "\n");

  // A changed response in the request: exit 1, and the failed check is named.
  auto text = *uc::test::read_file(dir.file("request.json"));
  // The searched text is 18 characters long, so adding 30 lands on hex digit 12 of the first such
  // proof. The search relies on a space after the colon in the written file.
  const auto at = text.find("\"proofComEncEq\": \"") + 30;
  // The digit is sure to change, as 0 becomes 1 and anything else becomes 0. The text remains
  // valid hex, so reading succeeds and the proof check is what fails.
  text[at] = text[at] == '0' ? '1' : '0';
  ASSERT_TRUE(uc::test::write_file(dir.file("bad.json"), text));
  auto bad = run_process(kit, with({"verify-request", "--request", dir.file("bad.json")}));
  EXPECT_TRUE(bad.status.exited_with(1));
  EXPECT_EQ(bad.out, "");
  // Calling rfind with position 0 and comparing with 0 tests for a prefix. The text after it may
  // vary, but the headline and the start of the cause are fixed.
  EXPECT_EQ(bad.err.rfind("Error: The request does not verify.\n\nCaused by:\n    The request's proof of knowledge", 0), 0U)
      << bad.err;

  // A missing file is named as user_cli names it.
  auto missing = run_process(kit, {"verify-recovery", "--request", dir.file("nothing.json"), "--ip-info",
                                   dir.file("ip-info.json"), "--cryptographic-parameters",
                                   dir.file("cryptographic-parameters.json")});
  EXPECT_TRUE(missing.status.exited_with(1));
  EXPECT_EQ(missing.err.rfind("Error: Could not read recovery request from " + dir.file("nothing.json") + ".", 0), 0U)
      << missing.err;

  // Uses the same idCredSec as the identity above, and a small fixed timestamp.
  auto recovery = id::generate_id_recovery_request(*ip, *global, use.aci.cred_holder_info.id_cred.id_cred_sec, 99, rng);
  write_versioned(dir.file("recovery.json"), recovery);
  auto vr = run_process(kit, {"verify-recovery", "--request", dir.file("recovery.json"), "--ip-info",
                              dir.file("ip-info.json"), "--cryptographic-parameters",
                              dir.file("cryptographic-parameters.json")});
  EXPECT_TRUE(vr.status.exited_with(0)) << vr.err;
  EXPECT_EQ(vr.out, "recovery request verifies\n");
  // The identity to check against must be readable; nothing is reported before it is.
  auto no_object = run_process(kit, {"verify-recovery", "--request", dir.file("recovery.json"), "--ip-info",
                                     dir.file("ip-info.json"), "--cryptographic-parameters",
                                     dir.file("cryptographic-parameters.json"), "--id-object",
                                     dir.file("nothing.json")});
  EXPECT_TRUE(no_object.status.exited_with(1));
  // The recovery proof itself verified in the run before. The empty output shows that this success
  // is held back when the object file can't be read.
  EXPECT_EQ(no_object.out, "");
  EXPECT_EQ(no_object.err.rfind("Error: Could not read identity object from " + dir.file("nothing.json") + ".", 0),
            0U)
      << no_object.err;

  auto usage = run_process(kit, {"verify-request"});
  // Leaving out required options ends with the same exit code 1 as a failed check.
  EXPECT_TRUE(usage.status.exited_with(1));
}

}  // namespace
}  // namespace uc::protocols_test
