// AES-256-CBC, Base64 and hex for the game's data files (over OpenSSL), and the cipher key
// settings. Key material never reaches a log line or a status reason.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "engine/core/settings.h"
#include "platform/codec.h"

namespace ud {

namespace {

// The build's own keys: what the packaged data files are enciphered with, unless a setting
// names others.
constexpr std::string_view kDefaultDataKey =
    "1b06241ce5eb8dad47e4d88889205b28a6c664c6c6af81946df8645616089ada";
constexpr std::string_view kDefaultDataIv = "86469e7c099301bd8a797d62fb276750";
constexpr std::string_view kDefaultStoreKey =
    "8f66f3dd47e446d58e5e3043c0b9a6c4d4d6a9d0dd6f1c47d9c4705a0565b035";
constexpr std::string_view kDefaultStoreIv = "a93f0aa751f81a638833e2921d153df5";

constexpr size_t kKeyBytes = 32;
constexpr size_t kIvBytes = 16;
// EVP takes int lengths; feeding it in pieces keeps any input size safe.
constexpr size_t kChunk = 4096;

// The oldest queued OpenSSL error as text (cleared), or "" if none.
std::string openssl_error() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return std::string(" (") + buf + ")";
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

Result<Bytes> aes_run(bool encrypt, const Bytes& in, const Bytes& key, const Bytes& iv) {
  const char* what = encrypt ? "AES-256-CBC encrypt: " : "AES-256-CBC decrypt: ";
  if (in.empty()) return Result<Bytes>::Error(std::string(what) + "empty input");
  if (key.size() != kKeyBytes)
    return Result<Bytes>::Error(std::string(what) + "key must be 32 bytes, got " +
                                std::to_string(key.size()));
  if (iv.size() != kIvBytes)
    return Result<Bytes>::Error(std::string(what) + "IV must be 16 bytes, got " +
                                std::to_string(iv.size()));
  if (!encrypt && in.size() % kIvBytes != 0)
    return Result<Bytes>::Error(std::string(what) + "length " + std::to_string(in.size()) +
                                " is not a whole number of 16-byte blocks");

  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Result<Bytes>::Error(std::string(what) + "no cipher context" + openssl_error());
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                        encrypt ? 1 : 0) != 1)
    return Result<Bytes>::Error(std::string(what) + "cannot set up the cipher" + openssl_error());

  Bytes out(in.size() + kIvBytes);
  size_t written = 0;
  for (size_t pos = 0; pos < in.size(); pos += kChunk) {
    int piece = static_cast<int>(std::min(kChunk, in.size() - pos));
    int n = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data() + written, &n, in.data() + pos, piece) != 1)
      return Result<Bytes>::Error(std::string(what) + "cipher failed" + openssl_error());
    written += static_cast<size_t>(n);
  }
  int n = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &n) != 1) {
    if (encrypt) return Result<Bytes>::Error(std::string(what) + "cipher failed" + openssl_error());
    return Result<Bytes>::Error(std::string(what) +
                                "bad padding: wrong key or IV, or damaged data" + openssl_error());
  }
  written += static_cast<size_t>(n);
  out.resize(written);
  return out;
}

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One cipher's settings: names of its variables and config lines, and its built-in values.
struct CipherSetting {
  const char* key_env;
  const char* iv_env;
  const char* key_line;
  const char* iv_line;
  std::string_view default_key;
  std::string_view default_iv;
};

const CipherSetting kDataSetting{"UNDEAD_DAYS_DATA_KEY", "UNDEAD_DAYS_DATA_IV", "data_key",
                                 "data_iv", kDefaultDataKey, kDefaultDataIv};
const CipherSetting kStoreSetting{"UNDEAD_DAYS_STORE_KEY", "UNDEAD_DAYS_STORE_IV", "store_key",
                                  "store_iv", kDefaultStoreKey, kDefaultStoreIv};

// One key or IV: the environment, then the config file, then the default. A malformed value is
// named (never shown) in one log line and the default kept.
Bytes read_setting(const char* env, const char* line, std::string_view fallback, size_t bytes) {
  Bytes def = *hex_decode(fallback);
  std::string source;
  std::optional<std::string> text;
  const char* value = std::getenv(env);
  if (value && *value) {
    text = value;
    source = env;
  } else if ((text = config_value(line))) {
    source = std::string(line) + " in the UNDEAD_DAYS_CONFIG file";
  } else {
    return def;
  }
  Result<Bytes> parsed = hex_decode(*text);
  if (!parsed || parsed->size() != bytes) {
    log_warning("cipher settings: " + source + " is not " + std::to_string(bytes * 2) +
                " hex characters; the built-in value is used");
    return def;
  }
  return std::move(*parsed);
}

CipherKey read_cipher(const CipherSetting& s) {
  return CipherKey{read_setting(s.key_env, s.key_line, s.default_key, kKeyBytes),
                   read_setting(s.iv_env, s.iv_line, s.default_iv, kIvBytes)};
}

// Cached settings. The CipherKey objects live for the whole run, so references handed out stay
// valid across a reload (they then read the new values).
struct CipherCache {
  std::mutex mutex;
  bool data_loaded = false;
  bool store_loaded = false;
  CipherKey data;
  CipherKey store;
};

CipherCache& cache() {
  static CipherCache c;
  return c;
}

}  // namespace

const CipherKey& data_cipher_key() {
  CipherCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.data_loaded) {
    c.data = read_cipher(kDataSetting);
    c.data_loaded = true;
  }
  return c.data;
}

const CipherKey& store_cipher_key() {
  CipherCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.store_loaded) {
    c.store = read_cipher(kStoreSetting);
    c.store_loaded = true;
  }
  return c.store;
}

void reload_cipher_settings() {
  CipherCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.data_loaded = false;
  c.store_loaded = false;
}

Result<Bytes> aes256_cbc_encrypt(const Bytes& plain, const Bytes& key, const Bytes& iv) {
  return aes_run(true, plain, key, iv);
}

Result<Bytes> aes256_cbc_decrypt(const Bytes& cipher, const Bytes& key, const Bytes& iv) {
  return aes_run(false, cipher, key, iv);
}

std::string base64_encode(const Bytes& data) {
  // Pieces of a multiple of 3 bytes encode without padding in between.
  constexpr size_t kPiece = 3 * 1024;
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  unsigned char buf[kPiece / 3 * 4 + 1];
  for (size_t pos = 0; pos < data.size(); pos += kPiece) {
    int piece = static_cast<int>(std::min(kPiece, data.size() - pos));
    int n = EVP_EncodeBlock(buf, data.data() + pos, piece);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

Result<Bytes> base64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (!is_space(c)) clean.push_back(c);
  if (clean.size() % 4 != 0)
    return Result<Bytes>::Error("Base64: length " + std::to_string(clean.size()) +
                                " (without whitespace) is not a multiple of 4");
  // At most two '=' end the text; any other '=' (as in "A===") fails the alphabet check below.
  size_t pad = 0;
  while (pad < 2 && pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
  for (size_t i = 0; i < clean.size() - pad; ++i)
    if (!is_base64_char(clean[i]))
      return Result<Bytes>::Error("Base64: character " + std::to_string(i + 1) +
                                  " (not counting whitespace)" +
                                  (clean[i] == '=' ? " is padding before the end"
                                                   : " is outside the alphabet"));

  Bytes out;
  out.reserve(clean.size() / 4 * 3);
  constexpr size_t kPiece = 4 * 1024;
  unsigned char buf[kPiece / 4 * 3];
  for (size_t pos = 0; pos < clean.size(); pos += kPiece) {
    size_t piece = std::min(kPiece, clean.size() - pos);
    int n = EVP_DecodeBlock(buf, reinterpret_cast<const unsigned char*>(clean.data() + pos),
                            static_cast<int>(piece));
    if (n < 0) return Result<Bytes>::Error("Base64: undecodable data" + openssl_error());
    out.insert(out.end(), buf, buf + n);
  }
  // DecodeBlock counts the padding as zero bytes.
  out.resize(out.size() - pad);
  return out;
}

Result<Bytes> hex_decode(std::string_view hex) {
  // Reasons give positions only: this parses keys, which must not show up in a log.
  if (hex.size() % 2 != 0)
    return Result<Bytes>::Error("hex: odd length " + std::to_string(hex.size()));
  Bytes out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0)
      return Result<Bytes>::Error("hex: character " + std::to_string(i + (hi < 0 ? 1 : 2)) +
                                  " is not a hex digit");
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::string hex_encode(const Bytes& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t b : data) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace ud
