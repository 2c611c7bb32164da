/*
 * Turns the item texts of a container into a plain string list and hands it to the file operation
 * of the same name, whose answer is returned unchanged.
 */
#include "object/array_file_ops.h"

#include "core/file_ops.h"
#include "core/string_list.h"
#include "object/array.h"

namespace {

// The items' texts; items without a text are left out.
struct ItemNames {
    CStringList names;
    explicit ItemNames(CArray* list) {
        // A null container counts as an empty list.
        if (list == nullptr) return;
        for (int32_t i = 0; i < list->Count(); ++i) {
            const char* text = list->ItemText(i);
            if (text != nullptr) names.Add(text);
        }
    }
};

}  // namespace

// The temporary ItemNames lives to the end of the full expression, so its list outlasts the call.
bool DeleteListedFiles(const char* folder, CArray* list) { return DeleteListedFiles(folder, ItemNames(list).names); }

bool ShellMoveFiles(const char* folder, CArray* list, const char* target) {
    return ShellMoveFiles(folder, ItemNames(list).names, target);
}

bool ShellCopyFiles(const char* folder, CArray* list, const char* target) {
    return ShellCopyFiles(folder, ItemNames(list).names, target);
}

bool ShellDeleteFiles(const char* folder, CArray* list) { return ShellDeleteFiles(folder, ItemNames(list).names); }

bool ShredListedFiles(const char*, CArray*) { return false; }
