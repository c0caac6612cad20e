// The pictures we ship are the engine's of our models as the models are now: the gun list shows
// each entry's gun from assets/pictures/, and the icons under packaging/icons/ are the zombie's
// head, so a changed model or shot that was not followed by make-pictures fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content/gun_pictures.h"
#include "platform/model.h"
#include "platform/picture.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace ud {
namespace {

// Mean difference per channel, 0..255, alpha included; 255 when the sizes differ.
double difference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return 255;
  double d = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) d += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return d / double(a.rgba.size());
}

// Another driver's rounding may move a few edge pixels; a stale picture moves far more.
constexpr double kSamePicture = 1.5;

class GunPictures : public test::GameFixture {};

TEST_F(GunPictures, EveryEntryShowsTheShippedPictureOfItsOwnGunAsTheModelIsNow) {
  GAMEPLAY_Script& g = start_game();
  auto models = content::gun_list_models(*engine, g.Use_Weapon_Index);
  ASSERT_TRUE(models) << models.reason();
  ASSERT_EQ(models->size(), 6u);
  for (size_t i = 0; i < models->size(); ++i) {
    const std::string& model = (*models)[i];
    const std::string path = content::gun_picture_path(model);
    // The list's entry and, for the guns that can be bought, the purchase popup's picture.
    std::vector<std::string> shown = {"Gun_Picture_" + std::to_string(i) + "_Model"};
    if (i > 0) shown.push_back("Gunbuy_Img_" + std::to_string(i - 1) + "_Model");
    for (const std::string& name : shown) {
      SceneObject* o = engine->find(name);
      ASSERT_NE(o, nullptr) << name;
      ASSERT_NE(o->get<Image>(), nullptr) << name;
      EXPECT_EQ(o->get<Image>()->sprite, path) << name;
    }
    auto shipped = read_picture_png(engine->assets_dir() + "/" + path);
    ASSERT_TRUE(shipped) << shipped.reason();
    auto m = load_model(*engine, "models/" + model);
    ASSERT_TRUE(m) << m.reason();
    auto fresh = render_picture(**m, content::gun_shot(**m));
    ASSERT_TRUE(fresh) << fresh.reason();
    EXPECT_LT(difference(*shipped, *fresh), kSamePicture) << path << " is not the picture of " << model
                                                          << " as it is now: run build/make-pictures";
  }
}

TEST(Icons, TheShippedIconsAreTheZombiesHeadAtEverySize) {
  Engine engine;
  auto m = load_model(engine, content::kIconModel);
  ASSERT_TRUE(m) << m.reason();
  for (int size : content::kIconSizes) {
    const std::string path = std::string(UD_SOURCE_DIR) + "/packaging/icons/" + std::to_string(size) + ".png";
    auto shipped = read_picture_png(path);
    ASSERT_TRUE(shipped) << shipped.reason();
    EXPECT_EQ(shipped->width, size) << path;
    EXPECT_EQ(shipped->height, size) << path;
    auto fresh = render_picture(**m, content::icon_shot(size));
    ASSERT_TRUE(fresh) << fresh.reason();
    EXPECT_LT(difference(*shipped, *fresh), kSamePicture) << path << ": run build/make-pictures";
  }
}

}  // namespace
}  // namespace ud
