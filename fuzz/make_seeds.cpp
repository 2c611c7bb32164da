// Writes the seed corpora of the fuzz targets: small archives of every entry mode, object files plain,
// packed and appended to another file, and Bitmap documents with geometry, canvas sizes, transparency
// keys, zoom and grid settings and nested Bitmaps. Run by fuzz/run.sh when a corpus folder is empty.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/archive.h"
#include "core/object_file.h"
#include "core/pool_alloc.h"
#include "bitmap_document_run.h"
#include "elements/buttons/check_button.h"
#include "object/document_types.h"
#include "page/fields/html_element.h"
#include "object/type_registry.h"
#include "platform/files.h"
#include "script/action_script.h"
#include "shell/startup.h"
#include "values/color_value.h"
#include "values/vector_values.h"

namespace {

// Binary mode keeps the bytes exactly as given. A file that cannot be opened is skipped without a
// message, and missing folders are not created, so the target folders must exist beforehand.
void Put(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Each entry needs a source file on disk, so those are written first as src0, src1 and so on.
// Their content depends only on i, so later calls rewrite the same files with the same bytes:
// entry 0 holds 5 bytes, entry 1 holds 42 and entry 2 holds 79. The mode cycles through 0, 1 and
// 2, so three entries are enough to meet each one, and odd entries carry "common". With 0 entries
// no source is written and the archive is saved empty.
void Archive(const std::string& path, const std::string& sources, int entries) {
    CArchiveFile w;
    for (int i = 0; i < entries; ++i) {
        std::string source = sources + "/src" + std::to_string(i);
        Put(source, std::string(static_cast<size_t>(i * 37 + 1), static_cast<char>('a' + i)) + "\nend");
        w.AddEntry(("entry" + std::to_string(i) + ".html").c_str(), source.c_str(), i % 2 ? "common" : "", i % 3);
    }
    CFile out(2);
    if (out.Create(path.c_str())) w.Write(out);
}

// The fields written between InitTrailer and Finish form the body, beginning with a string, which
// is also what the object file target reads first. A positive appendTo first creates a file of
// that many 'E' bytes at the same path and passes false to SaveToDisk; 0 starts from no file and
// passes true. The src0 and src1 files must already exist, so an Archive call with at least two
// entries has to come first.
void Object(const std::string& path, const std::string& sources, bool packed, int appendTo) {
    if (appendTo > 0) Put(path, std::string(static_cast<size_t>(appendTo), 'E'));
    CObjectFile o;
    o.SetFileName(path.c_str());
    o.packed = packed;
    o.InitTrailer();
    // Set after InitTrailer, and equal to the length of the filler: 100 for the appended seed, 64
    // for the appended packed one.
    if (appendTo > 0) o.trailer[7] = static_cast<uint32_t>(appendTo);
    o.WriteString("Movie");
    o.WriteByte(3);
    o.WriteNumber(0.5f);
    o.WriteString("name");
    o.WritePath((sources + "/src0").c_str());
    o.WriteU32(42);
    if (packed) {
        o.AddToArchive((sources + "/src0").c_str());
        o.AddToArchive((sources + "/src1").c_str());
    }
    if (o.Finish()) o.SaveToDisk(appendTo == 0);
}

void Number(CObject* o, const char* name, double v) { bitmap_document::SetNumber(o, name, v); }
void Text(CObject* o, const char* name, const char* v) { o->SetProperty(name, NewStringUnit(v), 0, nullptr); }

// The bitmap is returned without a reference taken here: the caller either adds its own, as
// BitmapDocument does, or hands the bitmap to a parent through AddUnit or SetProperty.
CBitmap* SizedBitmap(int width, int height, int depth) {
    auto* b = new CBitmap(1);
    Number(b, "bitmap_width", width);
    Number(b, "bitmap_height", height);
    Number(b, "color_depth", depth);
    return b;
}

// The variant sets both the canvas and the features: variant 0 is 12 by 9 with depth 1, variant 3
// is 24 by 12 with depth 4, and variant 4 starts the depths again at 1. The reference taken here
// keeps the document alive until SaveFile has written it to the name given by SetFileName.
void BitmapDocument(const std::string& path, int variant) {
    bitmap_document::Start();
    CBitmap* b = SizedBitmap(12 + variant * 4, 9 + variant, 1 + variant % 4);
    AddReference(b);
    switch (variant) {
        case 0:
            b->SetPosition(5, 3);
            break;
        case 1:
            b->SetCenterX(8), b->SetCenterY(8), b->SetRotation(30);
            Text(b, "transparency", "index");
            Number(b, "transparency_index", 5);
            break;
        case 2:
            Text(b, "zoom_mode", "in");
            Number(b, "zoom_factor", 4);
            b->SetProperty("grid_on", NewBooleanUnit(true), 0, nullptr);
            Number(b, "grid_width", 4);
            break;
        case 3:
            b->SetScale(2, 0.5);
            Text(b, "transparency", "color");
            b->SetTransparencyColor(0, 255, 0);
            Text(b, "palette_mode", "internet");
            break;
        case 4: {
            CBitmap* turned = SizedBitmap(6, 6, 4);
            turned->SetRotation(45);
            turned->SetPosition(10, 4);
            CBitmap* keyed = SizedBitmap(5, 3, 3);
            Text(keyed, "transparency", "pixel");
            // The key position (2, 1) lies inside the 5 by 3 canvas.
            keyed->SetProperty("transparency_pixel", NewVector2DUnit(2, 1), 0, nullptr);
            b->AddUnit(turned, -1, 3);
            b->AddUnit(keyed, -1, 3);
            break;
        }
        // Variants 5 and 6 both land here and differ in the background mode, "tile" for 5 and
        // "stretch" for 6, and in canvas size and depth.
        default: {
            b->SetBackgroundColorOn(true);
            CBitmap* tile = SizedBitmap(3, 2, 3);
            b->SetProperty("background_bitmap", tile, 0, nullptr);
            b->SetProperty("background_bitmap_on", NewBooleanUnit(true), 0, nullptr);
            Text(b, "background_bitmap_mode", variant == 5 ? "tile" : "stretch");
            Text(b, "zoom_mode", "out");
            break;
        }
    }
    b->SetFileName(path.c_str(), 0);
    b->SaveFile();
    ReleaseReference(b);
}


// ---- buttons ----
// Saved sprites holding a button of every kind: push, check and radio buttons with states, actions,
// bindings, a hot zone, generated backgrounds of each style with glows, a fade, check and radio
// buttons with their pictures and label, and a text button with an attached picture.
// The layers, once: the classes of elements, file types, the program folder.
void EnsureLayers() {
    // The static's initialiser runs on the first call alone, so both document writers below can
    // call this for each file without registering anything twice.
    static bool layers = [] {
        CreateSharedUnits();
        RegisterAllLayers();
        RegisterFileTypes();
        // The pictures of check and radio buttons are read from the tree's faces/images.
        std::string root = __FILE__;
        // Cuts at the last "/fuzz/", so /tree/fuzz/make_seeds.cpp gives /tree. This relies on the
        // compiler being given a path that contains that folder; otherwise the whole path stays in
        // place.
        root = root.substr(0, root.rfind("/fuzz/"));
        SetProgramFolder(root.c_str());
        return true;
    }();
    (void)layers;
}

// One stage takes four buttons side by side, at x 10, 130, 250 and 370. The settings are derived
// from variant with different divisors, so they change independently from file to file: with
// variants 0 to 5, "variable" is empty in 0 and 3, while "root" links appear in 3 alone.
void ButtonDocument(const std::string& path, int variant) {
    EnsureLayers();
    static const char* const kStyles[] = {"square", "bevelled", "shape", "rounded", "circular", "oval", "none"};
    auto* stage = static_cast<CImage*>(CreateObjectByName("Sprite", nullptr));
    AddReference(stage);
    stage->SetName("stage", 0);
    const char* kinds[] = {"Button", "CheckButton", "RadioCheckButton", "TextButton"};
    for (int k = 0; k < 4; ++k) {
        auto* b = dynamic_cast<CButton*>(static_cast<CObject*>(CreateObjectByName(kinds[k], nullptr)));
        // A name that gives no object, or one that is not a CButton, leaves its place on the stage
        // empty and the other kinds are still written.
        if (b == nullptr) continue;
        b->SetName((std::string("b") + std::to_string(k)).c_str(), 0);
        b->SetPosition(10 + 120 * k, 20 + variant * 3);
        Text(b, "mode", k == 0 ? (variant % 2 ? "push" : "check") : k == 2 ? "radio" : "check");
        Text(b, "variable", variant % 3 ? "choice" : "");
        Text(b, "value", variant % 2 ? "2" : "red");
        // Neighbouring buttons get neighbouring styles: in variant 5 they are oval, none, square
        // and bevelled.
        Text(b, "background_style", kStyles[(variant + k) % 7]);
        Text(b, "link_mode", variant % 4 == 3 ? "root" : "parent");
        b->SetProperty("animation", NewBooleanUnit(variant % 2 == 0), 0, nullptr);
        b->SetProperty("normal_glow", NewBooleanUnit(true), 0, nullptr);
        b->SetProperty("mouse_over_move", NewBooleanUnit(variant > 2), 0, nullptr);
        Number(b, "mouse_over_offset", variant);
        b->GetButtonDownActions()->SetText("trace(\"down\");");
        // Reads the same name that the "variable" property holds when it is not empty.
        b->GetButtonUpActions()->SetText("trace(\"up \" + choice);");
        b->GetMouseOverActions()->SetText("over += 1;");
        if (k == 0) {
            b->GetNormalElements()->AddUnit(SizedBitmap(20, 10, 3), -1, 3);
            b->GetMouseOverElements()->AddUnit(SizedBitmap(20, 10, 1), -1, 3);
            if (variant % 2) b->GetHotZoneElements()->AddUnit(SizedBitmap(30, 20, 3), -1, 3);
        }
        stage->AddUnit(b, -1, 3);
        if (k == 3) {
            CBitmap* picture = SizedBitmap(8, 8, 3);
            picture->SetName("pic", 0);
            stage->AddUnit(picture, -1, 3);
        }
        // Comes last, when the button has its settings and its parent, and the text button's
        // picture already stands beside it on the stage.
        b->Rebuild(false);
    }
    stage->SetFileName(path.c_str(), 0);
    stage->SaveFile();
    ReleaseReference(stage);
}

// ---- rich text ----
// Saved projects holding HTMLElements of each export style and font mode: flash style with device and
// embedded fonts (the shown characters or 32 to 127), the sprite style's "system", "bitmap", "sunken",
// "export" and "project" modes; pages with links, pictures, bullets, rules, a table, Cyrillic and CJK,
// borders, backgrounds, adjusted sizes and a linked scroll bar element.
void RichTextDocument(const std::string& path, int variant) {
    static const char* const kPages[] = {
        "<B>Bold</B> <I>it</I> <U>under</U> <FONT SIZE=+2 COLOR=#C00000 FACE=\"Courier New\">big</FONT>"
        " <A HREF=\"a.html?x=1&amp;y=2\" TARGET=_blank>link</A><BR>plain &eacute; &lt;b&gt;",
        "<CENTER>centred</CENTER><HR><HR SIZE=4><UL><LI>one<LI RED>two<LI SRC=\"none.gif\">three</UL>",
        "<TABLE BORDER=1><TR><TD>a</TD><TD>b</TD></TR></TABLE><IMG SRC=\"pic.png\" WIDTH=20 HEIGHT=10>",
        "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 <A HREF=\"q\\\"\\\\\">\xd0\xbc\xd0\xb8\xd1\x80</A>",
        "\xe4\xb8\xad\xe6\x96\x87 <B>\xe6\xb1\x89</B> abc<BR>1<BR>2<BR>3<BR>4<BR>5<BR>6<BR>7",
        "<SCRIPT>x = 1;</SCRIPT><FONT SIZE=7>large</FONT><A NAME=n>no href</A><A HREF=\"\"></A>",
        "",
    };
    // One row per export combination. All three values are set on every element, but "fonts"
    // varies only among the extended rows and "flashFont" only among the flash rows.
    struct Style {
        const char* style;
        const char* fonts;
        const char* flashFont;
    };
    static const Style kStyles[] = {{"flash", "system", "system"}, {"flash", "system", "export"},
                                    {"extended", "system", "system"}, {"extended", "bitmap", "system"},
                                    {"extended", "sunken", "system"}, {"extended", "export", "system"},
                                    {"extended", "project", "system"}};
    EnsureLayers();
    auto* stage = static_cast<CImage*>(CreateObjectByName("Project", nullptr));
    AddReference(stage);
    stage->SetName("stage", 0);
    for (int k = 0; k < 7; ++k) {
        auto* e = AsHTMLElement(CreateObjectByName("HTMLElement", nullptr));
        if (e == nullptr) continue;
        const Style& st = kStyles[(variant + k) % 7];
        e->SetName((std::string("html") + std::to_string(k)).c_str(), 0);
        // Within one file the seven elements go through all seven pages and all seven styles. The
        // page index moves by 3 per variant and the style index by 1, so a page meets a different
        // style in each of the six files: element 0 pairs page 0 with style 0 in variant 0, and
        // page 3 with style 1 in variant 1.
        e->SetInitText(kPages[(variant * 3 + k) % 7]);
        Text(e, "export_style", st.style);
        Text(e, "export_extended_font", st.fonts);
        Text(e, "export_flash_font", st.flashFont);
        Text(e, "font_charset", (variant + k) % 5 == 4 ? "chinese" : "normal");
        Text(e, "font_face", k % 3 == 2 ? "Times New Roman" : "Arial");
        Number(e, "font_height", 8 + 2 * ((variant + k) % 6));
        // Gives -4, 0 and 4 in turn, so shrinking, unchanged and growing values are all saved.
        Number(e, "export_adjust", (variant % 3) * 4 - 4);
        e->SetProperty("export_font_outlines", NewBooleanUnit(k % 2 == 1), 0, nullptr);
        e->SetProperty("font_bold", NewBooleanUnit(variant % 2 == 1), 0, nullptr);
        e->SetProperty("border", NewBooleanUnit(k % 2 == 0), 0, nullptr);
        e->SetProperty("background", NewBooleanUnit((variant + k) % 3 != 0), 0, nullptr);
        e->SetProperty("auto_height", NewBooleanUnit(variant == 5), 0, nullptr);
        // Four to a row: element 5 goes to x 120, y 80.
        e->SetPosition(10 + 110 * (k % 4), 10 + 70 * (k / 4));
        stage->AddUnit(e, -1, 3);
        if (k == 4) {
            CUnit* scroll = CreateObjectByName("ScrollElement", nullptr);
            // The cast to CObject below is valid only for a unit that is an object, so anything
            // else is left out.
            if (scroll != nullptr && scroll->IsObject()) {
                static_cast<CObject*>(scroll)->SetName("bar", 0);
                static_cast<CObject*>(scroll)->SetProperty("target", e, 0, nullptr);
                stage->AddUnit(scroll, -1, 3);
            }
        }
    }
    stage->SetFileName(path.c_str(), 0);
    stage->SaveFile();
    ReleaseReference(stage);
}

}  // namespace

// The first three folders are required, and fewer arguments return 2. The other three are optional
// but positional, so asking for rich text means naming the bitmap and button folders too.
int main(int argc, char** argv) {
    if (argc < 4) return 2;
    // The pool is set up before any archive or object is created.
    PoolInit();
    std::string archives = argv[1], objects = argv[2], sources = argv[3];
    Archive(archives + "/empty", sources, 0);
    Archive(archives + "/one", sources, 1);
    Archive(archives + "/three_modes", sources, 3);
    Archive(archives + "/seven", sources, 7);
    // Stands after the archives because the path and the packed entries refer to the source files
    // they left behind.
    Object(objects + "/plain", sources, false, 0);
    Object(objects + "/packed", sources, true, 0);
    Object(objects + "/appended", sources, false, 100);
    Object(objects + "/appended_packed", sources, true, 64);
    // Seven variants are needed here, since the last two share a case and differ by mode.
    if (argc > 4)
        for (int variant = 0; variant < 7; ++variant)
            BitmapDocument(std::string(argv[4]) + "/bitmap" + std::to_string(variant) + ".bitmap", variant);
    // Saved buttons, for the document targets (a fifth folder when given).
    if (argc > 5)
        for (int variant = 0; variant < 6; ++variant)
            ButtonDocument(std::string(argv[5]) + "/buttons" + std::to_string(variant) + ".sprite", variant);
    // Saved rich-text elements, for the document targets (a sixth folder when given).
    if (argc > 6)
        for (int variant = 0; variant < 6; ++variant)
            RichTextDocument(std::string(argv[6]) + "/rich_text" + std::to_string(variant) + ".project", variant);
    return 0;
}
