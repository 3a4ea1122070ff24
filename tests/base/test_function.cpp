/*
 * Binds a member function to a type-erased callable and checks when a call goes through. A
 * Function combines a context object, a signature and an invoker, and compares the arguments with
 * the signature before it invokes. Calls that match reach the listener, while mismatches produce a
 * report and leave it untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/TestSupport.h"
#include "Base/modules/functionbinding/Function.h"
#include "Base/registration/Registration.h"

namespace {

using TestSupport::CaptureFd;

struct Listener {
  int calls = 0;
  float last = 0.0f;
  void LogicUpdate(float dt) {
    ++calls;
    last = dt;
  }
};

class Binding : public ::testing::Test {
 protected:
  void SetUp() override { RegisterAllTypes(); }
  Listener listener;
};

TEST_F(Binding, CallsTheBoundMethodOnTheContext) {
  Function f = Function::Bind<&Listener::LogicUpdate>();
  // Binding names only the method, so the object is supplied separately. It is held as a raw
  // pointer and must outlive the calls.
  f.m_context = Variable(GET_TYPE(void*), &listener);
  // The signature covers the float parameter alone; the object is not counted.
  EXPECT_EQ(1, f.m_sig.ArgCount());
  EXPECT_EQ(GET_TYPE(float), f.m_sig.GetArg(0));

  CaptureFd err(2);
  f(0.016f);
  f(0.5f);
  EXPECT_EQ("", err.Stop());
  EXPECT_EQ(2, listener.calls);
  EXPECT_EQ(0.5f, listener.last);
}

TEST_F(Binding, AFailedCheckReportsAndDoesNotCall) {
  Function bound = Function::Bind<&Listener::LogicUpdate>();
  bound.m_context = Variable(GET_TYPE(void*), &listener);

  struct Case {
    const char* what;
    Signature sig;
    const char* report;
  };
  // The signatures below point into these arrays, so they must stay alive as long as the
  // signatures are used.
  static const TypeInfo* const twoFloats[] = {GET_TYPE(float), GET_TYPE(float)};
  static const TypeInfo* const oneInt[] = {GET_TYPE(int)};
  Signature two;
  two.m_args = twoFloats;
  two.m_argCount = 2;
  Signature wrongType;
  wrongType.m_args = oneInt;
  wrongType.m_argCount = 1;

  const Case cases[] = {
      {"two arguments", two, "Base/modules/functionbinding/Function(631) : Wrong Overload!\n"},
      {"an int argument", wrongType,
       "Base/modules/functionbinding/Function(632) : Argument type error!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Context and invoker come from the working binding, so only the altered signature can cause
    // the refusal.
    Function f(bound.m_context, c.sig, bound.m_invoker);
    CaptureFd err(2);
    f(1.0f);
    EXPECT_EQ(c.report, err.Stop());
    EXPECT_EQ(0, listener.calls);
  }

  // Calling with a value of another type than the bound one is refused too.
  CaptureFd err(2);
  // An int is not converted to the float the method expects, since argument types must match
  // exactly.
  bound(3);
  EXPECT_EQ("Base/modules/functionbinding/Function(632) : Argument type error!\n", err.Stop());
  EXPECT_EQ(0, listener.calls);
}

}  // namespace
