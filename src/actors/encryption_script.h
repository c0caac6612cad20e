// Deciphering and enciphering the game's data files: Base64 text of AES-256-CBC (PKCS#7) under
// the data cipher's key and IV, which are a setting whose defaults are the build's own.
#pragma once

#include <string>
#include <string_view>

#include "platform/codec.h"

namespace ud {

class EncryptionScript {
 public:
  /// The data files' key (32 bytes) and IV (16 bytes), as the settings give them.
  static const Bytes& DefaultKey();
  static const Bytes& DefaultIV();

  /// Base64 text of a data file to its plain UTF-8 text.
  static Result<std::string> get_StringDecrypt(std::string_view text);
  /// Plain text to the Base64 text of a data file; the tools write the packaged files with it.
  static Result<std::string> get_StringEncrypt(std::string_view text);
  /// The UTF-8 bytes of `text`, enciphered with the default key and IV.
  static Result<Bytes> Encrypt(std::string_view text);
  /// An empty key or IV stands for the default one; empty data is an error.
  static Result<Bytes> Encrypt(const Bytes& data, const Bytes& key = {}, const Bytes& iv = {});
  static Result<Bytes> Decrypt(const Bytes& data, const Bytes& key = {}, const Bytes& iv = {});

  static Bytes get_toBytesg(std::string_view text);
  /// The text of UTF-8 bytes; bytes that are not UTF-8 are an error rather than mangled text.
  static Result<std::string> get_toString(const Bytes& bytes);
};

}  // namespace ud
