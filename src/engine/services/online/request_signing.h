// How a game-services request is signed: an Ed25519 device key signs the method, the path, the
// time, a nonce and the SHA-256 of the body. The server and the online client share this text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ud::online {

/// The headers of a signed request.
inline constexpr const char* kPlayerHeader = "X-UD-Player";
inline constexpr const char* kTimeHeader = "X-UD-Time";
inline constexpr const char* kNonceHeader = "X-UD-Nonce";
inline constexpr const char* kSignatureHeader = "X-UD-Signature";

/// A device key pair; the secret half never leaves the device.
struct KeyPair {
  std::array<uint8_t, 32> public_key{};
  std::array<uint8_t, 64> secret_key{};
};

/// False when libsodium cannot start (no entropy source); safe to call from any thread, often.
bool crypto_ready();
/// A fresh key pair.
KeyPair make_key_pair();
/// The key pair kept as `secret_hex` (the 64-byte secret key in hex); none when it is not one.
std::optional<KeyPair> key_pair_from_hex(std::string_view secret_hex);

std::string to_hex(const uint8_t* bytes, size_t size);
/// Bytes of `hex` (even length, 0-9a-f either case); none otherwise.
std::optional<std::string> from_hex(std::string_view hex);
/// `bytes` random bytes as hex.
std::string random_hex(size_t bytes);
/// The SHA-256 of `data`, in hex.
std::string sha256_hex(std::string_view data);

/// The text that is signed: a fixed first line, then method, path with query, unix seconds,
/// nonce and the body's hash, one a line.
std::string signed_text(std::string_view method, std::string_view path, int64_t unix_seconds,
                        std::string_view nonce, std::string_view body);

/// The four header values of a request.
struct Signature {
  std::string player;  // public key, hex
  std::string time;
  std::string nonce;
  std::string signature;  // hex
};
Signature sign_request(const KeyPair& key, std::string_view method, std::string_view path, int64_t unix_seconds,
                       std::string_view body);
/// True when `signature_hex` is `player_hex`'s signature of the request.
bool verify_request(std::string_view player_hex, std::string_view signature_hex, std::string_view method,
                    std::string_view path, int64_t unix_seconds, std::string_view nonce, std::string_view body);

}  // namespace ud::online
