// The web door in a real browser: Debian's Chromium, headless, on the real
// `vornapp --web`, its terminal's rows read from the page (the DOM rows of
// xterm.js and their colour classes) and held cell for cell against the
// same keys in the terminal mode under libvterm; a form saved through the
// page; two browsers at once; the window sizes a person uses; the block
// and box glyphs joined without seams in a screenshot, pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/e2e_session.h"
#include "e2e/form_steps.h"
#include "e2e/web_session.h"
#include "export_png.h"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  TempDir() {
    char t[] = "/tmp/vornapp-web-XXXXXX";
    path = ::mkdtemp(t);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string path;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The files saved under dir/web, one per call folder.
std::vector<fs::path> savedFiles(const std::string& dir) {
  std::vector<fs::path> out;
  if (!fs::exists(dir + "/web")) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir + "/web"))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The twenty characters at (x, y) of a saved application's form.
std::string cellText(const std::string& file, int x, int y, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += file[62 + ((y - 1) * 80 + (x - 1 + i)) * 2];
  return out;
}

class WebBrowserE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // scripts/test.sh installs Chromium and the driver and says so: there a
    // missing part is a failure, elsewhere (a bare ctest) a skip.
    if (!browser.missing().empty()) {
      const char* required = std::getenv("VORNAPP_BROWSER_REQUIRED");
      if (required != nullptr && std::string(required) == "1") FAIL() << browser.missing();
      GTEST_SKIP() << browser.missing();
    }
  }
  Browser browser;
};

// The page and the terminal mode agree on rows top..bottom once both are
// still (the page read after it is still; the terminal given time to get
// there).
void expectSame(BrowserWindow& w, E2eSession& t, const char* where, int top = 1, int bottom = 25) {
  ASSERT_TRUE(w.waitForStill()) << where;
  const auto page = w.cells();
  std::string why;
  const bool same = t.waitUntil(
      [&] {
        why = firstDifference(page, terminalCells(t), top, bottom);
        return why.empty();
      },
      std::chrono::seconds(10));
  EXPECT_TRUE(same) << where << ": " << why << "\n" << t.dump();
}

// The colours the page paints, against the VGA palette written out here
// (ANSI order: black, red, green, brown, blue, magenta, cyan, grey, then
// the bright ones).
void expectVgaColours(BrowserWindow& w) {
  static const char* kVga[16] = {"rgb(0, 0, 0)",       "rgb(170, 0, 0)",    "rgb(0, 170, 0)",
                                 "rgb(170, 85, 0)",    "rgb(0, 0, 170)",    "rgb(170, 0, 170)",
                                 "rgb(0, 170, 170)",   "rgb(170, 170, 170)", "rgb(85, 85, 85)",
                                 "rgb(255, 85, 85)",   "rgb(85, 255, 85)",  "rgb(255, 255, 85)",
                                 "rgb(85, 85, 255)",   "rgb(255, 85, 255)", "rgb(85, 255, 255)",
                                 "rgb(255, 255, 255)"};
  const std::string painted = w.eval(
      "(() => { const seen = {}; for (const s of document.querySelectorAll('.xterm-rows span')) {"
      " const st = getComputedStyle(s); for (const c of s.classList) {"
      " let m = /^xterm-fg-(\\d+)$/.exec(c); if (m) seen['fg' + m[1]] = st.color;"
      " m = /^xterm-bg-(\\d+)$/.exec(c); if (m) seen['bg' + m[1]] = st.backgroundColor; } }"
      " return Object.entries(seen).map(([k, v]) => k + '=' + v).join(';'); })()");
  int checked = 0;
  std::istringstream in(painted.substr(1, painted.size() - 2));
  for (std::string entry; std::getline(in, entry, ';');) {
    const std::size_t eq = entry.find('=');
    const int index = std::stoi(entry.substr(2, eq - 2));
    ASSERT_LT(index, 16) << entry;
    EXPECT_EQ(entry.substr(eq + 1), kVga[index]) << entry;
    ++checked;
  }
  EXPECT_GE(checked, 6) << "colours seen on the page: " << painted;
}

TEST_F(WebBrowserE2e, TheCallShowsWhatTheTerminalShowsCellForCell) {
  TempDir dir, termDir;
  WebServer server(dir.path);
  ASSERT_GT(server.port(), 0);
  E2eSession term({}, termDir.path);
  auto w = browser.open(server.url());
  ASSERT_TRUE(w);

  ASSERT_TRUE(w->waitForText("Do you wear sportshoes (Y/N) ?")) << server.errors();
  ASSERT_TRUE(term.waitForText("Do you wear sportshoes (Y/N) ?"));
  EXPECT_EQ(w->status(), "") << "the status line is empty while the call is up";
  expectSame(*w, term, "the start-up question");

  w->send("y\r");
  term.send("y\r");
  ASSERT_TRUE(w->waitForText("Apply as..."));
  expectSame(*w, term, "the main screen");
  expectVgaColours(*w);
  fs::create_directories(VORNAPP_ARTEFACT_DIR);
  const std::string shot = std::string(VORNAPP_ARTEFACT_DIR) + "/web-main-screen.png";
  w->screenshot(shot);
  EXPECT_GT(fs::file_size(shot), 10000u) << "the main screen's screenshot";

  // A page: About VORN, The Memberlist (its blinking prompt left out).
  w->send("\x1b[C\r\x1b[B\r");
  term.send("\x1b[C\r\x1b[B\r");
  ASSERT_TRUE(w->waitForText("V.O.R.N. memberlist"));
  ASSERT_TRUE(w->waitForText("Tap ENTER"));
  expectSame(*w, term, "the member list", 1, 24);

  // A gallery picture, after its dissolve.
  w->send("\r");
  term.send("\r");
  ASSERT_TRUE(w->waitForText("Apply as..."));
  expectSame(*w, term, "back on the main screen");
  w->send("\x1b[C\r");
  term.send("\x1b[C\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the dissolve runs 2 s
  ASSERT_TRUE(w->waitForText("Tap ENTER"));
  expectSame(*w, term, "the first gallery picture", 1, 24);
  expectVgaColours(*w);
  w->send("\r");
  term.send("\r");
  ASSERT_TRUE(w->waitForStill());

  // Quit: the pull-down the gallery came from closed, Right twice to Quit,
  // Enter opens it, Enter says Yes.
  ASSERT_TRUE(w->waitForText("Apply as..."));
  expectSame(*w, term, "the main screen after the gallery");
  w->send("\x1b");
  term.send("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a lone Esc, not the start of a key
  ASSERT_TRUE(w->waitForStill());
  w->send("\x1b[C\x1b[C\r");
  term.send("\x1b[C\x1b[C\r");
  ASSERT_TRUE(w->waitForText("Nah"));
  expectSame(*w, term, "the Quit pull-down");
  w->send("\r");
  term.send("\r");
  ASSERT_TRUE(w->waitForText("Thank you for using the VORN Application Maker 3.00"));
  ASSERT_TRUE(w->waitForStatus("The call has ended. Reload to call again."));
  EXPECT_EQ(term.exitCode(), 0);
  EXPECT_TRUE(savedFiles(dir.path).empty()) << "a caller who only looks leaves no file";
  EXPECT_NE(server.errors().find("call ended by quit"), std::string::npos) << server.errors();
}

TEST_F(WebBrowserE2e, AFormFilledInThePageIsSavedInTheCallsOwnFolder) {
  TempDir dir;
  WebServer server(dir.path);
  auto w = browser.open(server.url());
  ASSERT_TRUE(w);
  // The handle typed with the editing keys: Home, Delete, End, Backspace.
  ASSERT_NO_FATAL_FAILURE(toTheSaveQuestion(*w, "\r", "QWeb Handl\x1b[H\x1b[3~\x1b[Fx\x7f" "e"));
  w->send("web\r");
  ASSERT_TRUE(w->waitForText("Saving WEB.VAF...Done."));
  const auto files = savedFiles(dir.path);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "WEB.VAF");
  // DIR/web/<date>-<time>-<random>/WEB.VAF
  const std::string call = files[0].parent_path().filename();
  EXPECT_EQ(files[0].parent_path().parent_path(), fs::path(dir.path) / "web");
  EXPECT_EQ(call.size(), 24u) << call;
  EXPECT_EQ(call[8], '-');
  EXPECT_EQ(call[15], '-');
  const std::string file = slurp(files[0]);
  EXPECT_EQ(file.size(), 4062u);
  EXPECT_EQ(cellText(file, 16, 7, 20), "Web Handle          ");
  // The record names the call and where it came from.
  const std::string record = server.errors();
  EXPECT_NE(record.find("\"" + call + "\": web call " + call + " from 127.0.0.1:"), std::string::npos) << record;
  EXPECT_NE(record.find("saved WEB.VAF at " + files[0].string()), std::string::npos) << record;

  // --list finds it as it finds the boards' callers'.
  {
    std::ofstream(dir.path + "/pw") << "GATEKEEP\n";
    const std::string command = std::string(VORNAPP_BINARY) + " --list " + dir.path + " --password-file " + dir.path +
                                "/pw 2>&1";
    std::string listed;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) listed.append(buf, n);
      ::pclose(p);
    }
    EXPECT_NE(listed.find("web/" + call + "/WEB.VAF"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Web Handle"), std::string::npos) << listed;
  }

  // The program's own viewer shows it, behind the viewing password.
  E2eSession view({"view", files[0].string()}, dir.path);
  ASSERT_TRUE(view.waitForText("Do you wear sportshoes"));
  view.send("y\r");
  ASSERT_TRUE(view.waitForText("password"));
  view.send("GATEKEEP\r");
  EXPECT_TRUE(view.waitForText("Web Handle")) << view.dump();
}

TEST_F(WebBrowserE2e, TwoBrowsersSavingTheSameNameKeepTwoFiles) {
  TempDir dir;
  WebServer server(dir.path);
  auto a = browser.open(server.url());
  auto b = browser.open(server.url());
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->waitForText("Do you wear sportshoes"));
  ASSERT_TRUE(b->waitForText("Do you wear sportshoes"));
  ASSERT_NO_FATAL_FAILURE(toTheSaveQuestion(*a, "\r", "First Caller"));
  ASSERT_NO_FATAL_FAILURE(toTheSaveQuestion(*b, "\r", "Second Caller"));
  a->send("joe\r");
  b->send("joe\r");
  ASSERT_TRUE(a->waitForText("Saving JOE.VAF...Done."));
  ASSERT_TRUE(b->waitForText("Saving JOE.VAF...Done."));
  const auto files = savedFiles(dir.path);
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> handles;
  for (const auto& f : files) {
    EXPECT_EQ(f.filename(), "JOE.VAF");
    handles.push_back(cellText(slurp(f), 16, 7, 20));
  }
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(handles, (std::vector<std::string>{"First Caller        ", "Second Caller       "}));

  // SIGTERM with both calls up: both pages say the call ended.
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(std::chrono::seconds(5)), 0);
  EXPECT_TRUE(a->waitForStatus("The call has ended. Reload to call again.", std::chrono::seconds(5)));
  EXPECT_TRUE(b->waitForStatus("The call has ended. Reload to call again.", std::chrono::seconds(5)));
}

TEST_F(WebBrowserE2e, ThePageFitsTheWindowKeepsTheFocusAndSaysWhenTheCallEnds) {
  TempDir dir;
  WebServer server(dir.path);
  for (auto [width, height] : {std::pair{1280, 800}, std::pair{390, 844}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    auto w = browser.open(server.url(), width, height);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->waitForText("Do you wear sportshoes"));
    // The whole 80x25 terminal inside the window, scaled, not cut.
    const std::string box = w->eval(
        "(() => { const r = document.querySelector('.xterm-screen').getBoundingClientRect();"
        " return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight].map(Math.round).join(' '); })()");
    std::istringstream in(box.substr(1));
    int left, top, right, bottom, iw, ih;
    ASSERT_TRUE(in >> left >> top >> right >> bottom >> iw >> ih) << box;
    EXPECT_GE(left, 0) << box;
    EXPECT_GE(top, 0) << box;
    EXPECT_LE(right, iw) << box;
    EXPECT_LE(bottom, ih) << box;
    // Its cells whole pixels wide: at most a pixel a column short of the
    // window's width where the width is what limits it.
    EXPECT_GE(right - left, std::min(iw - 80, 700)) << "uses the width it has: " << box;
    EXPECT_EQ(w->rows().size(), 25u);
    // The focus is on the terminal, and comes back to it after a click.
    EXPECT_EQ(w->eval("document.activeElement === window.vornTerminal.textarea"), "true");
    w->eval("document.body.click(), document.activeElement.blur(), 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(w->eval("document.activeElement === window.vornTerminal.textarea"), "true");
    // Keys the program does not know reach neither it nor the browser:
    // no reload, no new call, the focus where it was.
    w->eval("window.notReloaded = 1");
    for (const char* key : {"F5", "Control+r", "F1", "Control+s", "Alt+ArrowLeft", "Tab"}) w->press(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(w->eval("window.notReloaded"), "1") << "the page was reloaded";
    EXPECT_EQ(server.calls().size(), 2u) << "one call (and its door), no other";
    EXPECT_EQ(w->rows()[0].rfind("Do you wear sportshoes (Y/N) ? ", 0), 0u) << "nothing typed: " << w->rows()[0];
    EXPECT_EQ(w->eval("document.activeElement === window.vornTerminal.textarea"), "true") << "Tab moved the focus";
    if (width > 1000) {
      w->send("n\r");
      ASSERT_TRUE(w->waitForStatus("The call has ended. Reload to call again."));
      const auto rows = w->rows();
      EXPECT_EQ(rows[0].rfind("Do you wear sportshoes (Y/N) ? N", 0), 0u) << rows[0];
    } else {
      // Ctrl-C is the program's Ctrl-Break, not the browser's copy.
      w->send("\x03");
      ASSERT_TRUE(w->waitForStatus("The call has ended. Reload to call again."));
      EXPECT_NE(server.errors().find("call ended by Ctrl-C"), std::string::npos) << server.errors();
    }
    w->close();
  }
}

TEST_F(WebBrowserE2e, ThePageSaysConnectingUntilTheCallIsUp) {
  TempDir dir;
  WebServer server(dir.path);
  const auto r = browser.command("openheld h1 " + server.url() + " 1280 800");
  ASSERT_TRUE(r.empty()) << r[0];
  BrowserWindow w(browser, "h1");
  EXPECT_EQ(w.status(), "Connecting...");
  EXPECT_EQ(w.eval("document.getElementById('terminal').contains(document.getElementById('status'))"), "false");
  w.close();
}

TEST_F(WebBrowserE2e, AClosedTabEndsItsCallInTheMiddleOfTheDissolve) {
  TempDir dir;
  WebServer server(dir.path);
  auto w = browser.open(server.url());
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->waitForText("Do you wear sportshoes"));
  w->send("y\r");
  ASSERT_TRUE(w->waitForText("Apply as..."));
  ASSERT_TRUE(w->waitForStill());
  EXPECT_EQ(server.calls().size(), 2u) << "the call and its door";
  // Right, Right, Enter: the Ansi Artwork pull-down; Enter: the first
  // picture's dissolve, which runs 2 s.
  w->send("\x1b[C\x1b[C\r");
  ASSERT_TRUE(w->waitForStill());
  w->send("\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  bool prompt = false;
  for (const std::string& row : w->rows()) prompt = prompt || row.find("Tap ENTER") != std::string::npos;
  EXPECT_FALSE(prompt) << "the dissolve was over before the tab closed";
  w->close();
  const auto closed = std::chrono::steady_clock::now();
  while (!server.calls().empty() && std::chrono::steady_clock::now() - closed < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(server.calls().empty()) << "the call's processes are gone within 5 s";
  EXPECT_NE(server.errors().find("call ended by hang-up"), std::string::npos) << server.errors();
}

// The VGA colours in PC order, as the page's cells number them.
constexpr std::uint32_t kPcColour[16] = {0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa,
                                         0xaa5500, 0xaaaaaa, 0x555555, 0x5555ff, 0x55ff55, 0x55ffff,
                                         0xff5555, 0xff55ff, 0xffff55, 0xffffff};

// Glyphs that are the same in every pixel column across the cell (full
// and half blocks, horizontal box lines), and in every pixel row down it
// (full and side half blocks, vertical box lines).
bool sameAcross(char32_t g) { return g == U'█' || g == U'▀' || g == U'▄' || g == U'─' || g == U'═'; }
bool sameDown(char32_t g) { return g == U'█' || g == U'▌' || g == U'▐' || g == U'│' || g == U'║'; }

// No channel of a below b's, but for the odd level lost in blending (a gap
// between two glyphs shows darker, by a tenth or more; where two line
// glyphs overlap a little their anti-aliased edge shows lighter).
bool notDarker(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16})
    if (static_cast<int>((a >> shift) & 255) + 3 < static_cast<int>((b >> shift) & 255)) return false;
  return true;
}

TEST_F(WebBrowserE2e, BlockAndBoxGlyphsJoinWithoutSeams) {
  TempDir dir;
  WebServer server(dir.path);
  fs::create_directories(VORNAPP_ARTEFACT_DIR);
  for (auto [width, height] : {std::pair{1280, 800}, std::pair{390, 844}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    auto w = browser.open(server.url(), width, height);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->waitForText("Do you wear sportshoes"));
    w->send("y\r");
    ASSERT_TRUE(w->waitForText("Apply as..."));
    ASSERT_TRUE(w->waitForStill());
    const auto cells = w->cells();
    ASSERT_EQ(cells.size(), 25u);
    // Where each row's cells are on the screen, in window pixels.
    const std::string box = w->eval(
        "(() => { const rows = [...document.querySelectorAll('.xterm-rows > div')].map(r => r.getBoundingClientRect());"
        " return [rows[0].left, rows[0].width / 80].concat(rows.map(r => r.top), [rows[24].bottom]).join(' '); })()");
    std::istringstream in(box.substr(1));
    double left = 0, cellWidth = 0;
    std::vector<double> edges(26);
    ASSERT_TRUE(in >> left >> cellWidth) << box;
    for (double& e : edges) ASSERT_TRUE(in >> e) << box;
    const std::string shot = VORNAPP_ARTEFACT_DIR "/web-glyphs-" + size + ".png";
    w->screenshot(shot);
    const vorn::testing::PngImage image = vorn::testing::decodePng(slurp(shot));
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    auto px = [&](double x) { return static_cast<int>(x); };
    auto centreX = [&](std::size_t c) { return px(left + (static_cast<double>(c) + 0.5) * cellWidth); };
    auto centreY = [&](std::size_t r) { return px((edges[r] + edges[r + 1]) / 2); };

    // Between the centres of two like neighbours, no pixel column (row) is
    // darker than the one at the first one's centre: no line where they meet.
    int across = 0, down = 0, fills = 0;
    for (std::size_t r = 0; r < 25; ++r) {
      for (std::size_t c = 0; c < cells[r].size(); ++c) {
        const PageCell& cell = cells[r][c];
        if (cell.glyph == U'█') {
          ++fills;
          ASSERT_EQ(image.at(centreX(c), centreY(r)), kPcColour[cell.fg & 15]) << "row " << r + 1 << " column " << c + 1;
        }
        if (c + 1 < cells[r].size() && sameAcross(cell.glyph)) {
          const PageCell& next = cells[r][c + 1];
          if (next.glyph == cell.glyph && next.fg == cell.fg && next.bg == cell.bg) {
            ++across;
            const int x0 = centreX(c);
            for (int y = px(edges[r]) + 1; y < px(edges[r + 1]) - 1; ++y)
              for (int x = x0 + 1; x <= centreX(c + 1); ++x)
                ASSERT_TRUE(notDarker(image.at(x, y), image.at(x0, y)))
                    << "a seam at x " << x << ", y " << y << " between columns " << c + 1 << " and " << c + 2
                    << " of row " << r + 1 << " (see " << shot << ")";
          }
        }
        if (r + 1 < 25 && c < cells[r + 1].size() && sameDown(cell.glyph)) {
          const PageCell& below = cells[r + 1][c];
          if (below.glyph == cell.glyph && below.fg == cell.fg && below.bg == cell.bg) {
            ++down;
            const int y0 = centreY(r);
            for (int x = px(left + c * cellWidth) + 1; x < px(left + (c + 1) * cellWidth) - 1; ++x)
              for (int y = y0 + 1; y <= centreY(r + 1); ++y)
                ASSERT_TRUE(notDarker(image.at(x, y), image.at(x, y0)))
                    << "a seam at x " << x << ", y " << y << " between rows " << r + 1 << " and " << r + 2
                    << " of column " << c + 1 << " (see " << shot << ")";
          }
        }
      }
    }
    // The main screen's big letters and its frame give plenty of both.
    EXPECT_GE(fills, 300);
    EXPECT_GE(across, 200);
    EXPECT_GE(down, 150);
    w->close();
  }
}

}  // namespace
}  // namespace vorn::e2e
