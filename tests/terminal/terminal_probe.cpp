// A small program that asks one prompt of each kind through the terminal of the process, so
// tests can drive the real standard streams through a pipe and through a pseudo-terminal.
#include <iostream>

#include "uc/terminal/terminal.hpp"

namespace {

int fail(const uc::crypto_common::Error& e) {
  std::cerr << "Error: " << e.message << "\n";
  return 1;
}

}  // namespace

int main() {
  auto term = uc::terminal::make_terminal(std::cout);
  const std::vector<std::string> items = {"alpha", "beta", "gamma"};
  std::cout << "started\n";
  auto yes = term->confirm("Proceed?");
  if (!yes) return fail(yes.error());
  std::cout << "confirm " << (*yes ? "yes" : "no") << "\n";
  auto one = term->select("Pick one", items, 1);
  if (!one) return fail(one.error());
  std::cout << "select " << items[*one] << "\n";
  auto some = term->multi_select("Pick some", items, {true, true, false});
  if (!some) return fail(some.error());
  std::cout << "multi";
  for (auto i : *some) std::cout << " " << items[i];
  std::cout << "\n";
  auto n = term->number("Count", 255, 1);
  if (!n) return fail(n.error());
  std::cout << "number " << *n << "\n";
  auto pw = term->password("Password");
  if (!pw) return fail(pw.error());
  std::cout << "password of " << pw->size() << " bytes\n";
  auto line = term->input("Name", {});
  if (!line) return fail(line.error());
  std::cout << "input " << *line << "\n";
  return 0;
}
