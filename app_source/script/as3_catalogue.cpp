/*
 * Holds two tables built on first use, the library classes and the Array-method bodies, and writes
 * the Array methods a script used as source text. The lookups call FillAs3ClassCatalogue
 * themselves, so callers need no set-up order. An Array method travels as its row number:
 * FindAs3ArrayMethod gives it, CAs3ExportLists keeps it and WriteArrayMethodPrototypes turns it
 * back into text, so the rows must not be reordered in between.
 */
#include "script/as3_catalogue.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "core/code_string.h"

namespace {

std::vector<CAs3CatalogueEntry>& Catalogue() {
    static std::vector<CAs3CatalogueEntry>* rows = new std::vector<CAs3CatalogueEntry>;  // for the whole run
    return *rows;
}

// Row numbers rather than pointers, because the vector may move its rows while it is being filled.
std::unordered_map<std::string, int32_t>& FirstRowByName() {
    static std::unordered_map<std::string, int32_t>* index = new std::unordered_map<std::string, int32_t>;
    return *index;
}

std::vector<CAs3ArrayMethod>& ArrayMethods() {
    static std::vector<CAs3ArrayMethod>* rows = new std::vector<CAs3ArrayMethod>;
    return *rows;
}

// Splits the path at its last point and appends the row.
void AddAs3CatalogueClass(int32_t flags, const char* path, const char* parent) {
    // flash.display.Sprite gives Sprite, and a path without a point is its own short name. The row
    // keeps these pointers, not copies, so the path must live as long as the table.
    const char* dot = std::strrchr(path, '.');
    const char* shortName = dot != nullptr ? dot + 1 : path;
    Catalogue().push_back({shortName, path, flags, parent});
    // emplace leaves an existing key alone, so the first row of a repeated short name wins.
    FirstRowByName().emplace(shortName, static_cast<int32_t>(Catalogue().size()) - 1);
}

void AddArrayMethodBody(const char* className, const char* name, const char* body) {
    ArrayMethods().push_back({className, name, body});
}

}  // namespace

void FillAs3ClassCatalogue() {
    // The class table stands for both: it is filled first, and the Array methods follow in the
    // same call.
    if (!Catalogue().empty()) return;
#define AS3_CLASS(flags, path, parent) AddAs3CatalogueClass(flags, path, parent);
#include "script/as3_class_catalogue.def"
#undef AS3_CLASS
    AddArrayMethodBody("Array", "findValue", "function (value:*):int { return this.indexOf (value);}");
    AddArrayMethodBody("Array", "findLastValue", "function (value:*):int { return this.lastIndexOf (value);}");
    AddArrayMethodBody("Array", "removeAt",
                       "function (index:int):* { var v:* = this[index]; this.splice (index, 1); return v;}");
    AddArrayMethodBody("Array", "removeValue",
                       "function (value:*):void { var i:int = 0; var c:int = this.length; while (i < c){ if "
                       "(this[i] == value){ this.splice (i, 1); return;} i++;}}");
    AddArrayMethodBody("Array", "removeLastValue",
                       "function (value:*):void { var c:int = this.length; var i:int = c - 1; while (i >= 0){ "
                       "if (this[i] == value){ this.splice (i, 1); return;} i--;}}");
    // Goes from the end, as splice moves the later elements down: in [1, 1, 2] with value 1, index
    // 1 goes, then index 0, leaving [2]. A forward walk would step over the neighbour of a removed
    // element.
    AddArrayMethodBody("Array", "removeAll",
                       "function (value:*):void { var c:int = this.length; var i:int = c - 1; while (i >= 0){ "
                       "if (this[i] == value){ this.splice (i, 1); } i--;}}");
    AddArrayMethodBody("Array", "insert", "function (index:*, value:*):void { this.splice (index, 0, value);}");
    AddArrayMethodBody("Array", "last", "function ():* { return this[this.length-1];}");
    AddArrayMethodBody("Array", "clear", "function ():void { this.splice (0);}");
}

const std::vector<CAs3CatalogueEntry>& As3ClassCatalogue() {
    FillAs3ClassCatalogue();
    return Catalogue();
}

const CAs3CatalogueEntry* FindAs3CatalogueClass(const char* shortName) {
    if (shortName == nullptr) return nullptr;
    FillAs3ClassCatalogue();
    auto found = FirstRowByName().find(shortName);
    return found == FirstRowByName().end() ? nullptr : &Catalogue()[static_cast<size_t>(found->second)];
}

const std::vector<CAs3ArrayMethod>& As3ArrayMethods() {
    FillAs3ClassCatalogue();
    return ArrayMethods();
}

// Compares the method name alone, not the class, so a name must stay unique in this table.
int32_t FindAs3ArrayMethod(const char* name) {
    if (name == nullptr) return -1;
    const std::vector<CAs3ArrayMethod>& methods = As3ArrayMethods();
    for (size_t i = 0; i < methods.size(); ++i)
        if (std::strcmp(methods[i].name, name) == 0) return static_cast<int32_t>(i);
    return -1;
}

void AddScriptImport(CAs3ExportLists& lists, const char* path) {
    if (path != nullptr && path[0] != 0) lists.imports.AddUnique(path);
}

void WriteArrayMethodPrototypes(const CAs3ExportLists& lists, CString& text, bool qualifyPublic) {
    const std::vector<CAs3ArrayMethod>& methods = As3ArrayMethods();
    for (int32_t row : lists.arrayMethods) {
        const CAs3ArrayMethod& m = methods[static_cast<size_t>(row)];
        // Qualified as public: Array.prototype is itself an Array, and a plain name would also find the
        // player's own method of that name in the AS3 namespace (removeAt), which cannot be assigned
        // (#1037).
        text += m.className;
        text += qualifyPublic ? ".prototype.public::" : ".prototype.";
        text += m.name;
        text += " = ";
        text += m.body;
        text += ";\n";
    }
    // A second pass, after the assignments: the property has to exist before it can be hidden from
    // for..in loops over arrays.
    for (int32_t row : lists.arrayMethods) {
        const CAs3ArrayMethod& m = methods[static_cast<size_t>(row)];
        text += m.className;
        text += ".prototype.setPropertyIsEnumerable (\"";
        text += m.name;
        text += "\", false);\n";
    }
    if (!lists.arrayMethods.empty()) text += NewLine();
}

void AppendAs3LibraryChain(std::vector<const char*>& chain, const char* shortName) {
    // A parent names a row of its own; the depth bound guards the walk against a table edited into a loop.
    for (int32_t depth = 0; shortName != nullptr && depth < 64; ++depth) {
        // An unknown name ends the walk; the paths found before it stay in the chain.
        const CAs3CatalogueEntry* entry = FindAs3CatalogueClass(shortName);
        if (entry == nullptr) return;
        chain.push_back(entry->path);
        shortName = entry->parent;
    }
}
