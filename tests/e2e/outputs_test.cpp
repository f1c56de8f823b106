// The output files of the real program: paths that cannot or must not be written are refused
// before the first prompt, existing private files are replaced only after a yes, and a
// command that fails late leaves none of its outputs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>

#include "e2e_support.hpp"
#include "piped_session.hpp"
#include "uc/test_support/pty_session.hpp"

namespace uc::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// What a folder holds: each name with its kind and content, links with their target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Being a map, two snapshots compare equal whatever order the folder is walked in. A file's
  // content is part of its value, so a changed byte shows as well as a new, missing or renamed
  // entry.
  std::map<std::string, std::string> out;
  // The iterator does not descend through links to folders by default, so a link is recorded once,
  // as a link.
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const auto name = fs::relative(e.path(), dir).string();
    // Links are tested first because is_regular_file and is_directory follow them: a link to a
    // file would otherwise be recorded as the file itself, and replacing the link by a plain copy
    // would go unnoticed.
    if (e.is_symlink()) out[name] = "link " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) out[name] = "file " + test::read_file(e.path()).value_or("?");
    else if (e.is_directory()) out[name] = "folder";
    else out[name] = "other";
  }
  return out;
}

// One Layer serves the whole suite, built before the first test and deleted after the last. Tests
// therefore work under their own file names (replace-, late-, full-, race-, tty-) and must leave
// the shared files below as they found them, since later tests rely on them.
class Outputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    layer_ = new Layer();
    const Layer& l = *layer_;
    // The folder has to exist for "sub/../k.json" to lead back to the same place as "k.json".
    fs::create_directory(l.file("sub"));
    fs::create_directory(l.file("adir"));
    // Target of a link below, and the existing key file of the terminal test, which expects
    // exactly this content after both of its runs.
    test::write_file(l.file("old-keys.json"), "old keys");
    test::write_file(l.file("use-data.json"), "{}");
    fs::create_symlink(l.file("old-keys.json"), l.file("link-to-old-keys.json"));
    fs::create_symlink(l.ip_info, l.file("link-to-ip.json"));
    // Nothing creates nowhere.json, so this link stays without a target.
    fs::create_symlink(l.file("nowhere.json"), l.file("dangling.json"));
    // A hard link shares no name with the original and is no link to follow; only the identity of
    // the file on disk shows that the two are one.
    fs::create_hard_link(l.ars, l.file("ars-hard-link.json"));
    // Opening a FIFO for writing normally blocks until a reader comes, so a command that tried to
    // open it would hang here instead of reporting.
    ASSERT_EQ(::mkfifo(l.file("fifo").c_str(), 0600), 0);
    // A socket file stays after its descriptor is closed.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string socket_path = l.file("socket");
    // The strict comparison leaves room for the closing zero byte: copy() does not write one, and
    // the zeroed struct supplies it. A temporary folder with a very long path fails here rather
    // than binding to a cut name.
    ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
    socket_path.copy(addr.sun_path, socket_path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // It is bind that creates the socket file; nobody has to listen on it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  static void TearDownTestSuite() {
    delete layer_;
    layer_ = nullptr;
  }
  // A pointer rather than an object, so that the files are made only when a test of this suite
  // runs.
  static inline Layer* layer_ = nullptr;
};

// Runs each command on a path it has to refuse, and checks the exact report, the empty output and
// the unchanged folder after each run.
TEST_F(Outputs, PathsThatCannotBeWrittenAreRefusedBeforeAnyPrompt) {
  const Layer& l = *layer_;
  auto f = [&](const char* name) { return l.file(name); };
  const std::string phrase = phrase_lines(known_phrase());
  // Each command with everything it needs, so only the refusal can stop it.
  auto v1 = [&](const std::string& request) {
    return concat({"generate-request-v1", "--use-existing-phrase", "--selected-ars", "1",
                   "--ar-threshold", "1", "--request-out", request},
                  l.public_args());
  };
  auto request = [&](const std::string& r, const std::string& u, const std::string& k) {
    return concat({"generate-request", "--selected-ars", "1", "--ar-threshold", "1",
                   "--request-out", r, "--id-use-data-out", u, "--initial-keys-out", k},
                  l.public_args());
  };
  // No public arguments here: the private data file brings the provider, the revokers and the
  // global parameters with it. The v1 command below has no such file and must be given them.
  auto credential = [&](const std::string& c, const std::string& k) {
    return Strings{"create-credential", "--id-object", f("id-object.json"), "--id-use-data",
                   f("use-data.json"), "--credential-out", c, "--keys-out", k};
  };
  auto credential_v1 = [&](const std::string& c, const std::string& k) {
    return concat({"create-credential-v1", "--id-object", f("id-object.json"), "--credential-out",
                   c, "--keys-out", k},
                  l.public_args());
  };
  auto recovery = [&](const std::string& r) {
    return Strings{"recover-identity", "--ip-info", l.ip_info, "--cryptographic-parameters",
                   l.global, "--request-out", r};
  };
  // The error is the report without its "Error: " prefix and final newline, which the loop adds.
  struct Case {
    const char* name;
    Strings args;
    std::string error;
  };
  const std::string nodir = f("no-such-dir/out.json");
  // The first group sets outputs against each other, the second outputs against inputs, the rest
  // looks at the path alone. Paths are expected in the report as they were typed, not resolved:
  // "sub/../k.json" appears in that form. In that case neither file exists yet, so the match
  // cannot come from comparing files on disk.
  const Case cases[] = {
      {"keys and credential on one file", credential_v1(f("k.json"), f("k.json")),
       "The outputs --keys-out " + f("k.json") + " and --credential-out " + f("k.json") +
           " are the same file."},
      {"one new file spelled two ways", credential(f("sub/../k.json"), f("k.json")),
       "The outputs --keys-out " + f("k.json") + " and --credential-out " + f("sub/../k.json") +
           " are the same file."},
      {"a link to the other output's file",
       credential_v1(f("link-to-old-keys.json"), f("old-keys.json")),
       "The outputs --keys-out " + f("old-keys.json") + " and --credential-out " +
           f("link-to-old-keys.json") + " are the same file."},
      {"request and private data on one file", request(f("x.json"), f("x.json"), f("k.json")),
       "The outputs --id-use-data-out " + f("x.json") + " and --request-out " + f("x.json") +
           " are the same file."},
      {"request over the provider file through a link", v1(f("link-to-ip.json")),
       "The output --request-out " + f("link-to-ip.json") + " and the input --ip-info " +
           l.ip_info + " are the same file."},
      {"private data over a hard link of the revoker list",
       request(f("r.json"), f("ars-hard-link.json"), f("k.json")),
       "The output --id-use-data-out " + f("ars-hard-link.json") + " and the input --ars " + l.ars +
           " are the same file."},
      {"keys over the private data they come from", credential(f("c.json"), f("use-data.json")),
       "The output --keys-out " + f("use-data.json") + " and the input --id-use-data " +
           f("use-data.json") + " are the same file."},
      {"missing folder", v1(nodir),
       "Cannot write " + nodir + " (--request-out): its folder does not exist."},
      {"missing folder of a recovery request", recovery(nodir),
       "Cannot write " + nodir + " (--request-out): its folder does not exist."},
      {"a file where the folder should be", v1(f("use-data.json/x.json")),
       "Cannot write " + f("use-data.json/x.json") + " (--request-out): its folder does not exist."},
      {"a folder", credential_v1(f("c.json"), f("adir")),
       "Cannot write " + f("adir") + " (--keys-out): it is a folder."},
      {"a name that ends in a slash", v1(f("new-dir/")),
       "Cannot write " + f("new-dir/") + " (--request-out): it names a folder."},
      {"a link to nothing", request(f("r.json"), f("u.json"), f("dangling.json")),
       "Cannot write " + f("dangling.json") +
           " (--initial-keys-out): it is a link to a file that does not exist."},
      {"a FIFO", recovery(f("fifo")),
       "Cannot write " + f("fifo") + " (--request-out): it is a FIFO (named pipe), not a regular file."},
      {"a socket", credential(f("c.json"), f("socket")),
       "Cannot write " + f("socket") + " (--keys-out): it is a socket, not a regular file."},
      {"a device", v1("/dev/null"),
       "Cannot write /dev/null (--request-out): it is a device, not a regular file."},
      {"standard output", recovery("/dev/stdout"),
       "Cannot write /dev/stdout (--request-out): it is a stream of this process, not a file; name "
       "a file."},
  };
  // Taken once for the whole loop, so something left behind by one case also fails the cases after
  // it.
  const auto before = snapshot(l.dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input would answer the prompts of the phrase commands: Mainnet, the phrase, identity
    // index 0. A refusal that came too late would thus show up as extra output or written files,
    // not be hidden by an early end of the input.
    auto r = run_cli(c.args, "y\n" + phrase + "0\n");
    EXPECT_TRUE(r.status.exited_with(1));
    // Nothing was asked: the report is all there is on the error stream.
    EXPECT_EQ(r.err, "Error: " + c.error + "\n");
    EXPECT_EQ(r.out, "");
    // Covers files made under names the test does not know, such as temporary ones, and a link
    // replaced by a file.
    EXPECT_EQ(snapshot(l.dir.path()), before);
  }
  // /dev/null lies outside the snapshot. A command that renamed a finished file over it, with the
  // rights to do so, would leave a regular file there.
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// An existing key file or private data is replaced only after a yes, asked before anything
// else; the request beside them is replaced without a question.
TEST_F(Outputs, ExistingPrivateFilesAreReplacedOnlyAfterAYes) {
  const Layer& l = *layer_;
  const std::string r = l.file("replace-request.json"), u = l.file("replace-use-data.json"),
                    k = l.file("replace-keys.json");
  const Strings args = concat({"generate-request", "--selected-ars", "1", "--ar-threshold", "1",
                               "--request-out", r, "--id-use-data-out", u, "--initial-keys-out", k},
                              l.public_args());
  // Run before each attempt so that every case starts from the same three files. The key file gets
  // mode 0644 on purpose: the final check for 0600 then proves that the old, wider permissions are
  // not carried over.
  auto put_old = [&] {
    test::write_file(r, "old request");
    test::write_file(u, "old use data");
    test::write_file(k, "old keys");
    ::chmod(k.c_str(), 0644);
  };
  struct Case {
    const char* name;
    std::string input;
    std::string error;
  };
  // The questions come in a fixed order, key file first and private data second, so the refused
  // file in the report tells which question was reached. The end of the input counts as a no.
  const Case refusals[] = {
      {"no", "n\n", "Did not replace " + k + " (--initial-keys-out); nothing was written."},
      {"yes, then no", "y\nn\n", "Did not replace " + u + " (--id-use-data-out); nothing was written."},
      {"end of the input", "", "Did not replace " + k + " (--initial-keys-out); nothing was written."},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    put_old();
    auto res = run_cli(args, c.input);
    EXPECT_TRUE(res.status.exited_with(1));
    // The question opens the error stream, so nothing was asked or reported before it.
    EXPECT_THAT(res.err, StartsWith(k + " exists. Replace it?"));
    EXPECT_THAT(res.err, HasSubstr("Error: " + c.error + "\n"));
    EXPECT_THAT(res.err, testing::Not(HasSubstr("Enter password")));
    // All three must be intact, also the key file that got a yes in the second case: an answer
    // alone changes nothing until the whole set is written.
    EXPECT_EQ(test::read_file(r), "old request");
    EXPECT_EQ(test::read_file(u), "old use data");
    EXPECT_EQ(test::read_file(k), "old keys");
  }

  put_old();
  // Two yeses, then an empty password for the key file and another for the private data, which
  // leaves both as plain JSON that can be read back below.
  auto res = run_cli(args, "y\ny\n\n\n");
  ASSERT_TRUE(res.status.exited_with(0)) << res.err;
  EXPECT_THAT(res.err, StartsWith(k + " exists. Replace it?"));
  EXPECT_THAT(res.err, HasSubstr(u + " exists. Replace it?"));
  // The request holds nothing private, so its replacement must not be announced by a question.
  EXPECT_THAT(res.err, testing::Not(HasSubstr(r + " exists")));
  EXPECT_THAT(keys_of(read_json(k)), testing::Contains("accountKeys"));
  EXPECT_THAT(keys_of(read_json(u)), testing::ElementsAre("v", "value"));
  EXPECT_THAT(keys_of(read_json(r)), testing::ElementsAre("v", "value"));
  // The mode was 0644 before the run.
  EXPECT_EQ(permissions(k), 0600u);
  EXPECT_EQ(permissions(u), 0600u);
}

// The second password prompt meets the end of the input: the key file whose password was
// given already is not written either, nor the request.
TEST_F(Outputs, AFailureAtTheSecondPasswordLeavesNoOutput) {
  const Layer& l = *layer_;
  const std::string r = l.file("late-request.json"), u = l.file("late-use-data.json"),
                    k = l.file("late-keys.json");
  // None of the three files exists, so no question comes first. The single empty line is the
  // password of the key file, and the prompt for the private data finds no more input.
  auto res = run_cli(concat({"generate-request", "--selected-ars", "1", "--ar-threshold", "1",
                             "--request-out", r, "--id-use-data-out", u, "--initial-keys-out", k},
                            l.public_args()),
                     "\n");
  EXPECT_TRUE(res.status.exited_with(1));
  EXPECT_THAT(res.err, HasSubstr("Error: Could not write id object use data to " + u +
                                 ".\n\nCaused by:\n    "));
  // The "Wrote" lines belong to a set that was written completely; one of them here would report a
  // file that is not there.
  EXPECT_THAT(res.out, testing::Not(HasSubstr("Wrote")));
  EXPECT_FALSE(exists(k));
  EXPECT_FALSE(exists(u));
  EXPECT_FALSE(exists(r));
}

// A disk that fills up (a file-size limit of a few KiB: the key file fits, the private data
// does not) while the set is written: neither the new files nor a trace of them remain, and
// files that were to be replaced keep their old content.
TEST_F(Outputs, AFullDiskOnTheSecondFileLeavesNoOutput) {
  const Layer& l = *layer_;
  const std::string r = l.file("full-request.json"), u = l.file("full-use-data.json"),
                    k = l.file("full-keys.json");
  // Both cases end in the same failure. The input differs because existing files add two
  // questions: "y", "y" and two empty passwords instead of the two passwords alone.
  struct Case {
    const char* name;
    bool old_files;
    std::string input;
  } cases[] = {{"new files", false, "\n\n"}, {"replacing files", true, "y\ny\n\n\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case left, so that the first case really starts without the files.
    for (const auto& p : {r, u, k}) fs::remove(p);
    if (c.old_files)
      for (const auto& p : {r, u, k}) test::write_file(p, "old");
    // Taken after the old files are in place: equality later means no files in the first case and
    // three files with "old" in the second.
    const auto before = snapshot(l.dir.path());
    // The first argument after the script becomes $0, the program, and the others become "$@".
    // With exec the program inherits the limit and its exit status is the one seen here. POSIX
    // counts the limit in 512-byte blocks, so 4 is 2048 bytes; a shell that counts in 1024-byte
    // blocks gives 4096.
    Strings args{"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", cli, "generate-request",
                 "--selected-ars", "1", "--ar-threshold", "1", "--request-out", r,
                 "--id-use-data-out", u, "--initial-keys-out", k};
    args = concat(args, l.public_args());
    test::RunOptions o = test::with_input(c.input);
    o.timeout = std::chrono::seconds(60);
    auto res = test::run_process("/bin/sh", args, o);
    EXPECT_TRUE(res.status.exited_with(1)) << res.err;
    // Going over the limit also raises SIGXFSZ, which by default kills the process. This report
    // and exit status 1 require that the program gets the failed write as error 27 instead.
    EXPECT_THAT(res.err, HasSubstr("Error: Could not write id object use data to " + u +
                                   ".\n\nCaused by:\n    File too large (os error 27)\n"));
    EXPECT_EQ(snapshot(l.dir.path()), before);
  }
}

// A key file that another program creates while the command waits for a password is not
// overwritten: the command ends with an error and writes nothing.
TEST_F(Outputs, AKeyFileThatAppearsMeanwhileIsNotOverwritten) {
  const Layer& l = *layer_;
  const std::string r = l.file("race-request.json"), u = l.file("race-use-data.json"),
                    k = l.file("race-keys.json");
  // A piped session, because the file has to appear in the middle of the run; run_cli hands over
  // the whole input at the start.
  auto s = PipedSession::spawn(
      cli, concat({"generate-request", "--selected-ars", "1", "--ar-threshold", "1",
                   "--request-out", r, "--id-use-data-out", u, "--initial-keys-out", k},
                  l.public_args()));
  ASSERT_NE(s, nullptr);
  // This line is printed before the passwords are asked for. The paths were checked by then, and
  // the command cannot finish without the two lines sent below, so the file created next falls
  // between the check and the write.
  ASSERT_TRUE(s->expect_out("Address of the initial account will be "));
  test::write_file(k, "someone else's keys");
  s->send("\n\n");
  auto status = s->wait();
  EXPECT_TRUE(status.exited_with(1)) << s->err();
  EXPECT_THAT(s->err(), HasSubstr("Error: Cannot write " + k +
                                  " (--initial-keys-out): another program created or replaced it "
                                  "while this command ran; nothing was written.\n"));
  // The foreign file keeps its content, and the other two outputs are missing as well: the set is
  // written completely or not at all.
  EXPECT_EQ(test::read_file(k), "someone else's keys");
  EXPECT_FALSE(exists(u));
  EXPECT_FALSE(exists(r));
}

// On a terminal the question is the yes/no widget: "n" ends the command before the identity
// object is even read, "y" goes on to it (here it is missing, which ends the command there).
TEST_F(Outputs, OnATerminalTheReplaceQuestionIsAYesNoWidget) {
  const Layer& l = *layer_;
  // The first file comes from the fixture; the second is not created by any test here, which gives
  // the "y" case a known place to stop.
  const std::string keys = l.file("old-keys.json"), missing = l.file("id-object.json");
  // The key is sent without a newline: the widget acts on the single key press.
  struct Case {
    const char* key;
    std::string error;
  } cases[] = {
      {"n", "Error: Did not replace " + keys + " (--keys-out); nothing was written."},
      {"y", "Error: Could not read the identity object from " + missing + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto pty = test::PtySession::spawn(
        cli, concat({"create-credential-v1", "--id-object", missing, "--credential-out",
                     l.file("tty-credential.json"), "--keys-out", keys},
                    l.public_args()));
    ASSERT_NE(pty, nullptr);
    ASSERT_TRUE(pty->expect(keys + " exists. Replace it?"));
    ASSERT_TRUE(pty->expect("[y/n]"));
    pty->send(c.key);
    ASSERT_TRUE(pty->expect(c.error)) << pty->output();
    EXPECT_TRUE(pty->wait().exited_with(1));
    // Holds for "y" too: agreeing to the replacement does not touch the file when a later step
    // fails.
    EXPECT_EQ(test::read_file(keys), "old keys");
    EXPECT_FALSE(exists(l.file("tty-credential.json")));
  }
}

}  // namespace
}  // namespace uc::e2e
