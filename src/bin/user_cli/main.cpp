#include <iostream>
#include <string>
#include <vector>

#include "cli.hpp"
#include "core_dumps.hpp"

int main(int argc, char** argv) {
  // Before anything is read: from here on the process may hold secrets.
  (void)uc::cli::disable_core_dumps();
  std::vector<std::string> args;
  args.reserve(argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return uc::cli::run(args, std::cout, std::cerr);
}
