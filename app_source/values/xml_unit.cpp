/*
 * Reads XML text into a tree of reference-counted CXML nodes, answers queries on it, edits it and
 * writes it back as text. A list is itself a CXML node whose children are its items, so many
 * methods begin by asking whether they stand on a list or on a node. Queries hand out new lists
 * that hold the nodes of the tree themselves, not copies, so an edit made through a query result
 * changes the tree. One shared settings object steers reading and writing. Walks that can go deep
 * use explicit stacks instead of recursion, and the script methods near the end check their
 * arguments before they change the tree.
 */
#include "values/xml_unit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/markup.h"
#include "core/pool_alloc.h"
#include "core/number_text.h"
#include "core/string_list.h"
#include "object/method_call.h"
#include "object/method_table.h"
#include "object/object_descriptor.h"
#include "object/unit_messages.h"
#include "orvo_core_error/orvo_core_error.h"
#include "values/value_units.h"

namespace {

// The two descriptors differ in their name alone. They share the type number, the capabilities and
// the method table, so a script can call the same methods on a node and on a list.
const CUnitClass kXMLClass = {
    196, "XML", nullptr, nullptr, nullptr, nullptr, 0, 1,
    kCapDeletedOnRelease | kCapXML | kCapDataValue, kDefaultDisplayColor, nullptr, &CXML::RegisterMethods,
};

const CUnitClass kXMLListClass = {
    196, "XMLList", nullptr, nullptr, nullptr, nullptr, 0, 1,
    kCapDeletedOnRelease | kCapXML | kCapDataValue, kDefaultDisplayColor, nullptr, &CXML::RegisterMethods,
};

// One set for all XML values: SetProperty on one node changes how every later document is read and
// written.
XmlSettings g_settings;
// Null until an evaluator is set; Filter then returns an empty list.
XmlFilterEvaluator g_filterEvaluator = nullptr;

// Nodes whose last holder went away wait here, so that releasing a deep tree takes one loop instead of
// one nested destructor per level.
thread_local std::vector<CUnit*> t_pendingRelease;
// True while an outer destructor empties t_pendingRelease. Destructors that run meanwhile add to
// the queue and return, which keeps the call depth constant.
thread_local bool t_draining = false;

// The list's references move to the queue along with the pointers, so no count changes here. That
// is why the block is dropped with Forget: Clear would release the items a second time.
void MoveItemsToPending(CXmlNodeList& list) {
    for (int32_t i = 0; i < list.Count(); ++i) t_pendingRelease.push_back(list.At(i));
    list.Forget();
}

// The order is fixed: the position of a name is the case number in GetProperty and SetProperty,
// and SettingIndex counts on exactly five entries.
const char* const kSettingNames[] = {"ignoreComments", "ignoreProcessingInstructions", "ignoreWhitespace",
                                     "prettyPrinting", "prettyIndent"};

// The comparison is exact, upper and lower case included. A result of -1 tells GetProperty to
// treat the name as that of a child.
int SettingIndex(const char* text) {
    for (int i = 0; i < 5; ++i)
        if (strcmp(text, kSettingNames[i]) == 0) return i;
    return -1;
}

// Looks at the name and not at the kind, so "*" takes text nodes as well as elements. The star
// works only when it stands alone; "a*" is compared as an ordinary name.
bool NameMatches(const CXML* node, const char* wanted) {
    return (wanted[0] == '*' && wanted[1] == 0) || node->name == wanted;
}

// Gives null for a null unit and for other types, so callers can test and convert in one step. The
// type is checked before the cast because static_cast checks nothing at run time.
CXML* AsXml(CUnit* unit) {
    return (unit != nullptr && unit->GetTypeId() == kTypeXML && unit->IsXML()) ? static_cast<CXML*>(unit) : nullptr;
}

}  // namespace

XmlSettings& GetXmlSettings() { return g_settings; }

void ResetXmlSettings() { g_settings = XmlSettings(); }

void SetXmlFilterEvaluator(XmlFilterEvaluator evaluator) { g_filterEvaluator = evaluator; }

// ---------------------------------------------------------------------------------------------
// Node lists

void CXmlNodeList::Reserve(int32_t n) {
    // Makes room for at least n items and never shrinks. The items may move to another block, so a
    // pointer taken from Items() before this call must not be used after it.
    const int32_t room = block_ != nullptr ? block_->room : 0;
    if (n <= room) return;
    // The allocator takes its size as an int, so the item count is capped where header and items
    // still fit below 2147483647 with some bytes to spare. The sum below is done in 64 bits for
    // the same reason.
    constexpr int64_t kMost = (2147483647 - 262144 - 64 - static_cast<int64_t>(sizeof(Block))) / sizeof(CUnit*);
    if (n > kMost) FatalError("Cannot allocate memory");
    const int64_t bytes = static_cast<int64_t>(sizeof(Block)) + static_cast<int64_t>(n) * sizeof(CUnit*);
    int size = static_cast<int>(bytes);
    if (block_ == nullptr) {
        block_ = static_cast<Block*>(PoolAlloc(size, false));
        // The new block comes with no meaningful count, and Count() is read right after this by
        // InsertAt's callers, so it starts at zero here.
        block_->count = 0;
    } else {
        // The old size is worked out from room, not from count, because room is what the block was
        // last sized to. Forget uses the same formula.
        const int used = static_cast<int>(sizeof(Block) + static_cast<size_t>(room) * sizeof(CUnit*));
        block_ = static_cast<Block*>(PoolRealloc(block_, used, size));
    }
    // The allocator may give more than was asked for: the list uses all of it.
    const int64_t fits = (static_cast<int64_t>(size) - static_cast<int64_t>(sizeof(Block))) / sizeof(CUnit*);
    // With 8-byte pointers, a request for 4 items that comes back 16 bytes larger gives room for
    // 6, which saves the next two insertions a reallocation.
    block_->room = static_cast<int32_t>(fits < kMost ? fits : kMost);
}

void CXmlNodeList::InsertAt(int32_t index, CUnit* unit) {
    // The index must lie in 0 to Count(); Count() itself appends. The reference is taken before
    // anything else, so the unit is held throughout the insertion.
    AddReference(unit);
    const int32_t count = Count();
    // A full list grows to 1, 2, 4, 8 and so on, or more when the allocator rounds up, so a long
    // series of insertions copies each item a small number of times on average.
    if (block_ == nullptr || count == block_->room) Reserve(count < 2 ? count + 1 : count * 2);
    // Fetched after Reserve, which may have moved the block.
    CUnit** items = Items();
    if (index < count)
        std::memmove(items + index + 1, items + index, static_cast<size_t>(count - index) * sizeof(CUnit*));
    items[index] = unit;
    block_->count = count + 1;
}

void CXmlNodeList::RemoveAt(int32_t index) {
    // The index must be in range and the list not empty; neither is checked here.
    CUnit** items = Items();
    CUnit* unit = items[index];
    const int32_t count = block_->count;
    std::memmove(items + index, items + index + 1, static_cast<size_t>(count - index - 1) * sizeof(CUnit*));
    block_->count = count - 1;
    // Released last, when the list is consistent again: this may destroy the unit and run code
    // that looks at this list.
    ReleaseReference(unit);
}

void CXmlNodeList::AppendAll(const CXmlNodeList& list) {
    const int32_t n = list.Count();  // the same list may be appended to itself
    // The item is fetched anew on each round, so this also works when a push moves the block of
    // the very list being read.
    for (int32_t i = 0; i < n; ++i) Push(list.At(i));
}

void CXmlNodeList::Clear() {
    // Releasing an item may reach code that looks at this list again: take each item out first.
    while (Count() > 0) {
        CUnit* unit = Items()[block_->count - 1];
        --block_->count;
        ReleaseReference(unit);
    }
    // The count is zero by now, so no reference is lost when the block goes back to the pool.
    Forget();
}

// Frees the block without releasing the items in it. The caller must have released them or passed
// their references on first, as Clear and MoveItemsToPending do.
void CXmlNodeList::Forget() {
    if (block_ == nullptr) return;
    PoolFree(block_, static_cast<int>(sizeof(Block) + static_cast<size_t>(block_->room) * sizeof(CUnit*)));
    block_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Life

CXML::CXML() = default;

// Take A holding B holding C. Destroying A queues B and starts the loop; releasing B runs its
// destructor, which queues C and returns; the loop then releases C. However deep the tree, the
// destructors nest no more than two levels for it.
CXML::~CXML() {
    MoveItemsToPending(attributes);
    MoveItemsToPending(children);
    if (t_draining) return;
    t_draining = true;
    while (!t_pendingRelease.empty()) {
        CUnit* unit = t_pendingRelease.back();
        // Taken off the queue before the release, because the release may push new entries and
        // move the vector's storage.
        t_pendingRelease.pop_back();
        ReleaseReference(unit);
    }
    t_draining = false;
}

// The name XMLList comes from the prototype flag, not from the kind: a list returned by a query
// has kind kXmlList but still reports the class XML.
const CUnitClass& CXML::Class() const { return listPrototype ? kXMLListClass : kXMLClass; }

CXML* NewXmlList() {
    // Returned with no reference taken here; whoever receives the list has to hold it or release
    // it.
    CXML* list = new CXML();
    list->kind = kXmlList;
    return list;
}

CUnit* NewXmlListPrototype() {
    CXML* list = NewXmlList();
    list->listPrototype = true;
    return list;
}

// A deep copy made without recursion; the parameter is ignored. Cloning a list copies its items
// too, so the result shares no node with the source. The prototype flag is not carried over.
CUnit* CXML::Clone(uint32_t) {
    CXML* copy = new CXML();
    std::vector<std::pair<const CXML*, CXML*>> work;
    work.emplace_back(this, copy);
    while (!work.empty()) {
        auto [source, target] = work.back();
        work.pop_back();
        target->kind = source->kind;
        target->name = source->name;
        target->value = source->value;
        for (int32_t i = 0; i < source->AttributeCount(); ++i) {
            const CXML* a = source->AttributeNode(i);
            target->AddAttribute(a->name.data, a->value.data);
        }
        for (int32_t i = 0; i < source->ChildCount(); ++i) {
            CXML* child = new CXML();
            // The empty child is put in its place now and filled when its pair is popped. The
            // order in which pairs are handled therefore has no effect on the order of the
            // children.
            target->children.Push(child);
            work.emplace_back(source->Child(i), child);
        }
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Tree building

CXML* CXML::AddChildElement(const char* childName) {
    // The kind is left at its default, as ParseXmlText does for the elements it makes. The child
    // returned is held by this node's list, so the caller may fill it in but does not own it.
    CXML* child = new CXML();
    child->name = childName;
    children.Push(child);
    return child;
}

void CXML::AddAttribute(const char* attributeName, const char* attributeValue) {
    CXML* a = new CXML();
    a->kind = kXmlAttribute;
    a->name = attributeName;
    a->value = attributeValue;
    attributes.Push(a);
}

// True for the node itself and for whatever hangs below it through child links. Attributes are not
// searched.
bool CXML::HoldsNode(const CXML* node) const {
    std::vector<const CXML*> work{this};
    while (!work.empty()) {
        const CXML* at = work.back();
        work.pop_back();
        if (at == node) return true;
        for (int32_t i = 0; i < at->ChildCount(); ++i) work.push_back(at->Child(i));
    }
    return false;
}

bool CXML::AppendChildNode(CXML* node, CScriptContext* ctx) {
    // A node inside itself would form a ring: the walks in this code would not end, and the
    // reference counts would never fall to zero. Adding a root to its own grandchild is refused
    // because the root holds that grandchild.
    if (node->HoldsNode(this)) return ReportUnitError(ctx, "An XML node cannot be added to itself or below itself");
    children.Push(node);
    return true;
}

const char* CXML::GetAttributeText(const char* attributeName) {
    // The first attribute with this name wins and a missing one gives "". The text belongs to the
    // attribute node, so it lasts no longer than that node and its present value.
    for (int32_t i = 0; i < AttributeCount(); ++i)
        if (AttributeNode(i)->name == attributeName) return AttributeNode(i)->value.data;
    return "";
}

// A missing attribute gives 0, and atof stops at the first character that does not fit, so "12px"
// gives 12.
double CXML::GetAttributeNumber(const char* attributeName) { return atof(GetAttributeText(attributeName)); }

// For an element that holds just the text "hi" this is "hi", taken from its text node. A node
// without children, such as an attribute, gives its own value.
const char* CXML::GetValueText() const { return ChildCount() > 0 ? Child(0)->value.data : value.data; }

bool CXML::HasAttribute(const char* attributeName) const {
    for (int32_t i = 0; i < AttributeCount(); ++i)
        if (AttributeNode(i)->name == attributeName) return true;
    return false;
}

bool CXML::HasChildWithName(const char* childName) const {
    // A list asks whether one of its items has such a child; the names of the items themselves do
    // not count.
    if (IsList()) {
        for (int32_t i = 0; i < ChildCount(); ++i)
            if (Child(i)->HasChildWithName(childName)) return true;
        return false;
    }
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (Child(i)->name == childName) return true;
    return false;
}

bool CXML::LoadFile(const char* path, CScriptContext* ctx) {
    CString text;
    // The result says whether the file could be read, not whether it was well formed; the parser
    // reports that through ctx. When the file cannot be read, the node keeps its old content.
    if (!text.LoadFromFile(path)) return false;
    ParseXmlText(this, text.data, ctx);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Queries

CXML* CXML::GetChildrenList() const {
    CXML* list = NewXmlList();
    if (IsList()) {
        // The children of the items are joined in item order into one flat list.
        for (int32_t i = 0; i < ChildCount(); ++i) list->children.AppendAll(Child(i)->children);
    } else {
        list->children.AppendAll(children);
    }
    return list;
}

CXML* CXML::GetAttributesList() const {
    CXML* list = NewXmlList();
    if (IsList()) {
        // The attribute nodes become the items of the result, so they are reached through the same
        // child methods as elements.
        for (int32_t i = 0; i < ChildCount(); ++i) list->children.AppendAll(Child(i)->attributes);
    } else {
        list->children.AppendAll(attributes);
    }
    return list;
}

CXML* CXML::GetChildByIndex(int32_t index, CScriptContext* ctx) const {
    CXML* list = NewXmlList();
    if (IsList()) {
        for (int32_t i = 0; i < ChildCount(); ++i) {
            // On a list the index applies to each item, not to the list. With items of 3 children
            // and 1 child, index 1 yields the second child of the first item and reports an error
            // for the other.
            CUnit* child = Child(i)->GetItem(index, ctx);
            // For an index out of range GetItem returns the null unit, which AsXml filters out
            // here.
            if (AsXml(child) != nullptr) list->children.Push(child);
        }
    } else if (index >= 0 && index < ChildCount()) {
        list->children.Push(Child(index));
    }
    return list;
}

CXML* CXML::GetChildrenNamed(const char* childName) const {
    CXML* list = NewXmlList();
    // Takes direct children only; GetDescendants goes deeper.
    auto collect = [&](const CXML* node) {
        for (int32_t i = 0; i < node->ChildCount(); ++i)
            if (NameMatches(node->Child(i), childName)) list->children.Push(node->Child(i));
    };
    if (IsList()) {
        for (int32_t i = 0; i < ChildCount(); ++i) collect(Child(i));
    } else {
        collect(this);
    }
    return list;
}

CXML* CXML::GetAttributesNamed(const char* attributeName) const {
    CXML* list = NewXmlList();
    auto collect = [&](const CXML* node) {
        for (int32_t i = 0; i < node->AttributeCount(); ++i)
            if (NameMatches(node->AttributeNode(i), attributeName)) list->children.Push(node->AttributeNode(i));
    };
    if (IsList()) {
        for (int32_t i = 0; i < ChildCount(); ++i) collect(Child(i));
    } else {
        collect(this);
    }
    return list;
}

CXML* CXML::GetDescendants(const char* descendantName) const {
    CXML* list = NewXmlList();
    // Depth first, each node before its own descendants: children are pushed last first.
    std::vector<const CXML*> work;
    // The matches are gathered first so that the list can be sized once. For a root with children
    // a and c, where a holds b, the order is a, b, c; the root itself is not a candidate.
    std::vector<CXML*> found;
    for (int32_t i = ChildCount() - 1; i >= 0; --i) work.push_back(Child(i));
    while (!work.empty()) {
        const CXML* node = work.back();
        work.pop_back();
        if (NameMatches(node, descendantName)) found.push_back(const_cast<CXML*>(node));
        for (int32_t i = node->ChildCount() - 1; i >= 0; --i) work.push_back(node->Child(i));
    }
    list->children.Reserve(static_cast<int32_t>(found.size()));
    for (CXML* node : found) list->children.Push(node);
    return list;
}

void CXML::CollectTextNodes(CXML* list) const {
    std::vector<const CXML*> work{this};
    std::vector<const CXML*> order;
    // Lists are walked in item order, so collect depth first with an explicit stack.
    while (!work.empty()) {
        const CXML* node = work.back();
        work.pop_back();
        // A list stands for its items, which are pushed last first so that they come off in order.
        // Any other node gives the text nodes directly below it and is not searched further down.
        if (node->IsList()) {
            for (int32_t i = node->ChildCount() - 1; i >= 0; --i) work.push_back(node->Child(i));
            continue;
        }
        for (int32_t i = 0; i < node->ChildCount(); ++i)
            if (node->Child(i)->kind == kXmlText) list->children.Push(node->Child(i));
    }
}

CUnit* CXML::Filter(CUnit* predicate, CScriptContext* ctx) {
    CXML* list = NewXmlList();
    // The items that pass are added as they are, so the result refers to the same nodes as the
    // source.
    auto test = [&](CXML* item) {
        if (g_filterEvaluator != nullptr && g_filterEvaluator(item, predicate, ctx)) list->children.Push(item);
    };
    // A list offers all its items to the predicate, whatever their kind, while a node offers its
    // child elements and passes over its text.
    if (IsList()) {
        for (int32_t i = 0; i < ChildCount(); ++i) test(Child(i));
    } else {
        for (int32_t i = 0; i < ChildCount(); ++i)
            if (Child(i)->kind == kXmlElement) test(Child(i));
    }
    return list;
}

void CXML::Normalize() {
    // Works on this node and everything below it, in place.
    std::vector<CXML*> work{this};
    while (!work.empty()) {
        CXML* node = work.back();
        work.pop_back();
        // Runs from the end so that a removal does not shift the children still to be looked at.
        for (int32_t i = node->ChildCount() - 1; i >= 0; --i)
            if (node->Child(i)->kind == kXmlText && node->Child(i)->value.length == 0) node->children.RemoveAt(i);
        // Merging from the end gathers a whole run: "x", "y", "z" become "x", "yz" and then "xyz".
        // With fewer than two children the loop does not start.
        for (int32_t i = node->ChildCount() - 2; i >= 0; --i) {
            CXML* a = node->Child(i);
            CXML* b = node->Child(i + 1);
            if (a->kind == kXmlText && b->kind == kXmlText) {
                // The text must be copied before the next line, which may destroy b.
                a->value.Append(b->value);
                node->children.RemoveAt(i + 1);
            }
        }
        for (int32_t i = 0; i < node->ChildCount(); ++i) work.push_back(node->Child(i));
    }
}

// ---------------------------------------------------------------------------------------------
// Operators and conversions

double CXML::AsNumber(CScriptContext* ctx) {
    const char* text = AsText(ctx);
    // Tested first because atof would give 0 for text that is no number, with no sign of an error.
    // An element holding the text 42 has the text "42" and converts to 42.
    if (!IsNumberText(text)) {
        ReportUnitError(ctx, "XML cannot be converted to a number");
        return 0;
    }
    return atof(text);
}

uint32_t CXML::AsUnsigned(CScriptContext* ctx) {
    const double x = AsNumber(ctx);
    // Written as a negated test so that NaN is caught together with negative numbers. Values from
    // 4294967296 up do not fit, and casting them would be undefined behaviour in C++. A fraction
    // is cut: 3.9 gives 3.
    if (!(x >= 0) || x >= 4294967296.0) return 0;
    return static_cast<uint32_t>(x);
}

// Mode 1 drops the tags of a node without child elements, so an element holding "hi" reads as
// "hi". AsLiteral uses mode 0, which keeps the tags. Both return the shared buffer of ToXMLString.
const char* CXML::AsText(CScriptContext*) { return ToXMLString(1); }

const char* CXML::AsLiteral() { return ToXMLString(0); }

bool CXML::Equals(CUnit* other) {
    if (other == nullptr) return false;
    // A local copy is needed: if other is XML too, its AsText writes into the same static buffer.
    // The comparison is by text, so an element holding 5 equals another value whose text is "5".
    CString mine;
    ToXMLString(1, mine);
    return mine == other->AsText(nullptr);
}

namespace {

// The single-node rule: a node acts itself, a list of one item through that item; anything else reports.
CXML* SingleNode(CXML* self, const char* what, CScriptContext* ctx) {
    if (!self->IsList()) return self;
    if (self->ChildCount() == 1) return self->Child(0);
    // An empty list ends up here as well, not just one with several items. Callers must check for
    // the null that follows.
    ReportUnitError(ctx, "%s not available in an XMLList with multiple items", what);
    return nullptr;
}

}  // namespace

void CXML::SetAttribute(const char* attributeName, CUnit* attributeValue, CScriptContext* ctx) {
    CXML* node = SingleNode(this, "Setting an attribute", ctx);
    if (node == nullptr) return;
    // A null value is stored as an empty text.
    node->AddAttribute(attributeName, attributeValue != nullptr ? attributeValue->AsText(ctx) : "");
}

// The result is a list, even for a single match or none.
CUnit* CXML::GetAttribute(const char* attributeName, CScriptContext*) { return GetAttributesNamed(attributeName); }

CUnit* CXML::GetProperty(const char* propertyName, CScriptContext*) {
    // The names of the settings come before the children. A child element called prettyIndent is
    // therefore not found this way, but GetChildrenNamed finds it.
    switch (SettingIndex(propertyName)) {
        case 0: return NewBooleanUnit(g_settings.ignoreComments);
        case 1: return NewBooleanUnit(g_settings.ignoreProcessingInstructions);
        case 2: return NewBooleanUnit(g_settings.ignoreWhitespace);
        case 3: return NewBooleanUnit(g_settings.prettyPrinting);
        case 4: return NewNumberUnit(g_settings.prettyIndent);
        default: break;
    }
    return GetChildrenNamed(propertyName);
}

int32_t CXML::SetProperty(const char* propertyName, CUnit* propertyValue, uint32_t, CScriptContext* ctx) {
    // Checked before the name, so a setting cannot be changed through an empty list or one with
    // several items either.
    if (SingleNode(this, "Setting a property", ctx) == nullptr) return -1;
    if (propertyValue == nullptr) return 0;
    switch (SettingIndex(propertyName)) {
        case 0: g_settings.ignoreComments = propertyValue->AsBoolean(ctx); break;
        case 1: g_settings.ignoreProcessingInstructions = propertyValue->AsBoolean(ctx); break;
        case 2: g_settings.ignoreWhitespace = propertyValue->AsBoolean(ctx); break;
        case 3: g_settings.prettyPrinting = propertyValue->AsBoolean(ctx); break;
        case 4: g_settings.prettyIndent = propertyValue->AsInteger(ctx); break;
        default: break;
    }
    return 0;
}

// Gives the node itself, not a list around it. On a node that is not a list the index counts its
// children.
CUnit* CXML::GetItem(int32_t index, CScriptContext* ctx) {
    if (index >= 0 && index < ChildCount()) return Child(index);
    ReportUnitError(ctx, "XMLList index %d out of range %d", index, ChildCount());
    return GetNullUnit();
}

// The three enumeration methods share one position that starts at 0 and runs to ChildCount() - 1:
// over the items of a list, or the children of a node.
CUnit* CXML::EnumHasNext(int32_t position, CScriptContext*) { return NewBooleanUnit(position < ChildCount()); }

CUnit* CXML::EnumValue(int32_t position, CScriptContext*) {
    return position >= 0 && position < ChildCount() ? Child(position) : GetNullUnit();
}

CUnit* CXML::EnumPropertyName(int32_t position, CScriptContext*) {
    return NewStringUnit(position >= 0 && position < ChildCount() ? Child(position)->name.data : "");
}

void CXML::ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) {
    // Without an argument the node stays as the constructor made it.
    if (call.ArgCount() >= 1) ParseXmlText(this, call.ArgText(0), ctx);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

void AppendUtf8(CString& out, uint32_t code) {
    // Zero would end the C string early, and surrogates and codes above 0x10FFFF have no valid
    // UTF-8 form, so these add nothing.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // Code 0xE9 goes this way: 0xE9 >> 6 is 3, giving 0xC3, and its low six bits 0x29 give
        // 0xA9. The longer forms split the code into groups of six bits in the same manner.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the entity at p (on "&") into out as UTF-8 and moves p past it and a ";" right after it.
// Unknown names, a zero code and a lone "&" give nothing.
void DecodeEntity(const char*& p, CString& out) {
    ++p;
    if (*p == '#') {
        ++p;
        uint32_t code = 0;
        bool any = false;
        // The x counts only when a hex digit follows. In "&#x;" no digit is read, so nothing is
        // written and "x;" is read on as plain text.
        if ((*p == 'x' || *p == 'X') && HexDigit(p[1]) >= 0) {
            ++p;
            for (; HexDigit(*p) >= 0; ++p) {
                any = true;
                // Once the code has passed 0x10FFFF it is no longer changed. A long row of digits
                // thus cannot wrap round to a valid code, and AppendUtf8 drops the result.
                code = code > 0x10FFFF ? code : code * 16 + static_cast<uint32_t>(HexDigit(*p));
            }
        } else {
            for (; *p >= '0' && *p <= '9'; ++p) {
                any = true;
                code = code > 0x10FFFF ? code : code * 10 + static_cast<uint32_t>(*p - '0');
            }
        }
        if (any) AppendUtf8(out, code);
    } else if (IsAsciiLetter(*p)) {
        const char* start = p;
        while (IsAsciiLetter(*p)) ++p;
        const int length = static_cast<int>(p - start);
        const int i = FindEntity(start, length);
        if (i >= 0) {
            AppendUtf8(out, EntityByte(i));  // the Windows-1252 bytes of the table are their own code points
        } else if (length == 4 && strncmp(start, "apos", 4) == 0) {
            out += '\'';
        }
    } else {
        return;
    }
    // The semicolon is optional: "&lt 5" decodes to "< 5".
    if (*p == ';') ++p;
}

// Appends the text with its entities decoded.
void AppendDecoded(CString& out, const char* p) {
    while (*p != 0) {
        const char* start = p;
        while (*p != 0 && *p != '&') ++p;
        out.AppendBytes(static_cast<int>(p - start), start);
        // DecodeEntity moves p past at least the "&", so the loop makes progress on malformed
        // entities too.
        if (*p == '&') DecodeEntity(p, out);
    }
}

// One run of text at p (not on "<"), up to the end of the text or the next "<", or, with white space
// ignored, up to the first blank (the blanks after it are passed over). Bytes below 32 are dropped and
// entities decoded. A run that gives any text is added to the accumulated text, after one space when
// that already holds some.
void ReadTextRun(const char*& p, CString& accumulated, bool ignoreWhitespace) {
    const int32_t before = accumulated.length;
    // Added before it is known whether the run gives any text; the last line of the function takes
    // it back if not. After "one", a run "two" makes "one two".
    if (before > 0) accumulated += ' ';
    const int32_t start = accumulated.length;
    while (*p != 0 && *p != '<') {
        // The plain bytes up to the next one that needs a look are taken at once.
        const char* from = p;
        for (;;) {
            const unsigned char c = static_cast<unsigned char>(*p);
            // The test for bytes below 32 also catches the zero byte, so the scan cannot pass the
            // end of the text.
            if (c < 32 || c == '<' || c == '&' || (c == ' ' && ignoreWhitespace)) break;
            ++p;
        }
        accumulated.AppendBytes(static_cast<int>(p - from), from);
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0 || c == '<') break;
        // With white space ignored, one call reads one word. For "a  b" the first call ends before
        // the b and the second adds it after a single space, which gives "a b".
        if (ignoreWhitespace && c == ' ') {
            while (*p == ' ') ++p;
            break;
        }
        if (ignoreWhitespace && (c == '\t' || c == '\n' || c == '\r')) {
            while (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ') ++p;
            break;
        }
        if (c == '&') {
            DecodeEntity(p, accumulated);
            continue;
        }
        ++p;  // another byte below 32: dropped
    }
    if (accumulated.length == start) accumulated.Truncate(before);
}

// A text node's value from the accumulated text: with white space ignored, without the blanks (bytes
// 1 to 33) at either end, as CString::Trim leaves it.
void AssignText(CString& value, const CString& accumulated, bool ignoreWhitespace) {
    // The ends are found first and the remaining part is copied once. A text of blanks alone
    // leaves end at 0 and gives an empty value.
    int32_t start = 0;
    int32_t end = accumulated.length;
    if (ignoreWhitespace) {
        auto blank = [](char c) {
            const unsigned char u = static_cast<unsigned char>(c);
            return u >= 1 && u <= 33;
        };
        while (end > 0 && blank(accumulated.data[end - 1])) --end;
        while (start < end && blank(accumulated.data[start])) ++start;
    }
    value.AssignBytes(end - start, accumulated.data + start);
}

// Element and attribute names repeat throughout a large document. A name met often in one reading is
// shown from its lasting (interned) copy, so that its nodes need no block of their own; a name is made
// lasting only after kLastingAfter meetings, so small documents read over and over with names of
// their own leave nothing behind.
class CNameCache {
public:
    void Assign(CString& to, const char* text, int32_t length) {
        // Empty names and names over 31 bytes do not use the cache, so slot.text has room for the
        // name and its closing zero.
        if (length <= 0 || length > kLongest) {
            to.AssignBytes(length, text);
            return;
        }
        uint32_t hash = 2166136261u;
        for (int32_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
        Slot& slot = slots_[hash % kSlots];
        // The full name is compared, so two names that fall into the same slot are not confused.
        // The newer one takes the slot over and starts counting from zero; the cost is a later
        // switch to the lasting copy, not a wrong name.
        if (slot.length != length || std::memcmp(slot.text, text, static_cast<size_t>(length)) != 0) {
            slot.length = length;
            std::memcpy(slot.text, text, static_cast<size_t>(length));
            slot.text[length] = 0;
            slot.met = 0;
            slot.lasting = nullptr;
        }
        // The count is raised before the test, so the 16th meeting in a row within the slot makes
        // the name lasting. Later meetings skip the count.
        if (slot.lasting == nullptr && ++slot.met >= kLastingAfter) slot.lasting = InternedText(slot.text);
        if (slot.lasting != nullptr)
            to.AssignLasting(slot.lasting, length);
        else
            to.AssignBytes(length, text);
    }

private:
    static constexpr int32_t kLongest = 31;
    static constexpr int32_t kSlots = 64;
    static constexpr int32_t kLastingAfter = 16;
    struct Slot {
        int32_t length = 0;
        int32_t met = 0;
        const char* lasting = nullptr;
        char text[kLongest + 1] = {};
    };
    Slot slots_[kSlots];
};

bool StartsWith(const char* p, const char* prefix) { return strncmp(p, prefix, strlen(prefix)) == 0; }

// Moves p past the next `close`; false (p unchanged) when there is none.
bool SkipPast(const char*& p, const char* close) {
    const char* at = strstr(p, close);
    if (at == nullptr) return false;
    p = at + strlen(close);
    return true;
}

}  // namespace

int32_t ParseXmlText(CXML* target, const char* text, CScriptContext* ctx) {
    target->ClearChildren();
    const bool ignoreWhitespace = g_settings.ignoreWhitespace;
    // The elements still waiting for their end tag, outermost first. The pointers are borrowed:
    // the nodes belong to the tree, and its first entry is target.
    std::vector<CXML*> open;
    // Text gathered since the last tag. It becomes a text node when the end tag of its element is
    // read.
    CString accumulated;
    CString tagName;
    CStringList names;
    CStringList values;
    CString attributeValue;
    CNameCache nameCache;
    const char* p = text;
    bool tooDeep = false;
    while (*p != 0) {
        if (*p != '<') {
            ReadTextRun(p, accumulated, ignoreWhitespace);
            continue;
        }
        if (StartsWith(p, "<![CDATA[")) {
            // The content is taken byte for byte, with no decoding of entities and no trimming,
            // and becomes a text node of its own. A section outside the root element is passed
            // over.
            const char* start = p + 9;
            const char* end = strstr(start, "]]>");
            if (end == nullptr) break;
            if (!open.empty()) {
                CXML* node = new CXML();
                node->kind = kXmlText;
                node->value.AssignBytes(static_cast<int>(end - start), start);
                open.back()->children.Push(node);
            }
            p = end + 3;
            continue;
        }
        if (StartsWith(p, "<!--")) {
            if (!SkipPast(p, "-->")) break;
            continue;
        }
        if (StartsWith(p, "<?")) {
            if (!SkipPast(p, "?>")) break;
            continue;
        }
        // Must come after the tests for CDATA and comments. They begin with the same two
        // characters, and this branch would end them at the first ">" inside.
        if (StartsWith(p, "<!")) {
            if (!SkipPast(p, ">")) break;
            continue;
        }
        bool selfClosing = false;
        ReadTag(p, tagName, names, values, &selfClosing);
        if (tagName.data[0] == '/') {
            if (accumulated.length > 0 && !open.empty()) {
                CXML* node = new CXML();
                node->kind = kXmlText;
                AssignText(node->value, accumulated, ignoreWhitespace);
                open.back()->children.Push(node);
            }
            accumulated.Truncate(0);
            // An end tag with nothing open is passed over.
            if (open.empty()) continue;
            open.pop_back();
            // The root element is complete. Reading stops here, so what follows it in the text is
            // not looked at and is not counted in the result.
            if (open.empty()) break;
            continue;
        }
        if (!IsAsciiLetter(tagName.data[0])) continue;
        // Limits how deep a document may nest. The part read so far stays in target, and the error
        // is reported after the loop.
        if (static_cast<int32_t>(open.size()) >= kXmlMaxDepth) {
            tooDeep = true;
            break;
        }
        // The first element is read into target itself, so the caller's node becomes the root; the
        // others get nodes of their own.
        CXML* element = target;
        if (!open.empty()) {
            element = new CXML();
            open.back()->children.Push(element);
        }
        nameCache.Assign(element->name, tagName.data, tagName.length);
        for (int32_t i = 0; i < names.Count(); ++i) {
            // The buffer is reused for all attributes, and AppendDecoded adds to it, so it has to
            // be emptied each time.
            attributeValue.Truncate(0);
            AppendDecoded(attributeValue, values.GetAt(i));
            CXML* a = new CXML();
            a->kind = kXmlAttribute;
            const char* attributeName = names.GetAt(i);
            nameCache.Assign(a->name, attributeName, static_cast<int32_t>(std::strlen(attributeName)));
            a->value = attributeValue;
            element->attributes.Push(a);
        }
        // Without this, text that came before the start tag would run into the new element's own
        // text.
        accumulated.Truncate(0);
        if (!selfClosing) {
            open.push_back(element);
        } else if (open.empty()) {
            break;
        }
    }
    // Elements still open mean that the text ended, or reading stopped, before their end tags. The
    // partial tree is kept.
    if (tooDeep || !open.empty()) ReportUnitError(ctx, "Incorrectly formatted XML");
    // The number of bytes read, which lets a caller go on behind the root element.
    return static_cast<int32_t>(p - text);
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// Grows the text's block by doubling, so that writing a large tree stays linear. False when the
// block could not take that much more (the text would pass the length limit).
bool Room(CString& out, int64_t more) {
    // The extra byte is for the closing zero. With length 250, capacity 256 and 20 more bytes, the
    // need is 271, and doubling asks for 512.
    const int64_t need = static_cast<int64_t>(out.length) + more + 1;
    if (need <= out.capacity) return true;
    int64_t want = static_cast<int64_t>(out.capacity) * 2;
    if (want < need) want = need;
    if (want < 256) want = 256;
    // Near the limit of an int, doubling is given up and exactly what is needed is asked for.
    if (want > 0x7FFFFFF0) want = need;
    if (want - 1 > 0x7FFFFFFF) return false;
    const int32_t keep = out.length;
    // The text is stretched to enlarge its block and then cut back to its old length, so the
    // content is unchanged and the capacity is what was gained.
    out.SetLength(static_cast<int>(want - 1));
    out.Truncate(keep);
    return need <= out.capacity;
}

// Appends n bytes: straight into the block when Room made room for them, else through the checked
// append (which reports a text past the length limit).
inline void AppendPiece(CString& out, const char* from, int32_t n, bool roomy) {
    // When roomy is true, the caller must have reserved the worst case for all its pieces
    // together, because nothing is checked here. The closing zero is written each time, so the
    // text stays a valid C string between pieces.
    if (n <= 0) return;
    if (!roomy) {
        out.AppendBytes(n, from);
        return;
    }
    std::memcpy(out.data + out.length, from, static_cast<size_t>(n));
    out.length += n;
    out.data[out.length] = 0;
}

void AppendEscapedText(CString& out, const CString& text) {
    // The longest replacement, for "&", turns one byte into 5, so one check covers the whole text.
    // Runs without special characters are then copied in one piece.
    const bool roomy = Room(out, static_cast<int64_t>(text.length) * 5);
    const char* p = text.data;
    const char* end = p + text.length;
    while (p < end) {
        const char* from = p;
        while (p < end && *p != '&' && *p != '<' && *p != '>') ++p;
        AppendPiece(out, from, static_cast<int32_t>(p - from), roomy);
        if (p == end) break;
        if (*p == '&')
            AppendPiece(out, "&amp;", 5, roomy);
        else
            AppendPiece(out, *p == '<' ? "&lt;" : "&gt;", 4, roomy);
        ++p;
    }
}

void AppendEscapedAttribute(CString& out, const CString& text) {
    // The quote becomes 6 bytes, the worst case here. A line feed is written as a character
    // reference because XML readers turn a raw one inside an attribute into a space. The ">" needs
    // no replacement there.
    const bool roomy = Room(out, static_cast<int64_t>(text.length) * 6);
    const char* p = text.data;
    const char* end = p + text.length;
    while (p < end) {
        const char* from = p;
        while (p < end && *p != '&' && *p != '<' && *p != '"' && *p != '\n') ++p;
        AppendPiece(out, from, static_cast<int32_t>(p - from), roomy);
        if (p == end) break;
        switch (*p) {
            case '&': AppendPiece(out, "&amp;", 5, roomy); break;
            case '<': AppendPiece(out, "&lt;", 4, roomy); break;
            case '"': AppendPiece(out, "&quot;", 6, roomy); break;
            default: AppendPiece(out, "&#10;", 5, roomy); break;
        }
        ++p;
    }
}

void AppendIndent(CString& out, int32_t depth) {
    // A negative indent counts as 0. The product is taken in 64 bits so that it cannot overflow;
    // depth 3 with an indent of 2 gives 6 spaces.
    const int64_t n = static_cast<int64_t>(depth) * (g_settings.prettyIndent > 0 ? g_settings.prettyIndent : 0);
    if (n <= 0) return;
    if (!Room(out, n)) {
        // Past the length limit: the first space that does not fit is reported, the rest not tried.
        for (int64_t i = 0; i < n; ++i)
            if (out.AppendChar(' ') < 0) break;
        return;
    }
    std::memset(out.data + out.length, ' ', static_cast<size_t>(n));
    out.length += static_cast<int32_t>(n);
    out.data[out.length] = 0;
}

// Attributes count here because a list made by an attribute query has them as items; they are then
// written as their bare value.
bool IsTextLike(const CXML* node) { return node->kind == kXmlText || node->kind == kXmlAttribute; }

// The state of one element being written. next is the index of the child to write next, and block
// means that the children stand on lines of their own when pretty printing is on.
struct WriteFrame {
    const CXML* node;
    int32_t depth;
    int32_t next;  // -1 before the start tag
    bool block;
};

}  // namespace

void WriteXmlText(const CXML* node, CString& out, int32_t depth, int32_t mode) {
    if (IsTextLike(node)) {
        // Only a text or attribute written on its own is left raw in other modes. Text inside an
        // element is escaped in every mode.
        if (mode == 0)
            AppendEscapedText(out, node->value);
        else
            out.Append(node->value);
        return;
    }
    // A list writes nothing here; ToXMLString passes its items in one by one.
    if (node->kind != kXmlElement) return;
    const bool pretty = g_settings.prettyPrinting;
    std::vector<WriteFrame> stack;
    stack.push_back({node, depth, -1, false});
    while (!stack.empty()) {
        WriteFrame& frame = stack.back();
        const CXML* at = frame.node;
        // A growth hint for the tags and both copies of the name. The result is not needed, since
        // the appends below do not rely on it.
        Room(out, static_cast<int64_t>(at->name.length) * 2 + 16);
        if (frame.next < 0) {
            if (pretty) AppendIndent(out, frame.depth);
            out += '<';
            out.Append(at->name);
            for (int32_t i = 0; i < at->AttributeCount(); ++i) {
                const CXML* a = at->AttributeNode(i);
                out += ' ';
                out.Append(a->name);
                out += "=\"";
                AppendEscapedAttribute(out, a->value);
                out += '"';
            }
            if (at->ChildCount() == 0) {
                out += " />";
                if (pretty) out += "\r\n";
                stack.pop_back();
                continue;
            }
            // An element with a single text child stays on one line. In mode 0 several children
            // put it in block layout, and in every mode a child that is not text does so.
            frame.block = mode == 0 && at->ChildCount() > 1;
            for (int32_t i = 0; i < at->ChildCount() && !frame.block; ++i)
                if (at->Child(i)->kind != kXmlText) frame.block = true;
            out += '>';
            if (frame.block && pretty) out += "\r\n";
            frame.next = 0;
            continue;
        }
        if (frame.next < at->ChildCount()) {
            const CXML* child = at->Child(frame.next++);
            if (IsTextLike(child)) {
                // In block layout the text gets its own line, so its outer blanks are replaced by
                // the indentation. Otherwise it is written with its blanks, because they are part
                // of the content.
                if (frame.block && pretty) {
                    AppendIndent(out, frame.depth + 1);
                    CString trimmed(child->value);
                    trimmed.Trim();
                    AppendEscapedText(out, trimmed);
                    out += "\r\n";
                } else {
                    AppendEscapedText(out, child->value);
                }
            } else if (child->kind == kXmlElement) {
                const int32_t childDepth = frame.depth + 1;
                stack.push_back({child, childDepth, -1, false});  // `frame` is not used after this
            }
            continue;
        }
        // Outside block layout the end tag follows the text on the same line, where an indent
        // would add blanks to the content.
        if (frame.block && pretty) AppendIndent(out, frame.depth);
        out += "</";
        out.Append(at->name);
        out += '>';
        if (pretty) out += "\r\n";
        stack.pop_back();
    }
}

void CXML::ToXMLString(int32_t mode, CString& out) {
    out.Empty();
    const CXML* node = this;
    // A list of one item is written just like that item.
    if (node->IsList() && node->ChildCount() == 1) node = node->Child(0);
    // Mode 1 gives plain content when there is no child element: the values are joined without
    // tags, separators or escaping. For a list of two attributes with values 1 and 2 the result is
    // "12". A node without children goes on to be written with its tag.
    if (mode == 1 && node->ChildCount() > 0) {
        bool anyElement = false;
        for (int32_t i = 0; i < node->ChildCount(); ++i)
            if (node->Child(i)->kind == kXmlElement) anyElement = true;
        if (!anyElement) {
            for (int32_t i = 0; i < node->ChildCount(); ++i) out.Append(node->Child(i)->value);
            return;
        }
    }
    if (node->IsList()) {
        for (int32_t i = 0; i < node->ChildCount(); ++i) {
            WriteXmlText(node->Child(i), out, 0, mode);
            // An element already ends with a line break and a text does not. Removing what is
            // there and adding one break gives both the same ending.
            if (g_settings.prettyPrinting) {
                while (out.length > 0 && (out.LastChar() == '\r' || out.LastChar() == '\n')) out.RemoveLast();
                out += "\r\n";
            }
        }
        return;
    }
    WriteXmlText(node, out, 0, mode);
}

const char* CXML::ToXMLString(int32_t mode) {
    // One buffer serves all nodes, so the pointer is good only until the next call. A caller that
    // needs two texts at once must use the other overload.
    static CString text;
    ToXMLString(mode, text);
    return text.data;
}

// ---------------------------------------------------------------------------------------------
// Script methods

namespace {

CXML* Me(CUnit* self) { return static_cast<CXML*>(self); }

// A method argument as XML: an XML value as it is, any other value's text read into a new node.
CXML* ArgumentAsXml(CMethodCall& call, int32_t index) {
    CUnit* arg = call.Arg(index);
    // An XML argument is used as it is, so inserting it shares the node instead of copying it. A
    // node made from text has no holder yet, which is why callers wrap the result in Held.
    if (CXML* xml = AsXml(arg)) return xml;
    CXML* node = new CXML();
    ParseXmlText(node, arg != nullptr ? arg->AsText(call.ctx) : "", call.ctx);
    return node;
}

// The nodes a value stands for: a list's items, or the node itself.
std::vector<CXML*> NodesOf(CXML* value) {
    std::vector<CXML*> nodes;
    if (value->IsList()) {
        for (int32_t i = 0; i < value->ChildCount(); ++i) nodes.push_back(value->Child(i));
    } else {
        nodes.push_back(value);
    }
    return nodes;
}

// Refuses the whole insertion when any node would end up inside itself.
bool CanInsertAll(CXML* receiver, const std::vector<CXML*>& nodes, CScriptContext* ctx) {
    for (CXML* node : nodes)
        if (node->HoldsNode(receiver))
            return ReportUnitError(ctx, "An XML node cannot be added to itself or below itself");
    return true;
}

// Holds a reference on a value for the length of a method, so a temporary argument is freed after it.
struct Held {
    CUnit* unit;
    explicit Held(CUnit* u) : unit(u) { AddReference(unit); }
    ~Held() { ReleaseReference(unit); }
    // A copy would release the same reference twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

CUnit* XML_appendChild(CUnit* self, CMethodCall& call) {
    CXML* node = SingleNode(Me(self), "appendChild", call.ctx);
    if (node == nullptr) return GetNullUnit();
    CXML* value = ArgumentAsXml(call, 0);
    Held hold(value);
    const std::vector<CXML*> nodes = NodesOf(value);
    // The check covers all nodes before the first is added, so the insertion happens in full or
    // not at all. The receiver is returned in either case, and the null unit only when it is not a
    // single node.
    if (CanInsertAll(node, nodes, call.ctx))
        for (CXML* n : nodes) node->children.Push(n);
    return self;
}

CUnit* XML_prependChild(CUnit* self, CMethodCall& call) {
    CXML* node = SingleNode(Me(self), "prependChild", call.ctx);
    if (node == nullptr) return GetNullUnit();
    CXML* value = ArgumentAsXml(call, 0);
    Held hold(value);
    const std::vector<CXML*> nodes = NodesOf(value);
    // The rising index keeps the order: x and y put before a give x, y, a.
    if (CanInsertAll(node, nodes, call.ctx))
        for (size_t i = 0; i < nodes.size(); ++i) node->children.InsertAt(static_cast<int32_t>(i), nodes[i]);
    return self;
}

CUnit* XML_replace(CUnit* self, CMethodCall& call) {
    CXML* node = SingleNode(Me(self), "replace", call.ctx);
    if (node == nullptr) return GetNullUnit();
    // Copied because the text of an XML value lives in the shared buffer of ToXMLString, which
    // later conversions overwrite.
    CString target(call.ArgText(0));
    CXML* value = ArgumentAsXml(call, 1);
    Held hold(value);
    const std::vector<CXML*> nodes = NodesOf(value);
    // Checked before the removal, so a refused replacement leaves the children as they were.
    if (!CanInsertAll(node, nodes, call.ctx)) return self;
    // Ends up as the lowest matching position, since the loop runs downwards. Replacing a in a, b,
    // a, c by x removes positions 2 and 0, then inserts at 0, giving x, b, c. It stays -1 without
    // a match, and then nothing is inserted.
    int32_t first = -1;
    for (int32_t i = node->ChildCount() - 1; i >= 0; --i) {
        if (node->Child(i)->name == target) {
            node->children.RemoveAt(i);
            first = i;
        }
    }
    if (first >= 0)
        for (size_t i = 0; i < nodes.size(); ++i) node->children.InsertAt(first + static_cast<int32_t>(i), nodes[i]);
    return self;
}

CUnit* XML_setChildren(CUnit* self, CMethodCall& call) {
    CXML* node = SingleNode(Me(self), "setChildren", call.ctx);
    if (node == nullptr) return GetNullUnit();
    CXML* value = ArgumentAsXml(call, 0);
    Held hold(value);
    const std::vector<CXML*> nodes = NodesOf(value);
    for (CXML* n : nodes) AddReference(n);  // the old children may be among them
    if (CanInsertAll(node, nodes, call.ctx)) {
        // Cleared only once the new nodes have been accepted, so a refusal keeps the old children.
        node->ClearChildren();
        for (CXML* n : nodes) node->children.Push(n);
    }
    for (CXML* n : nodes) ReleaseReference(n);
    return self;
}

CUnit* XML_attribute(CUnit* self, CMethodCall& call) { return Me(self)->GetAttributesNamed(call.ArgText(0)); }

CUnit* XML_attributes(CUnit* self, CMethodCall&) { return Me(self)->GetAttributesList(); }

CUnit* XML_child(CUnit* self, CMethodCall& call) {
    CUnit* arg = call.Arg(0);
    // A number selects by position, with any fraction cut off; other arguments are taken as a
    // name. The name goes through GetProperty, so the name of a setting returns that setting.
    if (arg != nullptr && arg->GetTypeId() == kTypeNumber)
        return Me(self)->GetChildByIndex(static_cast<int32_t>(arg->AsNumber(call.ctx)), call.ctx);
    return Me(self)->GetProperty(call.ArgText(0), call.ctx);
}

CUnit* XML_children(CUnit* self, CMethodCall&) { return Me(self)->GetChildrenList(); }

CUnit* XML_contains(CUnit*, CMethodCall& call) {
    Held hold(ArgumentAsXml(call, 0));
    return NewBooleanUnit(false);
}

// Clone does not use its argument, so the number has no effect.
CUnit* XML_copy(CUnit* self, CMethodCall&) { return self->Clone(58); }

CUnit* XML_descendants(CUnit* self, CMethodCall& call) { return Me(self)->GetDescendants(call.ArgTextOr(0, "*")); }

CUnit* XML_elements(CUnit* self, CMethodCall& call) {
    CString wanted(call.ArgTextOr(0, "*"));
    return Me(self)->GetChildrenNamed(wanted.data);
}

// Content is simple as long as no child is an element, so an empty node counts as simple. On a
// list the items themselves are examined, not their children.
bool SimpleContent(CXML* self) {
    for (int32_t i = 0; i < self->ChildCount(); ++i)
        if (self->Child(i)->kind == kXmlElement) return false;
    return true;
}

CUnit* XML_hasComplexContent(CUnit* self, CMethodCall&) { return NewBooleanUnit(!SimpleContent(Me(self))); }

CUnit* XML_hasSimpleContent(CUnit* self, CMethodCall&) { return NewBooleanUnit(SimpleContent(Me(self))); }

CUnit* XML_length(CUnit* self, CMethodCall&) {
    // A node that is not a list counts as one, so scripts can treat a single node like a list of
    // one item.
    return NewIntegerUnit(Me(self)->IsList() ? Me(self)->ChildCount() : 1);
}

CUnit* XML_loadFile(CUnit* self, CMethodCall& call) {
    CString path(call.ArgText(0));
    return NewBooleanUnit(Me(self)->LoadFile(path.data, call.ctx));
}

CUnit* XML_name(CUnit* self, CMethodCall& call) {
    CXML* node = SingleNode(Me(self), "name", call.ctx);
    return node != nullptr ? NewStringUnit(node->name.data) : GetNullUnit();
}

CUnit* XML_nodeKind(CUnit* self, CMethodCall& call) {
    CXML* node = SingleNode(Me(self), "nodeKind", call.ctx);
    if (node == nullptr) return GetNullUnit();
    // The list case is already gone: SingleNode has returned an item or null.
    const char* text = node->kind == kXmlAttribute ? "attribute" : node->kind == kXmlText ? "text" : "element";
    return NewStringUnit(text);
}

CUnit* XML_normalize(CUnit* self, CMethodCall&) {
    Me(self)->Normalize();
    return GetNullUnit();
}

CUnit* XML_setName(CUnit* self, CMethodCall& call) {
    CXML* node = SingleNode(Me(self), "setName", call.ctx);
    if (node != nullptr) node->name = call.ArgText(0);
    return GetNullUnit();
}

CUnit* XML_text(CUnit* self, CMethodCall&) {
    CXML* list = NewXmlList();
    Me(self)->CollectTextNodes(list);
    return list;
}

CUnit* XML_toXMLString(CUnit* self, CMethodCall&) { return NewStringUnit(Me(self)->ToXMLString(0)); }

// A method can be reached from scripts only through its row here. The two numbers must agree with
// the arguments the function reads: descendants has 0 and 1 because it falls back to "*", while
// replace has 2 and 2 because it needs both.
const MethodRow kXmlMethods[] = {
    {"appendChild", &XML_appendChild, 1, 1, "child", -1},
    {"attribute", &XML_attribute, 1, 1, "name", -1},
    {"attributes", &XML_attributes, 0, 0, "", -1},
    {"child", &XML_child, 1, 1, "propertyName", -1},
    {"children", &XML_children, 0, 0, "", -1},
    {"contains", &XML_contains, 1, 1, "value", -1},
    {"copy", &XML_copy, 0, 0, "", -1},
    {"descendants", &XML_descendants, 0, 1, "name", -1},
    {"elements", &XML_elements, 0, 1, "name", -1},
    {"hasComplexContent", &XML_hasComplexContent, 0, 0, "", -1},
    {"hasSimpleContent", &XML_hasSimpleContent, 0, 0, "", -1},
    {"length", &XML_length, 0, 0, "", -1},
    {"loadFile", &XML_loadFile, 1, 1, "path", -1},
    {"name", &XML_name, 0, 0, "", -1},
    {"nodeKind", &XML_nodeKind, 0, 0, "", -1},
    {"normalize", &XML_normalize, 0, 0, "", -1},
    {"prependChild", &XML_prependChild, 1, 1, "value", -1},
    {"replace", &XML_replace, 2, 2, "propertyName, value", -1},
    {"setChildren", &XML_setChildren, 1, 1, "value", -1},
    {"setName", &XML_setName, 1, 1, "name", -1},
    {"text", &XML_text, 0, 0, "", -1},
    {"toXMLString", &XML_toXMLString, 0, 0, "", -1},
};

}  // namespace

void CXML::RegisterMethods(CUnit* prototype) { RegisterMethodTable(prototype, kXmlMethods); }
