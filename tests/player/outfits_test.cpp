// The outfit table, the worn outfit read from the profile, and `wear`: the saved choice, the
// two movement powers that never stack, and the hat shown on the look.
#include "player/outfits.h"

#include "core/game.h"
#include "greybox/greybox_main.h"
#include "player/qz5_player.h"
#include "player/qz5_visual.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks the outfit table with plain tests and, through a fixture that owns a live Game in a
// temporary home, follows a choice from Outfits::wear to the hero's powers, the save file and the
// hat. The fixture counts the Game's saved signal and reads the file back from disk, so a test can
// tell a real write from a change in memory. A Game becomes the instance when built, and one of
// the plain tests needs that instance to be null. The fixture therefore drops its Game in
// TearDown, before the temporary home goes.
struct OutfitsTest : TempHome {
    std::unique_ptr<Game> game;
    QZ5Player hero;
    int saves = 0;

    void SetUp() override {
        TempHome::SetUp();
        game = std::make_unique<Game>("t_outfits");
        ASSERT_EQ(Game::instance(), game.get());
        game->saved.connect([this] { ++saves; });
    }
    void TearDown() override {
        game.reset();
        TempHome::TearDown();
    }
    // Reads the disk, not game->data, so a choice kept only in memory would show up. The two
    // bracketed results match no outfit id, so a failure tells a missing file from a missing key.
    std::string saved_outfit() const {
        auto path = game->save_path();
        if (!path || !std::filesystem::exists(*path)) return "<no file>";
        eng::Json j = eng::Json::parse(slurp(*path));
        return j.contains("outfit") ? j["outfit"].get<std::string>() : "<absent>";
    }
};

}  // namespace

TEST(OutfitTable, FiveOutfitsInWardrobeOrder) {
    struct Row {
        const char* id;
        const char* name;
    };
    const Row rows[] = {
        {"bucket", "Paisley Bucket Hat"}, {"durag", "Black Durag"},  {"cans", "Halo Cans"},
        {"crown", "Zen 99 Crown"},        {"gold", "Gold Paisley Bucket Hat"},
    };
    // Must stop the test on a mismatch: the loop indexes LIST by the length of rows, and a shorter
    // LIST would be read past its end.
    ASSERT_EQ(Outfits::LIST.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(Outfits::LIST[i].id, rows[i].id);
        EXPECT_EQ(Outfits::LIST[i].name, rows[i].name);
        EXPECT_FALSE(Outfits::LIST[i].power.empty());
        // Compares addresses, so info has to hand back the table's own row and not an equal copy.
        EXPECT_EQ(&Outfits::info(rows[i].id), &Outfits::LIST[i]);
    }
    EXPECT_EQ(Outfits::info("durag").power, "Wave Runner: runs 20% faster.");
    EXPECT_EQ(Outfits::info("gold").power, "Golden Touch: CDs count double and fly to you from 5 m.");
    EXPECT_DOUBLE_EQ(Outfits::DURAG_SPEED, 1.2);
    EXPECT_DOUBLE_EQ(Outfits::BEAM_RANGE, 35.0);
    EXPECT_DOUBLE_EQ(Outfits::MAGNET_RANGE, 5.0);
}

TEST(OutfitTable, UnknownIdsFallBackToTheFirstRow) {
    // Matching is exact: upper case or one trailing space is enough to miss "bucket" or "durag".
    for (const char* id : {"", "tophat", "BUCKET", "durag "}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Outfits::info(id).id, "bucket");
    }
}

TEST(OutfitTable, NoProfileServiceMeansTheBucketHat) {
    ASSERT_EQ(Game::instance(), nullptr);
    EXPECT_EQ(Outfits::current(), "bucket");
    QZ5Player hero;
    Outfits::wear("crown", &hero);  // nothing to save; the powers still apply
    EXPECT_TRUE(hero.can_float);
}

TEST_F(OutfitsTest, AProfileWithoutOutfitWearsTheBucketHat) {
    EXPECT_FALSE(game->data.contains("outfit"));
    EXPECT_EQ(Outfits::current(), "bucket");
    EXPECT_EQ(Outfits::info(Outfits::current()).name, "Paisley Bucket Hat");
}

TEST_F(OutfitsTest, WearSavesAtOnceEveryTime) {
    Outfits::wear("durag", &hero);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(saved_outfit(), "durag");
    EXPECT_EQ(Outfits::current(), "durag");
    Outfits::wear("durag", &hero);  // the same outfit again still rewrites the file
    EXPECT_EQ(saves, 2);
    Outfits::wear("gold", nullptr);  // with no hero at all the choice is still kept
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(saved_outfit(), "gold");
}

TEST_F(OutfitsTest, AnUnknownIdIsStoredAndReportedUnchanged) {
    Outfits::wear("tophat", &hero);
    EXPECT_EQ(saved_outfit(), "tophat");
    EXPECT_EQ(Outfits::current(), "tophat");
    EXPECT_EQ(Outfits::info(Outfits::current()).id, "bucket");
    // The hero gets the powers of the fallback row, which has neither, though the stored id stays
    // "tophat".
    EXPECT_DOUBLE_EQ(hero.speed_mult, 1.0);
    EXPECT_FALSE(hero.can_float);
}

TEST_F(OutfitsTest, PowersNeverStack) {
    struct Step {
        const char* id;
        double speed_mult;
        bool can_float;
    };
    // One hero goes through the rows with no reset between them, so a power left over from the row
    // before would fail the next. Durag to crown must bring 1.2 back to 1.0, and the second durag
    // must give 1.2 again, not 1.44.
    const Step steps[] = {
        {"durag", 1.2, false}, {"crown", 1.0, true}, {"bucket", 1.0, false},
        {"crown", 1.0, true},  {"durag", 1.2, false}, {"gold", 1.0, false},
        {"cans", 1.0, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        Outfits::wear(s.id, &hero);
        EXPECT_EQ(hero.speed_mult, s.speed_mult);  // exactly, not nearly
        EXPECT_EQ(hero.can_float, s.can_float);
    }
}

TEST_F(OutfitsTest, WearShowsTheHatOnTheLook) {
    GreyboxMain::user_args = {"--standin"};
    auto* vis = new QZ5Visual();
    hero.add_child(vis);
    vis->setup(&hero);
    Outfits::wear("crown", &hero, vis);
    ASSERT_NE(vis->_hat, nullptr);
    EXPECT_NE(vis->_hat->find_child("Band", false), nullptr);
    Outfits::wear("cans", &hero, vis);
    // The hat node is still there after the change, but the crown's parts are gone from it.
    EXPECT_EQ(vis->_hat->get_child_count(), 0);
    // The argument list is static, so it would otherwise carry over into later tests of the same
    // process.
    GreyboxMain::user_args.clear();
}
