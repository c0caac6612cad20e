// Tests of the codecs: AES checked against the openssl command line, Base64, JSON, and the
// cipher key settings (environment, config file, defaults, and keys kept out of the log).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/codec.h"

namespace ud {
namespace {

// The hex forms go to openssl, the environment and the config file, the byte forms to the cipher
// calls. 64 digits give the 32 key bytes and 32 digits the 16 IV bytes.
const std::string kTestKeyHex = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const std::string kTestIvHex = "000102030405060708090a0b0c0d0e0f";
// Objects in one source file are initialised in the order they are written, so both hex strings
// must stay above the bytes decoded from them.
const Bytes kTestKey = *hex_decode(kTestKeyHex);
const Bytes kTestIv = *hex_decode(kTestIvHex);

// A file under the temp folder, removed when the test ends.
class TempFile {
 public:
  // mkstemp replaces the X's in place and creates the file, so the name must be a writable array.
  // Its descriptor is closed at once because the content is written through a stream.
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/ud_codec_test_XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    path_ = name;
    if (fd >= 0) close(fd);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. Whoever opens the path next sees the whole content.
    std::ofstream(path_, std::ios::binary) << content;
  }
  // The path is only good while the object lives, so a TempFile must outlast the command or the
  // reload that reads it.
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs the openssl command line on `input`; returns its stdout, or fails the test.
std::string openssl(const std::string& args, const std::string& input) {
  // popen gives a pipe in one direction only, here for reading, so the input has to reach openssl
  // as a file. It stays until this function returns, after pclose has waited for the command.
  TempFile in(input);
  std::string cmd = "openssl " + args + " -in '" + in.path() + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run openssl";
    return "";
  }
  std::string out;
  char buf[4096];
  // Reads until fread gives 0 at the pipe's end. Appending by count rather than as a C string
  // keeps NUL bytes in the output.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the command and returns its status. A missing openssl shows up here, not at
  // popen, since it is the shell that fails to find it.
  int rc = pclose(pipe);
  EXPECT_EQ(rc, 0) << cmd;
  return out;
}

// Takes line breaks off the end only, so a final newline from openssl does not spoil a comparison
// while a break inside the text still would.
std::string strip_newlines(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// With -K and -iv openssl takes the key and IV as given instead of deriving them from a password,
// so no salt header precedes the output. Callers append -d to decrypt and the Base64 options.
std::string enc_args(const Bytes& key, const Bytes& iv) {
  return "enc -aes-256-cbc -K " + hex_encode(key) + " -iv " + hex_encode(iv);
}

// Equal bytes for the same key, IV and text mean that mode and padding agree with openssl too,
// which a round trip through our own code could not show.
TEST(Aes, OutputIsByteIdenticalToOpensslCommandLine) {
  // Sizes around the 16-byte block and past the 4096-byte piece the cipher is fed in.
  for (size_t size : {1u, 15u, 16u, 17u, 4096u, 5003u}) {
    std::string plain;
    // Steps through the alphabet by 7 (a, h, o, v, c, ...), repeating only after 26 bytes.
    // Neighbouring 16-byte blocks therefore differ, and a block lost or repeated at a piece
    // boundary changes the result.
    for (size_t i = 0; i < size; ++i) plain.push_back(static_cast<char>('a' + (i * 7) % 26));
    auto cipher = aes256_cbc_encrypt(to_bytes(plain), kTestKey, kTestIv);
    ASSERT_TRUE(cipher.ok()) << cipher.reason();
    // Padding adds 1 to 16 bytes, a whole block when the text already fills its last one: 15 gives
    // 16, 16 gives 32, 5003 gives 5008.
    EXPECT_EQ(cipher->size(), (size / 16 + 1) * 16);
    EXPECT_EQ(base64_encode(*cipher),
              strip_newlines(openssl(enc_args(kTestKey, kTestIv) + " -base64 -A", plain)))
        << "size " << size;
  }
}

TEST(Aes, OpensslDecryptsWhatTheGameEncryptsAndBack) {
  const std::string plain = "[[0,\"권총\",\"HG\",\"Mag\"],[1,\"Дробовик\",\"SG\",\"Shell\"]]";
  // The reverse direction of the test above: here openssl reads our output, with text whose
  // characters take several bytes each.
  auto cipher = aes256_cbc_encrypt(to_bytes(plain), kTestKey, kTestIv);
  ASSERT_TRUE(cipher.ok()) << cipher.reason();
  // -A tells openssl to take the Base64 as one line, which is how base64_encode writes it.
  EXPECT_EQ(openssl(enc_args(kTestKey, kTestIv) + " -d -base64 -A", base64_encode(*cipher)), plain);

  // openssl wraps its Base64 at 64 columns without -A: the line breaks must be skipped.
  std::string long_plain(300, 'z');
  // 300 bytes pad to 304, which is 408 Base64 characters, so at 64 a line openssl writes seven
  // lines.
  std::string wrapped = openssl(enc_args(kTestKey, kTestIv) + " -base64", long_plain);
  // If the first line break were also the last character there would be one line only, and the
  // decoder's skipping would go untested.
  ASSERT_NE(wrapped.find('\n'), wrapped.size() - 1) << "expected several lines";
  auto decoded = base64_decode(wrapped);
  ASSERT_TRUE(decoded.ok()) << decoded.reason();
  auto back = aes256_cbc_decrypt(*decoded, kTestKey, kTestIv);
  ASSERT_TRUE(back.ok()) << back.reason();
  EXPECT_EQ(to_string(*back), long_plain);
}

TEST(Codec, TextInSeveralScriptsSurvivesTheRoundTrip) {
  // The last text needs its length spelled out: built from the literal alone, the string would
  // stop at the NUL and hold 3 bytes instead of 10.
  const std::vector<std::string> texts = {
      "무기 데이터 로드 실패",           // Korean
      "ซอมบี้กำลังมา! วันที่ 3",           // Thai, with stacked marks
      "Зомби идут. Ночь №3",             // Russian
      "🧟‍♂️🔫💥 family: 👨‍👩‍👧",              // emoji, joiner sequences
      "x",                               // one byte
      std::string("nul\0inside", 10),    // embedded NUL
  };
  for (const std::string& text : texts) {
    auto cipher = aes256_cbc_encrypt(to_bytes(text), kTestKey, kTestIv);
    ASSERT_TRUE(cipher.ok()) << cipher.reason();
    std::string b64 = base64_encode(*cipher);
    // Finding nothing outside this set also proves that the encoder puts in no line breaks or
    // spaces.
    EXPECT_EQ(b64.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    auto decoded = base64_decode(b64);
    ASSERT_TRUE(decoded.ok()) << decoded.reason();
    auto plain = aes256_cbc_decrypt(*decoded, kTestKey, kTestIv);
    ASSERT_TRUE(plain.ok()) << plain.reason();
    EXPECT_EQ(to_string(*plain), text);
  }
}

TEST(Base64, KnownVectorsPaddingAndWhitespace) {
  struct Case {
    std::string text;
    std::string plain;
  };
  // RFC 4648's vectors: each padding length must come off exactly.
  const std::vector<Case> cases = {{"", ""},         {"Zg==", "f"},         {"Zm8=", "fo"},
                                   {"Zm9v", "foo"},  {"Zm9vYg==", "foob"},  {"Zm9vYmE=", "fooba"},
                                   {"Zm9vYmFy", "foobar"}, {" Zm9v\r\nYmFy\n\t", "foobar"}};
  for (const Case& c : cases) {
    // Text with whitespace is checked in the decoding direction only, since the encoder would give
    // it back without the breaks.
    if (c.text.find_first_of(" \r\n\t") == std::string::npos) {
      EXPECT_EQ(base64_encode(to_bytes(c.plain)), c.text);
    }
    auto d = base64_decode(c.text);
    ASSERT_TRUE(d.ok()) << c.text << ": " << d.reason();
    EXPECT_EQ(to_string(*d), c.plain) << c.text;
  }
  // Covers each byte value once. 256 is one more than a multiple of 3, so this text also ends in
  // two padding characters.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(*base64_decode(base64_encode(all)), all);
  // Hex is read in either case and written in lower case.
  EXPECT_EQ(hex_encode(*hex_decode("00fFA9")), "00ffa9");
}

TEST(Codec, FailuresComeBackWithAReason) {
  // The text fills exactly two blocks, so the third holds padding alone, 16 bytes of 0x10. The
  // tampering cases below count on that layout.
  const Bytes plain = to_bytes("exactly thirty-two bytes of text");
  ASSERT_EQ(plain.size(), 32u);
  const Bytes cipher = *aes256_cbc_encrypt(plain, kTestKey, kTestIv);
  ASSERT_EQ(cipher.size(), 48u);  // the last block is all padding
  // In CBC a flipped bit garbles its own block and flips the same bit in the next one. Byte 47
  // garbles the padding block itself; byte 31 ends the second block and so changes only the last
  // padding byte, to 17, more than a block can hold.
  auto flipped = [&](size_t at) {
    Bytes c = cipher;
    c[at] ^= 0x01;
    return c;
  };
  // Still 32 bytes long, so it passes the length check and fails only when the padding is looked
  // at.
  Bytes other_key = kTestKey;
  other_key[0] ^= 0xff;

  // Each case wraps its call in a function so the loop can run them alike; status() drops the
  // value and keeps the reason. reason_has is a part of the expected text, not the whole of it.
  struct Case {
    const char* name;
    std::function<Status()> run;
    const char* reason_has;
  };
  const std::vector<Case> cases = {
      {"tampered last block", [&] { return aes256_cbc_decrypt(flipped(47), kTestKey, kTestIv).status(); },
       "bad padding"},
      {"tampered padding byte",  // flips the last plaintext byte: 0x10 becomes 0x11
       [&] { return aes256_cbc_decrypt(flipped(31), kTestKey, kTestIv).status(); }, "bad padding"},
      {"wrong key", [&] { return aes256_cbc_decrypt(cipher, other_key, kTestIv).status(); },
       "bad padding"},
      {"truncated", [&] {
         // 47 bytes are no whole number of blocks, so the length alone is reason enough to refuse.
         return aes256_cbc_decrypt(Bytes(cipher.begin(), cipher.end() - 1), kTestKey, kTestIv)
             .status();
       }, "16-byte blocks"},
      {"empty encrypt", [&] { return aes256_cbc_encrypt({}, kTestKey, kTestIv).status(); }, "empty"},
      {"empty decrypt", [&] { return aes256_cbc_decrypt({}, kTestKey, kTestIv).status(); }, "empty"},
      {"short key", [&] {
         return aes256_cbc_encrypt(plain, Bytes(kTestKey.begin(), kTestKey.end() - 1), kTestIv)
             .status();
       }, "32 bytes"},
      {"long key", [&] {
         // 33 bytes: a key that is too long is refused, not cut to its first 32.
         Bytes k = kTestKey;
         k.push_back(0);
         return aes256_cbc_decrypt(cipher, k, kTestIv).status();
       }, "32 bytes"},
      {"short IV", [&] {
         return aes256_cbc_encrypt(plain, kTestKey, Bytes(kTestIv.begin(), kTestIv.end() - 1))
             .status();
       }, "16 bytes"},
      {"Base64 length", [] { return base64_decode("Zm9").status(); }, "multiple of 4"},
      {"Base64 alphabet", [] { return base64_decode("Zm$v").status(); }, "alphabet"},
      {"Base64 padding inside", [] { return base64_decode("Zg==Zm9v").status(); }, "padding"},
      {"Base64 padding only", [] { return base64_decode("====").status(); }, "padding"},
      {"Base64 URL alphabet", [] { return base64_decode("Zm-_").status(); }, "alphabet"},
      {"hex odd", [] { return hex_decode("abc").status(); }, "odd"},
      {"hex digit", [] { return hex_decode("0g").status(); }, "hex digit"},
  };
  for (const Case& c : cases) {
    Status s = c.run();
    EXPECT_FALSE(s.ok()) << c.name;
    EXPECT_NE(s.reason().find(c.reason_has), std::string::npos) << c.name << ": " << s.reason();
  }
}

TEST(Json, BadTextIsAnErrorWithAReason) {
  // Empty text is an error too, not a null value. The others are an unclosed array, a cut-off
  // word, a missing colon, a byte that is not UTF-8 and text after the value.
  for (std::string text : {"", "[1, 2", "nul", "{\"a\" 1}", "\"\xff\"", "[1] trailing"}) {
    auto j = Json::parse(text);
    EXPECT_FALSE(j.ok()) << text;
    EXPECT_NE(j.reason().find("parse error at line"), std::string::npos) << j.reason();
  }
  // Columns count from 1: the closing brace after the stray comma is the eighth character.
  EXPECT_NE(Json::parse("{\"a\":1,}").reason().find("column 8"), std::string::npos);
}

TEST(Json, NestingIsMeasuredBeforeTheParse) {
  // Tens of thousands of levels ran the copies of what the parse gave (and tinygltf) off the stack.
  struct Case {
    const char* name;
    std::string text;
    const char* reason;  // nullptr: parses
  };
  // Built by a function called on the spot. Each level opens with a key, so the depth has to be
  // counted for braces as well as for square brackets.
  const std::string deep_objects = [] {
    std::string t;
    for (int i = 0; i < 50000; ++i) t += "{\"a\":";
    return t + "1" + std::string(50000, '}');
  }();
  const Case cases[] = {
      {"arrays", std::string(100000, '[') + std::string(100000, ']'), "nests deeper than 100 levels at line 1"},
      {"objects", deep_objects, "nests deeper than 100 levels at line 1"},
      {"on a later line", "[\n[\n" + std::string(99, '[') + std::string(101, ']'), "at line 3"},
      {"a hundred is fine", std::string(100, '[') + std::string(100, ']'), nullptr},
      {"brackets in strings do not count", "[\"" + std::string(500, '[') + "\\\"\"]", nullptr},
      {"too large", "[" + std::string(16u << 20, ' ') + "]", "over the limit of 16777216"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto j = Json::parse(c.text);
    // No expected reason means the text must parse, and the failure checks below are skipped.
    if (!c.reason) {
      EXPECT_TRUE(j.ok()) << j.reason();
      continue;
    }
    ASSERT_FALSE(j.ok());
    EXPECT_NE(j.reason().find(c.reason), std::string::npos) << j.reason();
  }
}

TEST(Json, ReadsADocument) {
  auto doc = Json::parse(R"({
    "name": "탄약고",
    "rows": [[7, "Axe", null, "Melee", "extra"], ["7", 2.5, true]],
    "order": {"zeta": 1, "alpha": 2, "mid": 3},
    "none": null,
    "big": 12345678901,
    "whole": 7.0
  })");
  ASSERT_TRUE(doc.ok()) << doc.reason();
  const Json& d = *doc;
  EXPECT_TRUE(d.is_object());
  EXPECT_EQ(d.size(), 6u);
  EXPECT_EQ(d.get("name").as_string(), "탄약고");

  Json rows = d.get("rows");
  ASSERT_TRUE(rows.is_array());
  EXPECT_EQ(rows.size(), 2u);
  // The first row starts with the number 7, the second with the string "7". They stay distinct: a
  // getter of the wrong type returns the fallback it was given and converts nothing.
  Json number_key = rows.at(0).at(0), string_key = rows.at(1).at(0);
  EXPECT_TRUE(number_key.is_integer());
  EXPECT_EQ(number_key.as_integer(-1), 7);
  EXPECT_TRUE(string_key.is_string());
  EXPECT_FALSE(string_key.is_number());
  EXPECT_EQ(string_key.as_string(), "7");
  EXPECT_EQ(string_key.as_integer(-1), -1);
  EXPECT_EQ(number_key.as_string("?"), "?");
  EXPECT_TRUE(rows.at(0).at(2).is_null());
  EXPECT_EQ(rows.at(0).size(), 5u);
  EXPECT_TRUE(rows.at(1).at(1).is_number());
  EXPECT_FALSE(rows.at(1).at(1).is_integer());
  EXPECT_DOUBLE_EQ(rows.at(1).at(1).as_number(), 2.5);
  EXPECT_TRUE(rows.at(1).at(2).as_bool());
  // An index past the end reads as null, so lookups can be chained without checking each step.
  EXPECT_TRUE(rows.at(9).is_null());
  EXPECT_TRUE(d.at(0).is_null());  // not an array
  EXPECT_EQ(d.get("name").size(), 0u);
  // More than 32 bits can hold, so integers have to be kept in 64.
  EXPECT_EQ(d.get("big").as_integer(), 12345678901);
  EXPECT_DOUBLE_EQ(d.get("big").as_number(), 12345678901.0);
  // Written with a fraction, 7.0 does not count as an integer, yet as_integer still gives its
  // whole value.
  EXPECT_FALSE(d.get("whole").is_integer());
  EXPECT_EQ(d.get("whole").as_integer(), 7);

  // A null member is there; an absent one is not; both read as null.
  EXPECT_TRUE(d.contains("none"));
  EXPECT_TRUE(d.get("none").is_null());
  EXPECT_FALSE(d.contains("missing"));
  EXPECT_TRUE(d.get("missing").is_null());
  EXPECT_FALSE(rows.contains("name"));

  // Keys come in the order of the text; sorted, alpha would be first.
  EXPECT_EQ(d.get("order").keys(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_EQ(d.keys().front(), "name");
}

TEST(Json, BuildsCopiesAndDumps) {
  Json row;  // null turns into an array on the first push
  row.push_back(Json::integer(3));
  row.push_back(Json::string("Дробовик"));
  row.push_back(Json());
  Json doc;
  doc.set("zz", Json::number(0.5));
  doc.set("rows", Json::array());
  doc.set("aa", Json::object());

  // Setting "rows" on the copy must leave the original's empty array alone. It also replaces the
  // value in its old place, so the key stays between "zz" and "aa" in the dump.
  Json copy = doc;
  Json rows = Json::array();
  rows.push_back(row);
  copy.set("rows", rows);
  EXPECT_EQ(doc.get("rows").size(), 0u) << "a copy must share nothing";
  EXPECT_EQ(doc.dump(), R"({"zz":0.5,"rows":[],"aa":{}})");
  EXPECT_EQ(copy.dump(), R"({"zz":0.5,"rows":[[3,"Дробовик",null]],"aa":{}})");

  // The indented form differs in whitespace only, so parsing it and dumping it compactly must give
  // the compact text again.
  auto again = Json::parse(copy.dump(2));
  ASSERT_TRUE(again.ok()) << again.reason();
  EXPECT_EQ(again->dump(), copy.dump());
  EXPECT_NE(copy.dump(2).find("\n  \"rows\""), std::string::npos);

  // Invalid UTF-8 must not throw out of dump.
  EXPECT_FALSE(Json::string("bad \xff byte").dump().empty());

  Json moved = std::move(copy);
  EXPECT_EQ(moved.get("rows").size(), 1u);
}

// The cipher settings come from the environment: each test starts and ends with none set.
class CipherSettings : public ::testing::Test {
 protected:
  // Must list every variable the tests below set: clear() unsets only these, and one left out
  // would carry over into the next test.
  static constexpr const char* kVars[] = {"UNDEAD_DAYS_DATA_KEY", "UNDEAD_DAYS_DATA_IV",
                                          "UNDEAD_DAYS_STORE_KEY", "UNDEAD_DAYS_STORE_IV",
                                          "UNDEAD_DAYS_CONFIG"};
  // The defaults are read after clearing, so they are the built-in ones, and before the sink is
  // swapped, so log_ starts empty for the test.
  void SetUp() override {
    clear();
    default_data_ = data_cipher_key();
    default_store_ = store_cipher_key();
    previous_sink_ = set_log_sink([this](LogLevel, std::string_view m) { log_.emplace_back(m); });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so the earlier one has to be back before the
    // fixture is destroyed.
    set_log_sink(previous_sink_);
    clear();
  }
  static void clear() {
    // Unsetting is not enough because the settings are cached, hence the reload. It comes last so
    // that it no longer looks for a config file the test has already removed.
    for (const char* v : kVars) unsetenv(v);
    reload_cipher_settings();
  }

  CipherKey default_data_, default_store_;
  std::vector<std::string> log_;
  LogSink previous_sink_;
};

TEST_F(CipherSettings, DefaultsDecryptThePackagedFormat) {
  // Made once with the openssl command line from the build's default data key and IV: the
  // packaged data files depend on these defaults never changing.
  const char* weapon_file =
      "lOox+vNbAnMCDESQsXKlijWaiBUejiV4rBJ8vwjFqG6TkdDejTClQ3jc4r8IrrgHu4rCyrvAp5kOjlIVVJcaBg==";
  EXPECT_EQ(default_data_.key.size(), 32u);
  EXPECT_EQ(default_data_.iv.size(), 16u);
  // Packaged data and the store each have a key and IV of their own.
  EXPECT_NE(default_data_.key, default_store_.key);
  EXPECT_NE(default_data_.iv, default_store_.iv);
  auto cipher = base64_decode(weapon_file);
  ASSERT_TRUE(cipher.ok()) << cipher.reason();
  auto plain = aes256_cbc_decrypt(*cipher, default_data_.key, default_data_.iv);
  ASSERT_TRUE(plain.ok()) << plain.reason();
  auto rows = Json::parse(to_string(*plain));
  ASSERT_TRUE(rows.ok()) << rows.reason();
  // A wrong key would already have failed at the padding or the parse; the row count and name
  // confirm the content.
  EXPECT_EQ(rows->size(), 2u);
  EXPECT_EQ(rows->at(1).at(1).as_string(), "Shotgun");
  EXPECT_TRUE(log_.empty());
}

TEST_F(CipherSettings, EnvironmentOverridesTheDefault) {
  // The test key in upper case, so it must decode to the same bytes as kTestKeyHex.
  setenv("UNDEAD_DAYS_DATA_KEY", "603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4",
         1);
  setenv("UNDEAD_DAYS_DATA_IV", kTestIvHex.c_str(), 1);
  EXPECT_EQ(data_cipher_key().key, default_data_.key) << "cached until reloaded";
  reload_cipher_settings();
  EXPECT_EQ(data_cipher_key().key, kTestKey);
  EXPECT_EQ(data_cipher_key().iv, kTestIv);
  EXPECT_EQ(store_cipher_key().key, default_store_.key);

  unsetenv("UNDEAD_DAYS_DATA_KEY");
  unsetenv("UNDEAD_DAYS_DATA_IV");
  reload_cipher_settings();
  EXPECT_EQ(data_cipher_key().key, default_data_.key);
  EXPECT_TRUE(log_.empty());
}

TEST_F(CipherSettings, ConfigFileIsReadAndTheEnvironmentWins) {
  // Mixes what the reader must accept: a comment line, leading spaces, spaces around the equals
  // sign, a CRLF ending and an unknown name, which is passed over without a log line.
  TempFile config("# local keys\n  data_key = " + kTestKeyHex + "\r\nstore_iv=" + kTestIvHex +
                  "\nunrelated=1\n");
  setenv("UNDEAD_DAYS_CONFIG", config.path().c_str(), 1);
  reload_cipher_settings();
  EXPECT_EQ(data_cipher_key().key, kTestKey);
  // Each of the four values is settled by itself: the file gives a data key and a store IV, and
  // the other two keep their defaults.
  EXPECT_EQ(data_cipher_key().iv, default_data_.iv);
  EXPECT_EQ(store_cipher_key().key, default_store_.key);
  EXPECT_EQ(store_cipher_key().iv, kTestIv);

  // 64 digits again, so a valid key, but different from the file's, to show which one wins.
  const std::string env_key(64, 'e');
  setenv("UNDEAD_DAYS_DATA_KEY", env_key.c_str(), 1);
  reload_cipher_settings();
  EXPECT_EQ(data_cipher_key().key, *hex_decode(env_key));
  EXPECT_TRUE(log_.empty());
}

TEST_F(CipherSettings, MalformedSettingKeepsTheDefaultAndIsNamedNotShown) {
  // 62 digits. With "zz" the length is right but the digits are not; alone it makes 31 bytes and
  // with "abcd" 33.
  const std::string secretish = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcd";
  struct Case {
    const char* name;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"not hex", secretish + "zz"},
      {"too short", secretish},
      {"too long", secretish + "abcd"},
  };
  for (const Case& c : cases) {
    log_.clear();
    setenv("UNDEAD_DAYS_DATA_KEY", c.value.c_str(), 1);
    reload_cipher_settings();
    EXPECT_EQ(data_cipher_key().key, default_data_.key) << c.name;
    ASSERT_EQ(log_.size(), 1u) << c.name;
    EXPECT_NE(log_[0].find("UNDEAD_DAYS_DATA_KEY"), std::string::npos) << log_[0];
    // The value begins with these 16 digits, so a log line that quoted it from the start would be
    // caught.
    EXPECT_EQ(log_[0].find("0123456789abcdef"), std::string::npos) << c.name;
  }

  // The same from the config file: named by its line, the value kept out.
  unsetenv("UNDEAD_DAYS_DATA_KEY");
  // 30 digits make 15 bytes, one short of an IV. The environment key was unset first, or its own
  // complaint would add a second log line.
  TempFile config("data_iv=" + secretish.substr(0, 30) + "\n");
  setenv("UNDEAD_DAYS_CONFIG", config.path().c_str(), 1);
  log_.clear();
  reload_cipher_settings();
  EXPECT_EQ(data_cipher_key().iv, default_data_.iv);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("data_iv"), std::string::npos) << log_[0];
  EXPECT_EQ(log_[0].find("0123456789abcdef"), std::string::npos) << log_[0];
}

}  // namespace
}  // namespace ud
