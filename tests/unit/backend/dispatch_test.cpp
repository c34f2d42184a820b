/*
 * Tests dispatch_command and start_command_task through recorded calls. Unknown names are declined
 * and left untouched, and bad or raw-byte arguments get wrapped errors before any command runs.
 * Commands without arguments ignore the payload, and synchronous commands answer once on the
 * calling thread. Task bodies answer exactly once from another thread, whether they return or
 * throw, and a task whose spawner refuses to start it is answered at once.
 */
#include "backend/dispatch.h"

#include <stdexcept>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "backend/argument_reader.h"
#include "core/task_runtime.h"
#include "support/captured_stdout.h"
#include "support/recorded_call.h"

namespace orvessa {
namespace {

using testing::CapturedStdout;
using testing::make_call;
using testing::make_raw_call;

class Dispatch : public ::testing::Test {
 protected:
  AppState state;
  TaskRuntime tasks;
  // Each test gets fresh state and a fresh TaskRuntime, and its services are built from them with
  // the third member left default.
  BackendServices services{state, tasks, {}};
};

TEST_F(Dispatch, NamesMatchExactlyAndUnknownCallsAreLeftUntouched) {
  // Near misses by case, surrounding blanks, a trailing newline, a prefix, an extension and a
  // camel-case spelling must all be declined.
  for (const char* name : {"Set_jwt", "set_jwt ", " set_jwt", "SET_JWT", "", "set_jw", "set_jwtx", "read_directory\n",
                           "exportEncryptionKey"}) {
    auto recorded = make_call(name, {{"jwt", "t"}});
    EXPECT_FALSE(dispatch_command(recorded.call, services)) << name;
    EXPECT_FALSE(recorded.call.responder.answered()) << "the shell still owns the call " << name;
    // A declined call keeps its command name exactly as sent.
    EXPECT_EQ(recorded.call.command, name);
  }
  // No set_jwt ran under any of these names, so no token was stored.
  EXPECT_FALSE(state.token.has_value());
}

struct ArgumentCase {
  const char* command;
  const char* arguments;  // JSON text
  const char* error;
};

class ArgumentErrors : public Dispatch, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentErrors, AreAnsweredWrappedBeforeTheCommandRuns) {
  const auto& c = GetParam();
  CapturedStdout out;
  auto recorded = make_call(c.command, nlohmann::json::parse(c.arguments));
  ASSERT_TRUE(dispatch_command(recorded.call, services));
  // The count is checked before any wait, which shows argument errors are answered inside
  // dispatch_command itself.
  ASSERT_EQ(recorded.log->count(), 1u) << "answered before dispatch returns";
  const auto reply = *recorded.log->wait_first();
  EXPECT_TRUE(reply.is_error);
  EXPECT_EQ(reply.text, c.error);
  EXPECT_EQ(out.text(), "") << "the command did not run";
  EXPECT_FALSE(state.token.has_value());
  EXPECT_FALSE(state.encryption_key.has_value());
}

// Errors read invalid args, then the key, then the command, then the reason. A wrong type names
// what was sent. Anything that is not an object reads as a missing key, including an array, null
// or a bare string, and so do keys that differ by case or spelling, such as key_hex for keyHex.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrors,
    ::testing::Values(
        ArgumentCase{"set_jwt", "{}",
                     "invalid args `jwt` for command `set_jwt`: command set_jwt missing required key jwt"},
        ArgumentCase{"set_jwt", R"({"jwt":5})",
                     "invalid args `jwt` for command `set_jwt`: invalid type: integer `5`, expected a string"},
        ArgumentCase{"set_jwt", R"({"jwt":null})",
                     "invalid args `jwt` for command `set_jwt`: invalid type: null, expected a string"},
        ArgumentCase{"set_jwt", R"({"JWT":"t","state":"x"})",
                     "invalid args `jwt` for command `set_jwt`: command set_jwt missing required key jwt"},
        ArgumentCase{"set_jwt", R"(["t"])",
                     "invalid args `jwt` for command `set_jwt`: command set_jwt missing required key jwt"},
        ArgumentCase{"set_jwt", "null",
                     "invalid args `jwt` for command `set_jwt`: command set_jwt missing required key jwt"},
        ArgumentCase{"import_encryption_key", R"({"key_hex":"00"})",
                     "invalid args `keyHex` for command `import_encryption_key`: command import_encryption_key missing "
                     "required key keyHex"},
        ArgumentCase{"import_encryption_key", R"({"keyHex":1.5})",
                     "invalid args `keyHex` for command `import_encryption_key`: invalid type: floating point `1.5`, "
                     "expected a string"},
        ArgumentCase{"import_encryption_key", R"(["00"])",
                     "invalid args `keyHex` for command `import_encryption_key`: command import_encryption_key missing "
                     "required key keyHex"},
        ArgumentCase{"read_directory", R"({"path":["/tmp"]})",
                     "invalid args `path` for command `read_directory`: invalid type: sequence, expected a string"},
        ArgumentCase{"read_directory", R"({"path":{"p":1}})",
                     "invalid args `path` for command `read_directory`: invalid type: map, expected a string"},
        ArgumentCase{
            "read_directory", R"({"path":false})",
            "invalid args `path` for command `read_directory`: invalid type: boolean `false`, expected a string"},
        ArgumentCase{"read_directory", R"("/tmp")",
                     "invalid args `path` for command `read_directory`: command read_directory missing required key "
                     "path"}));

TEST_F(Dispatch, RawBytesPayloadIsRefusedForEveryArgument) {
  const std::pair<const char*, const char*> cases[] = {
      {"set_jwt", "jwt"}, {"import_encryption_key", "keyHex"}, {"read_directory", "path"}};
  for (const auto& [command, key] : cases) {
    // The two payload bytes spell {} as text, yet a bytes payload is refused before any JSON
    // reading.
    auto recorded = make_raw_call(command, RawPayload{'{', '}'});
    ASSERT_TRUE(dispatch_command(recorded.call, services));
    // A zero timeout suffices because the refusal is answered within dispatch_command.
    const auto reply = recorded.log->wait_first(std::chrono::milliseconds(0));
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->is_error);
    EXPECT_EQ(reply->text, std::string("invalid args `") + key + "` for command `" + command + "`: command " + command +
                               " expected a value for key " + key + " but the IPC call used a bytes payload");
  }
}

TEST_F(Dispatch, CommandsWithoutArgumentsIgnoreWhateverIsSent) {
  // The key is the single byte 0xab, so the reply is its hex text, ab, as a JSON string.
  state.encryption_key = Bytes{0xab};
  auto raw = make_raw_call("export_encryption_key", RawPayload{1, 2});
  auto array = make_call("export_encryption_key", nlohmann::json::array({1, 2}));
  for (auto* recorded : {&raw, &array}) {
    ASSERT_TRUE(dispatch_command(recorded->call, services));
    const auto reply = recorded->log->wait_first(std::chrono::milliseconds(0));
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->is_error);
    EXPECT_EQ(reply->text, "\"ab\"");
  }
}

TEST_F(Dispatch, StateMemberSentByThePageChangesNothing) {
  // The extra state object is just another argument key, and the stored token comes from jwt
  // alone.
  auto recorded = make_call("set_jwt", {{"jwt", "mine"}, {"state", {{"token", "theirs"}}}});
  ASSERT_TRUE(dispatch_command(recorded.call, services));
  EXPECT_EQ(state.token, "mine");
}

TEST_F(Dispatch, SynchronousCommandsAnswerOnceOnTheCallingThread) {
  auto recorded = make_call("set_jwt", {{"jwt", "t"}});
  ASSERT_TRUE(dispatch_command(recorded.call, services));
  EXPECT_EQ(recorded.log->count(), 1u);
  // The log keeps the thread of the first reply, which here must be the test's own.
  EXPECT_EQ(recorded.log->answering_thread(), std::this_thread::get_id());
  EXPECT_TRUE(recorded.call.responder.answered());
}

// Task bodies for the frame: the frame must answer once whatever they do.
Result<std::string> answers_thread_ok(const CommandCall&, BackendServices&) { return std::string("[1]"); }
Result<std::string> answers_error(const CommandCall&, BackendServices&) { return fail("JWT not set"); }
Result<std::string> throws_std(const CommandCall&, BackendServices&) { throw std::runtime_error("boom"); }
// Throws a value that is not a std::exception, which the frame must still catch.
Result<std::string> throws_other(const CommandCall&, BackendServices&) { throw 42; }
// Reads the two arguments of download_and_decrypt_file and echoes them as a JSON string, so
// argument errors surface from inside a task.
Result<std::string> reads_download_arguments(const CommandCall& call, BackendServices&) {
  auto file = read_pinata_file_argument(call, "file");
  if (!file) return file.failure();
  auto folder = read_text_argument(call, "folderPath");
  if (!folder) return folder.failure();
  return std::string("\"") + file.value().name + "@" + folder.value() + "\"";
}

struct TaskCase {
  CommandBody body;
  const char* arguments;
  bool is_error;
  const char* text;
};

class TaskFrame : public Dispatch, public ::testing::WithParamInterface<TaskCase> {};

TEST_P(TaskFrame, AnswersExactlyOnceFromTheTask) {
  const auto& c = GetParam();
  // Every case uses this command name because its text appears in the argument errors that
  // reads_download_arguments produces.
  auto recorded = make_call("download_and_decrypt_file", nlohmann::json::parse(c.arguments));
  start_command_task(c.body, recorded.call, services);
  const auto reply = recorded.log->wait_first();
  ASSERT_TRUE(reply.has_value()) << "the task answered";
  // Waiting for idle after the first reply lets any second reply land before the count is checked.
  tasks.wait_idle();
  EXPECT_EQ(recorded.log->count(), 1u);
  EXPECT_NE(recorded.log->answering_thread(), std::this_thread::get_id());
  EXPECT_EQ(reply->is_error, c.is_error);
  EXPECT_EQ(reply->text, c.text);
}

// A std::exception gives its message after Internal error: and any other thrown value gives bare
// Internal error. The file argument is accepted as an array of name, cid and modified, and an
// object form without modified is rejected by field name.
INSTANTIATE_TEST_SUITE_P(
    Bodies, TaskFrame,
    ::testing::Values(
        TaskCase{answers_thread_ok, "{}", false, "[1]"}, TaskCase{answers_error, "{}", true, "JWT not set"},
        TaskCase{throws_std, "{}", true, "Internal error: boom"}, TaskCase{throws_other, "{}", true, "Internal error"},
        TaskCase{reads_download_arguments, R"({"file":["a","Qm",1],"folderPath":"/d"})", false, "\"a@/d\""},
        TaskCase{reads_download_arguments, "{}", true,
                 "invalid args `file` for command `download_and_decrypt_file`: command download_and_decrypt_file "
                 "missing required key file"},
        TaskCase{reads_download_arguments, R"({"file":{"name":"a","cid":"Qm"}})", true,
                 "invalid args `file` for command `download_and_decrypt_file`: missing field `modified`"},
        TaskCase{reads_download_arguments, R"({"file":["a","Qm",1]})", true,
                 "invalid args `folderPath` for command `download_and_decrypt_file`: command download_and_decrypt_file "
                 "missing required key folderPath"}));

class RefusingSpawner final : public TaskSpawner {
 public:
  // Every spawn throws the system_error that std::thread raises when resources are short.
  void spawn(std::function<void()>) override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

TEST_F(Dispatch, TaskThatCannotStartIsAnsweredAtOnce) {
  RefusingSpawner refusing;
  BackendServices refused{state, refusing, {}};
  auto recorded = make_call("list_pinata_files");
  start_command_task(answers_thread_ok, recorded.call, refused);
  // Answered before start_command_task returns, since no task ever ran to answer.
  ASSERT_EQ(recorded.log->count(), 1u);
  const auto reply = *recorded.log->wait_first();
  EXPECT_TRUE(reply.is_error);
  // Only the prefix is checked, because the rest comes from the standard library's error message.
  EXPECT_EQ(reply.text.rfind("Internal error: ", 0), 0u) << reply.text;
}

}  // namespace
}  // namespace orvessa
