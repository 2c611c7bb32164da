// libFuzzer target: any bytes as the contents of a ByteArray, read back by a program of the script
// methods: every read, uncompress (the bytes as zlib data), compress, and moves of the position and the
// length.
//
// Input layout: byte 0 the number of program steps (low 4 bits), then one byte per step (low 4 bits the
// method, high 4 bits its argument), and the rest is the contents.
#include <algorithm>
#include <cmath>

#include "core/text_string.h"
#include "fuzz_common.h"
#include "object/deferred_release.h"
#include "object/method_call.h"
#include "object/type_registry.h"
#include "shell/startup.h"
#include "values/runtime/byte_array.h"
#include "values/value_units.h"

namespace {

void Drop(CUnit* result) {
    if (result == nullptr) return;
    AddReference(result);
    ReleaseReference(result);
}

void Run(CByteArray* bytes, CByteArray* other, uint8_t step) {
    static const char* const kReads[] = {"readBoolean", "readByte", "readUnsignedByte", "readShort",
                                         "readUnsignedShort", "readInt", "readUnsignedInt", "readFloat",
                                         "readDouble", "readUTF"};
    const int method = step & 15;
    const int argument = step >> 4;
    CMethodCall call(nullptr);
    if (method < 10) {
        Drop(bytes->CallMethod(kReads[method], call));
        return;
    }
    switch (method) {
    case 10:
        call.AddArgument(NewIntegerUnit(argument * 7));
        Drop(bytes->CallMethod("readUTFBytes", call));
        break;
    case 11:
        call.AddArgument(NewIntegerUnit(argument * 5));
        call.AddArgument(NewStringUnit((argument & 1) ? "utf-8" : "iso-8859-1"));
        Drop(bytes->CallMethod("readMultiByte", call));
        break;
    case 12:
        call.AddArgument(other);
        call.AddArgument(NewIntegerUnit(argument * 3));
        call.AddArgument(NewIntegerUnit(argument * 11));
        Drop(bytes->CallMethod("readBytes", call));
        break;
    case 13:
        Drop(bytes->CallMethod("uncompress", call));
        break;
    case 14:
        Drop(bytes->CallMethod(argument < 8 ? "compress" : "uncompress", call));
        break;
    default:
        // Position moves (past the length too: refused), a length that cuts the contents, and script
        // assignments of numbers outside every range (refused, never wrapped).
        if (argument < 8) {
            bytes->SetPosition(static_cast<int64_t>(bytes->Length()) * argument / 7 + (argument == 7), nullptr);
        } else if (argument < 12) {
            bytes->SetLength(static_cast<int64_t>(bytes->Length()) * (argument - 8) / 3, nullptr);
        } else {
            static const double kHostile[] = {std::nan(""), 1e300, -1, 4294967296.0, 4294967301.0, -2147483649.0,
                                              -0.5, 2147483648.0};
            const double value = kHostile[(argument - 12) * 2 + (bytes->Length() & 1)];
            CUnit* number = NewNumberUnit(value);
            AddReference(number);
            bytes->SetProperty((argument & 1) ? "length" : "position", number, 0, nullptr);
            ReleaseReference(number);
            if (bytes->Position() < 0 || bytes->Position() > bytes->Length() ||
                bytes->Length() > kByteArrayMaxLength)
                __builtin_trap();
        }
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Start(fuzz::kAllLayers);
    if (size < 1) return 0;
    const size_t steps = std::min<size_t>(data[0] & 15, size - 1);
    const uint8_t* program = data + 1;
    const uint8_t* contents = program + steps;
    const size_t length = size - 1 - steps;

    CByteArray* bytes = new CByteArray(1);
    AddReference(bytes);
    CByteArray* other = new CByteArray(1);
    AddReference(other);
    bytes->Write(contents, fuzz::Size(length));
    bytes->SetPosition(0, nullptr);
    // Without a program: uncompress the contents, then read them as every type from the start.
    if (steps == 0) {
        Run(bytes, other, 13);
        for (uint8_t method = 0; method < 13; ++method) {
            bytes->SetPosition(0, nullptr);
            Run(bytes, other, static_cast<uint8_t>(method | 0x70));
        }
    }
    for (size_t i = 0; i < steps; ++i) Run(bytes, other, program[i]);
    ReleaseReference(other);
    ReleaseReference(bytes);
    ReleaseDeferred();
    return 0;
}
