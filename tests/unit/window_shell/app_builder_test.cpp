// The application builder: managed state by type, plug-ins initialised in order with their
// settings, the command hook, and the default menu.
#include "window_shell/app_builder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "context/application_context.h"
#include "core/task_runtime.h"

namespace orvessa {
namespace {

// Any type will do as managed state.
struct SampleState {
  int value = 0;
};

// Records the order of initialisation and the settings each plug-in saw.
class RecordingPlugin : public Plugin {
 public:
  // The log is held by reference, so the vector must outlive the plug-in. `fails` makes
  // `initialise` return an error.
  RecordingPlugin(std::string name, std::vector<std::string>& log, bool fails = false)
      : name_(std::move(name)), log_(log), fails_(fails) {}
  std::string_view name() const override { return name_; }
  Status initialise(const PluginSetup& setup) override {
    // Each entry is "name:settings", with the settings dumped as JSON. A plug-in with no settings
    // entry shows "null".
    log_.push_back(name_ + ":" + setup.settings.dump());
    // Keeps the pointer it was given, not a copy, so the tests can compare it with the resolver's
    // own scope object.
    given_scope = setup.global_scope;
    if (fails_) return fail("settings refused");
    return Done{};
  }
  // Answers every call with its own name as a JSON string.
  void handle(PluginCall call, ShellServices&) override { call.responder.resolve("\"" + name_ + "\""); }

  const AccessScope* given_scope = nullptr;

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool fails_;
};

TEST(ManagedState, KeepsOneValuePerTypeAndRefusesASecond) {
  ManagedState state;
  auto first = std::make_unique<SampleState>();
  // The raw pointer is taken before ownership moves, so the test can later check that this very
  // object was kept.
  SampleState* kept = first.get();
  ASSERT_TRUE(state.manage(std::move(first)).ok());
  // A second value of the same type is refused with "already managed", and the first one stays in
  // place.
  const auto second = state.manage(std::make_unique<SampleState>());
  EXPECT_FALSE(second.ok());
  EXPECT_NE(second.error().find("already managed"), std::string::npos);
  EXPECT_EQ(state.find<SampleState>(), kept);
  EXPECT_EQ(state.size(), 1u);
  EXPECT_EQ(state.find<int>(), nullptr);
  // `int` counts as a separate type, so managing it succeeds beside SampleState.
  EXPECT_TRUE(state.manage(std::make_unique<int>(7)).ok());
  EXPECT_EQ(*state.find<int>(), 7);
}

TEST(AppBuilder, InitialisesPluginsInRegistrationOrderWithTheirSettings) {
  std::vector<std::string> log;
  auto context = build_context_without_page();
  // Only "fs" is given settings, so the other two must see null.
  context.configuration.plugins["fs"] = nlohmann::json{{"scope", "x"}};
  AppBuilder builder;
  builder.plugin(std::make_unique<RecordingPlugin>("dialog", log))
      .plugin(std::make_unique<RecordingPlugin>("fs", log))
      .plugin(std::make_unique<RecordingPlugin>("shell", log));
  EXPECT_TRUE(log.empty()) << "plug-ins are initialised when the application is built, not when added";
  auto app = builder.build(std::move(context));
  ASSERT_TRUE(app.ok()) << app.error();
  // Initialisation follows registration order, and each plug-in gets only its own settings.
  EXPECT_EQ(log, (std::vector<std::string>{"dialog:null", "fs:{\"scope\":\"x\"}", "shell:null"}));
  std::vector<std::string_view> names;
  for (const auto& plugin : app.value().plugins) names.push_back(plugin->name());
  // The nine core plug-ins come first, then the registered ones in the order they were added.
  EXPECT_EQ(names, (std::vector<std::string_view>{"app", "event", "image", "menu", "path", "resources", "tray",
                                                  "webview", "window", "dialog", "fs", "shell"}));
  EXPECT_EQ(app.value().find_plugin("fs")->name(), "fs");
  // Lookup needs the exact name, so "fsx" finds nothing.
  EXPECT_EQ(app.value().find_plugin("fsx"), nullptr);
}

// The built-in grants give the file-system plug-in a global scope and the dialog plug-in none.
TEST(AppBuilder, SetsEachPluginUpWithItsGlobalScopeFromTheGrants) {
  std::vector<std::string> log;
  auto dialog = std::make_unique<RecordingPlugin>("dialog", log);
  auto fs = std::make_unique<RecordingPlugin>("fs", log);
  // References are taken before the unique pointers move into the builder. The plug-ins live on
  // inside the built app, so the references stay valid while `app` exists.
  const RecordingPlugin& dialog_seen = *dialog;
  const RecordingPlugin& fs_seen = *fs;
  AppBuilder builder;
  builder.plugin(std::move(dialog)).plugin(std::move(fs));
  auto app = builder.build(build_context_without_page());
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_EQ(dialog_seen.given_scope, nullptr);
  ASSERT_NE(fs_seen.given_scope, nullptr);
  // Compared by value with the resolver's global "fs" scope, because the plug-in was handed a
  // pointer to that scope.
  EXPECT_EQ(*fs_seen.given_scope, *app.value().context.resolver.global_scope("fs"));
}

TEST(AppBuilder, RefusesAPluginThatFailsOrIsRegisteredTwice) {
  std::vector<std::string> log;
  {
    AppBuilder builder;
    builder.plugin(std::make_unique<RecordingPlugin>("dialog", log))
        .plugin(std::make_unique<RecordingPlugin>("fs", log, true))
        .plugin(std::make_unique<RecordingPlugin>("shell", log));
    // "fs" fails, so "shell" is never initialised, and the builder's error names the plug-in and
    // repeats its reason.
    auto app = builder.build(build_context_without_page());
    ASSERT_FALSE(app.ok());
    EXPECT_EQ(app.error(), "plug-in fs failed to initialise: settings refused");
    EXPECT_EQ(log.size(), 2u) << "initialisation stops at the failing plug-in";
  }
  {
    AppBuilder builder;
    builder.plugin(std::make_unique<RecordingPlugin>("fs", log)).plugin(std::make_unique<RecordingPlugin>("fs", log));
    auto app = builder.build(build_context_without_page());
    ASSERT_FALSE(app.ok());
    EXPECT_EQ(app.error(), "plug-in fs is registered twice");
  }
  {
    AppBuilder builder;
    // A single "window" plug-in clashes with the core plug-in of the same name, which is always
    // added first.
    builder.plugin(std::make_unique<RecordingPlugin>("window", log));
    auto app = builder.build(build_context_without_page());
    ASSERT_FALSE(app.ok());
    EXPECT_EQ(app.error(), "plug-in window is registered twice") << "a core plug-in's name is taken";
  }
}

TEST(AppBuilder, HandsOverStateHandlerAndATaskRuntime) {
  AppBuilder builder;
  ASSERT_TRUE(builder.manage(std::make_unique<SampleState>()).ok());
  // The builder itself refuses a second value of a type it already manages, before any build.
  EXPECT_FALSE(builder.manage(std::make_unique<SampleState>()).ok());
  int calls = 0;
  // The handler reports whether the managed state reached it through the services.
  builder.invoke_handler([&calls](CommandCall&, CommandServices& services) {
    ++calls;
    return services.state.contains<SampleState>();
  });
  auto app = builder.build(build_context_without_page());
  ASSERT_TRUE(app.ok());
  ASSERT_TRUE(app.value().tasks);
  CommandCall call;
  // Command services are built from the app's own state and task runtime, the same pair the router
  // is expected to pass.
  CommandServices services{app.value().state, *app.value().tasks};
  EXPECT_TRUE(app.value().handler(call, services));
  EXPECT_EQ(calls, 1);
}

TEST(AppBuilder, DefaultHandlerHandlesNoName) {
  AppBuilder builder;
  auto app = builder.build(build_context_without_page());
  ASSERT_TRUE(app.ok());
  CommandCall call;
  call.command = "set_jwt";
  CommandServices services{app.value().state, *app.value().tasks};
  // The default handler returns false, so no command name counts as handled.
  EXPECT_FALSE(app.value().handler(call, services));
}

TEST(AppBuilder, MakesTheDefaultMenuWithProductNameAboutAndQuit) {
  AppBuilder builder;
  auto app = builder.build(build_context_without_page());
  ASSERT_TRUE(app.ok());
  const MenuModel& menu = app.value().menu;
  EXPECT_EQ(menu.about, (AboutInfo{"Orvessa", "0.1.0"}));
  ASSERT_FALSE(menu.menus.empty());
  const Menu& product = menu.menus.front();
  EXPECT_EQ(product.title, "Orvessa");
  ASSERT_EQ(product.items.size(), 2u);
  // The underscore marks the item's mnemonic character, and the product name fills both the menu
  // title and the About label.
  EXPECT_EQ(product.items[0].label, "_About Orvessa");
  EXPECT_EQ(product.items[0].action, MenuAction::about);
  EXPECT_EQ(product.items[1].action, MenuAction::quit);
  // Quit carries the Control+Q accelerator. About has none checked here.
  EXPECT_EQ(product.items[1].accelerator, "<Control>q");
  std::vector<std::string> titles;
  for (const auto& m : menu.menus) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Orvessa", "_Edit", "_View", "_Window", "_Help"}));
}

}  // namespace
}  // namespace orvessa
