/*
 * Turns an AMF0 shared object file into a tree of objects and back into bytes, with every
 * multi-byte number stored high byte first. AmfReader moves one cursor through the input while
 * Value and Properties call each other for nested data; the Put and Write functions append the
 * same layout to a string. CAmfWriter keeps the input, the tree and the output side by side, so a
 * round trip can be compared byte for byte. TrustFolderInFlashPlayer depends on that order: read,
 * write back unchanged, compare, and only then edit the tree and save.
 */
#include "export/amf_writer.h"

#include <cstdlib>
#include <cstring>

#include "core/paths.h"
#include "core/registry.h"
#include "export/html_page.h"
#include "core/text_string.h"
#include "object/array.h"
#include "object/object.h"
#include "orvo_core_error/orvo_core_error.h"
#include "platform/files.h"
#include "values/value_units.h"

namespace {

constexpr int32_t kMaxNesting = 64;  // deeper values fail like an unknown type
constexpr int32_t kTypeIdNumber = 3;
constexpr int32_t kTypeIdText = 6;
constexpr int32_t kTypeIdBoolean = 7;
constexpr int32_t kTypeIdObject = 220;
const char kEndSequence[3] = {0, 0, 9};

// A bounds-checked reader over the input: every read past the end fails.
struct AmfReader {
    const std::string& bytes;
    // The name starts at 16: two marker bytes, four length bytes, the four letters TCSO and six
    // further bytes come before it.
    size_t at = 16;

    size_t Left() const { return at < bytes.size() ? bytes.size() - at : 0; }
    bool Byte(uint8_t& out) {
        if (Left() < 1) return false;
        out = static_cast<uint8_t>(bytes[at++]);
        return true;
    }
    bool U16(uint32_t& out) {
        // A short read fails without moving the cursor. The bytes 01 2C give 1 * 256 + 44 = 300.
        if (Left() < 2) return false;
        out = (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 8) | static_cast<uint8_t>(bytes[at + 1]);
        at += 2;
        return true;
    }
    bool U32(uint32_t& out) {
        if (Left() < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) out = (out << 8) | static_cast<uint8_t>(bytes[at + i]);
        at += 4;
        return true;
    }
    bool Text(std::string& out) {
        uint32_t n = 0;
        // The length prefix is consumed before the text is checked, so after a failure the cursor
        // may stand past the prefix; callers give up then instead of retrying.
        if (!U16(n) || Left() < n) return false;
        out.assign(bytes, at, n);
        at += n;
        return true;
    }
    bool AtEndSequence() const { return Left() >= 3 && std::memcmp(bytes.data() + at, kEndSequence, 3) == 0; }

    CUnit* Value(uint8_t type, int32_t depth, bool& ok);
    bool Properties(CObject* object, bool endBytes, int32_t depth);
};

// Success is reported through ok, not through the returned pointer, and ok starts false so that
// each early return counts as a failure. The type byte has already been consumed by the caller.
CUnit* AmfReader::Value(uint8_t type, int32_t depth, bool& ok) {
    ok = false;
    // Values directly under the root have depth 0, so depth 64 is still read and 65 is refused.
    // This bounds the recursion on deeply nested input.
    if (depth > kMaxNesting) return nullptr;
    switch (type) {
        case 0: {
            if (Left() < 8) return nullptr;
            uint64_t bits = 0;
            // Shifting builds the number independently of the machine's byte order, and memcpy
            // then reinterprets the bits: 3F F0 followed by six zero bytes becomes 1.0.
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<uint8_t>(bytes[at + i]);
            at += 8;
            double value;
            std::memcpy(&value, &bits, sizeof value);
            ok = true;
            return NewNumberUnit(value);
        }
        case 1: {
            uint8_t b = 0;
            if (!Byte(b)) return nullptr;
            ok = true;
            return NewBooleanUnit(b != 0);
        }
        case 2: {
            std::string text;
            if (!Text(text)) return nullptr;
            ok = true;
            return NewStringUnit(text.c_str());
        }
        case 5: ok = true; return GetNullUnit();
        case 6: ok = true; return GetUndefinedUnit();
        case 3:
        case 8: {
            uint32_t count = 0;
            // WriteProperty has no type 8 and writes objects as type 3, so a file holding a type 8
            // value does not come back identical and IsUnchanged is false.
            if (type == 8 && !U32(count)) return nullptr;  // the count is not used
            CObject* object = new CObject(0);
            // The reference is held while the children are read. Failure gives it up with
            // ReleaseReference; success uses DropReference because the object is still handed to
            // the caller.
            AddReference(object);
            ok = Properties(object, false, depth + 1);
            if (!ok) {
                ReleaseReference(object);
                return nullptr;
            }
            DropReference(object);
            return object;
        }
        case 10: {
            uint32_t count = 0;
            if (!U32(count) || count > Left()) return nullptr;  // every value takes a byte at least
            CArray* array = new CArray(false);
            AddReference(array);
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t itemType = 0;
                bool itemOk = false;
                // When even the type byte is absent, itemOk stays false and the branch below
                // discards the partly filled array.
                CUnit* item = Byte(itemType) ? Value(itemType, depth + 1, itemOk) : nullptr;
                if (!itemOk) {
                    ReleaseReference(array);
                    return nullptr;
                }
                array->AddUnit(item, -1, 0);
            }
            ok = true;
            DropReference(array);
            return array;
        }
        // The length of an unknown type is unknown too, so it cannot be skipped and the whole
        // parse fails.
        default: return nullptr;
    }
}

// Reads name, type and value until the end sequence or the end of the input. With endBytes set, as
// at the top level, each value is followed by one extra byte that is normally zero.
bool AmfReader::Properties(CObject* object, bool endBytes, int32_t depth) {
    while (Left() > 0) {
        // Tested before the name is read, since 00 00 09 would otherwise parse as an empty name
        // with type 9.
        if (AtEndSequence()) {
            at += 3;
            return true;
        }
        std::string name;
        uint8_t type = 0;
        if (!Text(name) || !Byte(type)) return false;
        bool ok = false;
        CUnit* value = Value(type, depth, ok);
        if (!ok) return false;
        if (value != nullptr) object->DeclareVariable(name.c_str(), value);
        if (endBytes) {
            uint8_t end = 0;
            if (!Byte(end)) return false;
            if (end != 0) {
                OutputMessage("non-zero endbyte");
                // The tree read so far counts as a success, but WriteProperties puts a zero byte
                // in this place, so IsUnchanged still tells such a file apart.
                return true;  // the rest of the file is ignored
            }
        }
    }
    return endBytes;  // a nested object must end with its end sequence; the top level may just stop
}

void PutU16(std::string& out, uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void PutU32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// A name or string longer than 65535 bytes cannot be written: the output then differs from any
// input and the trust leaves the file alone.
void PutText(std::string& out, const char* text) {
    size_t n = std::strlen(text);
    // The length is cut before the prefix is written, so prefix and text always agree.
    if (n > 0xFFFF) n = 0xFFFF;
    PutU16(out, static_cast<uint32_t>(n));
    out.append(text, n);
}

void WriteProperties(std::string& out, CObject* object, bool topLevel, int32_t depth);

// One property by its value's type; false when the type is not written.
bool WriteProperty(std::string& out, const char* name, CUnit* value, int32_t depth) {
    // All refusals come before the name is written, so a skipped property leaves no bytes behind.
    // The IsObject test also guards the cast to CObject further down.
    int32_t type = value->GetTypeId();
    if (type == kTypeIdObject && !value->IsObject()) return false;
    if (type != kTypeIdNumber && type != kTypeIdBoolean && type != kTypeIdText && type != kTypeIdObject) return false;
    // An object at depth 63 is written and its properties get depth 64, where plain values still
    // pass but further objects are left out.
    if (type == kTypeIdObject && depth >= kMaxNesting) return false;
    PutText(out, name);
    if (type == kTypeIdNumber) {
        out += '\0';
        double v = value->AsNumber(nullptr);
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((bits >> shift) & 0xFF);
    } else if (type == kTypeIdBoolean) {
        out += '\1';
        out += value->AsBoolean(nullptr) ? '\1' : '\0';
    } else if (type == kTypeIdText) {
        out += '\2';
        const char* text = value->AsText(nullptr);
        PutText(out, text != nullptr ? text : "");
    } else {
        out += '\3';
        WriteProperties(out, static_cast<CObject*>(value), false, depth + 1);
    }
    return true;
}

void WriteProperties(std::string& out, CObject* object, bool topLevel, int32_t depth) {
    for (int32_t i = 0; i < object->PropertyCount(); ++i) {
        // The zero byte follows only a property that was really written; a skipped one must not
        // leave a stray terminator.
        if (WriteProperty(out, object->PropertyName(i), object->PropertyValue(i), depth) && topLevel) out += '\0';
    }
    if (!topLevel) out.append(kEndSequence, 3);
}

// The pointer returned belongs to the root's tree and is not referenced here. It is null when the
// property is absent or is not a plain object.
CObject* TrustedPaths(CObject* root) {
    int32_t i = root->FindProperty("trustedPaths");
    if (i < 0) return nullptr;
    CUnit* value = root->PropertyValue(i);
    return value->IsObject() && value->GetTypeId() == kTypeIdObject ? static_cast<CObject*>(value) : nullptr;
}

void ReportWriteFailure(const char* action, const char* path, int error) {
    CString text(action);
    text += path;
    text += " ... ";
    text += std::strerror(error);
    ReportError(text.data);
}

}  // namespace

CAmfWriter::CAmfWriter() : root(new CObject(0)) { AddReference(root); }

CAmfWriter::~CAmfWriter() { ReleaseReference(root); }

bool CAmfWriter::ReadSol(const char* path) {
    std::string bytes;
    CSysFileResult read = SysReadWholeFile(path, bytes);
    if (read.error != 0) {
        ReportWriteFailure("Cannot read file: ", path, read.error);
        return false;
    }
    return ReadSolBytes(bytes, path);
}

bool CAmfWriter::ReadSolBytes(const std::string& bytes, const char* path) {
    input = bytes;
    // The header tests below index bytes 0 to 9, so shorter input has to leave first; it does so
    // without a message.
    if (input.size() <= 10) return false;
    if (static_cast<uint8_t>(input[0]) != 0x00 || static_cast<uint8_t>(input[1]) != 0xBF ||
        input.compare(6, 4, "TCSO") != 0) {
        ReportErrorWithText("Cannot decode ", path);
        return false;
    }
    AmfReader reader{input};
    reader.at = 2;
    // The stored length is kept but not compared here. WriteSol computes its own, so a file with a
    // wrong length fails IsUnchanged.
    reader.U32(headerLength);
    reader.at = 16;
    std::string name;
    if (!reader.Text(name) || reader.Left() < 4) return false;
    // These four bytes are skipped unread and written back as zeros, so other values in them also
    // make the output differ.
    reader.at += 4;
    root->SetName(name.c_str(), 0);
    return reader.Properties(root, true, 0);
}

void CAmfWriter::WriteSol() {
    output.clear();
    output += '\0';
    output += '\xBF';
    // Placeholder for the length, which is known only once everything else has been appended.
    PutU32(output, 0);
    output += "TCSO";
    // The explicit count is needed because the literal begins with a zero byte, where a plain
    // append would stop.
    output.append("\0\4\0\0\0\0", 6);
    PutText(output, root->GetName());
    PutU32(output, 0);
    WriteProperties(output, root, true, 0);
    // The length leaves out the two marker bytes and itself: an output of 100 bytes stores 94,
    // written as 00 00 00 5E.
    uint32_t rest = static_cast<uint32_t>(output.size() - 6);
    for (int i = 0; i < 4; ++i) output[2 + i] = static_cast<char>((rest >> (24 - 8 * i)) & 0xFF);
}

bool CAmfWriter::SaveSol(const char* path) {
    WriteSol();
    return WriteExportFileSafely(path, output);
}

bool CAmfWriter::HasTrustedPath(const char* folder) {
    CObject* paths = TrustedPaths(root);
    if (paths == nullptr) return false;
    int32_t i = paths->FindProperty(folder);
    // An entry for the folder that is false or not a boolean does not count as trust.
    return i >= 0 && paths->PropertyValue(i)->GetTypeId() == kTypeIdBoolean && paths->PropertyValue(i)->AsBoolean(nullptr);
}

bool CAmfWriter::AddTrustedPath(const char* folder) {
    // Without a trustedPaths object nothing changes and the result is still true, so
    // TrustFolderInFlashPlayer looks for the object itself first.
    if (CObject* paths = TrustedPaths(root)) paths->DeclareVariable(folder, NewBooleanUnit(true));
    return true;
}

void CAmfWriter::WriteEcmaArray(const char* name, CObject* object) {
    // The output is shared with WriteSol, so each of the two replaces what the other left there.
    output.clear();
    PutText(output, name);
    output += '\x08';
    PutU32(output, static_cast<uint32_t>(object->PropertyCount()) & 0xFFFF);
    WriteProperties(output, object, false, 1);
}

std::string FlashPlayerSettingsPath() {
    const char* home = std::getenv("HOME");
    // Without HOME the path starts at the file system root.
    std::string path = home != nullptr ? home : "";
    path += "/.macromedia/Flash_Player/macromedia.com/support/flashplayer/sys/settings.sol";
    return path;
}

bool TrustFolderInFlashPlayer(const char* filePath) {
    CFilePath file(filePath != nullptr ? filePath : "");
    CString folder;
    file.GetFolder(folder);
    if (GetRegistryNumber("Options", nullptr, "disable_security", 1) == 0) return false;
    std::string settings = FlashPlayerSettingsPath();
    if (!FileExists(settings.c_str())) return false;
    CAmfWriter amf;
    bool read = amf.ReadSol(settings.c_str());
    // Written before any edit: identical bytes show that the reader and writer lost nothing, so a
    // later save changes only the added folder.
    if (read) amf.WriteSol();
    if (!read || !amf.IsUnchanged()) {
        OutputMessage("Flash security settings may prevent animation from working properly");
        return false;
    }
    // An already trusted folder ends here, and the settings file is not rewritten.
    if (amf.HasTrustedPath(folder.data)) return true;
    // A file without trustedPaths is not the player's settings as we know them: it is left alone.
    if (TrustedPaths(amf.root) == nullptr) return false;
    amf.AddTrustedPath(folder.data);
    return amf.SaveSol(settings.c_str());
}
