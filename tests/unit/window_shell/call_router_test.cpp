// Routing of page calls: program commands to the handler, plug-in calls through the access
// resolver to their plug-in, every call answered exactly once.
#include "window_shell/call_router.h"

#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "context/application_context.h"
#include "window_shell/app_builder.h"

namespace orvessa {
namespace {

// `count` lets each test prove the responder fired exactly once.
struct Answer {
  std::optional<CallReply> reply;
  int count = 0;
};

// The responder captures `answer` by reference, so the Answer must outlive the call and any reply
// it gets.
CommandCall make_call(std::string name, Answer& answer) {
  CommandCall call;
  call.command = std::move(name);
  call.responder = CallResponder([&answer](CallReply reply) {
    answer.reply = std::move(reply);
    ++answer.count;
  });
  return call;
}

class EchoPlugin : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  Status initialise(const PluginSetup&) override { return Done{}; }
  void handle(PluginCall call, ShellServices&) override {
    call.responder.resolve(nlohmann::json{{"command", call.command}, {"window", call.window_label}}.dump());
  }
};

// Builds an app with one echo plug-in named "dialog" and the given handler. A build failure is
// thrown, so a broken setup stops the test.
ShellApp build_app(CommandHandler handler, ApplicationContext context = build_context_without_page()) {
  AppBuilder builder;
  builder.plugin(std::make_unique<EchoPlugin>());
  builder.invoke_handler(std::move(handler));
  auto app = builder.build(std::move(context));
  if (!app) throw std::runtime_error(app.error());
  return std::move(app).value();
}

TEST(CallRouter, UnknownNamesAreRejectedWithCommandNotFound) {
  // `handle_no_command` claims nothing, so every name here, including the malformed "plugin:"
  // forms, comes back as "Command NAME not found".
  auto app = build_app(handle_no_command);
  for (const char* name :
       {"set_jwt", "Set_jwt", "set_jwt ", "", "plugin:", "plugin:dialog", "plugin:|open", "plugin:dialog|"}) {
    Answer answer;
    route_call(app, make_call(name, answer), "main");
    ASSERT_EQ(answer.count, 1) << name;
    EXPECT_TRUE(answer.reply->is_error);
    EXPECT_EQ(answer.reply->text, "Command " + std::string(name) + " not found");
  }
}

TEST(CallRouter, HandledCommandsAreAnsweredByTheHandlerOnly) {
  // The handler claims only "set_jwt" and answers it itself, so the router must add no second
  // reply.
  auto app = build_app([](CommandCall& call, CommandServices&) {
    if (call.command != "set_jwt") return false;
    call.responder.resolve("null");
    return true;
  });
  Answer answer;
  route_call(app, make_call("set_jwt", answer), "main");
  ASSERT_EQ(answer.count, 1);
  EXPECT_FALSE(answer.reply->is_error);
  EXPECT_EQ(answer.reply->text, "null");
}

// With an application manifest, the application's own commands pass the same one access check as
// the plug-ins' before the handler sees them.
TEST(CallRouter, TheApplicationsOwnCommandsPassTheSameAccessCheck) {
  CommandGrant main_only;
  main_only.windows.push_back(GlobPattern::parse("main").value());
  AccessGrants grants;
  grants.allowed_commands["set_jwt"] = {main_only};
  AccessManifestSet manifests;
  manifests[std::string(kAppManifestKey)] = AccessManifest{};
  ApplicationContext context = build_context_without_page();
  // The resolver is swapped before the build, so the built app checks "set_jwt" against a grant
  // for "main" only.
  context.resolver = AccessResolver(manifests, grants);
  int handled = 0;
  auto app = build_app(
      [&handled](CommandCall& call, CommandServices&) {
        ++handled;
        call.responder.resolve("null");
        return true;
      },
      std::move(context));

  Answer other;
  // Refused before the handler runs. This refusal has no ": it is denied" suffix because no denial
  // matched; there was only no allowance.
  route_call(app, make_call("set_jwt", other), "other");
  EXPECT_EQ(handled, 0);
  ASSERT_EQ(other.count, 1);
  EXPECT_EQ(other.reply->text, "set_jwt not allowed on window 'other'");

  Answer main;
  route_call(app, make_call("set_jwt", main), "main");
  EXPECT_EQ(handled, 1);
  ASSERT_EQ(main.count, 1);
  EXPECT_FALSE(main.reply->is_error);
}

TEST(CallRouter, AFaultInTheHandlerBecomesAnErrorAnswer) {
  // An exception from the handler is caught, and its message becomes the single error reply.
  auto app = build_app([](CommandCall&, CommandServices&) -> bool { throw std::runtime_error("broken handler"); });
  Answer answer;
  route_call(app, make_call("set_jwt", answer), "main");
  ASSERT_EQ(answer.count, 1);
  EXPECT_EQ(answer.reply->text, "broken handler");
}

TEST(CallRouter, PluginCallsPassTheAccessResolverFirst) {
  auto app = build_app(handle_no_command);
  // A window the grants do not name is refused before any plug-in is looked up.
  Answer other;
  route_call(app, make_call("plugin:dialog|open", other), "other");
  ASSERT_EQ(other.count, 1);
  EXPECT_TRUE(other.reply->is_error);
  EXPECT_NE(other.reply->text.find("other"), std::string::npos) << other.reply->text;

  // Allowed, but the platform services are not there outside a running shell: a clear refusal.
  Answer main;
  // Even for an allowed window, the echo plug-in does not run here: without shell services the
  // router answers an error that mentions them.
  route_call(app, make_call("plugin:dialog|open", main), "main");
  ASSERT_EQ(main.count, 1);
  EXPECT_TRUE(main.reply->is_error);
  EXPECT_NE(main.reply->text.find("services"), std::string::npos) << main.reply->text;
}

}  // namespace
}  // namespace orvessa
