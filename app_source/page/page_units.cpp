// Units embedded in pages (pictures, animations, movies): each page keeps the units it loaded, and
// gives them to one application-wide cache when it parses again, so a file is read once.

#include <cstring>
#include <vector>

#include "core/paths.h"
#include "core/text_string.h"
#include "object/document_types.h"
#include "orvo_core_error/orvo_core_error.h"
#include "object/property_flags.h"
#include "page/html.h"

namespace {

// Two lists in step: the name at an index belongs to the unit at that index, so every change must
// touch both.
CStringList g_cacheNames;
std::vector<CUnit*> g_cacheUnits;
int32_t g_loads = 0;

CImage* LoadDisplayable(const char* name) {
    PushErrorsEnabled(false);
    CObject* loaded = LoadObjectFile(name, false);
    PopErrorsEnabled();
    if (loaded == nullptr) return nullptr;
    // A loaded object that is not an image is taken and released once, so that its count falls to
    // zero and it is freed.
    if (!loaded->IsImage()) {
        AddReference(loaded);
        ReleaseReference(loaded);
        return nullptr;
    }
    auto* image = static_cast<CImage*>(loaded);
    image->SetPosition(0, 0);
    image->SetCenter(0, 0);
    image->SetVisible(false);
    return image;
}

}  // namespace

// Looks in the cache, then among the page's own units, then on disk, and records the result in the
// page's two parallel lists.
CUnit* LoadCachedPageUnit(CHTML* page, const char* name) {
    if (name == nullptr || name[0] == 0) return nullptr;
    int32_t cached = g_cacheNames.Find(name);
    if (cached >= 0) {
        CUnit* unit = g_cacheUnits[static_cast<size_t>(cached)];
        // The unit moves out of the cache, so two pages do not share it.
        g_cacheNames.RemoveAt(cached);
        g_cacheUnits.erase(g_cacheUnits.begin() + cached);
        page->unitNames.Add(name);
        page->units.push_back(unit);
        return unit;
    }
    CUnit* unit = nullptr;
    int32_t own = page->unitNames.Find(name);
    if (own >= 0) {
        // The page already uses this file, so a second use gets a clone and no file is read.
        unit = page->units[static_cast<size_t>(own)]->Clone(kCloneFull | kCloneShareShared | kCloneFresh);
        if (unit != nullptr && unit->IsObject() && unit->IsImage()) static_cast<CImage*>(unit)->SetVisible(false);
    } else {
        // Counts attempts, so a file that fails to load is counted too.
        g_loads++;
        unit = LoadDisplayable(name);
    }
    if (unit == nullptr) return nullptr;
    SetNotCounted(unit);
    page->unitNames.Add(name);
    page->units.push_back(unit);
    return unit;
}

// The unit is entered neither in the page's lists nor in the cache.
CUnit* LoadPageUnit(CHTML* page, const char* name) {
    (void)page;
    if (name == nullptr || name[0] == 0) return nullptr;
    return LoadDisplayable(name);
}

void CHTML::ReturnUnitsToCache() {
    // Names and units leave from the end together, which keeps both pairs of lists aligned.
    while (!units.empty()) {
        g_cacheNames.Add(unitNames.Last());
        g_cacheUnits.push_back(units.back());
        unitNames.RemoveLast();
        units.pop_back();
    }
}

// A unit the page does not hold is ignored.
void CHTML::ReturnUnitToCache(CUnit* unit) {
    for (size_t i = 0; i < units.size(); i++) {
        if (units[i] != unit) continue;
        g_cacheNames.Add(unitNames.GetAt(static_cast<int32_t>(i)));
        g_cacheUnits.push_back(unit);
        unitNames.RemoveAt(static_cast<int32_t>(i));
        units.erase(units.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void ClearPageUnitCache() {
    g_cacheNames.Clear();
    while (!g_cacheUnits.empty()) {
        CUnit* unit = g_cacheUnits.back();
        // Taken off the list before it is destroyed, so the cache does not hold a dead pointer.
        g_cacheUnits.pop_back();
        DestroyUnit(unit);
    }
}

int32_t PageUnitCacheCount() { return static_cast<int32_t>(g_cacheUnits.size()); }

int32_t PageUnitLoadCount() { return g_loads; }
