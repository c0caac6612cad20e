// The data files' cipher, over the engine's AES and Base64 codecs.
#include "actors/encryption_script.h"

namespace ud {

namespace {

// True when `s` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  // The lead byte gives the sequence's length, its own payload bits and the smallest code point
  // that needs that length; each continuation byte then adds six bits. C3 A9 starts with cp 3 and
  // ends at (3 << 6) | 0x29 = 0xE9, which is above the minimum of 0x80.
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0, min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // Must come before the loop below, which would otherwise read past the end of a sequence cut
    // short.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // C0 80 decodes to 0, below its minimum of 0x80, so it is overlong. Four-byte leads can carry
    // values up to 0x1FFFFF, hence the upper limit.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

const Bytes& EncryptionScript::DefaultKey() { return data_cipher_key().key; }
const Bytes& EncryptionScript::DefaultIV() { return data_cipher_key().iv; }

// Undoes Base64, then the cipher, then checks the text. That last check also catches most wrong
// keys whose output happens to end in valid padding.
Result<std::string> EncryptionScript::get_StringDecrypt(std::string_view text) {
  auto cipher = base64_decode(text);
  if (!cipher) return cipher.status();
  auto plain = Decrypt(*cipher, {}, {});
  if (!plain) return plain.status();
  return get_toString(*plain);
}

// The input is not checked for UTF-8 here, so other bytes encipher but get_StringDecrypt() refuses
// them later. Empty text is an error.
Result<std::string> EncryptionScript::get_StringEncrypt(std::string_view text) {
  auto cipher = Encrypt(text);
  if (!cipher) return cipher.status();
  return base64_encode(*cipher);
}

Result<Bytes> EncryptionScript::Encrypt(std::string_view text) { return Encrypt(get_toBytesg(text), {}, {}); }

Result<Bytes> EncryptionScript::Encrypt(const Bytes& data, const Bytes& key, const Bytes& iv) {
  if (data.empty()) return Result<Bytes>::Error("encipher: invalid argument: nothing to encipher");
  // Key and IV fall back separately: a key given without an IV is used with the default IV.
  return aes256_cbc_encrypt(data, key.empty() ? DefaultKey() : key, iv.empty() ? DefaultIV() : iv);
}

Result<Bytes> EncryptionScript::Decrypt(const Bytes& data, const Bytes& key, const Bytes& iv) {
  if (data.empty()) return Result<Bytes>::Error("decipher: invalid argument: nothing to decipher");
  return aes256_cbc_decrypt(data, key.empty() ? DefaultKey() : key, iv.empty() ? DefaultIV() : iv);
}

Bytes EncryptionScript::get_toBytesg(std::string_view text) { return to_bytes(text); }

Result<std::string> EncryptionScript::get_toString(const Bytes& bytes) {
  std::string text = to_string(bytes);
  if (!valid_utf8(text)) return Result<std::string>::Error("deciphered data is not UTF-8 text");
  return text;
}

}  // namespace ud
