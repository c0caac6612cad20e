// The enciphered weapon table: files written by the openssl command line load through the game
// and the game's files decipher with it, the cipher's round trip and its errors, the loader's
// failures, the lenient row values, and the shipped file matching the weapon models' table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "actors/alldata.h"
#include "actors/encryption_script.h"
#include "content/weapon_models.h"
#include "platform/codec.h"
#include "support/app_fixture.h"
#include "support/engine_fixture.h"

using namespace ud;

namespace {

// The message the log must carry when Weapon_Data_Init finds nothing to read. It is compared as
// text, so a change of wording in the loader has to be repeated here.
const std::string kNoLoad = "무기 데이터 로드 실패";

// Runs `openssl enc -aes-256-cbc` under the data cipher's key on `input`; "" (and a failure)
// when the command does not succeed.
std::string openssl_enc(const std::string& flags, const std::string& input) {
  // mkstemp overwrites the six X's in place, so this has to be a writable array and not a pointer
  // to a literal; the finished name is used for the command and the removal below.
  char name[] = "/tmp/ud_weapon_data_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) {
    // The ASSERT macros need a function returning void, so a failure here is recorded by hand and
    // an empty string returned.
    ADD_FAILURE() << "mkstemp failed";
    return "";
  }
  close(fd);
  // The unnamed stream is closed at the end of this statement, so the input is flushed to disk
  // before the command reads it.
  std::ofstream(name, std::ios::binary) << input;
  const CipherKey& k = data_cipher_key();
  // Giving -K and -iv in hex makes openssl use the key as it is: no password is stretched and no
  // salt header stands before the data, so its output has the layout the game's own cipher writes.
  std::string cmd = "openssl enc -aes-256-cbc -K " + hex_encode(k.key) + " -iv " + hex_encode(k.iv) + " " +
                    flags + " -in '" + name + "' 2>/dev/null";
  std::string out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe) {
    // The output is gathered by byte count and not as a C string, so zero bytes in it survive.
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // pclose waits for the command to end and returns its status. With stderr thrown away above,
    // this status is the one sign that openssl refused its input.
    int rc = pclose(pipe);
    EXPECT_EQ(rc, 0) << "openssl " << flags;
  } else {
    ADD_FAILURE() << "cannot run openssl";
  }
  std::remove(name);
  return out;
}

// Each test gets an asset folder of its own and an engine made on it while the folder still holds
// no weapon file. The tests put the file there afterwards, which works because the table is read
// when Weapon_Data_Init is called and not when the engine is made.
class WeaponData : public test::AppFixture {
 protected:
  // The data folder is created here because an ofstream opens files but makes no directories:
  // without it write_file would write nothing.
  void SetUp() override {
    AppFixture::SetUp();
    assets = test::make_temp_dir("ud-assets");
    std::filesystem::create_directories(assets + "/110_DataFile");
    make_engine(assets);
  }
  // The base class tears down first, so the assets are still on disk while it does.
  void TearDown() override {
    AppFixture::TearDown();
    std::filesystem::remove_all(assets);
  }
  // Opening the stream truncates, so each call replaces the whole file. Binary mode keeps the
  // bytes exactly as given.
  void write_file(const std::string& content) {
    std::ofstream(assets + "/110_DataFile/encry_Weapon", std::ios::binary) << content;
  }
  // The weapon file of `json`, enciphered by the game.
  void write_json(const std::string& json) {
    // ASSERT_TRUE returns from this helper only, not from the test that called it: after a failed
    // encryption the test is marked as failed but goes on with whatever file was there.
    auto text = EncryptionScript::get_StringEncrypt(json);
    ASSERT_TRUE(text) << text.reason();
    write_file(*text);
  }
  std::string assets;
};

TEST_F(WeaponData, FileWrittenByOpensslLoadsThroughTheGame) {
  // The last row has six elements: a row needs its first four, and what follows them is ignored
  // without a complaint in the log.
  const std::string json =
      R"([[0, "Auto Shotgun", "AUTOSHOTGUN", "MAGAZINE"], [1, "산탄총", "PUMPSHOTGUN", "SHELL"],)"
      R"( [2, "Винтовка", "RIFLE", "MAGAZINE", "ignored", 99]])";
  // With -A the Base64 is one unbroken line.
  write_file(openssl_enc("-base64 -A", json));
  test::LogCapture log;
  EXPECT_TRUE(ALLDATA::of(*engine).Weapon_Data_Init());
  // A load that succeeds logs nothing at all.
  EXPECT_EQ(log.all(), "");
  const auto& t = ALLDATA::of(*engine).WEAPON_DATA;
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t.at(0).Weapon_Name, "Auto Shotgun");
  EXPECT_EQ(t.at(0).Weapon_Type, "AUTOSHOTGUN");
  EXPECT_EQ(t.at(1).Weapon_Index, 1);
  EXPECT_EQ(t.at(1).Weapon_Name, "산탄총");
  EXPECT_EQ(t.at(1).Weapon_Reload_Kind, "SHELL");
  EXPECT_EQ(t.at(2).Weapon_Name, "Винтовка");
  EXPECT_EQ(t.at(2).Weapon_Reload_Kind, "MAGAZINE");

  // openssl without -A wraps its Base64 at 64 columns; the loader reads that too.
  ALLDATA::of(*engine).Clear();
  // The table was emptied just before, so the three rows counted below can only come from this
  // second file.
  write_file(openssl_enc("-base64", json));
  EXPECT_TRUE(ALLDATA::of(*engine).Weapon_Data_Init());
  EXPECT_EQ(ALLDATA::of(*engine).WEAPON_DATA.size(), 3u);
}

TEST_F(WeaponData, FileWrittenByTheGameDeciphersWithOpenssl) {
  const std::string json = R"([[0, "弓", "Bow", "NONE"], [1, "Lance-flammes", "Flamethrower", "TANK"]])";
  auto text = EncryptionScript::get_StringEncrypt(json);
  ASSERT_TRUE(text) << text.reason();
  // The comparison is byte for byte: openssl must accept the game's padding, and the game may add
  // nothing of its own, such as a closing line break.
  EXPECT_EQ(openssl_enc("-d -base64 -A", *text), json);
}

TEST(EncryptionScript, RoundTripKeepsTextInEveryScript) {
  // Sixteen bytes encipher to 32, since full blocks still get padding. The long text is 10000 + 3
  // = 10003 bytes in UTF-8, so it spans three pieces (4096, 4096 and 1811), with its one Korean
  // character at the very end of the last.
  const std::vector<std::string> texts = {
      "a", "0123456789abcdef",  // exactly one block: padding adds a whole block
      "무기 데이터", "武器データ", "武器数据", "Оружие", "อาวุธ", "Vũ khí", "Silah 🔫 ç",
      std::string(10000, 'x') + "끝"};  // several of the cipher's 4096-byte pieces
  for (const auto& t : texts) {
    auto cipher = EncryptionScript::get_StringEncrypt(t);
    ASSERT_TRUE(cipher) << cipher.reason();
    // Without this check a cipher that handed its input straight back would pass the round trip.
    EXPECT_NE(*cipher, t);
    auto plain = EncryptionScript::get_StringDecrypt(*cipher);
    ASSERT_TRUE(plain) << plain.reason();
    EXPECT_EQ(*plain, t);
  }
}

TEST(EncryptionScript, EmptyKeyOrIvStandsForTheDefaultAndEmptyDataIsAnError) {
  const Bytes data = EncryptionScript::get_toBytesg("Flashbang");
  // 32 bytes for an AES-256 key and 16 for the IV, one cipher block.
  const Bytes other_key(32, 7), other_iv(16, 9);
  auto by_default = EncryptionScript::Encrypt(data, EncryptionScript::DefaultKey(), EncryptionScript::DefaultIV());
  ASSERT_TRUE(by_default);
  // Comparing ciphertexts works because CBC with the same key, IV and data gives the same bytes
  // each time; nothing random is mixed in.
  EXPECT_EQ(*EncryptionScript::Encrypt(data), *by_default);
  EXPECT_EQ(*EncryptionScript::Encrypt("Flashbang"), *by_default);
  EXPECT_EQ(*EncryptionScript::Encrypt(data, {}, EncryptionScript::DefaultIV()), *by_default);
  EXPECT_EQ(*EncryptionScript::Encrypt(data, EncryptionScript::DefaultKey(), {}), *by_default);
  // A key or IV that is given is used.
  auto keyed = EncryptionScript::Encrypt(data, other_key, other_iv);
  ASSERT_TRUE(keyed);
  EXPECT_NE(*keyed, *by_default);
  EXPECT_EQ(*EncryptionScript::Decrypt(*keyed, other_key, other_iv), data);
  EXPECT_EQ(*EncryptionScript::Decrypt(*by_default, {}, {}), data);

  // Empty input is refused in both directions and in the text overload too, where enciphering it
  // would otherwise give one block of pure padding.
  for (auto r : {EncryptionScript::Encrypt(Bytes{}), EncryptionScript::Decrypt(Bytes{}),
                 EncryptionScript::Encrypt(std::string_view())})
    EXPECT_NE(r.reason().find("invalid argument"), std::string::npos) << r.reason();
  EXPECT_FALSE(EncryptionScript::get_StringEncrypt(""));
  EXPECT_FALSE(EncryptionScript::get_StringDecrypt(""));
  EXPECT_FALSE(EncryptionScript::Encrypt(data, Bytes(31, 1), {})) << "a short key is not padded out";
  // 0xff and 0xfe occur in no valid UTF-8 text, so the conversion must fail instead of passing the
  // bytes on.
  EXPECT_FALSE(EncryptionScript::get_toString(Bytes{0xff, 0xfe, 'a'})) << "bytes that are not UTF-8";
  EXPECT_EQ(*EncryptionScript::get_toString(EncryptionScript::get_toBytesg("총")), "총");
}

TEST_F(WeaponData, NothingToReadLogsTheFailureAndLeavesTheTableAsItWas) {
  struct Case {
    const char* what;
    std::string json;  // "-" for no file
  };
  for (const Case& c : {Case{"an empty array", "[]"}, Case{"null", "null"}, Case{"no file", "-"}}) {
    SCOPED_TRACE(c.what);
    ALLDATA::of(*engine).Clear();
    // Takes away the file of the case before, so that "no file" is really that. In the first round
    // there is none yet, and remove then simply returns false.
    std::filesystem::remove(assets + "/110_DataFile/encry_Weapon");
    if (c.json != "-") write_json(c.json);
    test::LogCapture log;
    EXPECT_FALSE(ALLDATA::of(*engine).Weapon_Data_Init());
    EXPECT_EQ(log.count(LogLevel::Error, kNoLoad), 1) << log.all();
    // One line in all: the loader does not add a second message of its own for the same failure.
    EXPECT_EQ(log.lines().size(), 1u) << log.all();
    EXPECT_TRUE(ALLDATA::of(*engine).WEAPON_DATA.empty());
  }
  // A table read earlier survives a later load that finds nothing.
  write_json(R"([[4, "Carbine", "RIFLE", "MAGAZINE"]])");
  ASSERT_TRUE(ALLDATA::of(*engine).Weapon_Data_Init());
  write_json("[]");
  test::LogCapture log;
  EXPECT_FALSE(ALLDATA::of(*engine).Weapon_Data_Init());
  EXPECT_TRUE(log.contains(kNoLoad));
  // The row of index 4 stays because a load does not empty the table first; that is left to Clear,
  // as the last two lines of this test show.
  ASSERT_EQ(ALLDATA::of(*engine).WEAPON_DATA.size(), 1u);
  EXPECT_EQ(ALLDATA::of(*engine).WEAPON_DATA.at(4).Weapon_Name, "Carbine");
  ALLDATA::of(*engine).Clear();
  EXPECT_TRUE(ALLDATA::of(*engine).WEAPON_DATA.empty());
}

TEST_F(WeaponData, UnreadableFileReportsAnErrorAndAddsNothing) {
  const std::string good = R"([[0, "Auto Shotgun", "AUTOSHOTGUN", "MAGAZINE"]])";
  // A last block that deciphers to a final byte of 0: never valid PKCS#7 padding.
  const std::string bad_padding = openssl_enc("-nopad -base64 -A", std::string(16, 'x') + std::string(16, '\0'));
  // In CBC a damaged block garbles its own 16 bytes and some bits of the next block. The row is 48
  // bytes long, so its padding fills a fourth block that stays whole: the damage passes the cipher
  // and is met only when the text is read.
  std::string flipped = *EncryptionScript::get_StringEncrypt(good);
  flipped[3] = flipped[3] == 'A' ? 'B' : 'A';  // damages the first block: the JSON breaks
  struct Case {
    const char* what;
    std::string file;
    const char* reason;
  };
  // The reason is a part of the expected message. An empty one is found in every string, so for
  // the damaged block and the other key the test asks for a failure but leaves open which step
  // reports it.
  const std::vector<Case> cases = {
      {"bad padding", bad_padding, "padding"},
      {"bad Base64", "this is not Base64!", "Base64"},
      {"an empty file", "", "invalid argument"},
      {"bad JSON", *EncryptionScript::get_StringEncrypt(R"([[0, "Auto Shotgun")"), "JSON"},
      {"a damaged block", flipped, ""},
      {"an object root", *EncryptionScript::get_StringEncrypt(R"({"0": "Auto Shotgun"})"), "array"},
      {"another key", base64_encode(*EncryptionScript::Encrypt(EncryptionScript::get_toBytesg(good), Bytes(32, 3), {})),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ALLDATA::of(*engine).Clear();
    write_file(c.file);
    test::LogCapture log;
    Status s = ALLDATA::of(*engine).Weapon_Data_Init();
    EXPECT_FALSE(s);
    EXPECT_NE(s.reason().find(c.reason), std::string::npos) << s.reason();
    ASSERT_EQ(log.lines().size(), 1u) << log.all();
    EXPECT_EQ(log.lines()[0].first, LogLevel::Error);
    // The log line carries the same reason as the returned status, so a caller need not log it
    // again.
    EXPECT_TRUE(log.contains(s.reason()));
    EXPECT_FALSE(log.contains(hex_encode(data_cipher_key().key))) << "the key never reaches the log";
    EXPECT_TRUE(ALLDATA::of(*engine).WEAPON_DATA.empty());
  }
}

TEST_F(WeaponData, FaultyRowEndsTheLoadAndKeepsTheRowsBeforeIt) {
  struct Case {
    const char* what;
    std::string bad_row;
    const char* reason;
  };
  // Rows are counted from 0: two good rows come first, so the faulty one is row 2. The repeated
  // index 1 would show as "Carbine" in place of "Rapid SMG" if the later row won.
  const std::vector<Case> cases = {
      {"a row that is no array", R"({"Index": 2})", "row 2 is not an array"},
      {"a short row", R"([2, "Carbine", "RIFLE"])", "has 3 elements"},
      {"an index that is no number", R"(["two", "Carbine", "RIFLE", "MAGAZINE"])", "index"},
      {"a repeated index", R"([1, "Carbine", "RIFLE", "MAGAZINE"])", "index 1 stands twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ALLDATA::of(*engine).Clear();
    write_json(R"([[0, "Service Pistol", "PISTOL", "MAGAZINE"], [1, "Rapid SMG", "SMG", "MAGAZINE"], )" + c.bad_row +
               R"(, [3, "never", "RIFLE", "MAGAZINE"]])");
    test::LogCapture log;
    Status s = ALLDATA::of(*engine).Weapon_Data_Init();
    EXPECT_FALSE(s);
    EXPECT_NE(s.reason().find(c.reason), std::string::npos) << s.reason();
    EXPECT_EQ(log.count(LogLevel::Error, c.reason), 1) << log.all();
    // Two rows also means that row 3, sound in itself, was not read after the fault.
    ASSERT_EQ(ALLDATA::of(*engine).WEAPON_DATA.size(), 2u);
    EXPECT_EQ(ALLDATA::of(*engine).WEAPON_DATA.at(0).Weapon_Name, "Service Pistol");
    EXPECT_EQ(ALLDATA::of(*engine).WEAPON_DATA.at(1).Weapon_Name, "Rapid SMG");
  }
}

TEST_F(WeaponData, IndexAsTextAndNullNameAreRead) {
  // Only the index must be a number, or text holding one. The other three elements take any JSON
  // value: null becomes empty text and a string is used as it stands.
  write_json(R"([["7", null, "RIFLE", 5], [8, "Standard Pistol", true, {"kind": "MAGAZINE"}]])");
  ASSERT_TRUE(ALLDATA::of(*engine).Weapon_Data_Init());
  const auto& t = ALLDATA::of(*engine).WEAPON_DATA;
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t.at(7).Weapon_Index, 7);
  EXPECT_EQ(t.at(7).Weapon_Name, "");
  EXPECT_EQ(t.at(7).Weapon_Type, "RIFLE");
  EXPECT_EQ(t.at(7).Weapon_Reload_Kind, "5") << "any other value gives its JSON text";
  EXPECT_EQ(t.at(8).Weapon_Type, "true");
  // The text is written anew from the parsed value, so the space after the colon in the file is
  // gone.
  EXPECT_EQ(t.at(8).Weapon_Reload_Kind, R"({"kind":"MAGAZINE"})");
}

TEST_F(WeaponData, ShippedFileAgreesWithTheWeaponModelsTable) {
  // Replaces the engine that SetUp made on the empty temporary folder.
  make_engine();  // the game's own assets
  test::LogCapture log;
  Status s = ALLDATA::of(*engine).Weapon_Data_Init();
  ASSERT_TRUE(s) << s.reason();
  std::ifstream in(std::string(UD_SOURCE_DIR) + "/assets/110_DataFile/weapon_models.json");
  std::stringstream text;
  text << in.rdbuf();
  auto models = content::parse_weapon_models(text.str());
  ASSERT_TRUE(models.status) << models.status.reason();
  ASSERT_EQ(models.rows.size(), 37u);
  // The loop below goes from model to row and would not notice a surplus row in the enciphered
  // file; the equal sizes do.
  ASSERT_EQ(ALLDATA::of(*engine).WEAPON_DATA.size(), models.rows.size())
      << "rebuild encry_Weapon: weapon-table export-models, then weapon-table encrypt";
  for (const auto& m : models.rows) {
    SCOPED_TRACE(m.name);
    // Checked first because at() throws on an index that is not there.
    ASSERT_TRUE(ALLDATA::of(*engine).WEAPON_DATA.count(m.index));
    const WEAPON_DATA_CLASS& d = ALLDATA::of(*engine).WEAPON_DATA.at(m.index);
    EXPECT_EQ(d.Weapon_Index, m.index);
    EXPECT_EQ(d.Weapon_Name, m.name);
    EXPECT_EQ(d.Weapon_Type, m.weapon_type);
    EXPECT_EQ(d.Weapon_Reload_Kind, m.reload_type);
  }
  EXPECT_EQ(log.all(), "");
}

}  // namespace
