// Secrets kept in documents (an upload password) are sealed with libsodium's secretbox under a random
// key of the user's own, kept in a file only the user can read in the user data folder. A sealed text
// is "sealed:" followed by the hexadecimal nonce and cipher text.
#pragma once

#include <string>

// Whether the text is a sealed secret (else it is clear text, as older documents kept it).
bool IsSealedSecret(const char* text);
// Seals the clear text; false when no key could be made or read.
bool SealSecret(const char* clear, std::string& sealed);
// Opens a sealed text; false when it is damaged or sealed under another key.
bool OpenSecret(const char* sealed, std::string& clear);
// The file that holds the user's key.
std::string SecretKeyPath();
