#pragma once
// A bound function: a callable whose object, argument types and call routine
// are described through the type records, so code holding only a Function
// can call a method of any object. Hooks call it with one float, the dt.
//
//   Function f = Function::Bind<&Player::LogicUpdate>();   // void (float)
//   f.m_context = Variable(GET_TYPE(void*), player);
//   f(dt);
#include "Base/reflection/Reflection.h"
#include "Base/util/debug/ReportAssert.h"

// The argument description of a bound function.
struct Signature {
  const TypeInfo* m_ret = nullptr;          // return type (null: none); not read by a call
  const TypeInfo* const* m_args = nullptr;  // one record per argument
  const TypeInfo* m_context = nullptr;      // class of the bound method; not read by a call
  int m_argCount = 0;

  int ArgCount() const { return m_argCount; }
  const TypeInfo* GetArg(int index) const { return m_args[index]; }
};

class Function {
 public:
  // Unpacks the argument references and calls the bound code.
  using Invoker = void (*)(void* result, void* context, Variable* args, int argCount);

  Function() = default;
  Function(Variable context, Signature sig, Invoker invoker)
      : m_context(context), m_sig(sig), m_invoker(invoker) {}

  // Binds a member function of the form void (C::*)(float); the context's
  // data pointer is the object it is called on.
  template <auto Method>
  static Function Bind();

  // Calls with one argument; a wrong argument count or type is reported and
  // the bound code is not called.
  template <class A1>
  void operator()(A1 a1) const;

  Variable m_context;
  Signature m_sig;
  Invoker m_invoker = nullptr;
};

namespace functionbinding_detail {

template <class M>
struct MethodOf;
template <class C>
struct MethodOf<void (C::*)(float)> {
  using Class = C;
};

template <auto Method>
void InvokeFloatMethod(void*, void* context, Variable* args, int) {
  using C = typename MethodOf<decltype(Method)>::Class;
  if (!context || !args) return;
  (static_cast<C*>(context)->*Method)(args[0].GetValue<float>());
}

}  // namespace functionbinding_detail

template <auto Method>
Function Function::Bind() {
  using C = typename functionbinding_detail::MethodOf<decltype(Method)>::Class;
  static const TypeInfo* const args[1] = {GET_TYPE(float)};
  Signature sig;
  sig.m_ret = nullptr;  // returns nothing
  sig.m_args = args;
  sig.m_context = GET_TYPE(C);
  sig.m_argCount = 1;
  return Function(Variable(), sig, &functionbinding_detail::InvokeFloatMethod<Method>);
}

template <class A1>
void Function::operator()(A1 a1) const {
  if (m_sig.ArgCount() != 1) {
    ReportAssert("m_sig.ArgCount() != 1", "Base/modules/functionbinding/Function", 631,
                 "Wrong Overload!");
    return;
  }
  if (m_sig.GetArg(0) != GET_TYPE(A1)) {
    ReportAssert("m_sig.GetArg(0) != GET_TYPE(A1)", "Base/modules/functionbinding/Function", 632,
                 "Argument type error!");
    return;
  }
  if (!m_invoker) return;
  Variable args[1] = {Variable(GET_TYPE(A1), &a1)};
  m_invoker(nullptr, m_context.GetData(), args, m_sig.ArgCount());
}
