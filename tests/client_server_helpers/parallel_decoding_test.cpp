// The points of an input file are decoded on the worker pool: the records read are the same
// as on one thread, and a file with bad points fails with the error of the first bad point in
// file order, whichever thread found which.
#include <gtest/gtest.h>

#include <fstream>

#include "../id_types/fixtures.hpp"
#include "uc/client_server_helpers/io.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace {

namespace fs = std::filesystem;
using namespace uc::id;
using namespace uc::id::test;

class ParallelDecodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "uc_parallel_decoding_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    uc::thread_pool::set_thread_count(0);
    fs::remove_all(dir_);
  }

  // The versioned file of `value` with the hex of `field` changed by `edit`.
  template <class T, class Edit>
  fs::path file(const std::string& name, const T& value, const char* field, Edit edit) {
    auto j = to_json(value);
    std::string hex = j[field].template get<std::string>();
    edit(hex);
    j[field] = hex;
    auto p = dir_ / name;
    EXPECT_TRUE(uc::client_server_helpers::write_json_to_file(p, uc::crypto_common::json::versioned_to_json(uc::crypto_common::json::Version{0}, j)));
    return p;
  }

  // Each reader result (value or error text) at 1 and at 4 threads; both must agree.
  template <class Read>
  std::string at_one_and_four(Read read) {
    std::string texts[2];
    const std::size_t counts[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
      uc::thread_pool::set_thread_count(counts[k]);
      auto r = read();
      texts[k] = r ? std::string("ok") : r.error().message + " / " + (r.error().causes.empty() ? "" : r.error().causes[0]);
    }
    EXPECT_EQ(texts[0], texts[1]);
    return texts[1];
  }

  fs::path dir_;
};

// Offsets (in hex digits) of G1 point `i` of the generator list and of G2 point `i` of the
// PS key's y~ list.
std::size_t generator_point(std::size_t i) { return 2 * (4 + 48 * i); }

void clear_compression_flag(std::string& hex, std::size_t at) { hex[at] = '0'; }     // 0x8_/0xa_ -> 0x0_
void set_identity_flag(std::string& hex, std::size_t at) { hex[at] = hex[at] == 'a' ? 'e' : 'c'; }

TEST_F(ParallelDecodingTest, GeneratorsReadTheSameAtEveryThreadCount) {
  const auto gc = global_context(128, "genesis");
  const auto p = file("gc.json", gc, "bulletproofGenerators", [](std::string&) {});
  for (std::size_t t : {1U, 3U, 8U}) {
    uc::thread_pool::set_thread_count(t);
    auto r = uc::client_server_helpers::read_versioned_file<GlobalContext>(p, "");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, gc);
  }
}

TEST_F(ParallelDecodingTest, FirstBadGeneratorInFileOrderIsReported) {
  const auto gc = global_context(128, "genesis");
  const std::string not_compressed = "Invalid point encoding: the compression flag is not set.";
  const std::string bad_identity =
      "Invalid point encoding: the identity flag is set but the encoding is not the identity.";
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, bool>> faults;  // point index, compression (or identity) fault
    std::string want;
  };
  const Case cases[] = {
      {"early", {{1, true}}, not_compressed},
      {"late", {{254, false}}, bad_identity},
      {"last", {{255, true}}, not_compressed},
      {"early then late", {{3, false}, {253, true}}, bad_identity},
      {"late then early is still early", {{250, true}, {2, false}}, bad_identity},
  };
  for (const auto& c : cases) {
    const auto p = file(std::string(c.name) + ".json", gc, "bulletproofGenerators", [&](std::string& hex) {
      for (auto [i, compression] : c.faults) {
        if (compression) {
          clear_compression_flag(hex, generator_point(i));
        } else {
          set_identity_flag(hex, generator_point(i));
        }
      }
    });
    const std::string got =
        at_one_and_four([&] { return uc::client_server_helpers::read_versioned_file<GlobalContext>(p, ""); });
    EXPECT_NE(got.find("bulletproofGenerators"), std::string::npos) << c.name << ": " << got;
    EXPECT_NE(got.find(c.want), std::string::npos) << c.name << ": " << got;
  }
}

TEST_F(ParallelDecodingTest, BadPointBeforeATruncationWinsAndTruncationAloneIsReported) {
  const auto gc = global_context(64, "genesis");
  const auto bad_then_short = file("bad_short.json", gc, "bulletproofGenerators", [](std::string& hex) {
    clear_compression_flag(hex, generator_point(5));
    hex.resize(hex.size() - 2 * 50);  // the last point and a bit of the one before
  });
  const std::string a = at_one_and_four([&] { return uc::client_server_helpers::read_versioned_file<GlobalContext>(bad_then_short, ""); });
  EXPECT_NE(a.find("compression flag"), std::string::npos) << a;
  const auto just_short = file("short.json", gc, "bulletproofGenerators",
                               [](std::string& hex) { hex.resize(hex.size() - 2 * 50); });
  const std::string b = at_one_and_four([&] { return uc::client_server_helpers::read_versioned_file<GlobalContext>(just_short, ""); });
  EXPECT_NE(b.find("failed to fill whole buffer"), std::string::npos) << b;
}

TEST_F(ParallelDecodingTest, ProviderKeyG2PointsEarlyAndLate) {
  IpInfo ip = ip_info();
  ip.ip_verify_key = ps_key(20);
  // PS key: g (48), g~ (96), count (4), ys (20 x 48), count (4), y~s (20 x 96), x~ (96).
  const std::size_t y_tildas = 2 * (48 + 96 + 4 + 20 * 48 + 4);
  for (std::size_t i : {0U, 19U}) {
    const auto p = file("ip" + std::to_string(i) + ".json", ip, "ipVerifyKey",
                        [&](std::string& hex) { clear_compression_flag(hex, y_tildas + 2 * 96 * i); });
    const std::string got = at_one_and_four([&] { return uc::client_server_helpers::read_ip_info(p); });
    EXPECT_NE(got.find("ipVerifyKey"), std::string::npos) << got;
    EXPECT_NE(got.find("compression flag"), std::string::npos) << got;
  }
  const auto good = file("ip.json", ip, "ipVerifyKey", [](std::string&) {});
  uc::thread_pool::set_thread_count(4);
  EXPECT_EQ(uc::client_server_helpers::read_ip_info(good), ip);
}

}  // namespace
