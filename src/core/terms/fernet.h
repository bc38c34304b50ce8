// Fernet tokens (version 0x80): AES-128-CBC with PKCS7 padding, authenticated by HMAC-SHA256,
// carried as URL-safe Base64 with padding. Used for the terms-of-usage acceptance record.
#pragma once

#include <cstdint>
#include <string>

namespace qvr {

// `key_b64url` is 44 characters of URL-safe Base64 holding 32 bytes: the first 16 sign, the last
// 16 encrypt. The IV is random. Throws ValueError on a malformed key.
std::string fernet_encrypt(const std::string& key_b64url, const std::string& plaintext,
                           std::int64_t unix_time);

// The plaintext of `token`. Throws ValueError on a malformed key, and on a token that is not
// valid Base64, has the wrong version or length, fails its HMAC or does not decrypt.
// The token's age is not checked.
std::string fernet_decrypt(const std::string& key_b64url, const std::string& token);

}  // namespace qvr
