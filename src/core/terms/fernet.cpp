/*
 * Builds and opens Fernet tokens with OpenSSL. Both directions first split the key into a signing
 * half and an encryption half. Encryption lays out version byte, timestamp, IV and ciphertext,
 * appends an HMAC over all of them and encodes the result as Base64. Decryption goes the other way
 * and checks layout and HMAC before the cipher runs. A token that fails at any stage gives the
 * same ValueError text, while a failing OpenSSL call outside the decryption itself raises Error.
 */
#include "core/terms/fernet.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "core/errors.h"

namespace qvr {

namespace {

using Bytes = std::string;  // raw bytes

constexpr unsigned char VERSION_BYTE = 0x80;
constexpr std::size_t TIMESTAMP_SIZE = 8;
constexpr std::size_t IV_SIZE = 16;
constexpr std::size_t HMAC_SIZE = 32;
// 1 + 8 + 16 = 25 bytes stand before the ciphertext.
constexpr std::size_t HEADER_SIZE = 1 + TIMESTAMP_SIZE + IV_SIZE;
constexpr std::size_t BLOCK_SIZE = 16;

constexpr char B64URL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string b64url_encode(const Bytes& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, data.size() - i);
        std::uint32_t chunk = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            chunk = (chunk << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        }
        // A group of n bytes gives n + 1 characters, and '=' fills the rest. The single byte 0xFF
        // becomes the chunk 0xFF0000, whose first two 6-bit pieces are 63 and 48, so it prints as
        // "_w==".
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? B64URL[(chunk >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

int b64url_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// Strict decoding: whole groups of four, '=' only as the last one or two characters.
std::optional<Bytes> b64url_decode(const std::string& text) {
    // Refusing empty text here also keeps back() and the index size() - 2 below valid.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t chunk = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Only the last pad positions of the final group count as zero bits. An '=' anywhere
            // else reaches b64url_value, gives -1 and rejects the text.
            const bool padded = last && k >= 4 - pad;
            const int v = padded ? 0 : b64url_value(text[i + k]);
            if (v < 0) return std::nullopt;
            chunk = (chunk << 6) | static_cast<std::uint32_t>(v);
        }
        const std::size_t n = last ? 3 - pad : 3;
        for (std::size_t k = 0; k < n; ++k)
            out += static_cast<char>((chunk >> (16 - 8 * k)) & 0xFF);
    }
    return out;
}

struct Key {
    Bytes signing, encryption;
};

// Both lengths are tested because 44 characters decode to 33, 32 or 31 bytes with no, one or two
// '=' at the end; only 32 splits into two 16-byte halves.
Key split_key(const std::string& key_b64url) {
    // The message never quotes the key: it is a secret of the program.
    const auto raw = key_b64url.size() == 44 ? b64url_decode(key_b64url) : std::nullopt;
    if (!raw || raw->size() != 32) {
        throw ValueError("Fernet key must be 32 bytes of URL-safe Base64 (44 characters)");
    }
    return {raw->substr(0, 16), raw->substr(16)};
}

const unsigned char* bytes(const Bytes& b) {
    return reinterpret_cast<const unsigned char*>(b.data());
}

Bytes hmac_sha256(const Bytes& key, const Bytes& data) {
    std::array<unsigned char, HMAC_SIZE> mac{};
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(),
              mac.data(), &len) ||
        len != HMAC_SIZE) {
        throw Error("HMAC-SHA256 failed");
    }
    return Bytes(reinterpret_cast<const char*>(mac.data()), len);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-128-CBC with PKCS7 padding; nothing on a decryption failure (bad padding).
std::optional<Bytes> aes128_cbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw Error("cannot create a cipher context");
    if (!EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, bytes(key), bytes(iv),
                           encrypt ? 1 : 0)) {
        throw Error("cannot initialise AES-128-CBC");
    }
    // Padding adds 1 to 16 bytes when encrypting, so 16 bytes of input become 32. The extra block
    // leaves room for that.
    Bytes out(in.size() + BLOCK_SIZE, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int len = 0, tail = 0;
    if (!EVP_CipherUpdate(ctx.get(), dst, &len, bytes(in), static_cast<int>(in.size())) ||
        !EVP_CipherFinal_ex(ctx.get(), dst + len, &tail)) {
        return std::nullopt;
    }
    // Cuts the buffer to what was produced: len bytes from the update and tail bytes from the
    // final call, which handles the padding.
    out.resize(static_cast<std::size_t>(len + tail));
    return out;
}

}  // namespace

std::string fernet_encrypt(const std::string& key_b64url, const std::string& plaintext,
                           std::int64_t unix_time) {
    const Key key = split_key(key_b64url);
    Bytes iv(IV_SIZE, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), static_cast<int>(IV_SIZE)) != 1) {
        throw Error("no random bytes available for the Fernet IV");
    }
    Bytes token(1, static_cast<char>(VERSION_BYTE));
    const auto time = static_cast<std::uint64_t>(unix_time);
    // Appends the time with its most significant byte first, so a time of 1 becomes seven zero
    // bytes and then 0x01.
    for (int shift = 56; shift >= 0; shift -= 8) token += static_cast<char>((time >> shift) & 0xFF);
    token += iv;
    const auto ciphertext = aes128_cbc(true, key.encryption, iv, plaintext);
    if (!ciphertext) throw Error("AES-128-CBC encryption failed");
    token += *ciphertext;
    // The HMAC is computed before it is appended, so it covers everything from the version byte
    // through the ciphertext but not itself.
    token += hmac_sha256(key.signing, token);
    return b64url_encode(token);
}

std::string fernet_decrypt(const std::string& key_b64url, const std::string& token) {
    const Key key = split_key(key_b64url);
    const auto data = b64url_decode(token);
    // The shortest token is 25 + 16 + 32 = 73 bytes, because padding gives even an empty plaintext
    // one full block. The size test has to come first: it keeps the subtraction in the next
    // condition from wrapping below zero and the later substr calls in range.
    if (!data || data->size() < HEADER_SIZE + BLOCK_SIZE + HMAC_SIZE ||
        (data->size() - HEADER_SIZE - HMAC_SIZE) % BLOCK_SIZE != 0 ||
        static_cast<unsigned char>((*data)[0]) != VERSION_BYTE) {
        throw ValueError("invalid Fernet token");
    }
    const Bytes signed_part = data->substr(0, data->size() - HMAC_SIZE);
    const Bytes expected = hmac_sha256(key.signing, signed_part);
    // The comparison takes the same time wherever the bytes differ, so timing does not tell how
    // much of the HMAC matched. It stands before the decryption so that altered ciphertext is
    // refused without running the cipher.
    if (CRYPTO_memcmp(expected.data(), data->data() + signed_part.size(), HMAC_SIZE) != 0) {
        throw ValueError("invalid Fernet token");
    }
    const Bytes iv = data->substr(1 + TIMESTAMP_SIZE, IV_SIZE);
    const auto plain = aes128_cbc(false, key.encryption, iv, signed_part.substr(HEADER_SIZE));
    if (!plain) throw ValueError("invalid Fernet token");
    return *plain;
}

}  // namespace qvr
