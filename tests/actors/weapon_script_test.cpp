// The weapon model: the ammunition rules, its clips played by name, the zoom motion with the
// camera's field of view, both reloads as timed sequences, the minigun's barrels, and hiding.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "actors/weapon_script.h"
#include "combat/gamecamera_script.h"
#include "content/scene_parts.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

// The kind words are the data's, compared exactly: a word in another case is a plain gun.
TEST(WeaponKind, EachKindWordIsItsKindAndAnyOtherWordAPlainGun) {
  // The spellings are mixed as in the data: some words all in capitals, some not. "bow" and "Bow "
  // show that neither case nor a trailing blank is forgiven, and "RIFLE" that a real weapon type
  // may have no kind of its own.
  const std::pair<const char*, WEAPON_KIND> cases[] = {
      {"REVOLVER", WEAPON_KIND::REVOLVER},         {"PUMPSHOTGUN", WEAPON_KIND::PUMPSHOTGUN},
      {"AUTOSHOTGUN", WEAPON_KIND::AUTOSHOTGUN},   {"Minigun", WEAPON_KIND::Minigun},
      {"Flamethrower", WEAPON_KIND::Flamethrower}, {"Launcher", WEAPON_KIND::Launcher},
      {"RPG", WEAPON_KIND::RPG},                   {"Bow", WEAPON_KIND::Bow},
      {"Grenade", WEAPON_KIND::Grenade},           {"RIFLE", WEAPON_KIND::OTHER},
      {"bow", WEAPON_KIND::OTHER},                 {"Bow ", WEAPON_KIND::OTHER},
      {"", WEAPON_KIND::OTHER},
  };
  for (const auto& [word, kind] : cases) EXPECT_EQ(Weapon_Kind_Of(word), kind) << '"' << word << '"';
  // The model reads its word when it is made.
  Engine engine;
  WEAPON_Script* w = nullptr;
  {
    Engine::Build build(engine);  // configured before its creation hook, as content does
    w = &engine.create("Gun").add<WEAPON_Script>();
    w->Weapon_Type = "Minigun";
  }
  // Read only after the scope has closed, since the creation hook that turns the word into a kind
  // runs when the build ends. A Weapon_Type set later than that would come too late for it.
  EXPECT_EQ(w->Weapon_Kind, WEAPON_KIND::Minigun);
}

TEST(WeaponAmmo, FirstMagazineComesFromTheDayStartReserve) {
  struct Case {
    int magazine_max, reserve;
    int magazine_after, reserve_after;
  };
  // A reserve that covers the magazine fills it and is not reduced, even when both are 100. A
  // smaller one goes in whole: a magazine of 150 with 100 in reserve starts with 100 and leaves 0.
  for (Case c : {Case{30, 100, 30, 100}, Case{100, 100, 100, 100}, Case{150, 100, 100, 0}, Case{12, 5, 5, 0}}) {
    WEAPON_Script w;
    w.Magazine_MAX = c.magazine_max;
    w.Totoal_Bullet = c.reserve;
    // The three states are set away from their resting values, so that the checks below can only
    // pass if Weapon_Init resets them.
    w.Zoom_State = ZOOM_STATE::ZOOM_IN;
    w.Reload_State = RELOAD_STATE::RELOADING;
    w.MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::ROTATING;
    w.Weapon_Init();
    EXPECT_EQ(w.Magazine_NOW, c.magazine_after) << "magazine " << c.magazine_max;
    EXPECT_EQ(w.Totoal_Bullet, c.reserve_after) << "magazine " << c.magazine_max;
    EXPECT_EQ(w.Zoom_State, ZOOM_STATE::ZOOM_OUT);
    EXPECT_EQ(w.Reload_State, RELOAD_STATE::IDLE);
    EXPECT_EQ(w.MiniGun_Barrels_State, MINIGUN_BARRELS_STATE::IDLE);
  }
}

TEST(WeaponAmmo, RefillsFillTheMagazineWhileTheReserveCoversTheNeed) {
  WEAPON_Script w;
  w.Magazine_MAX = 30;
  w.Totoal_Bullet = 100;
  w.Weapon_Init();
  // Five rounds fire 150 bullets from a reserve of 100, more than it could give if refills were
  // taken out of it.
  for (int round = 0; round < 5; ++round) {
    for (int shot = 0; shot < 30; ++shot) w.Bullet_Minus();
    ASSERT_EQ(w.Magazine_NOW, 0);
    w.Magazine_Reload_Init();
    EXPECT_EQ(w.Magazine_NOW, 30);
    EXPECT_EQ(w.Totoal_Bullet, 100) << "the reserve is not reduced by the need";
  }
  // A partial refill: 7 fired, 7 needed, still nothing taken from the reserve.
  for (int shot = 0; shot < 7; ++shot) w.Bullet_Minus();
  w.Magazine_Reload_Init();
  EXPECT_EQ(w.Magazine_NOW, 30);
  EXPECT_EQ(w.Totoal_Bullet, 100);
}

TEST(WeaponAmmo, RefillShortOfTheNeedEmptiesTheReserve) {
  WEAPON_Script w;
  w.Magazine_MAX = 30;
  w.Magazine_NOW = 10;
  w.Totoal_Bullet = 5;
  // The magazine needs 30 - 10 = 20 and the reserve has 5, so all 5 go in: 10 + 5 = 15.
  w.Magazine_Reload_Init();
  EXPECT_EQ(w.Magazine_NOW, 15);
  EXPECT_EQ(w.Totoal_Bullet, 0);
  // With the reserve gone a refill adds nothing.
  w.Magazine_Reload_Init();
  EXPECT_EQ(w.Magazine_NOW, 15);
  EXPECT_EQ(w.Totoal_Bullet, 0);
}

TEST(WeaponAmmo, ShotAtAnEmptyMagazineStaysAtZero) {
  WEAPON_Script w;
  w.Magazine_MAX = 2;
  // One bullet and three shots: the first takes the count to 0, and the other two must not take it
  // below.
  w.Magazine_NOW = 1;
  w.Bullet_Minus();
  w.Bullet_Minus();
  w.Bullet_Minus();
  EXPECT_EQ(w.Magazine_NOW, 0);
}

TEST(WeaponView, HiddenModelRunsNoTick) {
  // A second component on the same object: it shows that hiding stops the whole object and not
  // just the weapon script.
  struct Counter : Component {
    int ticks = 0;
    void tick() override { ++ticks; }
  };
  Engine engine;
  SceneObject& model = engine.create("Pistol");
  auto& w = model.add<WEAPON_Script>();
  auto& counter = model.add<Counter>();
  w.Weapon_View(false);
  engine.run_frames(3);
  EXPECT_FALSE(model.live());
  EXPECT_EQ(counter.ticks, 0);
  w.Weapon_View(true);
  engine.run_frames(3);
  EXPECT_TRUE(model.live());
  // Exactly three, one for each frame shown; the frames missed while hidden are not made up for.
  EXPECT_EQ(counter.ticks, 3);
}

// ---------------------------------------------------------------------------------------------
// The models as the game makes them, with their glTF clips, in front of a camera of their own.

constexpr float kFrame = 1.0f / 60;

// All models hang under one holder and share one camera rig, and the tests drive them by setting
// state fields and stepping the engine. The objects are the engine's; the pointers kept here are
// only for looking them up.
class WeaponModel : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneObject& holder = engine.create("Weapon_Holder");
    auto built = content::build_weapon_models(engine, holder);
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests can rely on
    // the models and the camera being there.
    ASSERT_TRUE(built.ok()) << built.reason();
    models = *built;
    ASSERT_EQ(models.size(), 37u);
    {
      // While the build is open no creation hook runs, so the camera script has its rotation
      // object, eye and camera component before its own hook looks at them.
      Engine::Build build(engine);
      SceneObject& rig = engine.create("Game_Camera");
      SceneObject& eye = engine.create("Main_Camera", &rig);
      camera = &rig.add<GAMECAMERA_Script>();
      camera->Camera_Rotation_OJ = &engine.create("Camera_Rotation", &rig);
      camera->Camera_Transform = &eye;
      camera->Camera_Component = &eye.add<Camera>();
    }
    // Every model is given the camera, not just the one a test shows, because the zoom reads and
    // sets the field of view through it.
    for (SceneObject* m : models) m->get<WEAPON_Script>()->Camera_Script = camera;
  }
  // The first model of that kind, set up for a day and shown.
  WEAPON_Script& show(const std::string& kind) {
    for (SceneObject* m : models) {
      auto* w = m->get<WEAPON_Script>();
      if (w->Weapon_Type != kind) continue;
      // Weapon_Init fills the magazine from this reserve, so both must be set before it is called.
      // A magazine of up to 100 starts full, with the reserve still at 100.
      w->Totoal_Bullet = 100;
      w->Magazine_NOW = 0;
      w->Weapon_Init();
      w->Weapon_View(true);
      return *w;
    }
    ADD_FAILURE() << "no model of kind " << kind;
    // The function returns a reference and there is no model to refer to, so the run ends here.
    std::abort();
  }
  // Steps until `done` holds, at most `limit` frames; the game seconds it took, or -1.
  template <class F>
  double seconds_until(F done, int limit = 600) {
    const double start = engine.time();
    // Each round steps first and checks afterwards, so a condition that already holds still costs
    // one frame. The default limit of 600 frames is ten seconds; the -1 after it fails the checks
    // made on the result.
    for (int i = 0; i < limit; ++i) {
      engine.step(kFrame);
      if (done()) return engine.time() - start;
    }
    return -1;
  }

  // The rig here has no controller to find, which it says.
  test::LogCapture log;
  // Declared after the log, so it is made later and destroyed earlier: the capture covers the
  // engine's whole life.
  Engine engine;
  std::vector<SceneObject*> models;
  GAMECAMERA_Script* camera = nullptr;
};

TEST_F(WeaponModel, ClipsPlayByNameAtTheirSpeedAndPauseWhereTheyAre) {
  WEAPON_Script& w = show("PISTOL");
  ClipAnimator* clips = w.Animation_Component.get();
  ASSERT_NE(clips, nullptr);
  EXPECT_EQ(&clips->object(), &w.object()) << "on the model's own object";
  // The length is given in game time, so it shrinks as the speed grows: a clip of 2 seconds at
  // speed 2 lasts 1.
  EXPECT_FLOAT_EQ(w.Animation_Length("Fire", w.Fire_Speed), clips->length("Fire") / w.Fire_Speed);

  w.Animation_Play("Reload", 2);
  EXPECT_EQ(w.Now_Animation_Name, "Reload");
  EXPECT_FLOAT_EQ(clips->speed("Reload"), 2);
  const float length = w.Animation_Length("Reload", 2);
  // 30 frames are half a second, the time subtracted from the length further down.
  engine.run_frames(30);
  ASSERT_TRUE(w.Animation_isPlaying("Reload"));
  w.Animation_Pause();
  const float held = clips->time("Reload");
  engine.run_frames(120);
  // A paused clip still counts as playing, so code that waits for isPlaying to turn false waits
  // through a pause.
  EXPECT_TRUE(w.Animation_isPlaying());
  EXPECT_FLOAT_EQ(clips->time("Reload"), held) << "paused where it was";
  w.Animation_Resume();
  // Resuming brings back the speed the clip was started with, not the normal speed of 1.
  EXPECT_FLOAT_EQ(clips->speed("Reload"), 2);
  // The two paused seconds do not count. An end is noticed only at a frame boundary, hence the
  // tolerance of one and a half frames here and in the timings below.
  EXPECT_NEAR(seconds_until([&] { return !w.Animation_isPlaying(); }), length - 0.5, 1.5 * kFrame);
  EXPECT_EQ(log.count(LogLevel::Warning, "channels"), 0) << "every channel moves a node of the model";

  // The shot clip follows the zoom; before the first zoom state there is none.
  struct Case {
    ZOOM_STATE zoom;
    const char* clip;
  };
  const Case cases[] = {{ZOOM_STATE::ZOOM_IDLE, ""}, {ZOOM_STATE::ZOOM_OUT, "Fire"}, {ZOOM_STATE::ZOOM_IN, "Fire_Zoom"}};
  for (Case c : cases) {
    // Stopped before each case, so that a clip left over from the one before cannot be taken for
    // the result.
    clips->stop();
    w.Zoom_State = c.zoom;
    w.Animation_Fire();
    EXPECT_EQ(clips->current_clip(), c.clip);
    if (*c.clip) {
      EXPECT_FLOAT_EQ(clips->speed(c.clip), w.Fire_Speed);
    }
  }
}

TEST_F(WeaponModel, ZoomMovesTheModelAtOneUnitASecondAndEasesTheFieldOfView) {
  WEAPON_Script& w = show("RIFLE");
  SceneObject& o = w.object();
  // Camera and model both start exactly at the zoomed-out values, so that the first frame's
  // movement can be computed.
  camera->Camera_FOV(w.Zoom_OUT_FOV);
  o.set_local_position(w.Zoom_OUT_Position);

  w.Zoom_State = ZOOM_STATE::ZOOM_IN;
  engine.step(kFrame);
  const Vec3 way = w.Zoom_IN_Position - w.Zoom_OUT_Position;
  // The way must be longer than one frame's move of 1/60 unit. On a shorter one the model would
  // arrive in the first step, and the speed could not be measured.
  ASSERT_GT(way.length(), kFrame);
  EXPECT_NEAR((o.local_position() - w.Zoom_OUT_Position).length(), kFrame, 1e-5f);
  // The dot product of two unit vectors is 1 only when they point the same way, so the model moves
  // straight at its target.
  EXPECT_NEAR(Vec3::dot((o.local_position() - w.Zoom_OUT_Position).normalized(), way.normalized()), 1, 1e-4f);
  // The field of view covers a share of the remaining gap, 3 times the frame time: 3/60, or 5
  // percent, in this first frame.
  EXPECT_NEAR(camera->Camera_FOV(), w.Zoom_OUT_FOV + (w.Zoom_IN_FOV - w.Zoom_OUT_FOV) * 3 * kFrame, 1e-4f);

  // A stalled frame (counted as a third of a second) reaches the target in that one tick.
  engine.step(0.5f);
  // A third of a second times 3 is a share of 1, the whole gap, so the value is met exactly and
  // not just approached.
  EXPECT_FLOAT_EQ(camera->Camera_FOV(), w.Zoom_IN_FOV);
  EXPECT_EQ(o.local_position(), w.Zoom_IN_Position);
  EXPECT_EQ(w.Zoom_State, ZOOM_STATE::ZOOM_IN) << "the state stays after the target is reached";

  // Without a zoom state nothing moves.
  w.Zoom_State = ZOOM_STATE::ZOOM_IDLE;
  camera->Camera_FOV(70);
  engine.step(kFrame);
  EXPECT_FLOAT_EQ(camera->Camera_FOV(), 70);
  EXPECT_EQ(o.local_position(), w.Zoom_IN_Position);
}

TEST_F(WeaponModel, MagazineReloadRefillsOnceItsClipHasPlayed) {
  WEAPON_Script& w = show("RIFLE");
  w.Magazine_NOW = 4;
  w.Totoal_Bullet = 10;
  // Setting this state is the request. The next tick takes it up, starts the clip and moves on to
  // RELOADING.
  w.Reload_State = RELOAD_STATE::RELOAD_START;
  engine.step(kFrame);
  EXPECT_EQ(w.Reload_State, RELOAD_STATE::RELOADING);
  EXPECT_TRUE(w.Animation_isPlaying("Reload"));
  EXPECT_FLOAT_EQ(w.Animation_Component->speed("Reload"), w.Reload_Speed);
  const double took = seconds_until([&] { return w.Reload_State == RELOAD_STATE::RELOAD_END; });
  EXPECT_NEAR(took, w.Animation_Length("Reload", w.Reload_Speed), 1.5 * kFrame);
  // The 10 bullets in reserve are fewer than the magazine lacks, so all of them go in: 4 + 10 =
  // 14.
  EXPECT_EQ(w.Magazine_NOW, 14);
  EXPECT_EQ(w.Totoal_Bullet, 0);
}

TEST_F(WeaponModel, PumpReloadPlaysItsClipsFastButWaitsEachOnesFullLength) {
  WEAPON_Script& w = show("PUMPSHOTGUN");
  w.Reload_Speed = 2;
  w.Magazine_NOW = 0;
  w.Reload_State = RELOAD_STATE::RELOAD_START;
  const std::vector<std::string> steps = {"Reload_1", "Reload_2", "Reload_3"};
  // Game seconds at which each clip was first seen playing and first seen over.
  std::map<std::string, double> began, over;
  double done = -1;
  // Watches every frame until the reload ends, for at most ten seconds; the ASSERT on `done`
  // afterwards catches a reload that never does.
  for (int i = 0; i < 600 && done < 0; ++i) {
    engine.step(kFrame);
    for (const std::string& c : steps) {
      const bool playing = w.Animation_isPlaying(c);
      if (playing && !began.count(c)) {
        began[c] = engine.time();
        EXPECT_FLOAT_EQ(w.Animation_Component->speed(c), 2) << c;
      }
      // A clip counts as over only once it has been seen playing, since before its turn it is not
      // playing either.
      if (!playing && began.count(c) && !over.count(c)) over[c] = engine.time();
    }
    if (w.Reload_State == RELOAD_STATE::RELOAD_END) {
      done = engine.time();
    } else {
      EXPECT_EQ(w.Magazine_NOW, 0) << "refilled only at the end";
    }
  }
  ASSERT_EQ(began.size(), 3u);
  ASSERT_GT(done, 0);
  for (size_t k = 0; k < steps.size(); ++k) {
    const std::string& c = steps[k];
    SCOPED_TRACE(c);
    const double full = w.Animation_Length(c, 1);
    ASSERT_TRUE(over.count(c));
    EXPECT_NEAR(over[c] - began[c], full / 2, 1.5 * kFrame) << "played at double speed";
    // A step ends where the next clip begins, and the last one where the reload ends.
    const double next = k + 1 < steps.size() ? began[steps[k + 1]] : done;
    // With a speed of 2, a clip of 1 second plays for half a second and is then followed by half a
    // second of waiting. A higher Reload_Speed thus changes the look of this reload, not its
    // duration.
    EXPECT_NEAR(next - began[c], full, 1.5 * kFrame) << "yet the step lasts the clip's full length";
  }
  EXPECT_EQ(w.Magazine_NOW, w.Magazine_MAX);
}

TEST_F(WeaponModel, HidingTheModelDropsItsReloadWithoutBullets) {
  WEAPON_Script& w = show("PISTOL");
  w.Magazine_NOW = 0;
  w.Reload_State = RELOAD_STATE::RELOAD_START;
  engine.run_frames(10);
  ASSERT_EQ(w.Reload_State, RELOAD_STATE::RELOADING);
  w.Weapon_View(false);
  w.Weapon_View(true);  // shown again in the same frame: the reload is still gone
  // Waits half a second longer than the clip, so a reload that had survived the hiding would have
  // finished by now.
  engine.run_seconds(w.Animation_Length("Reload", w.Reload_Speed) + 0.5f);
  // Hiding drops the running sequence but not the state, which stays at RELOADING until something
  // sets it, as Weapon_Init does.
  EXPECT_EQ(w.Reload_State, RELOAD_STATE::RELOADING);
  EXPECT_EQ(w.Magazine_NOW, 0);
}

TEST_F(WeaponModel, MinigunBarrelsSpinUpOverTheirClipAndDownOnRelease) {
  WEAPON_Script& w = show("Minigun");
  w.MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::ROTATE_START;
  engine.step(kFrame);
  EXPECT_TRUE(w.Animation_isPlaying("Fire_1"));
  const double took = seconds_until([&] { return w.MiniGun_Barrels_State == MINIGUN_BARRELS_STATE::ROTATING; });
  // The spin-up waits for Fire_1 at normal speed; Fire_Speed plays no part in it.
  EXPECT_NEAR(took, w.Animation_Length("Fire_1", 1), 1.5 * kFrame);

  w.MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::ROTATE_END;
  // ROTATE_END lasts for a single tick: it starts Fire_3 and falls back to IDLE at once, without
  // waiting for that clip.
  engine.step(kFrame);
  EXPECT_EQ(w.MiniGun_Barrels_State, MINIGUN_BARRELS_STATE::IDLE);
  EXPECT_TRUE(w.Animation_isPlaying("Fire_3"));

  // Let go during a spin-up: it spins down at once, and the spin-up still ends in ROTATING.
  w.MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::ROTATE_START;
  // Five frames start the spin-up but leave it unfinished, so the release falls into the middle of
  // its wait.
  engine.run_frames(5);
  w.MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::ROTATE_END;
  engine.step(kFrame);
  EXPECT_EQ(w.MiniGun_Barrels_State, MINIGUN_BARRELS_STATE::IDLE);
  EXPECT_TRUE(w.Animation_isPlaying("Fire_3"));
  // The helper gives -1 if the state never comes, so any time above 0 shows that the release did
  // not cancel the wait already running.
  EXPECT_GT(seconds_until([&] { return w.MiniGun_Barrels_State == MINIGUN_BARRELS_STATE::ROTATING; }), 0);

  // Another kind leaves its barrels alone.
  WEAPON_Script& rifle = show("RIFLE");
  rifle.MiniGun_Barrels_State = MINIGUN_BARRELS_STATE::ROTATE_START;
  engine.run_frames(60);
  // The request is not even taken up: after a whole second the state still has the value set here.
  EXPECT_EQ(rifle.MiniGun_Barrels_State, MINIGUN_BARRELS_STATE::ROTATE_START);
  EXPECT_FALSE(rifle.Animation_isPlaying());
}

}  // namespace
