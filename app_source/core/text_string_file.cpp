// The file operations of CString, on the file layer.
#include <cstring>

#include "core/file.h"
#include "core/paths.h"
#include "core/text_string.h"
#include "orvo_core_error/orvo_core_error.h"

bool CString::LoadFromFile(const char* name) {
    // Emptying first means that each early return leaves the string empty instead of holding its
    // old text.
    Empty();
    CFile file(2);
    if (!file.OpenRead(name)) return false;
    int32_t n = file.size;
    if (n > kMaxTextFileSize) {
        CString message("File too large: ");
        message += file.path;
        ReportError(message.data);
        file.Close();
        return false;
    }
    char* p = GetBuffer(n);
    // GetBuffer gives null past the length limit, and the && then skips the read.
    bool ok = p != nullptr && file.Read(p, n);
    file.Close();
    // A failed read may have left the buffer partly filled, so nothing of it is kept.
    if (!ok) Empty();
    return ok;
}

bool CString::LoadTemplate(const char* name) {
    CString full("plate:");
    full.AppendText(name);
    return LoadFromFile(full.data);
}

bool CString::LoadPage(const char* name) {
    // An absolute path is passed on unchanged; other names get the "face:" prefix and the default
    // extension.
    if (IsAbsolutePath(name)) return LoadFromFile(name);
    CFilePath full("face:");
    full.AppendText(name);
    full.AddDefaultExtension("html");
    return LoadFromFile(full.data);
}

bool CString::SaveToFile(const char* name) const { return WriteWholeFile(name, data, length); }

bool CString::AppendToFile(const char* name) const {
    CFile file(2);
    if (!file.Open(name)) return false;
    if (file.SeekToEnd() < 0) return false;
    bool ok = file.Write(data, length);
    file.Close();
    return ok;
}
