// The Flash Player's global settings file settings.sol (an AMF0 local shared object) read into an
// object tree and written back, the trust of an export folder in it, and the AMF0 ECMA array of a
// video's metadata.
#pragma once

#include <cstdint>
#include <string>

class CObject;

class CAmfWriter {
public:
    CAmfWriter();
    ~CAmfWriter();
    CAmfWriter(const CAmfWriter&) = delete;
    CAmfWriter& operator=(const CAmfWriter&) = delete;

    // Loads the whole file into the input and parses it into the root object. False when the file
    // cannot be read, is 10 bytes long or shorter, has a wrong header ("Cannot decode <path>") or a
    // value cannot be read.
    bool ReadSol(const char* path);
    // Parses bytes already in memory as ReadSol does (the path only names them in messages).
    bool ReadSolBytes(const std::string& bytes, const char* path);
    // Writes the root object into the output in the settings.sol layout.
    void WriteSol();
    // WriteSol, then replaces the file with the output so that a failure leaves the old file whole;
    // the file keeps its permissions. False after a report when it cannot be written.
    bool SaveSol(const char* path);
    // The output has the same size and bytes as the input.
    bool IsUnchanged() const { return output == input; }
    bool HasTrustedPath(const char* folder);
    // Sets trustedPaths' property named as the folder to true when the root has trustedPaths.
    bool AddTrustedPath(const char* folder);
    // Empties the output and writes the name, the type byte 8, the property count, the properties and
    // the end sequence 00 00 09.
    void WriteEcmaArray(const char* name, CObject* object);

    uint32_t headerLength = 0;
    std::string input;
    std::string output;
    CObject* root;
};

// Adds the folder of the exported file to the Flash Player's trusted paths when the Options setting
// disable_security (default 1) is set and the settings file exists. True when the folder is trusted
// afterwards. A file the writer cannot reproduce byte for byte is left alone, with the message "Flash
// security settings may prevent animation from working properly"; so is a file without trustedPaths
// (false).
bool TrustFolderInFlashPlayer(const char* filePath);

// HOME/.macromedia/Flash_Player/macromedia.com/support/flashplayer/sys/settings.sol
std::string FlashPlayerSettingsPath();
