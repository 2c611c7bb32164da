#include "object/document_types.h"

#include <cstring>
#include <strings.h>

#include "core/string_list.h"
#include "core/text_string.h"

namespace {

CString& FilterText() {
    static CString text;
    return text;
}

int32_t g_filterLength = 0;

void StartFilter() {
    FilterText().Empty();
    g_filterLength = 0;
}

void AddFilter(const char* description, const char* pattern) {
    CString& text = FilterText();
    text += description;
    text += ':';
    text += pattern;
    text += ':';
}

// Every ":" becomes a zero byte; the text's own terminator gives the second zero.
void FinishFilter() {
    CString& text = FilterText();
    for (int32_t i = 0; i < text.length; ++i) {
        if (text.data[i] == ':') text.data[i] = 0;
    }
    g_filterLength = text.length;
}

bool KindIs(const char* kind, const char* group, bool ignoreCase) {
    if (kind == nullptr || *kind == 0) return true;
    return ignoreCase ? strcasecmp(kind, group) == 0 : std::strcmp(kind, group) == 0;
}

bool KindAsked(const char* kind, const char* group) {
    return kind != nullptr && *kind != 0 && strcasecmp(kind, group) == 0;
}

}  // namespace

const char* FileFilterBuffer() { return FilterText().data; }
int32_t FileFilterLength() { return g_filterLength; }

void BuildOpenFileFilter(const char* kind) {
    StartFilter();
    bool noKind = kind == nullptr || *kind == 0;
    bool matched = false;
    if (noKind) {
        AddFilter("Common files",
                  "*.project;*.movie;*.animation;*.bitmap;*.paint;*.svg;*.swf;*.wmf;*.bmp;*.gif;*.jpe;*.jpg;"
                  "*.png;*.psd;*.tga;*.wav;*.mp3;*.au;*.avi;*.flv;*.mov;*.mpg;*.wmv");
    }
    struct Group {
        const char* kind;
        bool ignoreCase;
        bool onlyWhenAsked;
        const char* description;
        const char* pattern;
    };
    static const Group kGroups[] = {
        {"bitmap", true, false, "Bitmaps ... (*.bmp *.gif *.jpg *.png *.psd *.tga)",
         "*.bitmap;*.bmp;*.gif;*.jpe;*.jpg;*.png;*.psd;*.tga"},
        {"vector", true, false, "Vectors ... (*.paint *.svg *.swf *.wmf)", "*.paint;*.svg;*.swf;*.wmf"},
        {"animation", true, false, "Animations ... (*.gif *.movie *.animation *.swf)",
         "*.gif;*.movie;*.animation;*.swf"},
        {"video", true, false, "Video ... (*.avi *.flv *.mov *.mpg *.wmv)",
         "*.3gp;*.asf;*.avi;*.flv;*.mov;*.mp4;*.mpg;*.mpeg;*.vob;*.wmv"},
        {"model", false, false, "Models ... (*.3ds *.obj)", "*.model;*.3ds;*.obj"},
        {"sound", true, false, "Sounds ... (*.wav *.mp3 *.au)", "*.wav;*.mp3;*.au"},
        {"compiler", true, false, "Compilers ... (*.exe)", "*.exe"},
        {"script", true, true, "Scripts ... (*.as *.cs *.vb)", "*.as;*.cs;*.vb"},
        {"Lotix", true, true, "Database (*.Lotix)", "*.Lotix"},
    };
    for (const Group& group : kGroups) {
        bool take = group.onlyWhenAsked ? KindAsked(kind, group.kind) : KindIs(kind, group.kind, group.ignoreCase);
        if (!take) continue;
        AddFilter(group.description, group.pattern);
        if (!noKind) matched = true;
    }
    if (!noKind && !matched) {
        CString description(kind);
        description += " file (*.";
        description += kind;
        description += ")";
        CString pattern("*.");
        pattern += kind;
        AddFilter(description.data, pattern.data);
    }
    AddFilter("All files", "*.*");
    FinishFilter();
}

const CStringList* BuildExportFileFilter(const char* kind) {
    static CStringList extensions;
    StartFilter();
    extensions.Clear();
    struct Entry {
        const char* description;
        const char* pattern;
    };
    struct Kind {
        const char* name;
        const Entry* entries;
        int32_t count;
        const char* extensions;
    };
    static const Entry kProject[] = {
        {"Movie ... (*.exe *.swf *.svg *.gif)", "*.exe;*.swf;*svg;*.gif;*.as"},
        {"Executable (*.exe)", "*.exe"},
        {"Flash (*.swf)", "*.swf"},
        {"Website (*.gif)", "*.gif"},
        {"Jpeg (*.jpg)", "*.jpg"},
        {"Portable (*.png)", "*.png"},
        {"Screensaver (*.scr)", "*.scr"},
        {"Vector (*.svg)", "*.svg"},
    };
    static const Entry kBitmap[] = {
        {"Bitmap ... (*.bmp *.gif *.jpg *.png *.tga)", "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tga"},
        {"Bitmap (*.bmp)", "*.bmp"},
        {"Graphics (*.gif)", "*.gif"},
        {"Jpeg (*.jpg)", "*.jpg"},
        {"Portable (*.png)", "*.png"},
        {"Truecolor (*.tga)", "*.tga"},
    };
    static const Entry kSound[] = {
        {"Sound ... (*.wav *.mp3 *.au)", "*.wav;*.mp3;*.au"},
        {"Windows (*.wav)", "*.wav"},
        {"Music (*.mp3)", "*.mp3"},
        {"Sun (*.au)", "*.au"},
    };
    static const Entry kVideo[] = {
        {"Video ... (*.avi *.flv *.mpg *.wmv)", "*.avi;*.flv;*.mpg;*.mov;*.mp4;*.vob;*.wmv"},
        {"Windows (*.avi)", "*.avi"},
        {"Flash (*.flv)", "*.flv"},
        {"Quicktime (*.mov)", "*.mov"},
        {"Mpeg-1 (*.mpg)", "*.mpg"},
        {"Mpeg-4 (*.mp4)", "*.mp4"},
        {"Mpeg-2 (*.vob)", "*.vob"},
        {"Windows (*.wmv)", "*.wmv"},
    };
    static const Entry kScript[] = {
        {"Script ... (*.as *.cs *.vb)", "*.as;*.cs;*.vb"},
    };
    static const Kind kKinds[] = {
        {"Project", kProject, 8, "exe,swf,gif,jpg,png,scr,svg"},
        {"Bitmap", kBitmap, 6, "bmp,gif,jpg,png,tga"},
        {"Sound", kSound, 4, "wav,mp3,au"},
        {"Video", kVideo, 8, "avi,flv,mov,mpg,mp4,vob,wmv"},
        {"Script", kScript, 1, "as,cs,vb"},
    };
    const CStringList* result = nullptr;
    for (const Kind& k : kKinds) {
        if (kind == nullptr || std::strcmp(kind, k.name) != 0) continue;
        for (int32_t i = 0; i < k.count; ++i) AddFilter(k.entries[i].description, k.entries[i].pattern);
        CStringList::Split(extensions, k.extensions, ",", -1, false);
        result = &extensions;
        break;
    }
    FinishFilter();
    return result;
}
