/*
 * Exercises script units and the units around them: their text and properties, local frames, block
 * markers, statement lists, token copies, output rewrites and saving to disk. Most tests make a
 * script, take a reference, change it and then check both its visible state and the reference
 * counts or list sizes behind it. Statement tests go through Compile, which tokenizes each text
 * and files it in a statement list that the caller must release. The engine has to be initialised
 * before any script is made, which the fixture does for its tests and some of the plain tests do
 * themselves.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/object_file.h"
#include "object/property_flags.h"
#include "script/compiled_units.h"
#include "script/statement_list.h"
#include "script_test_support.h"
#include "support/test_env.h"

using namespace script_test;

namespace {

class ScriptUnitTest : public testing::Test {
protected:
    void SetUp() override { InitEngine(); }
};

// A statement list compiled from the texts (no blocks).
CScriptUnit* Compile(CActionScript* script, std::initializer_list<const char*> texts) {
    // The list is returned with one reference already taken, which the caller gives back with
    // ReleaseReference.
    CScriptUnit* list = NewScriptUnit();
    AddReference(list);
    // Line numbers are simply positions in the texts, starting at 0, so a test can tell where a
    // moved statement came from.
    int line = 0;
    for (const char* text : texts) {
        CCollectionUnit* tokens = NewCollectionUnit();
        EXPECT_TRUE(script->Tokenize(text, *tokens, kExportPlayer, nullptr)) << text;
        // The token list gets no reference of its own here; from this point it belongs with the
        // statement, and the helper does not touch it again.
        list->AddStatement(tokens, text, "test", line++);
    }
    return list;
}

TEST_F(ScriptUnitTest, FreshCloneAndImport) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    EXPECT_EQ(script->result, GetNullUnit());
    EXPECT_EQ(script->runState, -1);
    EXPECT_EQ(script->GetTypeId(), 320);
    EXPECT_TRUE(script->IsA(221));
    EXPECT_TRUE(script->IsA(220));
    EXPECT_STREQ(script->GetText(), "");
    script->SetText("x = 1");
    // The compiled mark and one statement are set so that the clone has something to leave behind:
    // it takes the text but starts uncompiled with no statements.
    script->compiled = 1;
    script->Runtime().statements.AddStatement(NewCollectionUnit(), "x = 1", "", 0);
    CActionScript* copy = static_cast<CActionScript*>(script->Clone(58));
    AddReference(copy);
    EXPECT_STREQ(copy->GetText(), "x = 1");
    EXPECT_EQ(copy->compiled, 0);
    EXPECT_EQ(copy->Runtime().statements.StatementCount(), 0);
    ReleaseReference(copy);

    std::string missing = TestTempDir() + "/no such script.as";
    // Setting the mark first makes both outcomes visible: a failed import leaves text and mark
    // alone but still records the file name, while a successful one replaces the text and clears
    // the mark.
    script->modified = 1;
    EXPECT_FALSE(script->ImportTextFile(missing.c_str()));
    EXPECT_STREQ(script->GetText(), "x = 1");
    EXPECT_EQ(script->modified, 1);
    EXPECT_STREQ(script->Side().fileName.data, missing.c_str());
    std::string present = TestTempDir() + "/present.as";
    std::ofstream(present) << "trace(1);\n";
    EXPECT_TRUE(script->ImportTextFile(present.c_str()));
    EXPECT_STREQ(script->GetText(), "trace(1);\n");
    EXPECT_EQ(script->modified, 0);
    // Reset drops the statement added earlier and the compiled mark together.
    script->Reset();
    EXPECT_EQ(script->Runtime().statements.StatementCount(), 0);
    EXPECT_EQ(script->compiled, 0);
    ReleaseReference(script);
}

// A script that is only made, given its text, copied and reset has no compiling and running part;
// the first use makes the part, which then stays the same through resets and goes with the script.
TEST_F(ScriptUnitTest, RuntimeIsMadeOnFirstUse) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText("x = 1");
    script->compiled = 1;
    CActionScript* copy = static_cast<CActionScript*>(script->Clone(58));
    AddReference(copy);
    // The source and its copy go through the same calls, so neither the constructor nor Clone may
    // make the runtime part early.
    for (CActionScript* s : {script, copy}) {
        // The literal is split because a hex escape takes every hex digit after it: written
        // together, \x06 and 1 would be read as one escape. An unknown marker gives null.
        EXPECT_EQ(s->TakeBlock("\x06" "1\x07"), nullptr);
        EXPECT_EQ(s->GetLocal(1), GetUndefinedUnit());
        EXPECT_EQ(s->FindLocal("x"), -1);
        // A push with its matching pop, like the lookups above, has to work without the runtime
        // part; RuntimeIfMade below confirms that none was made.
        s->PushFrame(nullptr);
        s->PopFrame(0);
        s->Reset();
        EXPECT_EQ(s->compiled, 0);
        EXPECT_STREQ(s->GetText(), "x = 1");
        EXPECT_EQ(s->RuntimeIfMade(), nullptr);
    }
    ReleaseReference(copy);
    ReleaseReference(script);

    ScriptRunner runner;
    runner.Run("var a = {b: 2}");
    int32_t position = -1;
    // A hidden variable and a block marker give the runtime part some content, so that the empty
    // lists after Reset show it was cleared in place rather than replaced.
    runner.script()->MakeHiddenVariable("Integer", position);
    CScriptRuntime* made = runner.script()->RuntimeIfMade();
    ASSERT_NE(made, nullptr);
    runner.script()->AddBlockMarker(NewScriptUnit());
    runner.script()->Reset();
    EXPECT_EQ(runner.script()->RuntimeIfMade(), made);
    EXPECT_EQ(made->hiddenVariables.Count(), 0);
    EXPECT_EQ(made->blockMarkers.Count(), 0);
    // The variable from before the Reset still has its value: a.b is 2, so the sum is 3. Reset
    // clears compile state, not the script's variables.
    EXPECT_EQ(runner.Run("a.b + 1"), "3");
    EXPECT_EQ(runner.script()->RuntimeIfMade(), made);
}

TEST_F(ScriptUnitTest, BlockMarkers) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    CScriptUnit* block = NewScriptUnit();
    std::string marker = script->AddBlockMarker(block);
    EXPECT_EQ(marker.front(), '\x06');
    EXPECT_EQ(marker.back(), '\x07');
    // The two framing characters leave at most eight for the text between them.
    EXPECT_LE(marker.size(), 10u);
    std::string second = script->AddBlockMarker(NewScriptUnit());
    EXPECT_NE(marker, second);
    CCollectionUnit* tokens = NewCollectionUnit();
    AddReference(tokens);
    std::string text = "if (x) " + marker;
    EXPECT_TRUE(script->Tokenize(text.c_str(), *tokens, kExportPlayer, nullptr));
    // Tokenizing puts the block itself in the token list in place of its marker.
    EXPECT_EQ(tokens->Last(), block);
    // The one reference left belongs to the token list, as the marker table gave its own up when
    // the block was taken. Two markers were added, so one remains in the table.
    EXPECT_EQ(block->refCount, 1);
    EXPECT_EQ(script->Runtime().blockMarkers.Count(), 1);
    // The same marker again is not known any more.
    tokens->Clear();
    std::string errors = CaptureErrors([&] { EXPECT_FALSE(script->Tokenize(text.c_str(), *tokens, 1, nullptr)); });
    EXPECT_EQ(errors, "Character syntax error\n");
    ReleaseReference(tokens);
    ReleaseReference(script);
}

TEST_F(ScriptUnitTest, FramesAndLocals) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    EXPECT_EQ(script->currentFrame->capacity, 4);
    // FindOrAddLocal returns a position counted from 0, whereas FindLocal returns a slot counted
    // from 1: "b" is position 1 but slot 2. Asking for "a" again adds nothing, so the first free
    // slot is 3.
    EXPECT_EQ(script->FindOrAddLocal("a", -1), 0);
    EXPECT_EQ(script->FindOrAddLocal("b", 3), 1);
    EXPECT_EQ(script->FindOrAddLocal("a", -1), 0);
    EXPECT_EQ(script->FindLocal("b"), 2);
    EXPECT_EQ(script->LocalTypeId(2), 3);
    EXPECT_EQ(script->currentFrame->firstFreeSlot, 3);
    // A pushed frame hides the names of the one below, so "a" is not found, and its slots start
    // again at 1 with the temporary local.
    script->PushFrame(nullptr);
    EXPECT_EQ(script->currentFrame->capacity, 250);
    EXPECT_EQ(script->FindLocal("a"), -1);
    EXPECT_EQ(script->AddTemporaryLocal(-1), 1);
    EXPECT_EQ(script->LocalName(1), std::string("__rx__"));
    script->FindOrAddLocal("c", -1);
    script->FindOrAddLocal("d", -1);
    script->PopFrame(0);
    // The pop brings back the old frame with "a" in slot 1.
    EXPECT_EQ(script->FindLocal("a"), 1);
    // The number follows the highest use in any frame so far, not the current frame: the popped
    // frame used slots 1 to 3 for the temporary, c and d, so 4 comes next although a and b alone
    // would give 3.
    EXPECT_EQ(script->NextLocalNumber(), 4);
    EXPECT_EQ(script->TakeLocalNumber(), 4);
    EXPECT_EQ(script->NextLocalNumber(), 5);
    // Popping with no saved frame leaves the current frame in place.
    CLocalFrame* top = script->currentFrame;
    script->PopFrame(0);
    EXPECT_EQ(script->currentFrame, top);
    int32_t position = -1;
    CDefineVariable* hidden = script->MakeHiddenVariable("Integer", position);
    EXPECT_EQ(position, 0);
    // The name is "#" followed by the position, so the first hidden variable is "#0". The position
    // comes back through the second argument.
    EXPECT_STREQ(hidden->variableName.data, "#0");
    script->MakeHiddenVariable("*", position);
    EXPECT_EQ(position, 1);
    // Saving puts the level aside and starts again at 1; restoring brings back the 3. The two
    // calls have to be paired.
    script->Runtime().nestingLevel1 = 3;
    script->SaveNestingLevels();
    EXPECT_EQ(script->Runtime().nestingLevel1, 1);
    script->RestoreNestingLevels();
    EXPECT_EQ(script->Runtime().nestingLevel1, 3);
    ReleaseReference(script);
}

// A script keeps its first records and its own frame in its block: a table that grows past them, a
// table cleared and filled again, and locals of the script's own frame that hold units all behave as
// anywhere else, and the held units go when the script does.
TEST_F(ScriptUnitTest, OwnRecordsAndFrameGrowAndRelease) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    // The four properties a fresh script declares are the base for the counts below.
    const int32_t declared = script->PropertyCount();
    ASSERT_EQ(declared, 4);
    script->SetText("a = 1");
    // Declared names are kept as given: they outlive the script.
    std::vector<std::string> names;
    // All names are built before the first one is declared. Growing the vector moves its strings,
    // and a short string keeps its characters inside itself, so a c_str() pointer taken earlier
    // would no longer be valid.
    for (int i = 0; i < 20; ++i)
        names.push_back("p" + std::to_string(i));
    for (int i = 0; i < 20; ++i)
        script->DeclareNumber(names[static_cast<size_t>(i)].c_str(), i, 1);
    ASSERT_EQ(script->PropertyCount(), declared + 20);
    // The text was set before the table grew, so this shows that the early records came through
    // the move intact, along with the twenty new ones.
    EXPECT_STREQ(script->GetText(), "a = 1");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(script->GetNumberProperty(names[static_cast<size_t>(i)].c_str()), i) << i;
    script->ClearProperties();
    // Clearing removes the declared properties too, the text among them, so the SetText that
    // follows has to bring its record back.
    EXPECT_EQ(script->PropertyCount(), 0);
    script->SetText("b = 2");
    EXPECT_STREQ(script->GetText(), "b = 2");

    CUnit* held = new CArray(true);
    AddReference(held);
    ASSERT_TRUE(script->SetLocalByName("own", held, nullptr));
    // One reference is the test's and one the local's. Releasing the script must give back the
    // local's, which takes the count from 2 to 1.
    EXPECT_EQ(held->refCount, 2);
    // Pushing and popping a frame in between checks that the script's own frame, with the unit it
    // holds, is the one that returns.
    script->PushFrame(nullptr);
    script->PopFrame(0);
    EXPECT_EQ(script->GetLocal(script->FindLocal("own")), held);
    ReleaseReference(script);
    EXPECT_EQ(held->refCount, 1);
    ReleaseReference(held);
}

// Every script starts with the same empty text: a text given to one script, by any of the ways a
// text is set, is that script's alone; fresh scripts and the copies of other scripts stay empty.
TEST_F(ScriptUnitTest, GivenTextBelongsToItsScriptAlone) {
    std::vector<CActionScript*> scripts;
    for (int i = 0; i < 4; ++i) {
        scripts.push_back(new CActionScript(1));
        AddReference(scripts.back());
    }
    scripts[0]->SetText("a = 1");
    // GetText reads the property named "text", so declaring it or setting it by name must have the
    // same effect as SetText.
    scripts[1]->DeclareText("text", "b = 2", 1);
    CStringUnit* text = NewStringUnit("c = 3");
    AddReference(text);
    scripts[2]->SetProperty("text", text, 0, nullptr);
    // The test gives up its reference before the text is read, so the script has to keep the value
    // by its own means.
    ReleaseReference(text);
    auto* copy = static_cast<CActionScript*>(scripts[3]->Clone(58));
    AddReference(copy);
    // The copy comes from a script whose text is still empty; giving the copy a text must not
    // reach back to scripts[3].
    copy->SetText("d = 4");
    auto* fresh = new CActionScript(1);
    AddReference(fresh);
    EXPECT_STREQ(scripts[0]->GetText(), "a = 1");
    EXPECT_STREQ(scripts[1]->GetText(), "b = 2");
    EXPECT_STREQ(scripts[2]->GetText(), "c = 3");
    EXPECT_STREQ(scripts[3]->GetText(), "");
    EXPECT_STREQ(copy->GetText(), "d = 4");
    EXPECT_STREQ(fresh->GetText(), "");
    EXPECT_FALSE(fresh->HoldsScriptCode());
    auto* copyOfText = static_cast<CActionScript*>(scripts[0]->Clone(58));
    AddReference(copyOfText);
    // The other direction: the source changes after the copy was made, and the copy must keep "a =
    // 1".
    scripts[0]->SetText("changed");
    EXPECT_STREQ(copyOfText->GetText(), "a = 1");
    for (CActionScript* s : scripts) ReleaseReference(s);
    ReleaseReference(copy);
    ReleaseReference(copyOfText);
    ReleaseReference(fresh);
}

// The loader's fresh script is the fresh clone: the same records, constructor object and state.
TEST_F(ScriptUnitTest, FreshScriptForTheLoaderIsTheFreshClone) {
    CActionScript* prototype = new CActionScript(0);
    AddReference(prototype);
    CActionScript* source = new CActionScript(1);
    AddReference(source);
    // The source gets a text, a name and a modified mark, so that anything wrongly carried into a
    // fresh script would show up in the checks below.
    source->SetText("x = 1;");
    source->SetName("named", 0);
    source->modified = 1;
    for (CActionScript* from : {prototype, source}) {
        auto* cloned = static_cast<CActionScript*>(from->Clone(kCloneFresh));
        auto* fresh = static_cast<CActionScript*>(from->CloneForLoad());
        AddReference(cloned);
        AddReference(fresh);
        // The loop below reads both scripts by the same index, so a difference in count has to end
        // the test here.
        ASSERT_EQ(fresh->PropertyCount(), cloned->PropertyCount());
        for (int32_t i = 0; i < fresh->PropertyCount(); ++i) {
            EXPECT_STREQ(fresh->PropertyName(i), cloned->PropertyName(i));
            EXPECT_EQ(fresh->PropertyFlags(i), cloned->PropertyFlags(i));
            EXPECT_EQ(fresh->PropertyTypeCode(i), cloned->PropertyTypeCode(i));
            EXPECT_TRUE(fresh->PropertyValue(i)->StrictEquals(cloned->PropertyValue(i))) << i;
            // Equal reference counts show that both ways share or own their property values alike,
            // which comparing the values alone would not reveal.
            EXPECT_EQ(fresh->PropertyValue(i)->refCount, cloned->PropertyValue(i)->refCount) << i;
        }
        // Both ways record the object they were made from as the constructor object, whether that
        // is the prototype or an ordinary script.
        EXPECT_EQ(fresh->constructorObject, from);
        EXPECT_EQ(cloned->constructorObject, from);
        EXPECT_STREQ(fresh->GetName(), cloned->GetName());
        EXPECT_EQ(fresh->modified, cloned->modified);
        EXPECT_EQ(fresh->Count(), 0);
        EXPECT_STREQ(fresh->GetText(), "");
        EXPECT_NE(fresh->currentFrame, nullptr);
        EXPECT_EQ(fresh->result, GetNullUnit());
        EXPECT_EQ(fresh->runState, -1);
        ReleaseReference(fresh);
        ReleaseReference(cloned);
    }
    ReleaseReference(source);
    ReleaseReference(prototype);
}

// Declarations go ahead of the other statements from the first one the pass was given, each group in
// source order, with their texts, files and lines; from a nested list they go to the top list.
TEST_F(ScriptUnitTest, DeclarationsAreHoistedInSourceOrder) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    auto texts = [](CScriptUnit* list) {
        std::string out;
        for (int32_t i = 0; i < list->StatementCount(); ++i)
            out += std::string(list->statementTexts.GetAt(i)) + "@" + std::to_string(list->lines.GetInt(i)) + "/" +
                   list->fileNames.GetAt(i) + (i + 1 < list->StatementCount() ? "; " : "");
        return out;
    };
    CScriptUnit* top = Compile(script, {"x = 0", "a = 1", "function f()", "b = 2", "class C", "function g()", "c = 3"});
    ASSERT_TRUE(FinishStatementList(top, top, 1, 0, false, nullptr));
    EXPECT_EQ(texts(top), "x = 0@0/test; function f()@2/test; class C@4/test; function g()@5/test; a = 1@1/test; "
                          "b = 2@3/test; c = 3@6/test");
    // Already in place: nothing moves.
    ASSERT_TRUE(FinishStatementList(top, top, 1, 0, false, nullptr));
    EXPECT_EQ(texts(top), "x = 0@0/test; function f()@2/test; class C@4/test; function g()@5/test; a = 1@1/test; "
                          "b = 2@3/test; c = 3@6/test");
    CScriptUnit* nested = Compile(script, {"d = 4", "function h()", "e = 5"});
    // Here the list and the top list differ, so "function h()" leaves the nested list and enters
    // the top one at position 0, raising its count from 7 to 8.
    ASSERT_TRUE(FinishStatementList(nested, top, 0, 0, false, nullptr));
    EXPECT_EQ(texts(nested), "d = 4@0/test; e = 5@2/test");
    EXPECT_EQ(top->StatementCount(), 8);
    EXPECT_EQ(std::string(top->statementTexts.GetAt(0)), "function h()");
    ReleaseReference(nested);
    ReleaseReference(top);
    ReleaseReference(script);
}

TEST_F(ScriptUnitTest, StatementListQueries) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    CScriptUnit* one = Compile(script, {"return x"});
    // A list with a single return counts as a simple body of an if, a list with two statements
    // does not.
    EXPECT_TRUE(one->IsSimpleBody(kStatementIf));
    CScriptUnit* two = Compile(script, {"a = 1", "b = 2"});
    EXPECT_FALSE(two->IsSimpleBody(kStatementIf));
    // Cloning a statement list gives an empty one. The copy never got a reference, so it is handed
    // to RecycleUnit rather than ReleaseReference.
    CUnit* copy = one->Clone(58);
    EXPECT_EQ(static_cast<CScriptUnit*>(copy)->StatementCount(), 0);
    RecycleUnit(copy);
    ReleaseReference(two);
    ReleaseReference(one);

    CScriptUnit* jumps = NewScriptUnit();
    AddReference(jumps);
    jumps->AddJumpFixup("end", 4);
    CScriptUnit* inner = NewScriptUnit();
    AddReference(inner);
    inner->AddJumpFixup("end", 2);
    // Taking over the inner list's fix-ups shifts each by 6, the place of the inner code in the
    // outer: its 2 becomes 8.
    jumps->AddJumpFixupsFrom(*inner, 6);
    uint8_t code[12] = {};
    // For each fix-up named "end" the distance from its recorded position to 10 is written, with
    // the low byte three bytes before that position: 4 gives 6 in code[1], 8 gives 2 in code[5].
    jumps->ApplyJumpFixups(code, 10, "end", 0);
    EXPECT_EQ(code[1], 6);   // from 4 to 10
    EXPECT_EQ(code[5], 2);   // from 8 to 10
    EXPECT_EQ(code[2] | code[3], 0);
    ReleaseReference(inner);
    ReleaseReference(jumps);
    ReleaseReference(script);
}

TEST_F(ScriptUnitTest, FunctionSignature) {
    CFunctionUnit* function = NewFunctionUnit();
    AddReference(function);
    function->parameterNames.Add("a");
    function->parameterTypes.Add("");
    function->parameterNames.Add("b");
    function->parameterTypes.Add("Number");
    // Defaults belong to the last parameters: three values for four parameters leave "a" without
    // one and go to b, c and d in turn.
    function->defaultValues.Push(NewNumberUnit(5));
    // Defaults keep their value: not the 7 digits a number shows (0.3333333, 2.147484e9).
    function->parameterNames.Add("c");
    function->parameterTypes.Add("");
    function->defaultValues.Push(NewNumberUnit(1.0 / 3));
    function->parameterNames.Add("d");
    function->parameterTypes.Add("");
    function->defaultValues.Push(NewNumberUnit(2147483647));
    function->restName = "r";
    // An empty parameter type is written as "*" and an unset return type as void; the rest
    // parameter comes last, without a type.
    EXPECT_STREQ(FunctionSignatureText(function, nullptr, kExportFlash8, false, nullptr),
                 "(a:*, b:Number=5, c:*=0.3333333333333333, d:*=2147483647, ... r):void");
    // The return type "Double" is written as Number in the signature.
    function->returnType = "Double";
    EXPECT_STREQ(FunctionSignatureText(function, nullptr, kExportFlash9Abc, false, nullptr),
                 "(a:*, b:Number=5, c:*=0.3333333333333333, d:*=2147483647, ... r):Number");
    CFunctionUnit* copy = static_cast<CFunctionUnit*>(function->Clone(58));
    AddReference(copy);
    EXPECT_EQ(copy->parameterNames.Count(), 4);
    EXPECT_EQ(copy->defaultValues.Count(), 3);
    // The default values are cloned as units of their own, not shared, so changing one in the copy
    // leaves the original alone.
    EXPECT_NE(copy->defaultValues.At(0), function->defaultValues.At(0));
    ReleaseReference(copy);
    ReleaseReference(function);
}

TEST_F(ScriptUnitTest, TokenCopies) {
    CExpressionUnit* conditional = NewExpressionUnit(kTokenConditional, '?', 0, nullptr);
    AddReference(conditional);
    conditional->firstList.Push(NewNumberUnit(1));
    conditional->secondList.Push(NewNumberUnit(2));
    CExpressionUnit* copy = static_cast<CExpressionUnit*>(conditional->Clone(58));
    EXPECT_EQ(copy->kind, kTokenConditional);
    // The copy keeps the kind but not the operand lists, so a cloned conditional has to be given
    // its branches again.
    EXPECT_EQ(copy->firstList.Count(), 0);
    EXPECT_EQ(copy->secondList.Count(), 0);
    RecycleUnit(copy);
    ReleaseReference(conditional);
    CDefineVariable* declaration = NewDefineVariableUnit("v", "Number");
    declaration->slot = 3;
    declaration->scopeBits = 2;
    CDefineVariable* declarationCopy = static_cast<CDefineVariable*>(declaration->Clone(58));
    // Slot and scope bits belong to one place in one script, so the copy starts at -1 and 0, while
    // the declared type stays.
    EXPECT_EQ(declarationCopy->slot, -1);
    EXPECT_EQ(declarationCopy->scopeBits, 0);
    EXPECT_STREQ(declarationCopy->typeName.data, "Number");
    RecycleUnit(declarationCopy);
    RecycleUnit(declaration);
    // The null unit is shared, and cloning it gives the same unit back, so code may compare with
    // GetNullUnit() by pointer.
    EXPECT_EQ(GetNullUnit()->Clone(58), GetNullUnit());
    CCommentUnit* comment = NewCommentUnit("why");
    EXPECT_STREQ(comment->GetTypeKeyword(), "comment");
    EXPECT_TRUE(comment->IsComment());
    comment->RequestRename();
    EXPECT_EQ(comment->flag, 1);
    RecycleUnit(comment);
    CMetaStatement* meta = NewMetaStatement();
    meta->text = "Event";
    meta->firstList.Add("name");
    AddReference(meta);
    // Unlike the conditional above, a meta statement keeps the contents of its list when copied.
    CMetaStatement* metaCopy = static_cast<CMetaStatement*>(meta->Clone(0));
    AddReference(metaCopy);
    EXPECT_STREQ(metaCopy->firstList.GetAt(0), "name");
    ReleaseReference(metaCopy);
    ReleaseReference(meta);
    COperatorUnit* op = NewOperatorUnit(16, 3, 2);
    EXPECT_STREQ(op->AsText(nullptr), "!=");
    RecycleUnit(op);
}

}  // namespace

namespace {

// Tokenizes with a script that lives only for this call. The tokens stay with the caller's list
// and must remain usable after the script is released.
bool CActionScriptTokenize(const char* text, CCollectionUnit& tokens) {
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    bool ok = script->Tokenize(text, tokens, kExportFlash9Source, nullptr);
    ReleaseReference(script);
    return ok;
}

// Writes each token as its type number, adding ":" and the text for expressions that have one, and
// the character itself for brackets, as in "53(".
std::string TokenKinds(CCollectionUnit& tokens) {
    std::string out;
    for (int32_t i = 0; i < tokens.Count(); ++i) {
        CUnit* unit = tokens.At(i);
        if (!out.empty()) out += ' ';
        out += std::to_string(unit->GetTypeId());
        const char* text = unit->AsText(nullptr);
        if (unit->IsExpression() && *text) out += std::string(":") + text;
        if (IsBracketToken(unit)) out += static_cast<char>(static_cast<CExpressionUnit*>(unit)->character);
    }
    return out;
}

TEST(OutputRewrites, UrlRequestWrapsTheFirstArgument) {
    InitEngine();
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"getURL(u, t)", "77:navigateToURL 55 151 69:URLRequest 53( 51:u 53) 56 51:t 53)"},
        {"getURL(f(a, b))", "77:navigateToURL 55 151 69:URLRequest 53( 76:f 55 51:a 56 51:b 53) 53) 53)"},
    };
    for (const auto& c : cases) {
        CCollectionUnit* tokens = NewCollectionUnit();
        AddReference(tokens);
        ASSERT_TRUE(CActionScriptTokenize(c.text, *tokens));
        // The wrapper must close where the first argument ends, at the first comma outside inner
        // brackets. In the second case the comma between a and b lies inside the call of f, so the
        // new bracket goes after that call.
        WrapUrlRequestArgument(*tokens, 0);
        EXPECT_EQ(TokenKinds(*tokens), c.expected) << c.text;
        ReleaseReference(tokens);
    }
    // The literal is split because b is a hex digit and would otherwise become part of the escape.
    // Stripping removes the two marker characters and the text between them, leaving "ab".
    CString marked = "a\x02q\x03" "b";
    StripMarkers(marked);
    EXPECT_STREQ(marked.data, "ab");
    // Only the word after the dot is replaced; the object name in front of it stays as it is.
    CString words = "r.xMax";
    RenameAs3Words(words);
    EXPECT_STREQ(words.data, "r.right");
}

TEST(OutputRewrites, NumberLiteralsKeepTheirDigits) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.0, "0"},          {-0.0, "-0"},
        {7, "7"},            {-360, "-360"},
        {9999999999999998.0, "9999999999999998"},
        {-1e15, "-1000000000000000"},
        {1e16, "1e+16"},     {0.5, "0.5"},
        {0.1, "0.1"},        {-2.25, "-2.25"},
    };
    // Whole numbers below 1e16 are written out in full, 1e16 takes an exponent, and negative zero
    // keeps its sign although it compares equal to 0.
    for (const auto& c : cases) {
        // The text starts as "x=" to show that the literal is appended and does not replace what
        // is already there.
        CString out = "x=";
        AppendNumberLiteral(out, c.value);
        EXPECT_STREQ(out.data, (std::string("x=") + c.expected).c_str()) << c.value;
    }
}

}  // namespace

namespace {

TEST(ScriptUnitFiles, SavedScriptUnitLoadsWithTextAndItems) {
    InitEngine();
    std::filesystem::create_directories(TestTempDir() + "/scripts");
    std::string path = TestTempDir() + "/scripts/unit.object";
    CActionScript* script = new CActionScript(1);
    AddReference(script);
    script->SetText("x = 1;");
    // The script gets a child item as well as its text, so the round trip covers both the
    // properties and the list of items.
    CObject* item = new CObject(0);
    item->SetName("helper", 0);
    script->AddUnit(item, 0, 0);
    CObjectFile out;
    // The writing steps depend on each other: name and trailer are set up first, then the script
    // is saved into the file object, which is finished before it goes to disk.
    out.SetFileName(path.c_str());
    out.InitTrailer();
    ASSERT_TRUE(script->Save(out));
    ASSERT_TRUE(out.Finish());
    ASSERT_TRUE(out.SaveToDisk(true));
    // The original is gone before anything is read, and a second file object does the reading, so
    // the checks below rest on what was written to disk.
    ReleaseReference(script);

    CObjectFile in;
    ASSERT_TRUE(in.Open(path.c_str()));
    // The body has to be read in before Load, which takes its data from the file object.
    in.ReadBody();
    CActionScript* loaded = new CActionScript(1);
    AddReference(loaded);
    ASSERT_TRUE(loaded->Load(in));
    EXPECT_STREQ(loaded->GetText(), "x = 1;");
    // This check ends the test on a wrong count, because ItemAt(0) below needs an item to be
    // there.
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_STREQ(loaded->ItemAt(0)->GetName(), "helper");
    ReleaseReference(loaded);
}

}  // namespace
