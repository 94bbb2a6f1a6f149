// The caller's way through the artist application form to the save
// question, the same for a terminal session and a door session.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vorn::e2e {

// Every field filled in (the handle as handleKeys), each ended with enter;
// use under ASSERT_NO_FATAL_FAILURE.
template <typename Session>
void toTheSaveQuestion(Session& s, const std::string& enter = "\r", const std::string& handleKeys = "Zeb Quarrow") {
  ASSERT_TRUE(s.waitForText("Do you wear sportshoes"));
  s.send("y" + enter);
  ASSERT_TRUE(s.waitForText("Apply as..."));
  s.send(enter + enter);
  ASSERT_TRUE(s.waitForText("Artist Application"));
  s.send(handleKeys + enter);
  for (const char* field : {"Joe Average", "Main St 5", "20095 Hamburg", "HH", "Germany", "19", "VORN", "555-0147",
                            "3", "2", "1", "1", "12", "y", "n", "y", "n", "y"})
    s.send(field + enter);
  for (int line = 1; line <= 7; ++line) s.send("message line " + std::to_string(line) + enter);
  ASSERT_TRUE(s.waitForText("Yes, Save this Application !"));
  s.send(enter);
  ASSERT_TRUE(s.waitForText("Enter filename to save to"));
}

}  // namespace vorn::e2e
