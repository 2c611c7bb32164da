// The stored forms of the script engine's tokens and compiled script units in object files.
#include "core/object_file.h"
#include "script/compiled_units.h"
#include "script/token_units.h"
#include "values/value_storage.h"

namespace {

// Token fields that hold -1 (no character, any number of arguments) are stored one higher.
bool WriteShifted(CObjectFile& file, int32_t v) { return file.WriteVarUInt(v + 1); }
// A stored 0 comes back as -1 and a stored 41 as 40, undoing WriteShifted.
int32_t ReadShifted(CObjectFile& file) { return static_cast<int32_t>(file.ReadVarUInt()) - 1; }

// A null from ReadString becomes empty text, so the name is assigned from a real string either
// way.
const char* ReadStoredName(CObjectFile& file) {
    const char* text = file.ReadString();
    return text ? text : "";
}

}  // namespace

bool CCommentUnit::Save(CObjectFile& file) { return SaveStoredText(file, text); }
bool CCommentUnit::Load(CObjectFile& file) { return LoadStoredText(file, text); }

bool CExpressionUnit::Save(CObjectFile& file) {
    bool ok = WriteShifted(file, kind) && WriteShifted(file, character) && WriteShifted(file, value);
    file.WriteString(name.data);
    return ok;
}
// The fields are read in the order Save wrote them. Overrun is asked once, after the last read, so
// on false the token's fields have already been overwritten.
bool CExpressionUnit::Load(CObjectFile& file) {
    kind = ReadShifted(file);
    character = ReadShifted(file);
    value = ReadShifted(file);
    name = ReadStoredName(file);
    return !file.Overrun();
}

// These numbers are stored unshifted, unlike those of an expression token; resultWanted is not
// stored.
bool COperatorUnit::Save(CObjectFile& file) {
    return file.WriteVarUInt(id) && file.WriteVarUInt(precedence) && file.WriteVarUInt(operands);
}
bool COperatorUnit::Load(CObjectFile& file) {
    id = static_cast<int32_t>(file.ReadVarUInt());
    precedence = static_cast<int32_t>(file.ReadVarUInt());
    operands = static_cast<int32_t>(file.ReadVarUInt());
    return !file.Overrun();
}

bool CCommandUnit::Save(CObjectFile& file) { return file.WriteVarUInt(statementId); }
bool CCommandUnit::Load(CObjectFile& file) {
    statementId = static_cast<int32_t>(file.ReadVarUInt());
    return !file.Overrun();
}

bool CScriptUnit::Save(CObjectFile& file) { return statements.Save(file); }
bool CScriptUnit::Load(CObjectFile& file) {
    Clear();
    if (!statements.Load(file)) return false;
    // Load fills the statements from the file and gives the three lists beside them one filler
    // entry per statement, so the same index works in all four. Two statements give two empty
    // texts, two empty file names and two lines of -1.
    for (int32_t i = 0; i < statements.Count(); ++i) {
        statementTexts.Add("");
        fileNames.Add("");
        lines.PushInt(-1);
    }
    return true;
}
