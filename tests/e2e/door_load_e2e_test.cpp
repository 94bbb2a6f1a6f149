// 32 callers at once, each over a socket of its own with an alias of its
// own, all saving at the same moment.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "apply/app_file.h"
#include "e2e/door_model.h"
#include "e2e/door_session.h"
#include "support/headless.h"
#include "screen/console.h"
#include "state/context.h"
#include "shell/program.h"
#include "state/settings.h"

namespace vorn::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCallers = 32;

// The milliseconds of pause the program asks for after `before` until it
// waits for a key again after `after`: the nominal time of the effects
// between.
long long nominalMs(const std::string& before, const std::string& after) {
  auto total = [](const std::string& keys) {
    HeadlessPlatform platform(keys);
    Console console(platform);
    auto files = makeSystemFileLayer();
    Context context(console, *files, buildSettings());
    context.doorMode = true;
    context.restrictedNames = true;
    context.saveDirectory = "/nonexistent";
    try {
      runVornapp(context);
    } catch (const KeysExhausted&) {
    }
    long long ms = 0;
    for (const auto& p : platform.pauses) ms += p.ms;
    return ms;
  };
  return total(before + after) - total(before);
}

struct Caller {
  std::unique_ptr<DoorSession> session;
  std::string handle;
  std::string folder;
  Clock::time_point sent;
  long long effectsMs = 0;  // time spent in the timed stretches
};

// Pumps every session until the condition holds for each.
bool allReach(std::vector<Caller>& callers, const std::function<bool(DoorSession&)>& condition,
              const std::string& text, bool timeIt) {
  std::vector<bool> done(callers.size(), false);
  const auto end = Clock::now() + 60s;
  for (;;) {
    bool all = true;
    auto readAll = [&] {
      for (Caller& c : callers) c.session->readRaw();
    };
    readAll();
    for (std::size_t i = 0; i < callers.size(); ++i) {
      if (done[i]) continue;
      DoorSession& s = *callers[i].session;
      const auto when = s.catchUp([&] { return condition(s); });
      readAll();  // the pieces' times stay those of their arrival
      if (when) {
        done[i] = true;
        if (timeIt)
          callers[i].effectsMs += std::chrono::duration_cast<std::chrono::milliseconds>(*when - callers[i].sent).count();
      } else {
        all = false;
      }
    }
    if (all) return true;
    if (Clock::now() > end) {
      for (std::size_t i = 0; i < callers.size(); ++i)
        if (!done[i]) ADD_FAILURE() << callers[i].handle << " never shows " << text << "\n" << callers[i].session->dump();
      return false;
    }
    poll(nullptr, 0, 1);
  }
}

bool allShow(std::vector<Caller>& callers, int y, const std::string& text, bool timeIt) {
  return allReach(
      callers, [&](DoorSession& s) { return s.rowText(y).find(text) != std::string::npos; }, text, timeIt);
}

void sendAll(std::vector<Caller>& callers, const std::string& keys) {
  for (Caller& c : callers) {
    c.sent = Clock::now();
    c.session->send(keys);
  }
}

TEST(DoorLoadE2e, ThirtyTwoCallersSaveAtTheSameMoment) {
  TempDir dir;
  std::vector<Caller> callers(kCallers);
  for (int i = 0; i < kCallers; ++i) {
    Caller& c = callers[static_cast<std::size_t>(i)];
    c.handle = "Caller " + std::to_string(i);
    c.folder = "Caller~20" + std::to_string(i);
    DoorSessionOptions o;
    o.link = DoorLinkKind::Socket;
    o.workdir = dir.path + "/node" + std::to_string(i);
    ASSERT_EQ(::mkdir(o.workdir.c_str(), 0700), 0);
    o.alias = c.handle;
    o.extraArgs = {"--dir", dir.path + "/apps"};
    c.session = std::make_unique<DoorSession>(o);
  }
  // The question at rest: faded in to its last colours.
  const ScreenImage question = doorModelAfter("").page;
  ASSERT_TRUE(allReach(
      callers, [&](DoorSession& s) { return s.matches(question, 1, 1, true); }, "the question", false));
  // The timed stretches: the main screen's curtain, then the form's.
  const long long nominal = nominalMs("", "y\r") + nominalMs("y\r", "\r\r");
  sendAll(callers, "y\r");
  ASSERT_TRUE(allShow(callers, 2, "Apply as...", true));
  sendAll(callers, "\r\r");
  ASSERT_TRUE(allShow(callers, 2, "Artist Application", true));

  for (Caller& c : callers) {
    c.session->send(c.handle + "\r");
    for (int f = 0; f < 13; ++f) c.session->send("\r");
    for (int a = 0; a < 5; ++a) c.session->send("n\r");
    for (int l = 0; l < 7; ++l) c.session->send("\r");
  }
  ASSERT_TRUE(allShow(callers, 2, "Yes, Save this Application !", false));
  sendAll(callers, "\r");
  ASSERT_TRUE(allShow(callers, 2, "Enter filename to save to", false));
  sendAll(callers, "joe\r");
  ASSERT_TRUE(allShow(callers, 2, "Saving JOE.VAF...Done.", false));

  for (Caller& c : callers) {
    SCOPED_TRACE(c.handle);
    const std::string file = dir.read("apps/" + c.folder + "/JOE.VAF");
    ASSERT_EQ(file.size(), kApplicationFileBytes);
    std::string handle;
    for (int x = 16; x < 16 + static_cast<int>(c.handle.size()); ++x) handle += file[62 + cellOffset(x, 7)];
    EXPECT_EQ(handle, c.handle) << "its own handle";
    EXPECT_LE(c.effectsMs, nominal * 110 / 100) << "nominal " << nominal << " ms";
    c.session->send("\x03");
  }
  long long slowest = 0;
  for (const Caller& c : callers) slowest = std::max(slowest, c.effectsMs);
  RecordProperty("nominal_ms", static_cast<int>(nominal));
  RecordProperty("slowest_ms", static_cast<int>(slowest));
  for (Caller& c : callers) EXPECT_EQ(c.session->exitCode(), 255);
  std::size_t vafs = 0;
  for (const std::string& f : dir.files()) vafs += f.size() > 4 && f.substr(f.size() - 4) == ".VAF";
  EXPECT_EQ(vafs, static_cast<std::size_t>(kCallers)) << "none lost, none extra";
}

}  // namespace
}  // namespace vorn::e2e
