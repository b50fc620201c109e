// Member chains, WITH subjects, arguments, the failure rule of a COM step
// and event handlers, run against a small object model of test objects
// behind the engine's own ObjectBridge interface.
#include <atomic>
#include <map>
#include <mutex>

#include "engine/runtime/block_checks.h"
#include "engine/values/conversion.h"
#include "engine/values/member_chain.h"
#include "run_support.h"
#include "support/text.h"

namespace vesk::test {
namespace {

// A dictionary-like object: properties by name (any case), an indexed
// property Item[i], and methods: Make() gives a new object, Add(a, b)
// with b optional, Swap(VAR x) doubles x, Named(First := , Second :=)
// answers First - Second, Fail() fails with a text.
class TestObject : public ComObject {
 public:
  // Derives the identity from the object's own address, cut to 32 bits, so two live objects differ
  // only as far as that cut keeps them apart.
  uint32_t identity() const override { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }
  // Keys are the upper-cased member names that invoke makes, so O.a and O.A reach one entry.
  std::map<std::u16string, Value> properties;
  std::map<int32_t, Value> items;
};

// Each call makes a fresh, empty TestObject; Make() answers one of these, so every chained Make
// gives a distinct object.
Value make_object() { return Value::object(Ref<ComObject>::adopt(new TestObject)); }

class TestBridge : public ObjectBridge {
 public:
  // Holds m_lock for the whole call because script threads and the main thread both call in;
  // records the member as written, then dispatches on its upper-cased name: Item with arguments,
  // Make, Add, Swap, Named, Fail, and otherwise a plain property put or get.
  MemberOutcome invoke(Interpreter&, CallFrame&, const Value& object, std::u16string_view member, MemberAccess access,
                       std::span<MemberArgument> arguments, const Value* put_value) override {
    std::lock_guard guard(m_lock);
    calls.push_back(utf16_to_utf8(member));
    // A step on anything but an object fails here, before any name is looked at.
    auto* target = object.is_object() ? static_cast<TestObject*>(object.as_object()) : nullptr;
    if (!target) return failure(u"not an object");
    std::u16string name = ascii_upper(member);
    // The first argument, as a number, truncated to an int32; a value that gives no number lands
    // on index -1.
    auto index = [&]() { return static_cast<int32_t>(to_double(arguments[0].value).value_or(-1)); };
    // Item without arguments is not this branch: it falls through to the property named ITEM.
    if (name == u"ITEM" && !arguments.empty()) {
      if (access == MemberAccess::Put) {
        target->items[index()] = *put_value;
        return {};
      }
      // Reading an index never written inserts a default Value there through map::operator[] and
      // answers it.
      return {true, target->items[index()], {}, 0};
    }
    if (name == u"MAKE") return {true, make_object(), {}, 0};
    if (name == u"ADD") {
      // b is 100 when absent or omitted: Add(2) gives 102 and Add(1, ) gives 101; Add(1,
      // EMPTYPARAM) printing 1 shows that argument arriving not omitted, counted as 0.
      double b = arguments.size() > 1 && !arguments[1].omitted ? to_double(arguments[1].value).value_or(0) : 100;
      return {true, Value::r8(to_double(arguments[0].value).value_or(0) + b), {}, 0};
    }
    if (name == u"SWAP") {
      // Writes the doubled value back into the caller's argument slot: N = 4 becomes 8 after
      // .Swap(VAR N), which the test reads from the script.
      arguments[0].value = Value::r8(to_double(arguments[0].value).value_or(0) * 2);
      by_reference = arguments[0].by_reference;
      return {};
    }
    if (name == u"NAMED") {
      double first = 0, second = 0;
      // Matches the upper-case names the parser hands over, in any order: Named(Second := 1, First
      // := 10) gives 10 - 1 = 9.
      for (const MemberArgument& a : arguments) {
        if (a.name == u"FIRST") first = to_double(a.value).value_or(0);
        if (a.name == u"SECOND") second = to_double(a.value).value_or(0);
      }
      return {true, Value::r8(first - second), {}, 0};
    }
    if (name == u"FAIL") return failure(u"the server said no");
    // A put of any other name creates or replaces the property; a get of a name never put fails
    // with the member as written.
    if (access == MemberAccess::Put) {
      target->properties[name] = *put_value;
      return {};
    }
    auto found = target->properties.find(name);
    if (found == target->properties.end()) return failure(u"unknown member " + std::u16string(member));
    return {true, found->second, {}, 0};
  }
  // Slots arrive in start order; the thread test expects main as 0 and the thread as 1, and ends
  // in the order 1, 0.
  void thread_started(int32_t slot) override {
    std::lock_guard guard(m_lock);
    started.push_back(slot);
  }
  void thread_ending(int32_t slot) override {
    std::lock_guard guard(m_lock);
    ended.push_back(slot);
  }
  // Delivers at most once per setting of handler: it is cleared before the handler runs, and the
  // pending count taken by the test's add_pending_events(1) is given back; afterwards parameters
  // hold what the handler wrote, so EVENT_PRM[1] = "changed" shows up in delivered[1].
  void deliver_events(Interpreter& interpreter, CallFrame& frame) override {
    if (handler < 0) return;
    std::vector<Value> parameters{Value::r8(1), Value::string(u"two")};
    int32_t function = handler;
    handler = -1;
    interpreter.add_pending_events(-1);
    interpreter.run_event_handler(frame, function, 7, parameters);
    delivered = parameters;
  }
  // The tests expect exactly one call per run, after globals have let go of their objects.
  void end_of_run() override { ++ends; }

  // Every failure carries -2147352567, which as an unsigned 32-bit code is 0x80020009, the code
  // the error text is expected to show.
  static MemberOutcome failure(std::u16string text) { return {false, Value(), std::move(text), -2147352567}; }

  // Guards calls, started and ended; handler is atomic on its own, as the test sets it from
  // outside the run.
  std::mutex m_lock;
  std::vector<std::string> calls;
  std::vector<int32_t> started, ended;
  bool by_reference = false;
  std::atomic<int32_t> handler{-1};
  std::vector<Value> delivered;
  int ends = 0;
};

// Each script gets the object `O` from the built-in GETOBJ stand-in: a
// global holds one made before the run.
class MemberTest : public RunTest {
 protected:
  // Installed at construction so every run and check in these tests goes through this bridge.
  MemberTest() { interpreter.set_object_bridge(&bridge); }
  // Prepends PUBLIC O = 0 so O is a global, then swaps its value for a real object between load
  // and run, as script text cannot make one; answers false only when loading fails, and cleans up
  // after the run.
  bool run_with_object(const std::vector<std::string>& body, const std::vector<std::string>& functions = {}) {
    std::vector<std::string> text{"PUBLIC O = 0"};
    text.insert(text.end(), body.begin(), body.end());
    if (!load(text, functions)) return false;
    object_variable().values[0] = make_object();
    interpreter.run_main({});
    interpreter.cleanup();
    return true;
  }
  Variable& global(std::u16string_view name) {
    THensuFmt& globals = interpreter.store().global_frame();
    return globals.variables[globals.variable_names.find(name)];
  }
  Variable& object_variable() { return global(u"O"); }
  TestBridge bridge;
};

TEST_F(MemberTest, ChainsReadWriteAndCallAtDepth) {
  // Builds a five-step chain and reads it back: e.e prints 3, Add(2) takes the default and gives
  // 102, Add(2, 5) gives 7; the upper-case reread finds the same objects.
  ASSERT_TRUE(run_with_object({"O.a = O.Make()", "O.a.b = O.Make()", "O.a.b.Item[1] = O.Make()",
                               "O.a.b.Item[1].d = O.Make()", "O.a.b.Item[1].d.e = 3", "PRINT O.a.b.Item[1].d.e",
                               "PRINT O.A.B.ITEM[1].D.Add(2)", "X = O.a.b.Item[1].d.Add(2, 5)", "PRINT X"}));
  EXPECT_EQ(host.errors, std::vector<std::string>{});
  EXPECT_EQ(host.lines, (std::vector<std::string>{"3", "102", "7"}));
  // Member names reach the bridge as written.
  EXPECT_EQ(bridge.calls[bridge.calls.size() - 1], "Add");
  // The step before Add reads d, so every link of the chain asks the bridge anew.
  EXPECT_EQ(bridge.calls[bridge.calls.size() - 2], "d");
}

TEST_F(MemberTest, WithSubjectOmittedNamedAndVarArguments) {
  // Expected, in order: True from the property, 101 from the omitted b, 1 from EMPTYPARAM, 9 from
  // Named, 8 from Swap.
  ASSERT_TRUE(run_with_object({"WITH O", ".Visible = TRUE", "PRINT .Visible", "PRINT .Add(1, )", "PRINT .Add(1, EMPTYPARAM)",
                               "PRINT .Named(Second := 1, First := 10)", "N = 4", ".Swap(VAR N)", "PRINT N",
                               "ENDWITH"}));
  EXPECT_EQ(host.errors, std::vector<std::string>{});
  EXPECT_EQ(host.lines, (std::vector<std::string>{"True", "101", "1", "9", "8"}));
  EXPECT_TRUE(bridge.by_reference);
}

TEST_F(MemberTest, FailedStepSetsTheFlagReportsAndStopsTheChain) {
  // COM_ERR_FLG prints False before the failing chain runs; the failure at Fail ends the
  // statement.
  ASSERT_TRUE(run_with_object({"PRINT COM_ERR_FLG", "O.Fail().x = 1"}));
  ASSERT_EQ(host.errors.size(), 1u);
  // Shown with the server's code; TRY_ERRMSG keeps the server's text.
  EXPECT_NE(host.errors[0].find("COM_Error: the server said no (a COM call failed, error code 0x80020009;"),
            std::string::npos)
      << host.errors[0];
  // Fail ran; the put on x did not.
  EXPECT_EQ(bridge.calls.back(), "Fail");
  EXPECT_EQ(host.lines, (std::vector<std::string>{"False"}));
}

TEST_F(MemberTest, IgnoredErrorsGiveTheErrorValueSilently) {
  // With COM_ERR_IGN a failed step gives -999999, Deeper is never asked because the chain stops at
  // Missing, COM_ERR_RET keeps the flag True, and a new COM_ERR_IGN clears it to False.
  ASSERT_TRUE(run_with_object({"COM_ERR_IGN", "X = O.Missing.Deeper", "PRINT X", "PRINT COM_ERR_FLG", "PRINT O.Fail()",
                               "COM_ERR_RET", "PRINT COM_ERR_FLG", "COM_ERR_IGN", "PRINT COM_ERR_FLG", "COM_ERR_RET"}));
  EXPECT_EQ(host.errors, std::vector<std::string>{});
  EXPECT_EQ(host.lines, (std::vector<std::string>{"-999999", "True", "-999999", "True", "False"}));
  EXPECT_EQ(std::count(bridge.calls.begin(), bridge.calls.end(), "Deeper"), 0);
}

TEST_F(MemberTest, TryCatchesACOMError) {
  // The EXCEPT part sees the server's text behind COM_Error:, and the flag stays set after the
  // TRY.
  ASSERT_TRUE(run_with_object({"TRY", "O.Fail()", "PRINT \"not here\"", "EXCEPT", "PRINT TRY_ERRMSG", "ENDTRY",
                               "PRINT COM_ERR_FLG"}));
  EXPECT_EQ(host.errors, std::vector<std::string>{});
  EXPECT_EQ(host.lines, (std::vector<std::string>{"COM_Error:the server said no", "True"}));
}

TEST_F(MemberTest, ThreadsKeepTheirOwnFlagsAndSetUpCOM) {
  // Main fails under COM_ERR_IGN before starting the thread; the loop waits for Done for at most
  // about 2001 sleeps of 0.01 seconds.
  ASSERT_TRUE(run_with_object({"COM_ERR_IGN", "X = O.Fail()", "T = THREAD WORKER()", "K = 0", "REPEAT", "SLEEP(0.01)",
                               "K = K + 1", "UNTIL O.Done = 1 OR K > 2000", "PRINT \"main \" + COM_ERR_FLG"},
                              {"PROCEDURE WORKER()", "  O.Seen = COM_ERR_FLG", "  O.Done = 1", "FEND"}));
  EXPECT_EQ(host.errors, std::vector<std::string>{});
  EXPECT_EQ(host.lines, (std::vector<std::string>{"main True"}));
  EXPECT_EQ(bridge.started, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(bridge.ended, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(bridge.ends, 1);
}

TEST_F(MemberTest, ThreadObjectFlagIsItsOwn) {
  // The worker starts with a flag of its own, so O.Seen is False although main's is True.
  ASSERT_TRUE(run_with_object({"COM_ERR_IGN", "X = O.Fail()", "T = THREAD WORKER()", "K = 0", "REPEAT", "SLEEP(0.01)",
                               "K = K + 1", "UNTIL O.Done = 1 OR K > 2000", "PRINT O.Seen"},
                              {"PROCEDURE WORKER()", "  O.Seen = COM_ERR_FLG", "  O.Done = 1", "FEND"}));
  EXPECT_EQ(host.lines, (std::vector<std::string>{"False"}));
}

TEST_F(MemberTest, EventHandlerGetsItsParametersAndWritesThemBack) {
  // Three loop passes give delivery its chances; the handler sets HITS to 7 + 2 = 9 from its event
  // id and parameter count.
  ASSERT_TRUE(load({"PUBLIC HITS = 0", "FOR I = 1 TO 3", "  HITS = HITS", "NEXT", "PRINT \"hits \" + HITS"},
                   {"PROCEDURE ON_EVENT()", "  HITS = EVENT_ID + LENGTH(EVENT_PRM)", "  EVENT_PRM[1] = \"changed\"",
                    "FEND"}));
  bridge.handler = interpreter.program().find_function(u"ON_EVENT");
  interpreter.add_pending_events(1);
  interpreter.run_main({});
  interpreter.cleanup();
  EXPECT_EQ(host.errors, std::vector<std::string>{});
  EXPECT_EQ(host.lines, (std::vector<std::string>{"hits 9"}));
  ASSERT_EQ(bridge.delivered.size(), 2u);
  EXPECT_EQ(utf16_to_utf8(bridge.delivered[1].as_string()), "changed");
}

TEST_F(MemberTest, ObjectsInGlobalsGoBeforeTheBridgeEnds) {
  ASSERT_TRUE(run_with_object({"PUBLIC KEEP = 0", "KEEP = O.Make()"}));
  // After the run neither global still holds an object, and the bridge's end came once.
  EXPECT_FALSE(global(u"KEEP").values[0].is_object());
  EXPECT_FALSE(object_variable().values[0].is_object());
  EXPECT_EQ(bridge.ends, 1);
}

// The check pass judges chains by their shape and never asks the bridge.
TEST_F(MemberTest, CheckPassTouchesNoBridge) {
  // Every chain shape here, with indices, omitted, named and VAR arguments and a WITH subject,
  // passes the checks without a single bridge call.
  ASSERT_TRUE(load({"O = 0", "X = O.Sheets.Item[1].Cells[2, 3].Value", "O.Sheets(1).Name = O.Count()",
                    "O.Save(, 2, NAME := 1, VAR FRESH)", "WITH O", ".Visible = TRUE", "ENDWITH"}));
  LoadError error;
  EXPECT_TRUE(check_blocks(interpreter, error)) << utf16_to_utf8(error.message);
  EXPECT_EQ(bridge.calls, std::vector<std::string>{});
  // Each malformed shape gets its own syntax error from the checks, named by code.
  for (auto [line, expected] : {std::pair{".Quit()", "SyntaxError-105"}, {"O.a..b = 1", "SyntaxError-107"},
                                {"O.M(VAR 1)", "SyntaxError-108"}, {"X = O.a.", "SyntaxError-107"}}) {
    ASSERT_TRUE(load({"O = 0", line}));
    EXPECT_FALSE(check_blocks(interpreter, error)) << line;
    EXPECT_EQ(utf16_to_utf8(error.message), expected) << line;
  }
}

// Without a bridge every step says so and sets the flag. (The core
// built-ins install the Windows bridge: it is taken away here.)
TEST_F(RunTest, MemberStepsWithoutABridgeAreNotAvailable) {
  // With no bridge a member step reports not available and sets the flag, which TRY takes like any
  // COM error.
  interpreter.set_object_bridge(nullptr);
  ASSERT_TRUE(run({"TRY", "X = 1", "X.Visible = TRUE", "EXCEPT", "PRINT TRY_ERRMSG", "PRINT COM_ERR_FLG", "ENDTRY"}));
  EXPECT_EQ(host.lines, (std::vector<std::string>{"COM: X.Visible is not available on this platform", "True"}));
}

TEST(MemberChainParse, ReadsStepsIndicesAndArguments) {
  // The head and its index go to head and base; Item[2, 3] and M(...) become the two steps.
  std::unique_ptr<MemberChain> chain = parse_member_chain(u"A[1].Item[2, 3].M(, VAR X, Name := 5)");
  ASSERT_TRUE(chain->ok());
  EXPECT_EQ(chain->head, u"A");
  EXPECT_EQ(chain->base->indices.size(), 1u);
  ASSERT_EQ(chain->steps.size(), 2u);
  EXPECT_EQ(chain->steps[0].indices.size(), 2u);
  const std::vector<MemberArgumentSite>& args = chain->steps[1].arguments;
  ASSERT_EQ(args.size(), 3u);
  EXPECT_TRUE(args[0].omitted);
  EXPECT_TRUE(args[1].by_reference);
  EXPECT_EQ(args[2].name, u"NAME");
  // A member step after a call, VAR with a literal and a space inside a name count as Malformed;
  // an empty name between or after dots is EmptyPart.
  EXPECT_EQ(parse_member_chain(u"A..B")->fault, ChainFault::EmptyPart);
  EXPECT_EQ(parse_member_chain(u"A.")->fault, ChainFault::EmptyPart);
  EXPECT_EQ(parse_member_chain(u"A.M(1).B")->fault, ChainFault::Malformed);
  EXPECT_EQ(parse_member_chain(u"A.M(VAR 1)")->fault, ChainFault::Malformed);
  EXPECT_EQ(parse_member_chain(u"A.Select NOW(1)")->fault, ChainFault::Malformed);
  EXPECT_TRUE(parse_member_chain(u".Visible")->from_with);
}

}  // namespace
}  // namespace vesk::test
