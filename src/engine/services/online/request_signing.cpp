// Ed25519 and SHA-256 through libsodium for the signed requests.
#include "engine/services/online/request_signing.h"

#include <sodium.h>


namespace ud::online {

bool crypto_ready() {
  // The function-local static runs sodium_init once even when several threads arrive together;
  // later calls only read the stored result. sodium_init gives 0 the first time and 1 when it has
  // already run, so both count as ready, and -1 does not.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

KeyPair make_key_pair() {
  crypto_ready();
  KeyPair k;
  crypto_sign_keypair(k.public_key.data(), k.secret_key.data());
  return k;
}

std::optional<KeyPair> key_pair_from_hex(std::string_view secret_hex) {
  auto bytes = from_hex(secret_hex);
  // The copy below fills a fixed array of 64 bytes, so only a text of exactly 128 hex digits may
  // pass here.
  if (!bytes || bytes->size() != crypto_sign_SECRETKEYBYTES) return std::nullopt;
  crypto_ready();
  KeyPair k;
  std::copy(bytes->begin(), bytes->end(), k.secret_key.begin());
  // The secret key holds the public key after the seed; derive it instead of trusting that.
  if (crypto_sign_ed25519_sk_to_pk(k.public_key.data(), k.secret_key.data()) != 0) return std::nullopt;
  sodium_memzero(bytes->data(), bytes->size());
  return k;
}

std::string to_hex(const uint8_t* bytes, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High half first, the order from_hex reads: the byte 0x3f becomes "3f".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::optional<std::string> from_hex(std::string_view hex) {
  // An empty text has an even length and gives an empty value, not none.
  if (hex.size() % 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out(hex.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string random_hex(size_t bytes) {
  crypto_ready();
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return to_hex(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

std::string sha256_hex(std::string_view data) {
  crypto_ready();
  uint8_t out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  return to_hex(out, sizeof out);
}

std::string signed_text(std::string_view method, std::string_view path, int64_t unix_seconds,
                        std::string_view nonce, std::string_view body) {
  std::string t = "undead-days-request-1\n";
  t.append(method).append("\n").append(path).append("\n").append(std::to_string(unix_seconds)).append("\n");
  // The body enters only as its hash, so the last line is 64 hex digits whatever the body holds,
  // and an empty body still has one. Signing and verifying both build their text here; a change in
  // order or separators invalidates signatures made with the earlier form.
  t.append(nonce).append("\n").append(sha256_hex(body));
  return t;
}

Signature sign_request(const KeyPair& key, std::string_view method, std::string_view path, int64_t unix_seconds,
                       std::string_view body) {
  crypto_ready();
  Signature s;
  s.player = to_hex(key.public_key.data(), key.public_key.size());
  s.time = std::to_string(unix_seconds);
  // Ed25519 gives the same signature for the same text, so these 32 hex digits are what sets two
  // equal requests within one second apart.
  s.nonce = random_hex(16);
  const std::string text = signed_text(method, path, unix_seconds, s.nonce, body);
  uint8_t sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size(), key.secret_key.data());
  s.signature = to_hex(sig, sizeof sig);
  return s;
}

bool verify_request(std::string_view player_hex, std::string_view signature_hex, std::string_view method,
                    std::string_view path, int64_t unix_seconds, std::string_view nonce, std::string_view body) {
  if (!crypto_ready()) return false;
  auto key = from_hex(player_hex);
  auto sig = from_hex(signature_hex);
  // The verify call reads fixed sizes through bare pointers, 32 bytes of key and 64 of signature,
  // so both lengths must be settled before it.
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES || !sig || sig->size() != crypto_sign_BYTES) return false;
  const std::string text = signed_text(method, path, unix_seconds, nonce, body);
  return crypto_sign_verify_detached(reinterpret_cast<const uint8_t*>(sig->data()),
                                     reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                     reinterpret_cast<const uint8_t*>(key->data())) == 0;
}

}  // namespace ud::online
