/*
 * Turns clear text into a printable sealed form and back. SealSecret encrypts under the user's key
 * with a fresh random nonce and writes nonce, authentication tag and cipher text as hexadecimal
 * after the prefix; OpenSecret checks the form, decodes it and decrypts. Both get the key from
 * LoadKey, which reads the key file or makes one, so even opening a text can create the file.
 * Texts sealed under a lost key cannot be opened again.
 */
#include "platform/secret_box.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "platform/files.h"

namespace {

constexpr const char* kPrefix = "sealed:";
// Must equal the length of kPrefix: it bounds the comparison in IsSealedSecret and tells
// OpenSecret where the hexadecimal digits start.
constexpr size_t kPrefixLength = 7;
constexpr const char* kKeyFileName = "secret.key";

}  // namespace

std::string SecretKeyPath() {
    std::string path = UserDataFolder();
    if (!path.empty() && path.back() != '/') path += '/';
    return path + kKeyFileName;
}

namespace {

// The user's key: read from its file, or made and written (0600) on first use.
bool LoadKey(unsigned char key[crypto_secretbox_KEYBYTES]) {
    // Must come before the other libsodium calls. A repeated call returns 1, so only a negative
    // result is a failure.
    if (sodium_init() < 0) {
        return false;
    }
    std::string path = SecretKeyPath();
    std::string bytes;
    CSysFileResult read = SysReadWholeFile(path.c_str(), bytes);
    if (read.error == 0 && bytes.size() == crypto_secretbox_KEYBYTES) {
        std::memcpy(key, bytes.data(), crypto_secretbox_KEYBYTES);
        return true;
    }
    // A key file of the wrong size is left as it is, and sealing and opening fail, rather than
    // being replaced by a new key.
    if (read.error == 0) {
        return false;
    }
    randombytes_buf(key, crypto_secretbox_KEYBYTES);
    std::string pattern = path + ".XXXXXX";
    CSysFileResult written = SysWriteFileAtomically(path.c_str(), key, crypto_secretbox_KEYBYTES, pattern.c_str(), false);
    if (written.error != 0) {
        return false;
    }
    chmod(path.c_str(), 0600);
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool IsSealedSecret(const char* text) { return text != nullptr && std::strncmp(text, kPrefix, kPrefixLength) == 0; }

bool SealSecret(const char* clear, std::string& sealed) {
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(key)) return false;
    size_t n = clear != nullptr ? std::strlen(clear) : 0;
    // The secret "abc" needs 24 + 16 + 3 = 43 bytes, so its sealed text is 7 + 86 = 93 characters
    // long.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + n);
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear ? clear : ""),
                          n, nonce, key);
    sodium_memzero(key, sizeof key);
    static const char kDigits[] = "0123456789abcdef";
    sealed = kPrefix;
    for (unsigned char b : box) {
        sealed += kDigits[b >> 4];
        sealed += kDigits[b & 15];
    }
    return true;
}

bool OpenSecret(const char* sealed, std::string& clear) {
    clear.clear();
    if (!IsSealedSecret(sealed)) return false;
    const char* hex = sealed + kPrefixLength;
    size_t length = std::strlen(hex);
    // The smallest valid box is a nonce and a tag around an empty secret. Without this check the
    // subtraction for n below could wrap round.
    if (length % 2 != 0 || length / 2 < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return false;
    }
    std::vector<unsigned char> box(length / 2);
    for (size_t i = 0; i < box.size(); ++i) {
        int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        box[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(key)) return false;
    size_t n = box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES;
    // The extra byte keeps the buffer non-empty even when the secret is empty.
    std::vector<unsigned char> text(n + 1, 0);
    int failed = crypto_secretbox_open_easy(text.data(), box.data() + crypto_secretbox_NONCEBYTES,
                                            box.size() - crypto_secretbox_NONCEBYTES, box.data(), key);
    sodium_memzero(key, sizeof key);
    if (failed != 0) {
        return false;
    }
    clear.assign(reinterpret_cast<const char*>(text.data()), n);
    sodium_memzero(text.data(), text.size());
    return true;
}
