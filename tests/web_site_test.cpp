// The web door's rules from tables: which paths are the page's files,
// which origins may open a call, the call's name, the listening address
// and the command line.
#include <gtest/gtest.h>

#include <ctime>

#include "web/site.h"
#include "web_main.h"

namespace vorn::web {
namespace {

TEST(WebSite, OnlyTheTablesPathsAreFilesWhateverDotsOrEscapesTheyHold) {
  struct Row {
    const char* target;
    const char* served;  // nullptr: not found
  };
  for (const Row& r : std::initializer_list<Row>{
           {"/", "/"},
           {"/?utm=1", "/"},
           {"/xterm.js", "/xterm.js"},
           {"/xterm.css?v=6", "/xterm.css"},
           {"/vornapp.js", "/vornapp.js"},
           {"/vornapp.css", "/vornapp.css"},
           {"/xterm-LICENSE.txt", "/xterm-LICENSE.txt"},
           {"/../../etc/passwd", nullptr},
           {"/%2e%2e/%2e%2e/etc/passwd", nullptr},
           {"/nothing", nullptr},
           {"//xterm.js", nullptr},
           {"/./xterm.js", nullptr},
           {"/%78term.js", nullptr},
           {"/XTERM.JS", nullptr},
           {"/xterm.js/", nullptr},
           {"/xterm.js%00", nullptr},
           {"/door", nullptr},
           {"", nullptr},
           {"xterm.js", nullptr},
           {"/index.html", nullptr},
       }) {
    SCOPED_TRACE(r.target);
    const Asset* a = findAsset(r.target);
    if (r.served == nullptr) {
      EXPECT_EQ(a, nullptr);
    } else {
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->path, r.served);
      EXPECT_FALSE(a->bytes.empty());
    }
  }
}

TEST(WebSite, ThePageAndItsFilesAreBuiltInWithTheirTypes) {
  const Asset* page = findAsset("/");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(mediaType(page->kind), "text/html; charset=utf-8");
  EXPECT_NE(page->bytes.find("Connecting..."), std::string_view::npos);
  const Asset* xterm = findAsset("/xterm.js");
  ASSERT_NE(xterm, nullptr);
  EXPECT_EQ(mediaType(xterm->kind), "text/javascript; charset=utf-8");
  EXPECT_GT(xterm->bytes.size(), 100000u) << "the whole of xterm.js";
  EXPECT_EQ(mediaType(findAsset("/xterm.css")->kind), "text/css; charset=utf-8");
  EXPECT_NE(findAsset("/xterm-LICENSE.txt")->bytes.find("The xterm.js authors"), std::string_view::npos);
  EXPECT_NE(findAsset("/vornapp.js")->bytes.find("The call has ended. Reload to call again."), std::string_view::npos);
}

TEST(WebSite, ACallComesOnlyFromThePagesOwnOriginOrAListedOne) {
  const std::vector<std::string> listed = {"https://vorn.example", "http://Board.Example:8080/"};
  struct Row {
    const char* origin;
    const char* host;
    bool allowed;
  };
  for (const Row& r : std::initializer_list<Row>{
           {"http://127.0.0.1:8023", "127.0.0.1:8023", true},
           {"https://127.0.0.1:8023", "127.0.0.1:8023", true},  // behind a TLS proxy
           {"HTTP://LOCALHOST:8023", "localhost:8023", true},
           {"http://127.0.0.1:8023/", "127.0.0.1:8023", true},
           {"http://127.0.0.1:8024", "127.0.0.1:8023", false},
           {"http://elsewhere.example", "127.0.0.1:8023", false},
           {"http://127.0.0.1", "127.0.0.1:8023", false},
           {"null", "127.0.0.1:8023", false},
           {"", "127.0.0.1:8023", false},
           {"", "", false},
           {"http://", "", false},
           {"ws://127.0.0.1:8023", "127.0.0.1:8023", false},
           {"http://127.0.0.1:8023@evil.example", "127.0.0.1:8023", false},
           {"http://127.0.0.1:8023/x", "127.0.0.1:8023", false},
           {"https://vorn.example", "127.0.0.1:8023", true},
           {"https://vorn.example.evil", "127.0.0.1:8023", false},
           {"http://vorn.example", "127.0.0.1:8023", false},
           {"http://board.example:8080", "127.0.0.1:8023", true},
       }) {
    SCOPED_TRACE(std::string(r.origin) + " at " + r.host);
    EXPECT_EQ(originAllowed(r.origin, r.host, listed), r.allowed);
  }
}

TEST(WebSite, ACallsNameIsItsDateTimeAndARandomPart) {
  std::tm t{};
  t.tm_year = 127;
  t.tm_mon = 0;
  t.tm_mday = 3;
  t.tm_hour = 14;
  t.tm_min = 25;
  t.tm_sec = 1;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  EXPECT_EQ(callName(when, 0x3f9c01abu), "20270103-142501-3f9c01ab");
  EXPECT_EQ(callName(when, 0), "20270103-142501-00000000");
  EXPECT_NE(callName(when, 1), callName(when, 2));
}

TEST(WebSite, TheListeningAddress) {
  struct Row {
    const char* text;
    bool ok;
    const char* address;
    int port;
  };
  for (const Row& r : std::initializer_list<Row>{
           {"8023", true, "127.0.0.1", 8023},
           {"0", true, "127.0.0.1", 0},
           {"0.0.0.0:80", true, "0.0.0.0", 80},
           {"[::1]:8023", true, "::1", 8023},
           {"65535", true, "127.0.0.1", 65535},
           {"65536", false, "", 0},
           {"", false, "", 0},
           {"-1", false, "", 0},
           {"80a", false, "", 0},
           {"localhost:80", false, "", 0},
           {"::1:80", false, "", 0},
           {"1.2.3:80", false, "", 0},
           {"127.0.0.1:", false, "", 0},
       }) {
    SCOPED_TRACE(r.text);
    const auto a = parseListenAddress(r.text);
    ASSERT_EQ(a.has_value(), r.ok);
    if (!r.ok) continue;
    EXPECT_EQ(a->address, r.address);
    EXPECT_EQ(a->port, r.port);
  }
}

TEST(WebOptions, TheCommandLine) {
  auto ok = parseWebArguments({"--web", "0.0.0.0:8023", "--dir", "/srv/v", "--callers", "2", "--origin",
                               "https://vorn.example", "--idle=3", "--log", "/tmp/l", "--notify", "mail-me"});
  ASSERT_TRUE(std::holds_alternative<WebOptions>(ok)) << std::get<std::string>(ok);
  const WebOptions& o = std::get<WebOptions>(ok);
  EXPECT_EQ(o.listen.address, "0.0.0.0");
  EXPECT_EQ(o.listen.port, 8023);
  EXPECT_EQ(o.dir, "/srv/v");
  EXPECT_EQ(o.callers, 2);
  EXPECT_EQ(o.origins, std::vector<std::string>{"https://vorn.example"});
  EXPECT_EQ(o.idleMinutes, 3);
  EXPECT_EQ(o.logFile, "/tmp/l");
  EXPECT_EQ(o.notifyProgram, "mail-me");
  EXPECT_EQ(std::get<WebOptions>(parseWebArguments({"--web", "8023"})).callers, 32) << "the default";

  struct Bad {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Bad& b : std::initializer_list<Bad>{
           {{"--web"}, "vornapp: --web needs [ADDR:]PORT"},
           {{"--web", "http://x"}, "vornapp: --web wants [ADDR:]PORT (a port of 0 to 65535), not \"http://x\""},
           {{"--web", "1", "2"}, "vornapp: --web takes one [ADDR:]PORT, not also \"2\""},
           {{"--web", "1", "--callers", "0"}, "vornapp: --callers wants a number from 1 to 1000, not \"0\""},
           {{"--web", "1", "--callers", "x"}, "vornapp: --callers wants a number from 1 to 1000, not \"x\""},
           {{"--web", "1", "--origin", "elsewhere.example"},
            "vornapp: --origin wants scheme://host[:port], not \"elsewhere.example\""},
           {{"--web", "1", "--idle", "0"}, "vornapp: --idle wants minutes (more than 0, at most 1440), not \"0\""},
           {{"--web", "1", "--dir"}, "vornapp: --dir needs a value"},
           {{"--web", "1", "--telnet", "no"}, "vornapp: unknown web option --telnet"},
       }) {
    const auto r = parseWebArguments(b.args);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << b.says;
    EXPECT_EQ(std::get<std::string>(r), b.says);
  }
}

}  // namespace
}  // namespace vorn::web
