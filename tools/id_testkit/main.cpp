// id_testkit: a local identity layer for testing user_cli's outputs. It creates the public
// parameter files with test-only secret keys, checks requests, credentials and recovery
// requests as identity providers and the chain do, issues identity objects, and plays the
// anonymity revokers.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "program/commands.hpp"
#include "uc/id/types_public.hpp"

namespace {

using namespace uc::testkit_program;

// Prints the message first, then the causes one per line in the order the error holds them. An
// error with no causes gets no "Caused by" heading. Everything goes to stderr, so stdout carries
// only a command's results.
void report(const uc::crypto_common::Error& e) {
  std::cerr << "Error: " << e.message << '\n';
  if (!e.causes.empty()) {
    std::cerr << "\nCaused by:\n";
    for (const auto& c : e.causes) std::cerr << "    " << c << '\n';
  }
}

// The options write straight into f, so f must outlive parsing. Passing false leaves an option out
// of the subcommand altogether: its path then stays empty, and the command behind it must not read
// that file. The flags here therefore have to match what each function in commands.cpp reads.
void add_public(CLI::App& sub, PublicFiles& f, bool ars = true, bool ip = true) {
  sub.add_option("--cryptographic-parameters", f.cryptographic_parameters,
                 "File with the chain's cryptographic parameters.")
      ->required();
  if (ip) sub.add_option("--ip-info", f.ip_info, "File with the identity provider's public information.")->required();
  if (ars) sub.add_option("--ars", f.ars, "File with the anonymity revokers' public information.")->required();
}

// Declares the options, parses, and hands over to the one chosen command. The exit code is 0 on
// success and 1 on failure, whether parsing or the command failed.
int run(int argc, char** argv) {
  CLI::App app{"A local identity layer: creates test parameters, checks requests, credentials and recovery "
               "requests as identity providers and the chain do, issues identity objects and plays the "
               "anonymity revokers. Test keys only.",
               "id_testkit"};
  // Exactly one subcommand is accepted. The dispatch chain below relies on this, since it has no
  // final else for the case where none was parsed.
  app.require_subcommand(1);

  GenesisOptions g;
  auto* genesis_cmd = app.add_subcommand("genesis", "Create the public files and the test-only secret keys.");
  genesis_cmd->add_option("--out", g.out, "Folder to write the files to.")->required();
  // capture_default_str shows the value that g holds at this moment in the help text, so the
  // defaults have to be in place beforehand. The range includes both ends.
  genesis_cmd->add_option("--ars", g.ars, "Number of anonymity revokers (identities 1 to N).")->capture_default_str()
      ->check(CLI::Range(1, 1000));
  genesis_cmd->add_option("--ip-identity", g.ip_identity, "The identity provider's identity.")->capture_default_str();
  genesis_cmd->add_option("--max-attributes", g.max_attributes,
                          "Most attributes that a credential can carry with the provider's key.")
      ->capture_default_str()
      ->check(CLI::Range(0, 253));
  genesis_cmd->add_option("--generators", g.generators, "Number of range-proof generator pairs (at least 256).")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{256}, uc::id::max_bulletproof_generator_pairs));
  std::string seed;
  // The option pointer is kept because the string alone cannot tell an absent --seed from an empty
  // one; count() can.
  auto* seed_opt = genesis_cmd->add_option("--seed", seed, "Derive every key from this text (reproducible test files).");

  PublicFiles pf;
  // Several subcommands share these variables: request is bound by three of them, and credential,
  // id_object and ar_secrets by two each. That works because a single run parses just one
  // subcommand.
  std::string request, attributes, ip_secret, out_path, credential, ar_secrets, id_object, account;

  auto* verify_request_cmd = app.add_subcommand("verify-request", "Check a request as the identity provider does.");
  verify_request_cmd->add_option("--request", request, "The request (version 0 or 1).")->required();
  add_public(*verify_request_cmd, pf);

  auto* issue_cmd = app.add_subcommand("issue", "Check a request and write the identity object.");
  issue_cmd->add_option("--request", request, "The request (version 0 or 1).")->required();
  issue_cmd->add_option("--attributes", attributes, "The attribute list to certify (JSON).")->required();
  issue_cmd->add_option("--ip-secret", ip_secret, "The identity provider's secret key.")->required();
  issue_cmd->add_option("--out", out_path, "Where to write the identity object.")->required();
  add_public(*issue_cmd, pf);

  auto* verify_credential_cmd = app.add_subcommand("verify-credential", "Check a credential as the chain does.");
  verify_credential_cmd->add_option("--credential", credential, "The credential file.")->required();
  auto* account_opt = verify_credential_cmd->add_option(
      "--account", account, "Address of the existing account that the credential is for.");
  add_public(*verify_credential_cmd, pf);

  auto* verify_recovery_cmd = app.add_subcommand("verify-recovery", "Check an identity recovery request.");
  verify_recovery_cmd->add_option("--request", request, "The recovery request.")->required();
  auto* recovery_id_object_opt = verify_recovery_cmd->add_option(
      "--id-object", id_object, "The identity object to be recovered: the request must have its idCredPub.");
  // No --ars here, which pairs with verify_recovery calling read_public with need_ars set to
  // false.
  add_public(*verify_recovery_cmd, pf, false);

  auto* revoke_cmd = app.add_subcommand("revoke", "Recover the idCredPub behind a credential.");
  revoke_cmd->add_option("--credential", credential, "The credential file.")->required();
  revoke_cmd->add_option("--ar-secrets", ar_secrets, "The anonymity revokers' secret keys.")->required();
  // Revoking and tracing never open the provider's file, so --ip-info is neither required nor
  // known for them.
  add_public(*revoke_cmd, pf, true, false);

  auto* trace_cmd = app.add_subcommand("trace", "List the registration ids of every credential of an identity.");
  trace_cmd->add_option("--id-object", id_object, "The identity object.")->required();
  trace_cmd->add_option("--ar-secrets", ar_secrets, "The anonymity revokers' secret keys.")->required();
  add_public(*trace_cmd, pf, true, false);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Asking for help also arrives as a ParseError, with exit code 0. The library's other codes
    // are folded into 1, so a missing required option, 106 in CLI11, ends the program with 1.
    return app.exit(e) == 0 ? 0 : 1;
  }

  Result r;
  if (genesis_cmd->parsed()) {
    // g.seed stays empty unless the option was given, and genesis then draws from the system
    // generator.
    if (seed_opt->count() > 0) g.seed = seed;
    r = genesis(g, std::cout);
  } else if (verify_request_cmd->parsed()) {
    r = verify_request(pf, request, std::cout);
  } else if (issue_cmd->parsed()) {
    r = issue(pf, request, attributes, ip_secret, out_path, std::cout);
  } else if (verify_credential_cmd->parsed()) {
    r = verify_credential(pf, credential, account_opt->count() > 0 ? std::optional<std::string>(account) : std::nullopt,
                          std::cout);
  } else if (verify_recovery_cmd->parsed()) {
    // An absent option becomes nullopt rather than an empty path, because verify_recovery would
    // try to open whatever path it gets.
    r = verify_recovery(pf, request,
                        recovery_id_object_opt->count() > 0 ? std::optional<uc::client_server_helpers::Path>(id_object) : std::nullopt,
                        std::cout);
  } else if (revoke_cmd->parsed()) {
    r = revoke(pf, credential, ar_secrets, std::cout);
  } else if (trace_cmd->parsed()) {
    r = trace(pf, id_object, ar_secrets, std::cout);
  }
  // Results are pushed out before any error text is written, which keeps the order right when both
  // streams share a terminal.
  std::cout.flush();
  if (!r) {
    report(r.error());
    return 1;
  }
  return 0;
}

}  // namespace

// Command failures come back as values and are reported in run; this catches what is thrown
// instead, such as a failed allocation, and gives it the same exit code 1.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << '\n';
    return 1;
  }
}
