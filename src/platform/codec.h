// Codecs for the game's data files: a JSON document type, AES-256-CBC with PKCS#7 padding, and
// Base64. Every failure comes back as a status with a reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace ud {

using Bytes = std::vector<uint8_t>;

/// A parsed JSON value (null, bool, number, string, array or object). Copies share nothing.
class Json {
 public:
  Json();  ///< null
  ~Json();
  Json(const Json&);
  Json& operator=(const Json&);
  Json(Json&&) noexcept;
  Json& operator=(Json&&) noexcept;

  /// Parses UTF-8 JSON text; the reason names the position of the first fault.
  static Result<Json> parse(std::string_view text);
  /// Makes values for writing documents.
  static Json string(std::string_view s);
  static Json number(double v);
  static Json integer(int64_t v);
  static Json array();
  static Json object();

  bool is_null() const;
  bool is_bool() const;
  bool is_number() const;
  bool is_integer() const;
  bool is_string() const;
  bool is_array() const;
  bool is_object() const;

  /// Elements of an array or members of an object; 0 for anything else.
  size_t size() const;
  /// Element `i` of an array; null when out of range or not an array.
  Json at(size_t i) const;
  /// Member `key` of an object; null when absent or not an object.
  Json get(std::string_view key) const;
  bool contains(std::string_view key) const;
  /// Keys of an object, in document order.
  std::vector<std::string> keys() const;

  /// The string, the bool or the number, or the fallback for any other kind.
  std::string as_string(std::string_view fallback = "") const;
  bool as_bool(bool fallback = false) const;
  double as_number(double fallback = 0) const;
  int64_t as_integer(int64_t fallback = 0) const;

  /// Appends to an array / sets a member of an object (turning null into one first).
  void push_back(Json v);
  void set(std::string_view key, Json v);

  /// Serialises compactly (indent < 0) or pretty-printed with `indent` spaces.
  std::string dump(int indent = -1) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// AES-256 key and IV, as raw bytes.
struct CipherKey {
  Bytes key;  ///< 32 bytes
  Bytes iv;   ///< 16 bytes
};

/// The data cipher's key and IV: from UNDEAD_DAYS_DATA_KEY / UNDEAD_DAYS_DATA_IV (hex), else from
/// the config file named by UNDEAD_DAYS_CONFIG (lines "data_key=<hex>", "data_iv=<hex>"), else the
/// build's defaults. A malformed setting is logged (never its value) and the default kept.
const CipherKey& data_cipher_key();
/// The protected store's key and IV, the same way from UNDEAD_DAYS_STORE_KEY / UNDEAD_DAYS_STORE_IV
/// ("store_key=", "store_iv=").
const CipherKey& store_cipher_key();
/// Forgets the cached settings so that the next call reads them again (tests change them).
void reload_cipher_settings();

/// AES-256-CBC with PKCS#7 padding. Empty input, a key of other than 32 bytes or an IV of other
/// than 16 bytes is an error.
Result<Bytes> aes256_cbc_encrypt(const Bytes& plain, const Bytes& key, const Bytes& iv);
/// The inverse; a wrong key or damaged data fails the padding check and is an error.
Result<Bytes> aes256_cbc_decrypt(const Bytes& cipher, const Bytes& key, const Bytes& iv);

/// Standard Base64 with padding, no line breaks.
std::string base64_encode(const Bytes& data);
/// Decodes standard Base64 with padding; whitespace and line breaks are skipped; any other
/// character outside the alphabet, or a wrong length, is an error.
Result<Bytes> base64_decode(std::string_view text);

/// Parses hex text ("00ff..."), either case; odd length or other characters are an error.
Result<Bytes> hex_decode(std::string_view hex);
std::string hex_encode(const Bytes& data);

inline Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace ud
