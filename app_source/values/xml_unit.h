// CXML (script classes "XML" and "XMLList", type id 196): a node of an XML tree (element, attribute or
// text) or a list of nodes. Queries build new lists that hold references to the existing nodes. The
// reader turns text into a tree and the writer a tree back into text; neither, nor destruction, copying
// or the descendant query, recurses once per level, so deep trees cannot exhaust the stack.
#pragma once

#include <cstdint>

#include "core/text_string.h"
#include "object/unit.h"
#include "values/collection_unit.h"

class CMethodCall;

enum XmlNodeKind : int32_t {
    kXmlElement = 1,
    kXmlAttribute = 2,
    kXmlText = 3,
    kXmlList = 20,
};

// The five settings shared by every XML value, readable and writable as properties of any of them.
struct XmlSettings {
    bool ignoreComments = true;
    bool ignoreProcessingInstructions = true;
    bool ignoreWhitespace = true;
    bool prettyPrinting = true;
    int32_t prettyIndent = 2;
};
XmlSettings& GetXmlSettings();
void ResetXmlSettings();

// The deepest nesting of elements the reader accepts.
constexpr int32_t kXmlMaxDepth = 1000;

// The nodes a node holds, in order: its children (a list's items) or its attributes. The list holds one
// reference on each. It is one pointer, to a block that starts with the count and the room, so that a
// tree of a million nodes stays small.
class CXmlNodeList {
public:
    CXmlNodeList() = default;
    ~CXmlNodeList() { Clear(); }
    CXmlNodeList(const CXmlNodeList&) = delete;
    CXmlNodeList& operator=(const CXmlNodeList&) = delete;

    int32_t Count() const { return block_ != nullptr ? block_->count : 0; }
    CUnit* At(int32_t i) const { return Items()[i]; }
    void Push(CUnit* unit) { InsertAt(Count(), unit); }
    void InsertAt(int32_t index, CUnit* unit);
    // Removes an item and drops the list's reference on it.
    void RemoveAt(int32_t index);
    // Pushes every item of a list (the list itself too).
    void AppendAll(const CXmlNodeList& list);
    void Reserve(int32_t n);
    // Releases every item, the last first, and frees the block.
    void Clear();
    // Frees the block without releasing the items: the caller has taken over the list's references.
    void Forget();

private:
    struct Block {
        int32_t count;
        int32_t room;
    };
    CUnit** Items() const { return reinterpret_cast<CUnit**>(block_ + 1); }
    Block* block_ = nullptr;
};

class CXML : public CUnit {
public:
    int32_t kind = kXmlElement;
    CString name;
    CString value;
    CXmlNodeList children;    // child nodes; the items of a list
    CXmlNodeList attributes;  // attribute nodes in order of addition

    CXML();
    ~CXML() override;

    const CUnitClass& Class() const override;
    CUnit* Clone(uint32_t flags) override;
    const char* GetName() const override { return name.data; }
    bool HasProperty(const char* propertyName) const override { return HasChildWithName(propertyName); }
    double AsNumber(CScriptContext* ctx) override;
    const char* AsText(CScriptContext* ctx) override;
    const char* AsLiteral() override;
    bool AssignFrom(CUnit*, bool, CScriptContext*) override { return false; }
    uint32_t AsUnsigned(CScriptContext* ctx) override;
    bool Equals(CUnit* other) override;
    void SetAttribute(const char* attributeName, CUnit* attributeValue, CScriptContext* ctx) override;
    CUnit* GetAttribute(const char* attributeName, CScriptContext* ctx) override;
    CUnit* Query(CUnit* predicate, CScriptContext* ctx) override { return Filter(predicate, ctx); }
    CUnit* GetProperty(const char* propertyName, CScriptContext* ctx) override;
    int32_t SetProperty(const char* propertyName, CUnit* propertyValue, uint32_t setFlags,
                        CScriptContext* ctx) override;
    CUnit* GetItem(int32_t index, CScriptContext* ctx) override;
    CUnit* EnumHasNext(int32_t position, CScriptContext* ctx) override;
    CUnit* EnumValue(int32_t position, CScriptContext* ctx) override;
    CUnit* EnumPropertyName(int32_t position, CScriptContext* ctx) override;
    void ConstructWithArgs(CMethodCall& call, CScriptContext* ctx) override;

    bool IsList() const { return kind == kXmlList; }
    int32_t ChildCount() const { return children.Count(); }
    CXML* Child(int32_t i) const { return static_cast<CXML*>(children.At(i)); }
    int32_t AttributeCount() const { return attributes.Count(); }
    CXML* AttributeNode(int32_t i) const { return static_cast<CXML*>(attributes.At(i)); }

    // Tree building for other subsystems.
    void SetElementName(const char* text) { name = text; }
    CXML* AddChildElement(const char* childName);
    void AddAttribute(const char* attributeName, const char* attributeValue);
    // False (with an error) when the node is this node or holds it somewhere below itself.
    bool AppendChildNode(CXML* node, CScriptContext* ctx);
    void ClearChildren() { children.Clear(); }

    const char* GetAttributeText(const char* attributeName);  // "" when missing
    double GetAttributeNumber(const char* attributeName);
    const char* GetValueText() const;
    bool HasAttribute(const char* attributeName) const;
    bool HasChildWithName(const char* childName) const;
    bool LoadFile(const char* path, CScriptContext* ctx);

    // Queries: new lists holding references to the nodes.
    CXML* GetChildrenList() const;
    CXML* GetAttributesList() const;
    CXML* GetChildByIndex(int32_t index, CScriptContext* ctx) const;
    CXML* GetChildrenNamed(const char* childName) const;
    CXML* GetAttributesNamed(const char* attributeName) const;
    CXML* GetDescendants(const char* descendantName) const;
    void CollectTextNodes(CXML* list) const;
    CUnit* Filter(CUnit* predicate, CScriptContext* ctx);
    void Normalize();

    // Whether `node` is this node or lies anywhere below it.
    bool HoldsNode(const CXML* node) const;

    // The XML text of the value: mode 0 toXMLString, mode 1 the text conversion. A shared buffer,
    // valid until the next call.
    const char* ToXMLString(int32_t mode);
    void ToXMLString(int32_t mode, CString& out);

    // The list prototype of the type registry answers "XMLList"; every other value answers "XML".
    bool listPrototype = false;

    static void RegisterMethods(CUnit* prototype);
};

CXML* NewXmlList();
CUnit* NewXmlListPrototype();

// Reads text into the target: the first element of the text becomes the target itself. Returns the
// number of bytes consumed; errors go to the context.
int32_t ParseXmlText(CXML* target, const char* text, CScriptContext* ctx);
// Appends the text of one node at a nesting depth.
void WriteXmlText(const CXML* node, CString& out, int32_t depth, int32_t mode);

// The filter query x.(predicate) evaluates script code, which lives above this layer: the script engine
// installs the evaluator, which runs its predicate code with the item as the innermost scope object.
// Without one no item matches.
using XmlFilterEvaluator = bool (*)(CXML* item, CUnit* predicate, CScriptContext* ctx);
void SetXmlFilterEvaluator(XmlFilterEvaluator evaluator);
