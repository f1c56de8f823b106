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
#include <tuple>
#include <type_traits>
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
// Options, added and read back through each record's list of options. The kind of an option
// follows from the type of its field.

[[nodiscard]] std::string flag_of(const OptionText& text) { return std::string(text.flag); }
[[nodiscard]] std::string value_name_of(const OptionText& text) {
  return "<" + std::string(text.value_name) + ">";
}

// An option that takes a value. The help text goes in as a const string: CLI11 takes a
// non-const one as the option's result variable.
CLI::Option* add_valued(CLI::App& sub, const OptionText& text) {
  const std::string help(text.help);
  return sub.add_option(flag_of(text), help);
}

// A path, required.
template <class Cmd>
CLI::Option* add_option(CLI::App& sub, const Option<Cmd, std::string>& o) {
  auto* opt = add_valued(sub, o.text);
  opt->type_name(value_name_of(o.text))->required();
  return opt;
}

// A flag without a value.
template <class Cmd>
CLI::Option* add_option(CLI::App& sub, const Option<Cmd, bool>& o) {
  // Const on purpose: CLI11 takes a non-const string here as the flag's result variable.
  const std::string help(o.text.help);
  return sub.add_flag(flag_of(o.text), help);
}

// A decimal number, optional.
template <class Cmd, std::unsigned_integral T>
CLI::Option* add_option(CLI::App& sub, const Option<Cmd, std::optional<T>>& o) {
  auto* opt = add_valued(sub, o.text);
  opt->check(check_with(parse_decimal<T>))->type_name(value_name_of(o.text));
  return opt;
}

// A decimal number with the record's default, which help shows. The default is applied when
// the record is built, not by the parser: a default that the parser counted as given would
// make every option that excludes this one conflict with it.
template <class Cmd>
CLI::Option* add_option(CLI::App& sub, const Option<Cmd, std::uint64_t>& o) {
  auto* opt = add_valued(sub, o.text);
  opt->check(check_with(parse_decimal<std::uint64_t>))->type_name(value_name_of(o.text));
  opt->default_str(std::to_string(Cmd{}.*o.field));
  return opt;
}

// Decimal numbers: several values per occurrence, and the option may be repeated; values keep
// their order.
template <class Cmd>
CLI::Option* add_option(CLI::App& sub, const Option<Cmd, std::vector<std::uint32_t>>& o) {
  auto* opt = add_valued(sub, o.text);
  opt->expected(1, CLI::detail::expected_max_vector_size)
      ->allow_extra_args()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(check_with(parse_decimal<std::uint32_t>))
      ->type_name(value_name_of(o.text));
  return opt;
}

// An account address, optional.
template <class Cmd>
CLI::Option* add_option(CLI::App& sub,
                        const Option<Cmd, std::optional<account_address::AccountAddress>>& o) {
  auto* opt = add_valued(sub, o.text);
  opt->check(check_with(parse_address))->type_name(value_name_of(o.text));
  return opt;
}

[[nodiscard]] const std::vector<std::string>& results_of(const CLI::App& sub,
                                                         const OptionText& text) {
  return sub.get_option(flag_of(text))->results();
}

template <class Cmd>
void read_option(const CLI::App& sub, const Option<Cmd, std::string>& o, Cmd& cmd) {
  const auto& r = results_of(sub, o.text);
  crypto_common::invariant(r.size() == 1, "Cannot fail.");
  cmd.*o.field = r.front();
}

template <class Cmd>
void read_option(const CLI::App& sub, const Option<Cmd, bool>& o, Cmd& cmd) {
  cmd.*o.field = sub.get_option(flag_of(o.text))->count() > 0;
}

// The last occurrence of an option, converted again by the conversion that checked it;
// nothing when the option was not given.
template <class F>
[[nodiscard]] auto last_value(const CLI::App& sub, const OptionText& text, F convert)
    -> std::optional<typename std::invoke_result_t<F, std::string_view>::value_type> {
  const auto& r = results_of(sub, text);
  if (r.empty()) return std::nullopt;
  auto v = convert(r.back());
  crypto_common::invariant(v.has_value(), "Cannot fail.");
  return *v;
}

template <class Cmd, std::unsigned_integral T>
void read_option(const CLI::App& sub, const Option<Cmd, std::optional<T>>& o, Cmd& cmd) {
  cmd.*o.field = last_value(sub, o.text, parse_decimal<T>);
}

template <class Cmd>
void read_option(const CLI::App& sub, const Option<Cmd, std::uint64_t>& o, Cmd& cmd) {
  if (auto v = last_value(sub, o.text, parse_decimal<std::uint64_t>)) cmd.*o.field = *v;
}

template <class Cmd>
void read_option(const CLI::App& sub, const Option<Cmd, std::vector<std::uint32_t>>& o,
                 Cmd& cmd) {
  for (const auto& s : results_of(sub, o.text)) {
    auto v = parse_decimal<std::uint32_t>(s);
    crypto_common::invariant(v.has_value(), "Cannot fail.");
    (cmd.*o.field).push_back(*v);
  }
}

template <class Cmd>
void read_option(const CLI::App& sub,
                 const Option<Cmd, std::optional<account_address::AccountAddress>>& o, Cmd& cmd) {
  cmd.*o.field = last_value(sub, o.text, parse_address);
}

// The record of a parsed subcommand: each option's value in its field, the rest as the record
// starts.
template <class Cmd>
[[nodiscard]] Cmd record_of(const CLI::App& sub) {
  Cmd cmd{};
  std::apply([&](const auto&... o) { (read_option(sub, o, cmd), ...); }, Cmd::options);
  return cmd;
}

CLI::App* add_subcommand(CLI::App& app, const std::string& name, const std::string& about) {
  auto* sub = app.add_subcommand(name, about);
  sub->set_version_flag("-V,--version", std::string(app_name) + " " + std::string(app_version),
                        "Print version information and exit");
  return sub;
}

// The subcommand of `Cmd` with its options in the order of the record's list.
template <class Cmd>
CLI::App* add_command(CLI::App& app, const std::string& name, const std::string& about) {
  auto* sub = add_subcommand(app, name, about);
  std::apply([&](const auto&... o) { (add_option(*sub, o), ...); }, Cmd::options);
  return sub;
}

[[nodiscard]] CLI::Option* option(CLI::App& sub, const OptionText& text) {
  return sub.get_option(flag_of(text));
}

// The revokers and the threshold are given together or not at all.
void pair_revokers_with_threshold(CLI::App& sub) {
  auto* ars = option(sub, selected_ars_option);
  auto* threshold = option(sub, ar_threshold_option);
  threshold->needs(ars);
  ars->needs(threshold);
}

// An existing account and its key index are given together, and neither with the expiry of a
// new account's message.
void relate_account_options(CLI::App& sub) {
  auto* account = option(sub, account_option);
  auto* expiry = option(sub, message_expiry_option);
  auto* key_index = option(sub, key_index_option);
  account->needs(key_index);
  key_index->needs(account);
  expiry->excludes(account);
  key_index->excludes(expiry);
}

// ---------------------------------------------------------------------------------------------
// Usage errors.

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

  start_ip_ = add_command<StartIp>(app, "generate-request",
                                  "Generate data to send to the identity provider to obtain an "
                                  "identity object.");
  pair_revokers_with_threshold(*start_ip_);

  start_ip_v1_ = add_command<StartIpV1>(app, "generate-request-v1",
                                        "Generate data to send to the identity provider to "
                                        "obtain a version 1 identity object.");
  pair_revokers_with_threshold(*start_ip_v1_);

  create_credential_ = add_command<CreateCredential>(
      app, "create-credential",
      "Take the identity object and create a credential object to deploy on chain to create an "
      "account.");
  relate_account_options(*create_credential_);

  create_credential_v1_ = add_command<CreateCredentialV1>(
      app, "create-credential-v1",
      "Take the identity object and create a credential object to deploy on chain to create an "
      "account.");
  relate_account_options(*create_credential_v1_);

  recover_identity_ =
      add_command<RecoverIdentity>(app, "recover-identity", "Generate id recovery request.");

  help_ = app.add_subcommand("help", "Print this message or the help of the given subcommand.");
  help_->add_option("subcommand", help_topic_, "The subcommand whose help to print.")
      ->type_name("<subcommand>");
}

bool Grammar::help_requested() const { return help_->parsed(); }

std::optional<UserClient> Grammar::command() const {
  if (start_ip_->parsed()) return record_of<StartIp>(*start_ip_);
  if (start_ip_v1_->parsed()) return record_of<StartIpV1>(*start_ip_v1_);
  if (create_credential_->parsed()) return record_of<CreateCredential>(*create_credential_);
  if (create_credential_v1_->parsed()) return record_of<CreateCredentialV1>(*create_credential_v1_);
  if (recover_identity_->parsed()) return record_of<RecoverIdentity>(*recover_identity_);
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
