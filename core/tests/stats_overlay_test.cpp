// stats_overlay_test.cpp: the statistics overlay's commands and the page the
// player keeps, on a player over the stand-in libmpv whose requests are kept.
#include "core/src/player/stats_overlay.h"

#include <gtest/gtest.h>

#include "core/tests/handler_test_support.h"

namespace palomerine::core::player {
namespace {

using namespace std::string_literals;
using testing::CapturingPlayer;
using testing::FakeMpv;
using testing::Texts;

TEST(StatsOverlay, TheShownPageIsToggledOffBeforeAnotherComesOn) {
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  // Turning a page off takes this one command whatever page shows, while turning one on names the
  // page.
  const std::string off = "command script-binding stats/display-stats-toggle";
  const auto on = [](const char* page) { return "command script-binding stats/display-page-"s + page + "-toggle"; };
  // The steps share one player, so their order matters: a row starts from the page that the rows
  // before it left stored. Page "1" then "2" queues off and on, because a toggle for page 2 alone
  // would not put page 1 away. The fourth row finds nothing stored and queues nothing, and the
  // last asks for page 3 again, which goes off and comes back on.
  const struct {
    std::optional<std::string> page;
    base::Failure failure;
    Texts queued;
  } kSteps[] = {
      {"1", std::nullopt, {on("1")}},
      {"2", std::nullopt, {off, on("2")}},
      {std::nullopt, std::nullopt, {off}},
      {std::nullopt, std::nullopt, {}},
      {"5", std::nullopt, {on("5")}},
      {"4", "no such stats page", {}},
      {"", "no such stats page", {}},
      {"10", "no such stats page", {}},
      {"3", std::nullopt, {off, on("3")}},  // the refused requests left page 5 stored
      {"3", std::nullopt, {off, on("3")}},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.page.value_or("none"));
    EXPECT_EQ(player_stats_overlay(*player, step.page), step.failure);
    // take() hands over the kept requests and empties the list, so a row sees its own commands and
    // none from earlier rows.
    EXPECT_EQ(player.take(), step.queued);
  }
  EXPECT_EQ(stats_overlay_commands(std::nullopt, "0").error(), "no such stats page");
}

TEST(StatsOverlay, AnOlderStatsScriptCannotKeepAPageShown) {
  FakeMpv fake;
  // libmpv packs its client API version with the major number in the upper 16 bits, so this is
  // 2.0.
  fake.set_client_api(2u << 16);
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  ASSERT_FALSE(player->api->compat().stats_page_toggles);
  EXPECT_EQ(player_stats_overlay(*player, "1"), "stats pages are not available in this mpv");
  // The page name is checked before the libmpv's abilities, so a bad name gets the same answer on
  // an old and a new player.
  EXPECT_EQ(player_stats_overlay(*player, "4"), "no such stats page");
  EXPECT_EQ(player_stats_overlay(*player, std::nullopt), std::nullopt);  // nothing is shown
  EXPECT_EQ(player.take(), Texts{});
}

}  // namespace
}  // namespace palomerine::core::player
