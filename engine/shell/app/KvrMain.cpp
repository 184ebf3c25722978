// The kvr executable: the engine on the Qt window layer, on a desktop or headless.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/shell/Engine.h"
#include "engine/shell/LaunchOptions.h"
#include "platform/ui/BoxResponder.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"

int main(int argc, char** argv) {
  LaunchOptions options;
  std::string why;
  if (!options.Parse(std::vector<std::string>(argv + 1, argv + argc), why)) {
    std::fprintf(stderr, "kvr: %s\n%s", why.c_str(), LaunchOptions::Usage());
    return 2;
  }
  kvr::ui::QtWindowHost host(argc, argv, options.headless);
  kvr::ui::WindowSystem windows(host);
  kvr::ui::WindowSystem::SetCurrent(&windows);
  host.Attach(windows);

  int32_t answer = kvr::ui::BoxResponder::kDefaultButton;
  (void)kvr::ui::BoxResponder::ParseAnswer(options.boxAnswer, answer);
  kvr::ui::BoxResponder responder(answer);
  for (const std::string& rule : options.boxRules) (void)responder.AddRuleText(rule);
  if (options.headless) {
    responder.EchoTo(stderr);
    windows.SetBoxResponder(
        [&responder](const kvr::ui::BoxRequest& box) { return responder.Respond(box); });
  }
  kvr::ui::FramePresenter presenter;
  host.SetPresenter(presenter);
  if (!options.frameDumpFolder.empty()) host.DumpFramesTo(options.frameDumpFolder);

  Engine::Settings settings;
  settings.gameFolder = options.gameFolder;
  settings.timeLimitMs = options.timeLimitMs;
  settings.frameLimit = options.frameLimit;
  settings.presenter = &presenter;
  Engine engine(windows, settings);
  const int code = engine.Run();
  kvr::ui::WindowSystem::SetCurrent(nullptr);
  return code;
}
