#include "grammar.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <concepts>
#include <expected>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include "uc/crypto_common/error.hpp"

namespace uc::cli {
namespace {

// ---------------------------------------------------------------------------------------------
// Value conversions. Each runs twice: as a check while parsing, where its error text becomes
// the usage error, and again when the record is built, where it can no longer fail.

template <std::unsigned_integral T>
[[nodiscard]] std::expected<T, std::string> parse_decimal(std::string_view text) {
  const auto invalid = [&](std::string_view reason) {
    return std::unexpected("invalid value '" + std::string(text) + "': " + std::string(reason));
  };
  if (text.empty()) return invalid("cannot parse integer from empty string");
  // Digits only: no sign, no spaces, no base prefix (std::from_chars alone would stop at the
  // first non-digit and accept "12abc" as 12).
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return invalid("invalid digit found in string");
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range)
    return invalid("number too large to fit in target type (at most " +
                   std::to_string(std::numeric_limits<T>::max()) + ")");
  if (ec != std::errc{} || end != text.data() + text.size())
    return invalid("invalid digit found in string");
  return value;
}

[[nodiscard]] std::expected<account_address::AccountAddress, std::string> parse_address(
    std::string_view text) {
  auto a = account_address::AccountAddress::parse(text);
  if (!a) return std::unexpected(to_string(a.error()));
  return *a;
}

template <class F>
[[nodiscard]] CLI::Validator check_with(F convert) {
  return CLI::Validator(
      [convert](std::string& value) -> std::string {
        auto r = convert(value);
        return r ? std::string{} : std::move(r.error());
      },
      /*validator_desc=*/"");
}

// ---------------------------------------------------------------------------------------------
// Help layout: the application's identity above the usage line, and usage lines that name the
// required options.

// The two credential commands share their about text; this line tells them apart.
[[nodiscard]] std::string_view subcommand_note(std::string_view name) {
  if (name == "create-credential")
    return "For a version 0 identity object, with the private data file of generate-request.";
  if (name == "create-credential-v1")
    return "For a version 1 identity object, with the seed phrase of generate-request-v1.";
  return {};
}

class UserCliFormatter final : public CLI::Formatter {
 public:
  std::string make_description(const CLI::App* app) const override {
    std::ostringstream out;
    if (app->get_parent() == nullptr) {
      out << app_name << ' ' << app_version << '\n' << app_author << '\n';
    } else {
      out << program_name << ' ' << app->get_name() << ' ' << app_version << '\n';
    }
    out << app->get_description() << '\n';
    if (auto note = subcommand_note(app->get_name()); !note.empty()) out << note << '\n';
    out << '\n';
    return out.str();
  }

  std::string make_subcommand(const CLI::App* sub) const override {
    std::string text = sub->get_description();
    if (auto note = subcommand_note(sub->get_name()); !note.empty()) text += "\n" + std::string(note);
    std::ostringstream out;
    CLI::detail::format_help(out, sub->get_display_name(true), text, get_column_width());
    return out.str();
  }

  std::string make_usage(const CLI::App* app, std::string name) const override {
    return usage_line_of(*app, name) + "\n";
  }

  // As CLI11's own, but the related options are listed by name: CLI11 keeps them in a set
  // ordered by address, which would make the help text differ from run to run.
  std::string make_option_opts(const CLI::Option* opt) const override {
    std::string out;
    if (opt->get_type_size() != 0) {
      out += " " + opt->get_type_name();
      if (!opt->get_default_str().empty()) out += "=" + opt->get_default_str();
      if (opt->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
      if (opt->get_required()) out += " REQUIRED";
    }
    const auto names = [](const std::set<CLI::Option*>& related) {
      std::vector<std::string> v;
      for (const CLI::Option* o : related) v.push_back(o->get_name());
      std::sort(v.begin(), v.end());
      std::string joined;
      for (const auto& n : v) joined += " " + n;
      return joined;
    };
    if (!opt->get_needs().empty()) out += " Needs:" + names(opt->get_needs());
    if (!opt->get_excludes().empty()) out += " Excludes:" + names(opt->get_excludes());
    return out;
  }

  static std::string usage_line_of(const CLI::App& app, const std::string& name) {
    std::string out = "Usage: " + name + " [OPTIONS]";
    for (const CLI::Option* opt : app.get_options()) {
      if (opt->get_positional()) {
        out += " [" + opt->get_name() + "]";
      } else if (opt->get_required()) {
        out += " " + opt->get_name() + " " + opt->get_type_name();
      }
    }
    if (!app.get_subcommands({}).empty()) out += " <SUBCOMMAND>";
    return out;
  }
};

// The name of `app` as it is typed: "user_cli", or "user_cli create-credential".
[[nodiscard]] std::string command_path(const CLI::App& app) {
  if (app.get_parent() == nullptr) return std::string(program_name);
  return command_path(*app.get_parent()) + " " + app.get_name();
}

// ---------------------------------------------------------------------------------------------
// Options.

CLI::Option* add_path(CLI::App& sub, const std::string& flag, const std::string& value_name,
                      const std::string& help) {
  auto* opt = sub.add_option(flag, help);
  opt->type_name("<" + value_name + ">")->required();
  return opt;
}

template <std::unsigned_integral T>
CLI::Option* add_integer(CLI::App& sub, const std::string& flag, const std::string& value_name,
                         const std::string& help) {
  auto* opt = sub.add_option(flag, help);
  opt->check(check_with(parse_decimal<T>))->type_name("<" + value_name + ">");
  return opt;
}

CLI::Option* add_account(CLI::App& sub) {
  auto* opt = sub.add_option("--account", "Account address onto which the credential should be "
                                          "deployed.");
  opt->check(check_with(parse_address))->type_name("<account>");
  return opt;
}

void add_selected_ars(CLI::App& sub) {
  // Several values per occurrence, and the option may be repeated; values keep their order.
  auto* ars = sub.add_option("--selected-ars",
                             "Indices of selected ars. If none are provided an interactive "
                             "choice will be presented.");
  ars->expected(1, CLI::detail::expected_max_vector_size)
      ->allow_extra_args()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(check_with(parse_decimal<std::uint32_t>))
      ->type_name("<selected-ars>");
  auto* threshold = add_integer<std::uint8_t>(sub, "--ar-threshold", "ar-threshold",
                                              "Anonymity revocation threshold.");
  threshold->needs(ars);
  ars->needs(threshold);
}

void add_account_options(CLI::App& sub, const std::string& key_index_help) {
  auto* account = add_account(sub);
  // The default is applied when the record is built, not by the parser: a default that the
  // parser counted as given would make every `--account` conflict with it.
  auto* expiry = add_integer<std::uint64_t>(sub, "--message-expiry", "expiry",
                                            "Expiry time of the credential message. In seconds "
                                            "from __now__.");
  expiry->default_str(std::to_string(default_message_expiry_seconds));
  auto* key_index = add_integer<std::uint8_t>(sub, "--key-index", "key-index", key_index_help);
  account->needs(key_index);
  key_index->needs(account);
  expiry->excludes(account);
  key_index->excludes(expiry);
}

CLI::App* add_subcommand(CLI::App& app, const std::string& name, const std::string& about) {
  auto* sub = app.add_subcommand(name, about);
  sub->set_version_flag("-V,--version", std::string(app_name) + " " + std::string(app_version),
                        "Print version information and exit");
  return sub;
}

// ---------------------------------------------------------------------------------------------
// From matches to records.

[[nodiscard]] std::string path_of(const CLI::App& sub, const std::string& flag) {
  const auto& r = sub.get_option(flag)->results();
  uc::invariant(r.size() == 1, "Cannot fail.");
  return r.front();
}

template <std::unsigned_integral T>
[[nodiscard]] std::optional<T> integer_of(const CLI::App& sub, const std::string& flag) {
  const auto& r = sub.get_option(flag)->results();
  if (r.empty()) return std::nullopt;
  auto v = parse_decimal<T>(r.back());
  uc::invariant(v.has_value(), "Cannot fail.");
  return *v;
}

[[nodiscard]] std::vector<std::uint32_t> selected_ars_of(const CLI::App& sub) {
  std::vector<std::uint32_t> out;
  for (const auto& s : sub.get_option("--selected-ars")->results()) {
    auto v = parse_decimal<std::uint32_t>(s);
    uc::invariant(v.has_value(), "Cannot fail.");
    out.push_back(*v);
  }
  return out;
}

[[nodiscard]] std::optional<account_address::AccountAddress> account_of(const CLI::App& sub) {
  const auto& r = sub.get_option("--account")->results();
  if (r.empty()) return std::nullopt;
  auto a = account_address::AccountAddress::parse(r.back());
  uc::invariant(a.has_value(), "Cannot fail.");
  return *a;
}

void print_usage_error(std::ostream& err, const CLI::App& where, std::string_view message) {
  err << "error: " << message << "\n\n"
      << usage_line(where) << "\n\n"
      << "For more information, run '" << command_path(where) << " --help'.\n";
}

[[nodiscard]] bool looks_like_option(std::string_view arg) {
  return arg.starts_with("--") ||
         (arg.size() >= 2 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1])));
}

// CLI11 fills an option's required value with the next argument whatever it is, so
// `--ip-info --request-out out.json` would read a file named "--request-out" and drop the
// option the user meant. Such a value is taken for a forgotten one; a value that really starts
// with a hyphen can still be given as `--ip-info=-file`.
[[nodiscard]] std::optional<std::string> option_without_value(const CLI::App& app,
                                                              const std::vector<std::string>& args) {
  const CLI::App* where = &app;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (where == &app) {
      for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == arg) where = sub;
      if (where != &app) continue;
    }
    if (!arg.starts_with("--") || arg.find('=') != std::string::npos) continue;
    const CLI::Option* opt = where->get_option_no_throw(arg);
    if (opt == nullptr || opt->get_expected_min() == 0) continue;  // flags take no value
    if (i + 1 < args.size() && looks_like_option(args[i + 1]))
      return arg + ": a value is required but none was supplied (found " + args[i + 1] +
             "; write " + arg + "=<value> for a value that starts with '-')";
  }
  return std::nullopt;
}

// The parser stops at the first required option that is missing; naming them all saves a
// round of retyping per option. Nothing when none is missing (the error was about something
// else).
[[nodiscard]] std::optional<std::string> missing_required(const CLI::App& where) {
  std::vector<std::string> missing;
  for (const CLI::Option* opt : where.get_options())
    if (opt->get_required() && opt->count() == 0) missing.push_back(opt->get_name());
  if (missing.empty()) return std::nullopt;
  if (missing.size() == 1) return missing.front() + " is required";
  std::string out;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i != 0) out += i + 1 == missing.size() ? " and " : ", ";
    out += missing[i];
  }
  return out + " are required";
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Grammar::Grammar(CLI::App& app) : app_(app) {
  app.name(std::string(program_name));
  app.description(std::string(app_about));
  app.formatter(std::make_shared<UserCliFormatter>());
  app.set_help_flag("-h,--help", "Print help information and exit");
  app.set_version_flag("-V,--version", std::string(app_name) + " " + std::string(app_version),
                       "Print version information and exit");
  // One subcommand at most: after it, a second subcommand name is an unexpected argument
  // instead of a second command. Having none is handled by the caller (help on stderr).
  app.require_subcommand(0, 1);

  start_ip_ = add_subcommand(app, "generate-request",
                             "Generate data to send to the identity provider to obtain an "
                             "identity object.");
  add_path(*start_ip_, "--ip-info", "ip-info",
           "File with information about the identity provider.");
  add_path(*start_ip_, "--initial-keys-out", "initial-keys",
           "File to write the private keys of the user's initial account.");
  add_path(*start_ip_, "--ars", "anonymity-revokers", "File with a list of anonymity revokers.");
  add_path(*start_ip_, "--id-use-data-out", "private",
           "File to write the identity object use data to. This contains some private keys.");
  add_path(*start_ip_, "--request-out", "public",
           "File to write the request to that is to be sent to the identity provider.");
  add_path(*start_ip_, "--cryptographic-parameters", "cryptographic-parameters",
           "File with cryptographic parameters.");
  add_selected_ars(*start_ip_);

  start_ip_v1_ = add_subcommand(app, "generate-request-v1",
                                "Generate data to send to the identity provider to obtain a "
                                "version 1 identity object.");
  // Const on purpose: CLI11 takes a non-const string here as the flag's result variable.
  const std::string recover_help =
      "Use existing seed phrase. Otherwise, fresh keys are generated.";
  start_ip_v1_->add_flag("--use-existing-phrase", recover_help);
  add_path(*start_ip_v1_, "--ip-info", "ip-info",
           "File with information about the identity provider.");
  add_path(*start_ip_v1_, "--ars", "anonymity-revokers",
           "File with a list of anonymity revokers.");
  add_path(*start_ip_v1_, "--request-out", "public",
           "File to write the request to that is to be sent to the identity provider.");
  add_path(*start_ip_v1_, "--cryptographic-parameters", "cryptographic-parameters",
           "File with cryptographic parameters.");
  add_selected_ars(*start_ip_v1_);

  create_credential_ = add_subcommand(app, "create-credential",
                                      "Take the identity object and create a credential object "
                                      "to deploy on chain to create an account.");
  add_path(*create_credential_, "--id-object", "id-object",
           "File with the JSON encoded identity object.");
  add_path(*create_credential_, "--id-use-data", "id-use-data",
           "File with private identity object data.");
  add_account_options(*create_credential_, "Credential index of the new credential.");
  add_path(*create_credential_, "--credential-out", "out", "File to output the credential to.");
  add_path(*create_credential_, "--keys-out", "keys-out", "File to output account keys to.");
  add_integer<std::uint8_t>(*create_credential_, "--index", "index",
                            "Index of the account to be created.");

  create_credential_v1_ = add_subcommand(app, "create-credential-v1",
                                         "Take the identity object and create a credential "
                                         "object to deploy on chain to create an account.");
  add_path(*create_credential_v1_, "--id-object", "id-object",
           "File with the JSON encoded identity object.");
  add_path(*create_credential_v1_, "--ip-info", "ip-info",
           "File with information about the identity provider.");
  add_path(*create_credential_v1_, "--ars", "anonymity-revokers",
           "File with a list of anonymity revokers.");
  add_path(*create_credential_v1_, "--cryptographic-parameters", "cryptographic-parameters",
           "File with cryptographic parameters.");
  add_account_options(*create_credential_v1_, "Credential key index of the new credential.");
  add_path(*create_credential_v1_, "--credential-out", "out",
           "File to output the credential to.");
  add_path(*create_credential_v1_, "--keys-out", "keys-out", "File to output account keys to.");
  add_integer<std::uint8_t>(*create_credential_v1_, "--index", "index",
                            "Index of the account/credential to be created.");

  recover_identity_ = add_subcommand(app, "recover-identity", "Generate id recovery request.");
  add_path(*recover_identity_, "--ip-info", "ip-info",
           "File with information about the identity provider.");
  add_path(*recover_identity_, "--request-out", "request-file",
           "File to write the request to that is to be sent to the identity provider.");
  add_path(*recover_identity_, "--cryptographic-parameters", "cryptographic-parameters",
           "File with cryptographic parameters.");

  help_ = app.add_subcommand("help", "Print this message or the help of the given subcommand.");
  help_->add_option("subcommand", help_topic_, "The subcommand whose help to print.")
      ->type_name("<subcommand>");
}

bool Grammar::help_requested() const { return help_->parsed(); }

std::optional<UserClient> Grammar::command() const {
  if (start_ip_->parsed()) {
    const auto& s = *start_ip_;
    return StartIp{
        .ip_info = path_of(s, "--ip-info"),
        .initial_keys = path_of(s, "--initial-keys-out"),
        .anonymity_revokers = path_of(s, "--ars"),
        .private_ = path_of(s, "--id-use-data-out"),
        .public_ = path_of(s, "--request-out"),
        .cryptographic_parameters = path_of(s, "--cryptographic-parameters"),
        .ar_threshold = integer_of<std::uint8_t>(s, "--ar-threshold"),
        .selected_ars = selected_ars_of(s),
    };
  }
  if (start_ip_v1_->parsed()) {
    const auto& s = *start_ip_v1_;
    return StartIpV1{
        .recover = s.get_option("--use-existing-phrase")->count() > 0,
        .ip_info = path_of(s, "--ip-info"),
        .anonymity_revokers = path_of(s, "--ars"),
        .public_ = path_of(s, "--request-out"),
        .cryptographic_parameters = path_of(s, "--cryptographic-parameters"),
        .ar_threshold = integer_of<std::uint8_t>(s, "--ar-threshold"),
        .selected_ars = selected_ars_of(s),
    };
  }
  if (create_credential_->parsed()) {
    const auto& s = *create_credential_;
    return CreateCredential{
        .id_object = path_of(s, "--id-object"),
        .id_use_data = path_of(s, "--id-use-data"),
        .account = account_of(s),
        .key_index = integer_of<std::uint8_t>(s, "--key-index"),
        .expiry = integer_of<std::uint64_t>(s, "--message-expiry")
                      .value_or(default_message_expiry_seconds),
        .out = path_of(s, "--credential-out"),
        .keys_out = path_of(s, "--keys-out"),
        .index = integer_of<std::uint8_t>(s, "--index"),
    };
  }
  if (create_credential_v1_->parsed()) {
    const auto& s = *create_credential_v1_;
    return CreateCredentialV1{
        .id_object = path_of(s, "--id-object"),
        .ip_info = path_of(s, "--ip-info"),
        .anonymity_revokers = path_of(s, "--ars"),
        .cryptographic_parameters = path_of(s, "--cryptographic-parameters"),
        .account = account_of(s),
        .key_index = integer_of<std::uint8_t>(s, "--key-index"),
        .expiry = integer_of<std::uint64_t>(s, "--message-expiry")
                      .value_or(default_message_expiry_seconds),
        .out = path_of(s, "--credential-out"),
        .keys_out = path_of(s, "--keys-out"),
        .index = integer_of<std::uint8_t>(s, "--index"),
    };
  }
  if (recover_identity_->parsed()) {
    const auto& s = *recover_identity_;
    return RecoverIdentity{
        .ip_info = path_of(s, "--ip-info"),
        .request_file = path_of(s, "--request-out"),
        .cryptographic_parameters = path_of(s, "--cryptographic-parameters"),
    };
  }
  return std::nullopt;
}

std::unique_ptr<Grammar> build_grammar(CLI::App& app) { return std::make_unique<Grammar>(app); }

std::string usage_line(const CLI::App& app) {
  return UserCliFormatter::usage_line_of(app, command_path(app));
}

ParseOutcome parse_command_line(const std::vector<std::string>& args, std::ostream& out,
                                std::ostream& err) {
  CLI::App app;
  auto grammar = build_grammar(app);

  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program_name.data());
  for (const auto& a : args) argv.push_back(a.c_str());

  if (auto missing = option_without_value(app, args)) {
    const CLI::App* where = &app;
    for (const CLI::App* sub : app.get_subcommands({}))
      if (!args.empty() && sub->get_name() == args.front()) where = sub;
    print_usage_error(err, *where, *missing);
    return {std::nullopt, 1};
  }

  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return {std::nullopt, 0};
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return {std::nullopt, 0};
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << '\n';
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& e) {
    // The usage line of the subcommand being parsed, if one was reached.
    const CLI::App* where = &app;
    for (const CLI::App* sub = where; sub != nullptr;) {
      const auto chosen = sub->get_subcommands();
      sub = chosen.empty() ? nullptr : chosen.front();
      if (sub != nullptr) where = sub;
    }
    std::string message = e.what();
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
      if (auto all = missing_required(*where)) message = *all;
    }
    print_usage_error(err, *where, message);
    return {std::nullopt, 1};
  }

  if (grammar->help_requested()) {
    const auto& topic = grammar->help_topic();
    const CLI::App* target = &app;
    if (!topic.empty()) {
      const auto subs = app.get_subcommands({});
      auto it = std::find_if(subs.begin(), subs.end(),
                             [&](const CLI::App* s) { return s->get_name() == topic; });
      target = it == subs.end() ? nullptr : *it;
    }
    if (target == nullptr) {
      print_usage_error(err, app, "unrecognized subcommand '" + topic + "'");
      return {std::nullopt, 1};
    }
    // Formatted directly: App::help would describe the `help` subcommand that was parsed.
    out << target->get_formatter()->make_help(target, command_path(*target),
                                              CLI::AppFormatMode::Normal);
    return {std::nullopt, 0};
  }

  auto command = grammar->command();
  if (!command) {
    // No subcommand: show what there is to choose from, but as a failure.
    err << app.help();
    return {std::nullopt, 1};
  }
  return {std::move(command), 0};
}

}  // namespace uc::cli
