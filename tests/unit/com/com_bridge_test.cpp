// Member steps through the bridge against Wine's own automation servers:
// Scripting.Dictionary, VBScript.RegExp and Scripting.FileSystemObject.
#include "builtins/com/com_bridge.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include "../builtins/builtin_test_support.h"
#include "builtins/com/com_object.h"

namespace vesk::test {
namespace {

class ComBridgeTest : public BuiltinTest {
 protected:
  ComBridgeTest() { com::bridge().thread_started(0); }
  ~ComBridgeTest() override { com::bridge().end_of_run(); }

  Value create(const char16_t* progid) {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(progid), &clsid), S_OK);
    IDispatch* dispatch = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&dispatch)),
              S_OK);
    Value v = com::DispatchObject::make(dispatch);
    if (dispatch) dispatch->Release();
    return v;
  }
  MemberOutcome step(const Value& object, std::u16string_view member, MemberAccess access,
                     std::vector<MemberArgument> args = {}, const Value* put = nullptr) {
    return com::bridge().invoke(interpreter, frame, object, member, access, args, put);
  }
  static MemberArgument arg(Value v) {
    MemberArgument a;
    a.value = std::move(v);
    return a;
  }
};

TEST_F(ComBridgeTest, DictionaryReadsWritesAndRetriesTheOtherForm) {
  Value dict = create(u"Scripting.Dictionary");
  ASSERT_TRUE(dict.is_object());
  ASSERT_TRUE(step(dict, u"Add", MemberAccess::Call, {arg(Value::string(u"a")), arg(Value::r8(1))}).ok);
  // `Item[key] = v` and `Item[key]`.
  Value two = Value::r8(2);
  ASSERT_TRUE(step(dict, u"Item", MemberAccess::Put, {arg(Value::string(u"b"))}, &two).ok);
  MemberOutcome item = step(dict, u"Item", MemberAccess::Get, {arg(Value::string(u"b"))});
  ASSERT_TRUE(item.ok) << utf16_to_utf8(item.error);
  EXPECT_EQ(item.value.type(), VarType::I4);  // the whole double went as a 32-bit integer
  EXPECT_EQ(item.value.as_i4(), 2);
  // `Count()` written as a call: the server knows only the property.
  MemberOutcome count = step(dict, u"Count", MemberAccess::Call);
  ASSERT_TRUE(count.ok) << utf16_to_utf8(count.error);
  EXPECT_EQ(count.value.as_i4(), 2);
  // `Keys` written as a read: the server knows only the method. Its result
  // is a variant array with its bounds.
  MemberOutcome keys = step(dict, u"Keys", MemberAccess::Get);
  ASSERT_TRUE(keys.ok) << utf16_to_utf8(keys.error);
  ASSERT_TRUE(keys.value.is_array());
  EXPECT_EQ(keys.value.as_array().elements.size(), 2u);
  EXPECT_EQ(keys.value.as_array().elements[1].as_string(), u"b");
  // `Exists(...)` gives the server's own Boolean word.
  MemberOutcome exists = step(dict, u"Exists", MemberAccess::Call, {arg(Value::string(u"a"))});
  EXPECT_EQ(exists.value.type(), VarType::Bool);
  EXPECT_NE(exists.value.bool_word(), 0);
}

TEST_F(ComBridgeTest, FailuresCarryTheServersTextAndCode) {
  Value dict = create(u"Scripting.Dictionary");
  step(dict, u"Add", MemberAccess::Call, {arg(Value::string(u"a")), arg(Value::r8(1))});
  // A key added twice: the server's exception.
  MemberOutcome twice = step(dict, u"Add", MemberAccess::Call, {arg(Value::string(u"a")), arg(Value::r8(1))});
  EXPECT_FALSE(twice.ok);
  EXPECT_NE(twice.code, 0);
  EXPECT_FALSE(twice.error.empty());
  EXPECT_EQ(twice.value.as_i4(), k_err_value);
  // A member that does not exist names the member.
  MemberOutcome unknown = step(dict, u"NoSuchMember", MemberAccess::Get);
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.error.find(u"NoSuchMember"), std::u16string::npos) << utf16_to_utf8(unknown.error);
  // A step on something that is no object fails without a call.
  MemberOutcome none = step(Value::nothing(), u"Count", MemberAccess::Get);
  EXPECT_FALSE(none.ok);
  MemberOutcome number = step(Value::r8(5), u"Count", MemberAccess::Get);
  EXPECT_FALSE(number.ok);
}

TEST_F(ComBridgeTest, RegExpMatchesThroughChainsOfObjects) {
  Value re = create(u"VBScript.RegExp");
  Value pattern = Value::string(u"(\\w+)@(\\w+)");
  ASSERT_TRUE(step(re, u"Pattern", MemberAccess::Put, {}, &pattern).ok);
  Value on = Value::boolean(true);
  ASSERT_TRUE(step(re, u"Global", MemberAccess::Put, {}, &on).ok);
  MemberOutcome matches = step(re, u"Execute", MemberAccess::Call, {arg(Value::string(u"x ann@home bob@work"))});
  ASSERT_TRUE(matches.ok) << utf16_to_utf8(matches.error);
  EXPECT_EQ(step(matches.value, u"Count", MemberAccess::Get).value.as_i4(), 2);
  // `Item(1)` written with parentheses: read as a property with an index.
  MemberOutcome second = step(matches.value, u"Item", MemberAccess::Call, {arg(Value::r8(1))});
  ASSERT_TRUE(second.ok) << utf16_to_utf8(second.error);
  EXPECT_EQ(step(second.value, u"Value", MemberAccess::Get).value.as_string(), u"bob@work");
  MemberOutcome subs = step(second.value, u"SubMatches", MemberAccess::Get);
  EXPECT_EQ(step(subs.value, u"Item", MemberAccess::Get, {arg(Value::r8(1))}).value.as_string(), u"work");
}

TEST_F(ComBridgeTest, OmittedAndNamedArgumentsReachTheServer) {
  Value fso = create(u"Scripting.FileSystemObject");
  MemberOutcome temp = step(fso, u"GetSpecialFolder", MemberAccess::Call, {arg(Value::r8(2))});
  ASSERT_TRUE(temp.ok) << utf16_to_utf8(temp.error);
  Value folder = step(temp.value, u"Path", MemberAccess::Get).value;
  std::u16string path = std::u16string(folder.as_string()) + u"\\vesk-com-bridge-test.txt";
  // CreateTextFile(path, , ) with the optional arguments omitted.
  MemberArgument omitted{Value::string(k_empty_param), u"", false, true};
  MemberOutcome file = step(fso, u"CreateTextFile", MemberAccess::Call, {arg(Value::string(path)), omitted, omitted});
  ASSERT_TRUE(file.ok) << utf16_to_utf8(file.error);
  step(file.value, u"Write", MemberAccess::Call, {arg(Value::string(u"hello"))});
  step(file.value, u"Close", MemberAccess::Call);
  EXPECT_TRUE(step(fso, u"FileExists", MemberAccess::Call, {arg(Value::string(path))}).value.bool_word() != 0);
  // DeleteFile(FileSpec := path): a named argument.
  MemberArgument named = arg(Value::string(path));
  named.name = u"FileSpec";
  MemberOutcome deleted = step(fso, u"DeleteFile", MemberAccess::Call, {named});
  EXPECT_TRUE(deleted.ok) << utf16_to_utf8(deleted.error);
  EXPECT_EQ(step(fso, u"FileExists", MemberAccess::Call, {arg(Value::string(path))}).value.bool_word(), 0);
}

TEST_F(ComBridgeTest, ObjectPutsGoByReferenceFirst) {
  // A dictionary item may hold an object: `Item["d"] = other` is a put by
  // reference, which the dictionary takes.
  Value dict = create(u"Scripting.Dictionary");
  Value other = create(u"Scripting.Dictionary");
  ASSERT_TRUE(step(dict, u"Item", MemberAccess::Put, {arg(Value::string(u"d"))}, &other).ok);
  MemberOutcome back = step(dict, u"Item", MemberAccess::Get, {arg(Value::string(u"d"))});
  ASSERT_TRUE(back.value.is_object());
  EXPECT_EQ(back.value.as_object()->identity(), other.as_object()->identity());
}

TEST_F(ComBridgeTest, GetOleItemEnumeratesACollection) {
  Value dict = create(u"Scripting.Dictionary");
  step(dict, u"Add", MemberAccess::Call, {arg(Value::string(u"x")), arg(Value::r8(1))});
  step(dict, u"Add", MemberAccess::Call, {arg(Value::string(u"y")), arg(Value::r8(2))});
  set("D", dict);
  EXPECT_EQ(text("GETOLEITEM(D)"), "2");
  EXPECT_EQ(text("ALL_OLE_ITEM[1]"), "y");
  EXPECT_EQ(text("LENGTH(ALL_OLE_ITEM)"), "2");
}

TEST_F(ComBridgeTest, CreateOleObjectAndVarTypeOfAReferenceNumber) {
  Completion made = eval("CREATEOLEOBJ(\"Scripting.Dictionary\")");
  ASSERT_FALSE(made.failed());
  ASSERT_TRUE(made.value.is_object());
  set("D", made.value);
  // The reference number of a held object gives the object back; any
  // other number gives NOTHING, never a pointer made of it.
  set("N", Value::r8(made.value.as_object()->identity()));
  Completion back = eval("VARTYPE(N, 9)");
  ASSERT_TRUE(back.value.is_object() && !back.value.is_nothing());
  EXPECT_EQ(back.value.as_object()->identity(), made.value.as_object()->identity());
  EXPECT_TRUE(eval("VARTYPE(12345, 9)").value.is_nothing());

  eval("CREATEOLEOBJ(\"No.Such.Class\")");
  EXPECT_NE(error().find("COM_Error:"), std::string::npos);
}

TEST_F(ComBridgeTest, ProtectedModeIsRecognisedOnlyForNavigate) {
  EXPECT_TRUE(com::protected_mode_failure(u"Navigate", RPC_E_DISCONNECTED));
  EXPECT_TRUE(com::protected_mode_failure(u"NAVIGATE2", RPC_E_SERVER_DIED));
  EXPECT_FALSE(com::protected_mode_failure(u"Navigate", E_FAIL));
  EXPECT_FALSE(com::protected_mode_failure(u"Refresh", RPC_E_DISCONNECTED));
}

}  // namespace
}  // namespace vesk::test
