/*
 * Tests the record of accepted terms, the Fernet tokens it is stored as, and the small text
 * helpers around it. Tokens written by the tool are taken apart by open_token, a second reader
 * built directly on OpenSSL, so a mistake shared by the tool's own encryption and decryption still
 * shows. For refusals, resealed alters a token and signs it again, which gets it past the HMAC to
 * the later checks. The record tests each work in their own folder with the key variable unset,
 * and put the variable back afterwards.
 */
#include "core/terms/terms.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "core/errors.h"
#include "core/terms/fernet.h"

namespace qvr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Decodes to 32 bytes: the first 16 sign and the last 16 encrypt. It has to differ from
// DEFAULT_TOU_KEY, because one test expects the default key to fail on a token made with this one.
constexpr const char* KEY = "Ju8kkYpgWpYCULvDtUg5tF2uwbmGqCnUtDFNONvqoOs=";

// URL-safe Base64 through OpenSSL's own decoder, not the tool's.
Bytes b64url_decode(std::string text) {
    // EVP_DecodeBlock knows only the standard alphabet, so the two URL-safe characters are mapped
    // back first.
    for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
    Bytes out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    EXPECT_GE(n, 0) << "not Base64: " << text;
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    // EVP_DecodeBlock counts padding as zero bytes, so one byte goes for each '='. A key of 44
    // characters with one '=' gives 33 bytes, then 32.
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) out.pop_back();
    return out;
}

std::string b64url_encode(const Bytes& data) {
    // Four characters for each three bytes begun, and one more for the NUL that EVP_EncodeBlock
    // writes. For 73 bytes that is 101; the returned length is 100, and the resize below drops the
    // NUL.
    std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(),
                                  static_cast<int>(data.size()));
    text.resize(static_cast<std::size_t>(n));
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

// Takes the whole 32-byte key but signs with its first 16 bytes only, the signing half.
Bytes hmac_sha256(const Bytes& key, const unsigned char* data, std::size_t size) {
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                          &EVP_MAC_free);
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()),
                                                                  &EVP_MAC_CTX_free);
    // An array rather than a literal, because the parameter constructor takes a pointer to
    // non-const char. The length of 0 passed with it makes OpenSSL measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_END};
    Bytes tag(32);
    std::size_t tag_size = 0;
    const bool done = EVP_MAC_init(ctx.get(), key.data(), 16, params) == 1 &&
                      EVP_MAC_update(ctx.get(), data, size) == 1 &&
                      EVP_MAC_final(ctx.get(), tag.data(), &tag_size, tag.size()) == 1;
    EXPECT_TRUE(done && tag_size == 32);
    return tag;
}

// What open_token could establish. A token or key of the wrong size leaves the defaults. The
// plaintext does not depend on hmac_ok: it is set whenever decryption and padding succeed, so
// check both.
struct OpenedToken {
    unsigned char version = 0;
    std::int64_t timestamp = 0;
    bool hmac_ok = false;
    std::optional<std::string> plaintext;
};

// Opens a token the way the published Fernet format describes it, with OpenSSL's EVP API only.
OpenedToken open_token(const std::string& key_b64url, const std::string& token) {
    const Bytes key = b64url_decode(key_b64url);
    const Bytes data = b64url_decode(token);
    OpenedToken opened;
    // The shortest token has 73 bytes: version, 8 of time, 16 of IV, one 16-byte cipher block and
    // 32 of HMAC. Past this check the fixed offsets below stay inside the data.
    if (key.size() != 32 || data.size() < 1 + 8 + 16 + 16 + 32) return opened;
    opened.version = data[0];
    // The time is stored with its highest byte first, so each step shifts the earlier bytes up and
    // adds the next below.
    for (int i = 1; i <= 8; ++i) opened.timestamp = (opened.timestamp << 8) | data[i];

    // The HMAC covers everything before itself, the version and time included.
    const std::size_t signed_size = data.size() - 32;
    const Bytes tag = hmac_sha256(key, data.data(), signed_size);
    opened.hmac_ok = CRYPTO_memcmp(tag.data(), data.data() + signed_size, 32) == 0;

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // The 25 bytes ahead of the ciphertext are version, time and IV; the IV starts at offset 9.
    const std::size_t cipher_size = signed_size - 25;
    // One block of spare room, since EVP_DecryptUpdate may write up to a block more than it was
    // given.
    std::string plain(cipher_size + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int len = 0, tail = 0;
    // Decrypts with the second half of the key. The final call checks the padding and appends what
    // is left after the first len bytes, so only the sum of both lengths is the plaintext's size.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data() + 16,
                           data.data() + 9) == 1 &&
        EVP_DecryptUpdate(ctx.get(), out, &len, data.data() + 25, static_cast<int>(cipher_size)) ==
            1 &&
        EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) == 1) {
        plain.resize(static_cast<std::size_t>(len + tail));
        opened.plaintext = plain;
    }
    return opened;
}

// Changes the decoded token with `edit`, then signs it again with the key: a token that passes
// the HMAC and must be refused for what it holds.
std::string resealed(const std::string& key_b64url, const std::string& token,
                     const std::function<void(Bytes&)>& edit) {
    const Bytes key = b64url_decode(key_b64url);
    Bytes data = b64url_decode(token);
    // Drops the old HMAC before the edit, so the callback sees version to ciphertext at their
    // usual offsets and the new HMAC covers whatever it leaves.
    data.resize(data.size() - 32);
    edit(data);
    const Bytes tag = hmac_sha256(key, data.data(), data.size());
    data.insert(data.end(), tag.begin(), tag.end());
    return b64url_encode(data);
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string read_file(const fs::path& path) {
    // Binary, so that a stray line end in the record would reach the test unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh configuration folder, and the acceptance key variable cleared, for each test.
class TermsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id keep runs at the same time apart; the removal below clears what
        // an earlier process with the same id may have left.
        folder_ = fs::temp_directory_path() /
                  (std::string("qvr_terms_") + info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Copied into a string before the variable is unset, because the pointer from getenv may
        // not outlive a change to the environment.
        if (const char* old = std::getenv(TOU_KEY_ENV)) saved_key_ = old;
        ::unsetenv(TOU_KEY_ENV);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        if (saved_key_) {
            ::setenv(TOU_KEY_ENV, saved_key_->c_str(), 1);
        } else {
            ::unsetenv(TOU_KEY_ENV);
        }
    }
    std::string folder() const { return folder_.string(); }
    fs::path record() const { return folder_ / "tou.ini"; }

private:
    fs::path folder_;
    std::optional<std::string> saved_key_;
};

TEST_F(TermsTest, RecordOpensWithTheAcceptanceKeyToTheThreeLines) {
    EXPECT_FALSE(tou_accepted(folder()));
    // The record takes its time from the system clock, so readings before and after the write
    // bracket the token's timestamp.
    const std::int64_t before = unix_now();
    write_tou_record(folder(), "jdoe", "2024-05-06 13:14:15");
    const std::int64_t after = unix_now();
    ASSERT_TRUE(tou_accepted(folder()));

    const std::string token = read_file(record());
    EXPECT_EQ(token.find_first_of("\r\n"), std::string::npos);  // the token alone, no line end
    const OpenedToken opened = open_token(DEFAULT_TOU_KEY, token);
    EXPECT_EQ(opened.version, 0x80);
    EXPECT_TRUE(opened.hmac_ok);
    EXPECT_GE(opened.timestamp, before);
    EXPECT_LE(opened.timestamp, after);
    // The plaintext is optional, so this also fails when the token could not be decrypted.
    EXPECT_EQ(opened.plaintext,
              "jdoe\n2024-05-06 13:14:15\nThe program user accepted the terms of usage.\n");
}

TEST_F(TermsTest, EnvironmentKeyReplacesTheDefault) {
    EXPECT_EQ(tou_key(), DEFAULT_TOU_KEY);
    ::setenv(TOU_KEY_ENV, "", 1);
    EXPECT_EQ(tou_key(), DEFAULT_TOU_KEY);  // set but empty counts as unset
    ::setenv(TOU_KEY_ENV, KEY, 1);
    EXPECT_EQ(tou_key(), KEY);

    write_tou_record(folder(), "jdoe", "2024-05-06 13:14:15");
    const std::string token = read_file(record());
    EXPECT_TRUE(open_token(KEY, token).hmac_ok);
    // Shows that the variable's key really replaced the default for writing, and not only in what
    // tou_key returns.
    EXPECT_FALSE(open_token(DEFAULT_TOU_KEY, token).hmac_ok);
}

TEST_F(TermsTest, AnyFileNamedTouIniCountsAsAcceptance) {
    std::ofstream(record()).close();  // even an empty one
    EXPECT_TRUE(tou_accepted(folder()));
    // A folder that does not exist counts as not accepted, and asking about it does not throw.
    EXPECT_FALSE(tou_accepted((fs::path(folder()) / "missing").string()));
}

TEST_F(TermsTest, RecordReplacesAnEarlierOneAndUnwritableFolderThrows) {
    // Longer than the token on purpose: if the write did not cut the old file, its tail would
    // follow the token and the record would no longer open.
    std::ofstream(record()) << "an older record that is much longer than any token would be "
                            << std::string(400, 'x');
    write_tou_record(folder(), "jdoe", "2024-05-06 13:14:15");
    EXPECT_TRUE(open_token(DEFAULT_TOU_KEY, read_file(record())).hmac_ok);

    EXPECT_THROW(write_tou_record((fs::path(folder()) / "no" / "such").string(), "jdoe",
                                  "2024-05-06 13:14:15"),
                 FileError);
}

TEST(Fernet, RoundTripsAndCarriesTheGivenTime) {
    // The lengths probe the padding: nothing, one byte, and exactly one block, which gains a whole
    // block of padding. The four-byte text holds a zero byte and a byte that is not UTF-8; its
    // explicit length keeps the zero from ending it.
    for (const std::string& plain : {std::string(), std::string("x"), std::string(16, 'a'),
                                     std::string("é\0\xff", 4), std::string(1000, 'z')}) {
        const std::string token = fernet_encrypt(KEY, plain, 1700000000);
        EXPECT_EQ(fernet_decrypt(KEY, token), plain);
        const OpenedToken opened = open_token(KEY, token);
        EXPECT_EQ(opened.timestamp, 1700000000);
        EXPECT_EQ(opened.plaintext, plain);
    }
    // A random IV: the same input never gives the same token twice.
    EXPECT_NE(fernet_encrypt(KEY, "same", 1), fernet_encrypt(KEY, "same", 1));
}

TEST(Fernet, OpensTheFormatsPublishedExample) {
    EXPECT_EQ(
        fernet_decrypt("cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=",
                       "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJo"
                       "bwOz7JcbmrR64jVmpU4IwqDA=="),
        "hello");
}

TEST(Fernet, RefusesBadTokensAndKeys) {
    const std::string token = fernet_encrypt(KEY, "jdoe\n", 1700000000);  // one block
    // Resealing without a change must still open, so the refusals below come from the edits and
    // not from the resealing.
    ASSERT_EQ(fernet_decrypt(KEY, resealed(KEY, token, [](Bytes&) {})), "jdoe\n");

    // A changed Base64 character changes the bytes under it.
    const auto changed = [&](std::size_t pos) {
        std::string bad = token;
        // Swaps in a letter that is sure to differ from the one there.
        bad[pos] = bad[pos] == 'A' ? 'B' : 'A';
        return bad;
    };
    // The padding case works through the IV, whose last byte is at offset 24. CBC combines the IV
    // with the first decrypted block, so flipping a bit there flips it in the last plaintext byte.
    // The five bytes of text are padded with eleven 0x0b; the last becomes 0x0a, which no longer
    // matches the bytes before it.
    const std::string bad_tokens[] = {
        changed(20),                                                     // IV
        changed(token.size() / 2),                                       // ciphertext
        changed(token.size() - 5),                                       // HMAC
        resealed(KEY, token, [](Bytes& d) { d[0] = 0x81; }),             // version
        resealed(KEY, token, [](Bytes& d) { d[24] ^= 0x01; }),           // padding 0x0b -> 0x0a
        resealed(KEY, token, [](Bytes& d) { d.resize(d.size() - 1); }),  // not whole blocks
        resealed(KEY, token, [](Bytes& d) { d.resize(25); }),            // no ciphertext
        token.substr(0, token.size() - 4),                               // truncated
        token + "AAAA",                                                  // trailing bytes
        "",
        "not a token",
    };
    for (const std::string& bad : bad_tokens) {
        EXPECT_THROW(fernet_decrypt(KEY, bad), ValueError) << bad;
    }
    EXPECT_THROW(fernet_decrypt("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", token), ValueError);

    const std::string bad_keys[] = {
        "",
        std::string(KEY).substr(0, 43),                  // one character short
        "Ju8kkYpgWpYCULvDtUg5tF2uwbmGqCnUtDFNONvqoOs",   // no padding
        "Ju8kkYpgWpYCULvDtUg5tF2uwbmGqCnUtDFNONvq+Os=",  // standard, not URL-safe alphabet
        "Ju8kkYpgWpYCULvDtUg5tF2uwbmGqCnUtDFNONvqoO==",  // 31 bytes
    };
    // The token is good, so a refusal to decrypt can only come from the key.
    for (const std::string& bad : bad_keys) {
        EXPECT_THROW(fernet_encrypt(bad, "x", 0), ValueError) << bad;
        EXPECT_THROW(fernet_decrypt(bad, token), ValueError) << bad;
    }
}

TEST(TermsText, HasTheTitleAndTheFourClausesInOrder) {
    const std::string text = terms_of_usage_text();
    EXPECT_EQ(text.rfind("\nTerms of Usage\n", 0), 0u);
    std::size_t pos = 0;
    for (const char* heading :
         {"\n1. Authorized Use Only\n", "\n2. No Warranty \u2013 Use at Your Own Risk\n",
          "\n3. Non-Commercial Use Only\n", "\n4. Governing Law\n"}) {
        const std::size_t at = text.find(heading, pos);
        // Stops the test here, because the next position is computed from this one. Searching from
        // the end of the previous heading is what enforces the order.
        ASSERT_NE(at, std::string::npos) << heading;
        pos = at + std::string(heading).size();
        EXPECT_EQ(text.compare(pos, 4, "    "), 0) << "paragraph under " << heading;
    }
}

TEST(AboutText, ShowsTitleVersionAndMaker) {
    EXPECT_EQ(about_text("QVR62471 I²C Configuration Tool"),
              "QVR62471 I²C Configuration Tool\nVersion 1.1.0\n\n"
              "Korvane Semiconductors - www.korvane.example");
}

// The acceptance record tells when, unambiguously: afternoon and midnight hours as the
// 24-hour clock has them.
TEST(Helpers, LocalTimeTextIsOnThe24HourClock) {
    struct {
        int hour, minute;
        const char* text;
    } cases[] = {{13, 14, "2024-05-06 13:14:15"}, {0, 5, "2024-05-06 00:05:15"},
                 {23, 59, "2024-05-06 23:59:15"}};
    for (const auto& c : cases) {
        std::tm t{};
        // std::tm counts years from 1900 and months from zero, so the 4 below is May.
        t.tm_year = 2024 - 1900;
        t.tm_mon = 4;
        t.tm_mday = 6;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = 15;
        EXPECT_EQ(local_datetime_text(t), c.text);
    }
}

TEST(Helpers, LoginAndLocalTimeHaveTheirShape) {
    EXPECT_FALSE(current_login_name().empty());
    // The whole text must match, but only its shape is checked: an hour of 29 would pass. Seconds
    // may start with 6 because std::tm allows a leap second.
    EXPECT_TRUE(std::regex_match(local_datetime_now(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} [0-2]\d:[0-5]\d:[0-6]\d)")));
}

}  // namespace
}  // namespace qvr
