// Indices of the game's texts in the language tables (111_LanguageFile/<code>/TextData), as
// named constants: the game writes some of them itself (the day, the health) and the scene's
// labels show the rest, so they stand on the game's side and the scene includes them.
//
// Grouped by screen: 0.. main menu, 100.. gun selection, 200.. options, 300.. play screen,
// 400.. game-over and day-result panels, 500.. popups, 600.. the free-gold panel, 700.. the game
// services (the ranking view's note, the display name). The same index means the same message
// in every language; a new text takes the next free index of its group. A text the code fills
// in holds "{0}" where the number goes, so each language puts it where its grammar wants it.
#pragma once

namespace ud::text {

// Main menu.
inline constexpr int kTitle = 0;
inline constexpr int kTagline = 1;
inline constexpr int kDayCaption = 2;
inline constexpr int kTapToStart = 3;
inline constexpr int kOptions = 4;
inline constexpr int kRanking = 5;
inline constexpr int kFreeGold = 6;
inline constexpr int kGoldGift = 7;
inline constexpr int kPreviousDay = 8;
inline constexpr int kNextDay = 9;

// Gun selection.
inline constexpr int kChooseGun = 100;
inline constexpr int kBack = 101;
inline constexpr int kReady = 102;
inline constexpr int kBuy = 103;
inline constexpr int kFlashbang = 104;
inline constexpr int kFlashbangHint = 105;
inline constexpr int kBuyThisGun = 106;
inline constexpr int kCancel = 107;
/// The caption over the count of flashbangs owned.
inline constexpr int kOwned = 108;
/// The flashbang's buy button: one flashbang for the price shown under it.
inline constexpr int kBuyOne = 109;
/// The locked caption of gun-list entry i is kUnlockDay + i.
inline constexpr int kUnlockDay = 110;
/// The name of gun-list entry i is kGunName + i.
inline constexpr int kGunName = 120;

// Options.
inline constexpr int kOptionsTitle = 200;
inline constexpr int kSound = 201;
inline constexpr int kSensitivity = 202;
inline constexpr int kGiveUp = 203;
inline constexpr int kClose = 204;
/// The first page's button to the second, whose way back is kBack.
inline constexpr int kMoreOptions = 205;
inline constexpr int kFullscreen = 206;
inline constexpr int kVSync = 207;
inline constexpr int kFrameCap = 208;
inline constexpr int kRenderScale = 209;
inline constexpr int kInvertLook = 210;
inline constexpr int kReducedFlashes = 211;
inline constexpr int kRumble = 212;
/// The values the second page's buttons show; kPercent holds "{0}" for the number.
inline constexpr int kOn = 213;
inline constexpr int kOff = 214;
inline constexpr int kUnlimited = 215;
inline constexpr int kPercent = 216;

// Play screen.
inline constexpr int kScore = 300;
inline constexpr int kZombiesLeft = 301;
inline constexpr int kFire = 302;
inline constexpr int kChange = 303;
inline constexpr int kZoom = 304;
inline constexpr int kReload = 305;
inline constexpr int kFlash = 306;
inline constexpr int kDayStart = 307;
inline constexpr int kDayClear = 308;
inline constexpr int kDayFailed = 309;
inline constexpr int kKill = 310;
inline constexpr int kWeakPointKill = 311;
inline constexpr int kHelp = 312;
inline constexpr int kAmmo = 313;
/// The play screen's day and health, "{0}" standing for the number.
inline constexpr int kDayNumber = 314;
inline constexpr int kHealth = 315;
/// The note shown once after a damaged store was kept aside; "{0}" is where the old file is.
inline constexpr int kProgressKeptAside = 316;
/// The day-1 tip as it reads after a key or after a pad was used last (kHelp after a finger).
inline constexpr int kHelpKeys = 317;
inline constexpr int kHelpPad = 318;
/// The key that works a play-screen button, in the order of kHintButtons: kKeyHint + i on the
/// keyboard, kPadHint + i on a pad.
inline constexpr int kKeyHint = 319;
inline constexpr int kPadHint = 325;
/// Fire, reload, zoom, swap, flashbang and pause.
inline constexpr int kHintButtons = 6;

// Game-over and day-result panels.
inline constexpr int kGameOver = 400;
inline constexpr int kContinue = 401;
inline constexpr int kGameOverGold = 402;
inline constexpr int kGameOverHint = 403;
inline constexpr int kDayCleared = 404;
inline constexpr int kResultScore = 405;
inline constexpr int kResultGold = 406;
inline constexpr int kNewBest = 407;
inline constexpr int kTapToContinue = 408;
inline constexpr int kTripleGold = 409;

// Popups.
inline constexpr int kShopTitle = 500;
inline constexpr int kShopText = 501;
inline constexpr int kWatchVideo = 502;
inline constexpr int kGoldReceived = 503;
inline constexpr int kOk = 504;
inline constexpr int kNoVideoTitle = 505;
inline constexpr int kNoVideoText = 506;
inline constexpr int kReviewTitle = 507;
inline constexpr int kReviewText = 508;
inline constexpr int kRateNow = 509;
inline constexpr int kLater = 510;
inline constexpr int kLoading = 511;
/// Over the gold panel when it opens because a purchase needs more gold than the player has.
inline constexpr int kNotEnoughGold = 512;

// The free-gold panel (its title is kGoldGift, its close button kClose).
inline constexpr int kEveryHour = 600;
inline constexpr int kInstallForGold = 601;
/// The looks of an install reward's button: not installed, ready, taken.
inline constexpr int kInstall = 602;
inline constexpr int kGetReward = 603;
inline constexpr int kComplete = 604;
/// In place of kInstallForGold when a row's store page could not be opened.
inline constexpr int kStorePageFailed = 605;

// The game services.
/// The ranking view's one line when it lists this device's scores, the shared board being out of reach.
inline constexpr int kRankingOffline = 700;
/// The options' display-name row: its caption and its button.
inline constexpr int kDisplayName = 701;
inline constexpr int kChangeName = 702;
/// The name popup's title.
inline constexpr int kYourName = 703;

}  // namespace ud::text
