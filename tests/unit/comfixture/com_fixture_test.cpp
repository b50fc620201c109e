// The test COM server "VeskTest.Fixture", created by its ProgID as a script
// would and driven through IDispatch only (GetIDsOfNames, Invoke with real
// VARIANTs): proves the server and its registration in the prefix.
#include <gtest/gtest.h>
#include <windows.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>
#include <wrl/client.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Owns one VARIANT: it starts empty and is cleared once, on destruction. Copying is deleted
// because two shallow copies would both clear the same BSTR, array or interface.
struct Variant : VARIANT {
  Variant() { VariantInit(this); }
  ~Variant() { VariantClear(this); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

VARIANT make_i4(LONG value) {
  VARIANT result;
  V_VT(&result) = VT_I4;
  V_I4(&result) = value;
  return result;
}

VARIANT make_text(const std::wstring& value) {
  VARIANT result;
  V_VT(&result) = VT_BSTR;
  // The explicit length keeps embedded NULs. The new BSTR belongs to whoever clears this VARIANT;
  // for an argument, that is invoke.
  V_BSTR(&result) = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  return result;
}

// A deep copy, for an argument: the call clears its arguments.
VARIANT copy_of(const VARIANT& value) {
  VARIANT copy;
  VariantInit(&copy);
  // VariantCopy copies BSTRs, arrays and interface references, so the copy can be cleared by
  // invoke while the source is still held by the caller.
  VariantCopy(&copy, const_cast<VARIANT*>(&value));
  return copy;
}

VARIANT omitted() {
  VARIANT result;
  // The server reports an argument given this way as "(omitted)", just like one that was never
  // passed.
  V_VT(&result) = VT_ERROR;
  V_ERROR(&result) = DISP_E_PARAMNOTFOUND;
  return result;
}

std::wstring text_of(const VARIANT& value) {
  EXPECT_EQ(V_VT(&value), VT_BSTR);
  // The BSTR is read with its stored length so embedded NULs survive. Any other type fails the
  // expectation and yields empty text.
  return V_VT(&value) == VT_BSTR ? std::wstring(V_BSTR(&value), SysStringLen(V_BSTR(&value))) : L"";
}

// One Invoke: [arguments] in script order (the call reverses them), each
// cleared after; [names] are named arguments for the last ones.
struct Outcome {
  // Starts as E_FAIL, so an ASSERT that returns early from invoke leaves a failing result behind
  // rather than a false success.
  HRESULT result = E_FAIL;
  Variant value;
  // Zeroed so that the destructor's SysFreeString calls receive null for any field the server did
  // not fill.
  EXCEPINFO exception{};
  ~Outcome() {
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
  }
};

void invoke(Outcome& out, IDispatch* object, const std::wstring& name, WORD flags, std::vector<VARIANT> arguments,
            std::vector<std::wstring> names = {}) {
  // The member name and the named-argument names are resolved in one GetIDsOfNames call. ids[0] is
  // the member and the rest are parameter ids, in the order the names were given.
  std::vector<std::wstring> all{name};
  all.insert(all.end(), names.begin(), names.end());
  std::vector<LPOLESTR> pointers;
  // The pointers point into the strings held by `all`. `all` is not changed after this, so they
  // stay valid through the lookup.
  for (std::wstring& text : all) pointers.push_back(text.data());
  std::vector<DISPID> ids(all.size());
  HRESULT found = object->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()),
                                        LOCALE_USER_DEFAULT, ids.data());
  ASSERT_EQ(found, S_OK);
  // COM takes arguments last-first. Script arguments {"x", 1, 2} become rgvarg {2, 1, "x"}.
  std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
  // Named arguments are the last ones written, so the first in COM's order.
  std::vector<DISPID> named(ids.begin() + 1, ids.end());
  // Example: arguments {2, 1} with names {"b", "a"} give rgvarg {1, 2} and named ids {a, b}, so a
  // = 1 and b = 2.
  std::reverse(named.begin(), named.end());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS parameters{reversed.data(), named.empty() ? nullptr : named.data(),
                        static_cast<UINT>(reversed.size()), static_cast<UINT>(named.size())};
  // A put must name its value argument DISPID_PROPERTYPUT. That value is the last script argument,
  // so it is rgvarg[0]. This replaces any named ids, so a put carries no other named arguments.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    parameters.rgdispidNamedArgs = &put;
    parameters.cNamedArgs = 1;
  }
  UINT argument_error = 0;
  out.result = object->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, &out.value,
                              &out.exception, &argument_error);
  // The arguments are cleared after the call, which frees the BSTRs and arrays passed in. Callers
  // pass copy_of when they still need a value. A VT_BYREF argument only points at the caller's
  // storage, so that storage stays the caller's to free.
  for (VARIANT& argument : reversed) VariantClear(&argument);
}

class ComFixture : public testing::Test {
 protected:
  void SetUp() override {
    // OleInitialize makes this thread a single-threaded apartment. The marshalled event test
    // relies on this, because its call is delivered through this thread's messages.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"VeskTest.Fixture", &clsid), S_OK) << "the test COM server is not registered";
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(m_object.GetAddressOf())),
              S_OK);
  }
  void TearDown() override {
    // The object is released before OleUninitialize, so no interface outlives the apartment it was
    // created in.
    m_object.Reset();
    OleUninitialize();
  }

  void get(Outcome& out, const std::wstring& name, std::vector<VARIANT> indices = {}) {
    invoke(out, m_object.Get(), name, DISPATCH_PROPERTYGET, std::move(indices));
  }
  // The value goes into invoke's argument list and is cleared there, so a put takes over what the
  // VARIANT holds.
  HRESULT put(const std::wstring& name, VARIANT value, WORD how = DISPATCH_PROPERTYPUT) {
    Outcome out;
    invoke(out, m_object.Get(), name, how, {value});
    return out.result;
  }
  void call(Outcome& out, const std::wstring& name, std::vector<VARIANT> arguments,
            std::vector<std::wstring> names = {}) {
    invoke(out, m_object.Get(), name, DISPATCH_METHOD, std::move(arguments), std::move(names));
  }
  std::wstring describe(const VARIANT& value) {
    Outcome out;
    // The value is copied because invoke clears its arguments, while the caller still owns
    // `value`.
    call(out, L"Describe", {copy_of(value)});
    EXPECT_EQ(out.result, S_OK);
    return text_of(out.value);
  }

  ComPtr<IDispatch> m_object;
};

TEST_F(ComFixture, EveryKindRoundTripsThroughItsProperty) {
  struct Case {
    const wchar_t* property;
    VARTYPE kind;
    const wchar_t* text;  // what is put, as text, converted to [kind]
    const wchar_t* described;
  };
  const Case cases[] = {
      {L"I2Value", VT_I2, L"-12", L"I2 -12"},
      {L"I4Value", VT_I4, L"70000", L"I4 70000"},
      {L"R4Value", VT_R4, L"1.5", L"R4 1.5"},
      {L"R8Value", VT_R8, L"2.25", L"R8 2.25"},
      {L"CyValue", VT_CY, L"12.3456", L"CY 12.3456"},
      {L"DateValue", VT_DATE, L"45000.5", L"DATE 03/15/2023 12:00:00"},
      {L"Text", VT_BSTR, L"abc", L"BSTR abc"},
      {L"BoolValue", VT_BOOL, L"-1", L"BOOL True"},
      {L"I8Value", VT_I8, L"-5000000000", L"I8 -5000000000"},
      {L"UI8Value", VT_UI8, L"10000000000", L"UI8 10000000000"},
      {L"ByteValue", VT_UI1, L"200", L"UI1 200"},
  };
  // Each value starts as text and is converted under LOCALE_INVARIANT, so "1.5" and "12.3456"
  // parse the same whatever the user locale is.
  for (const Case& each : cases) {
    SCOPED_TRACE(testing::Message() << "property " << std::string(each.property, each.property + wcslen(each.property)));
    Variant source, value;
    V_VT(&source) = VT_BSTR;
    V_BSTR(&source) = SysAllocString(each.text);
    // A DATE is the same double as an R8. The text is therefore read as a number and the type tag
    // is switched afterwards, instead of parsing the text as a date.
    if (each.kind == VT_DATE) {
      V_VT(&value) = VT_R8;
      VariantChangeTypeEx(&value, &source, LOCALE_INVARIANT, 0, VT_R8);
      V_VT(&value) = VT_DATE;
    } else {
      ASSERT_EQ(VariantChangeTypeEx(&value, &source, LOCALE_INVARIANT, 0, each.kind), S_OK);
    }
    // A copy is put because invoke clears its argument, and `value` is needed again for the text
    // comparison below.
    ASSERT_EQ(put(each.property, copy_of(value)), S_OK);
    Outcome read;
    get(read, each.property);
    ASSERT_EQ(read.result, S_OK);
    EXPECT_EQ(V_VT(&read.value), each.kind);
    // Compared as text: VarCmp knows no 8-byte integers under Wine.
    Variant read_text, put_text;
    // Both sides go to text under the same locale, so the two strings match exactly when the
    // values do.
    VariantChangeTypeEx(&read_text, &read.value, LOCALE_INVARIANT, 0, VT_BSTR);
    VariantChangeTypeEx(&put_text, &value, LOCALE_INVARIANT, 0, VT_BSTR);
    EXPECT_EQ(text_of(read_text), text_of(put_text));
  }
}

TEST_F(ComFixture, TextWithNulKeepsItsLengthBothWays) {
  Outcome read;
  get(read, L"TextWithNul");
  // Reading gives five characters with a NUL in the middle. Writing five characters must then give
  // a stored length of 5, so the server did not stop at the first NUL.
  EXPECT_EQ(text_of(read.value), std::wstring(L"ab\0cd", 5));
  ASSERT_EQ(put(L"TextWithNul", make_text(std::wstring(L"x\0y\0z", 5))), S_OK);
  Outcome length;
  get(length, L"TextWithNulLength");
  EXPECT_EQ(V_I4(&length.value), 5);
}

TEST_F(ComFixture, AnythingHoldsEmptyNullAndObjects) {
  Outcome first, null_value;
  get(first, L"Anything");
  EXPECT_EQ(V_VT(&first.value), VT_EMPTY);
  get(null_value, L"NullValue");
  EXPECT_EQ(V_VT(&null_value.value), VT_NULL);
  VARIANT null;
  V_VT(&null) = VT_NULL;
  // VT_NULL owns nothing, so it can be handed to put without a copy.
  ASSERT_EQ(put(L"Anything", null), S_OK);
  Outcome again;
  get(again, L"Anything");
  EXPECT_EQ(V_VT(&again.value), VT_NULL);
}

TEST_F(ComFixture, ArraysKeepTheirBoundsAndKinds) {
  Outcome variants, longs, grid;
  get(variants, L"VariantArray");
  get(longs, L"LongArray");
  get(grid, L"Grid");
  // Describe prints each dimension as lower..upper. The grid has two dimensions, 1..2 and 0..2.
  EXPECT_EQ(describe(variants.value), L"ARRAY|VARIANT 0..2");
  EXPECT_EQ(describe(longs.value), L"ARRAY|I4 1..3");
  EXPECT_EQ(describe(grid.value), L"ARRAY|VARIANT 1..2,0..2");
  LONG indices[] = {2, 1};  // the first dimension's first
  Variant element;
  ASSERT_EQ(SafeArrayGetElement(V_ARRAY(&grid.value), indices, static_cast<VARIANT*>(&element)), S_OK);
  EXPECT_EQ(text_of(element), L"r2c1");

  // A script's array is an array of VARIANT with bounds of its own.
  SAFEARRAYBOUND bound{2, 5};
  VARIANT numbers;
  V_VT(&numbers) = VT_ARRAY | VT_VARIANT;
  // A bound of {2, 5} makes two cells indexed 5 and 6, which hold 500 and 600.
  V_ARRAY(&numbers) = SafeArrayCreate(VT_VARIANT, 1, &bound);
  for (LONG index = 5; index <= 6; ++index) {
    VARIANT value = make_i4(index * 100);
    SafeArrayPutElement(V_ARRAY(&numbers), &index, &value);
  }
  // LongArray stores the values as an I4 array yet keeps the script's bounds 5..6. `numbers`
  // itself goes last to VariantArray because invoke then clears it, which frees the SAFEARRAY.
  ASSERT_EQ(put(L"LongArray", copy_of(numbers)), S_OK);
  ASSERT_EQ(put(L"VariantArray", numbers), S_OK);
  Outcome longs_again, variants_again;
  get(longs_again, L"LongArray");
  get(variants_again, L"VariantArray");
  EXPECT_EQ(describe(longs_again.value), L"ARRAY|I4 5..6");
  EXPECT_EQ(describe(variants_again.value), L"ARRAY|VARIANT 5..6");
}

// The server keeps methods and properties apart. A property called as a method, a method read as a
// property, and an indexed property called as a method each fail with DISP_E_MEMBERNOTFOUND, so a
// client has to retry with the other form itself.
TEST_F(ComFixture, MethodsAndPropertiesAreNotInterchangeable) {
  Outcome property_as_method, method_as_property, cell_as_method, cell;
  call(property_as_method, L"Text", {});
  EXPECT_EQ(property_as_method.result, DISP_E_MEMBERNOTFOUND);
  get(method_as_property, L"Sum", {make_i4(1), make_i4(2)});
  EXPECT_EQ(method_as_property.result, DISP_E_MEMBERNOTFOUND);
  call(cell_as_method, L"Cell", {make_i4(1), make_i4(2)});
  EXPECT_EQ(cell_as_method.result, DISP_E_MEMBERNOTFOUND);

  Outcome put_cell;
  // In an indexed put the indices 1 and 2 come first. The last argument, "x", is the value named
  // DISPID_PROPERTYPUT.
  invoke(put_cell, m_object.Get(), L"Cell", DISPATCH_PROPERTYPUT, {make_i4(1), make_i4(2), make_text(L"x")});
  ASSERT_EQ(put_cell.result, S_OK);
  get(cell, L"Cell", {make_i4(1), make_i4(2)});
  EXPECT_EQ(text_of(cell.value), L"x");
}

TEST_F(ComFixture, OmittedAndNamedArgumentsReachTheirParameters) {
  Outcome omitted_first, named, by_position;
  // An explicit omission in first place and a missing third argument are both reported as omitted.
  call(omitted_first, L"Arguments", {omitted(), make_i4(2)});
  EXPECT_EQ(text_of(omitted_first.value), L"a=(omitted) b=2 c=(omitted)");
  call(named, L"Arguments", {make_i4(2), make_i4(1)}, {L"b", L"a"});
  EXPECT_EQ(text_of(named.value), L"a=1 b=2 c=(omitted)");
  call(by_position, L"Arguments", {make_text(L"x"), make_i4(1), make_i4(2)});
  EXPECT_EQ(text_of(by_position.value), L"a=x b=1 c=2");
  EXPECT_EQ(describe(omitted()), L"ERROR omitted");
  VARIANT small;
  V_VT(&small) = VT_I2;
  V_I2(&small) = 7;
  EXPECT_EQ(describe(small), L"I2 7");
}

TEST_F(ComFixture, ByReferenceArgumentsAreChanged) {
  // Each argument points at storage the test owns, and the server doubles it in place: 21 becomes
  // 42, "ab" becomes "abab" and the VARIANT holding 5 becomes 10.
  LONG number = 21;
  BSTR text = SysAllocString(L"ab");
  Variant inner;
  V_VT(&inner) = VT_I4;
  V_I4(&inner) = 5;
  VARIANT long_ref, text_ref, variant_ref;
  V_VT(&long_ref) = VT_BYREF | VT_I4;
  V_I4REF(&long_ref) = &number;
  V_VT(&text_ref) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&text_ref) = &text;
  V_VT(&variant_ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&variant_ref) = &inner;
  Outcome a, b, c;
  call(a, L"TwiceLong", {long_ref});
  call(b, L"TwiceText", {text_ref});
  call(c, L"TwiceVariant", {variant_ref});
  EXPECT_EQ(a.result, S_OK);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(std::wstring(text), L"abab");
  EXPECT_EQ(V_VT(&inner), VT_I4);
  EXPECT_EQ(V_I4(&inner), 10);
  // invoke's clear does not free through a reference, so the BSTR, which the server may have
  // replaced, is freed here.
  SysFreeString(text);
}

TEST_F(ComFixture, FailuresCarryTheServersText) {
  Outcome by_exception, by_error_info, by_code;
  // The three failure routes tested are an EXCEPINFO filled by the server, error info turned into
  // an EXCEPINFO (both give DISP_E_EXCEPTION), and a bare failing code.
  call(by_exception, L"FailWithException", {make_text(L"one")});
  EXPECT_EQ(by_exception.result, DISP_E_EXCEPTION);
  EXPECT_EQ(std::wstring(by_exception.exception.bstrDescription), L"fixture failure: one");
  EXPECT_EQ(std::wstring(by_exception.exception.bstrSource), L"VeskTest.Fixture");
  call(by_error_info, L"FailWithErrorInfo", {make_text(L"two")});
  EXPECT_EQ(by_error_info.result, DISP_E_EXCEPTION);
  ASSERT_NE(by_error_info.exception.bstrDescription, nullptr);
  EXPECT_EQ(std::wstring(by_error_info.exception.bstrDescription), L"fixture failure: two");
  call(by_code, L"FailWithCode", {make_i4(static_cast<LONG>(E_ACCESSDENIED))});
  EXPECT_TRUE(FAILED(by_code.result));

  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(m_object.As(&support), S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(m_object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  // S_OK for the interface GUID taken from the type info tells a client that error info applies to
  // calls on this interface.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(attributes->guid), S_OK);
  info->ReleaseTypeAttr(attributes);
}

// Reads [name] of the object in [holder] into [out].
void get_of(Outcome& out, const VARIANT& holder, const std::wstring& name, std::vector<VARIANT> indices = {}) {
  ASSERT_EQ(V_VT(&holder), VT_DISPATCH);
  invoke(out, V_DISPATCH(&holder), name, DISPATCH_PROPERTYGET, std::move(indices));
}

TEST_F(ComFixture, CollectionsCountIndexAndEnumerate) {
  Outcome items, count, first, first_name;
  get(items, L"Items");
  get_of(count, items.value, L"Count");
  EXPECT_EQ(V_I4(&count.value), 3);
  // Item(1) gives "alpha", the first of the three items, so this collection counts its items from
  // 1.
  invoke(first, V_DISPATCH(&items.value), L"Item", DISPATCH_PROPERTYGET, {make_i4(1)});
  get_of(first_name, first.value, L"Name");
  EXPECT_EQ(text_of(first_name.value), L"alpha");

  Variant enumerator_value;
  DISPPARAMS none{};
  // _NewEnum is invoked with both the method and get flags, as callers of DISPID_NEWENUM do. It
  // returns an IUnknown, which is then queried for IEnumVARIANT.
  ASSERT_EQ(V_DISPATCH(&items.value)->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT,
                                             DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &enumerator_value,
                                             nullptr, nullptr),
            S_OK);
  ComPtr<IEnumVARIANT> enumerator;
  ASSERT_EQ(V_UNKNOWN(&enumerator_value)->QueryInterface(IID_IEnumVARIANT,
                                                         reinterpret_cast<void**>(enumerator.GetAddressOf())),
            S_OK);
  std::wstring names;
  for (;;) {
    Variant item;
    ULONG fetched = 0;
    // Next returns S_FALSE once fewer items than asked for were fetched. Any result other than
    // S_OK therefore ends the loop after the last item.
    if (enumerator->Next(1, &item, &fetched) != S_OK) break;
    Outcome name;
    get_of(name, item, L"Name");
    names += text_of(name.value) + L" ";
  }
  EXPECT_EQ(names, L"alpha beta gamma ");

  Outcome child, child_items, child_first, child_name;
  get(child, L"Child");
  // Reaching the nested item walks three objects in turn, each read from the VT_DISPATCH returned
  // by the step before.
  get_of(child_items, child.value, L"Items");
  get_of(child_first, child_items.value, L"Item", {make_i4(1)});
  get_of(child_name, child_first.value, L"Name");
  EXPECT_EQ(text_of(child_name.value), L"child-1");
}

TEST_F(ComFixture, ObjectPropertiesTellPutFromPutref) {
  Outcome item;
  call(item, L"NewItem", {make_text(L"made")});
  ASSERT_EQ(V_VT(&item.value), VT_DISPATCH);
  // Partner takes a putref and records how it was set. PlainPartner refuses a putref but accepts a
  // plain put of the same object, so a client putting an object has to fall back to put.
  ASSERT_EQ(put(L"Partner", copy_of(item.value), DISPATCH_PROPERTYPUTREF), S_OK);
  Outcome how;
  get(how, L"PartnerSetBy");
  EXPECT_EQ(text_of(how.value), L"putref");

  EXPECT_EQ(put(L"PlainPartner", copy_of(item.value), DISPATCH_PROPERTYPUTREF), DISP_E_MEMBERNOTFOUND);
  ASSERT_EQ(put(L"PlainPartner", copy_of(item.value)), S_OK);
  Outcome how_now, partner, partner_name;
  get(how_now, L"PartnerSetBy");
  EXPECT_EQ(text_of(how_now.value), L"put");
  get(partner, L"PlainPartner");
  get_of(partner_name, partner.value, L"Name");
  EXPECT_EQ(text_of(partner_name.value), L"made");
}

// An event sink as a script's would be: it answers for the event interface
// and changes the by-reference reply.
class Sink : public IDispatch {
 public:
  explicit Sink(const IID& events) : m_events(events) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_events) ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  // Fixed counts and no delete: the sinks live on the test's stack and are never freed through
  // Release.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    m_thread = GetCurrentThreadId();
    m_log += std::to_wstring(id) + L":";
    // Counting down walks rgvarg last to first, which logs the arguments in script order.
    for (UINT index = parameters->cArgs; index-- > 0;) {
      Variant plain;
      // VariantCopyInd follows a by-reference argument, so the log shows the value it points at.
      VariantCopyInd(&plain, &parameters->rgvarg[index]);
      VariantChangeType(&plain, &plain, 0, VT_BSTR);
      m_log += std::wstring(V_BSTR(&plain)) + L",";
    }
    if (id == 1) {
      // For event 1 the reply VARIANT arrives by reference in rgvarg[0], its last argument. It is
      // replaced with "answered", which FireEvent then returns.
      VARIANT* reply = V_VARIANTREF(&parameters->rgvarg[0]);
      VariantClear(reply);
      *reply = make_text(L"answered");
    }
    return S_OK;
  }
  IID m_events;
  std::wstring m_log;
  DWORD m_thread = 0;
};

TEST_F(ComFixture, EventsReachTheSinkAndReturnItsReply) {
  ComPtr<IProvideClassInfo2> class_info;
  ASSERT_EQ(m_object.As(&class_info), S_OK);
  IID events{};
  // The default source interface is the event IID that the connection point expects its sinks to
  // answer for.
  ASSERT_EQ(class_info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(m_object.As(&container), S_OK);
  ASSERT_EQ(container->FindConnectionPoint(events, &point), S_OK);

  Sink plain(IID_IDispatch);
  DWORD refused = 0;
  EXPECT_EQ(point->Advise(&plain, &refused), CONNECT_E_CANNOTCONNECT);

  Sink sink(events);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  Outcome reply, notify;
  call(reply, L"FireEvent", {make_text(L"ping"), make_i4(5)});
  EXPECT_EQ(text_of(reply.value), L"answered");
  call(notify, L"Notify", {make_text(L"note")});
  // The log holds event 1 from FireEvent and then event 2 from Notify, each with its arguments in
  // script order.
  EXPECT_EQ(sink.m_log, L"1:ping,5,5,2:note,");
  EXPECT_EQ(sink.m_thread, GetCurrentThreadId());

  // From the server's thread: directly, then marshalled into this
  // apartment, where it arrives while the message loop runs.
  for (bool marshalled : {false, true}) {
    // The thread id is reset so that each pass records which thread called the sink this time.
    sink.m_thread = 0;
    VARIANT flag;
    V_VT(&flag) = VT_BOOL;
    V_BOOL(&flag) = marshalled ? VARIANT_TRUE : VARIANT_FALSE;
    Outcome started;
    call(started, L"FireFromThread", {make_text(L"far"), make_i4(1), flag});
    ASSERT_EQ(started.result, S_OK);
    // The loop polls ThreadFinished for up to 20 seconds. Between polls it pumps messages, because
    // the marshalled call is only delivered to this apartment through its message queue.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool finished = false;
    while (!finished && std::chrono::steady_clock::now() < limit) {
      // With no handles, this waits at most 20 ms or until input arrives, then the queue is
      // drained.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Outcome done;
      get(done, L"ThreadFinished");
      finished = V_BOOL(&done.value) == VARIANT_TRUE;
    }
    ASSERT_TRUE(finished) << "marshalled " << marshalled;
    Outcome thread_reply;
    get(thread_reply, L"ThreadReply");
    EXPECT_EQ(text_of(thread_reply.value), L"answered");
    // The sink runs on this thread only when the call was marshalled; the direct call runs on the
    // server's own thread.
    EXPECT_EQ(sink.m_thread == GetCurrentThreadId(), marshalled);
  }
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  Outcome count;
  get(count, L"SinkCount");
  // After Unadvise the server reports no connected sinks.
  EXPECT_EQ(V_I4(&count.value), 0);
}

TEST_F(ComFixture, RegisterPutsItInTheRunningObjectTable) {
  Outcome registered;
  call(registered, L"Register", {make_text(L"C:\\vesk-fixture-title.txt")});
  ASSERT_EQ(registered.result, S_OK);
  ComPtr<IRunningObjectTable> table;
  ComPtr<IMoniker> moniker;
  ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
  ASSERT_EQ(CreateFileMoniker(L"C:\\vesk-fixture-title.txt", &moniker), S_OK);
  ComPtr<IUnknown> found;
  // The object is found in the running object table under the same file moniker. It is compared
  // through IUnknown, the interface that gives a COM object's identity.
  ASSERT_EQ(table->GetObject(moniker.Get(), &found), S_OK);
  ComPtr<IUnknown> same;
  m_object.As(&same);
  EXPECT_EQ(found.Get(), same.Get());
  CLSID clsid;
  CLSIDFromProgID(L"VeskTest.Fixture", &clsid);
  ComPtr<IUnknown> active;
  // GetActiveObject finds it by CLSID, so Register also made it the active object for its class.
  EXPECT_EQ(GetActiveObject(clsid, nullptr, &active), S_OK);

  // The references taken from the table are released before Unregister, and afterwards a lookup by
  // the moniker reports MK_E_UNAVAILABLE.
  found.Reset();
  active.Reset();
  Outcome removed;
  call(removed, L"Unregister", {});
  EXPECT_EQ(table->GetObject(moniker.Get(), &found), MK_E_UNAVAILABLE);
}

}  // namespace
