/*
 * Rewrites a SPIR-V module so that its plain input and output variables have four components while
 * the shader's own arithmetic keeps the types it was written with. Run collects the variables to
 * widen, walks the function bodies once to check their uses, gives the variables new pointer
 * types, then walks again to rewrite. In that second walk each load is followed by code that cuts
 * the value down, and each store is preceded by code that fills it up. The two walks share one
 * routine, so what the first accepts is what the second handles.
 */
#include "compat/d3d11/internal/VaryingWidening.h"

#include <map>
#include <unordered_map>

namespace d3d11 {
namespace {

using Kind = SpirvModule::Kind;
using Instruction = SpirvInstruction;

class Widener {
 public:
  explicit Widener(SpirvModule& module) : m_module(module) {}
  bool Run(bool inputs, bool outputs, std::string* error);

 private:
  // The four-component form of a plain type (0 when it is not plain or
  // already has four components).
  uint32_t Wide(uint32_t type);
  bool IsPlain(uint32_t type) const;
  // Values between a type and its wide form; a narrowed value takes the id
  // `resultId` when it is given.
  uint32_t Narrow(uint32_t value, uint32_t type, std::vector<Instruction>& code, uint32_t resultId = 0);
  uint32_t Widen(uint32_t value, uint32_t type, std::vector<Instruction>& code);
  // Goes through the function bodies: first only to check that every use
  // of a widened varying is one the rewrite follows, then to rewrite.
  bool Walk(bool rewrite);

  SpirvModule& m_module;
  // Variables whose pointee is widened: the pointee's declared (narrow)
  // type, and how many indices down the plain value lies (1 in an array
  // over geometry-shader vertices). Access chains into them join while
  // walking.
  struct Widened {
    uint32_t type;
    uint32_t depth;
  };
  std::unordered_map<uint32_t, Widened> m_variables;
  // Holds 0 as well, for types already found to have no wide form.
  std::map<uint32_t, uint32_t> m_wideTypes;  // narrow type -> wide type
  std::string m_error;
};

// Accepts a 32-bit scalar or a vector of two or three of them: float3 passes, float4 fails on its
// count and a vector of 64-bit floats fails on its element.
bool Widener::IsPlain(uint32_t type) const {
  const SpirvModule::Type& t = m_module.TypeOf(type);
  if (t.kind == Kind::Int || t.kind == Kind::Float) return t.width == 32;
  if (t.kind == Kind::Vector) return t.count < 4 && IsPlain(t.element);
  return false;
}

// Answers from the cache first. This matters for arrays, since ArrayType makes a new id on each
// call and the variable, its access chains and its loads must all name the same wide type. A
// float3[3] becomes a float4[3]; an array of float4 gives 0.
uint32_t Widener::Wide(uint32_t type) {
  auto known = m_wideTypes.find(type);
  if (known != m_wideTypes.end()) return known->second;
  const SpirvModule::Type& t = m_module.TypeOf(type);
  uint32_t wide = 0;
  if (IsPlain(type)) {
    wide = m_module.VectorType(t.kind == Kind::Vector ? t.element : type, 4);
  } else if (t.kind == Kind::Array && t.count > 0 && IsPlain(t.element)) {
    uint32_t element = Wide(t.element);
    wide = m_module.ArrayType(element, t.count);
  }
  return m_wideTypes[type] = wide;
}

// Appends the instructions in dependency order: the parts of an array are extracted and narrowed
// before the construct that joins them. The type passed in is the declared one, not the wide one.
uint32_t Widener::Narrow(uint32_t value, uint32_t type, std::vector<Instruction>& code, uint32_t resultId) {
  const SpirvModule::Type& t = m_module.TypeOf(type);
  uint32_t result = resultId ? resultId : m_module.NewId();
  if (t.kind == Kind::Array) {
    std::vector<uint32_t> operands{type, result};
    for (uint32_t i = 0; i < t.count; ++i) {
      uint32_t wideElement = m_module.NewId();
      code.push_back({spv::OpCompositeExtract, {Wide(t.element), wideElement, value, i}});
      operands.push_back(Narrow(wideElement, t.element, code));
    }
    code.push_back({spv::OpCompositeConstruct, std::move(operands)});
  } else if (t.kind == Kind::Vector) {
    // OpVectorShuffle needs two source vectors, so the value is given twice, and indices below 4
    // pick from the first. A float2 uses indices 0 and 1.
    std::vector<uint32_t> operands{type, result, value, value};
    for (uint32_t c = 0; c < t.count; ++c) operands.push_back(c);
    code.push_back({spv::OpVectorShuffle, std::move(operands)});
  } else {
    code.push_back({spv::OpCompositeExtract, {type, result, value, 0}});
  }
  return result;
}

// The reverse of Narrow, always under a new id. An array is taken apart, each element widened, and
// the wide array built from the results.
uint32_t Widener::Widen(uint32_t value, uint32_t type, std::vector<Instruction>& code) {
  const SpirvModule::Type& t = m_module.TypeOf(type);
  uint32_t result = m_module.NewId();
  std::vector<uint32_t> operands{Wide(type), result};
  if (t.kind == Kind::Array) {
    for (uint32_t i = 0; i < t.count; ++i) {
      uint32_t element = m_module.NewId();
      code.push_back({spv::OpCompositeExtract, {t.element, element, value, i}});
      operands.push_back(Widen(element, t.element, code));
    }
  } else {
    uint32_t component = t.kind == Kind::Vector ? t.element : type;
    operands.push_back(value);
    // The value fills the first places and nulls the rest: a float2 is followed by two nulls, a
    // scalar by three.
    for (uint32_t c = t.kind == Kind::Vector ? t.count : 1; c < 4; ++c) operands.push_back(m_module.Null(component));
  }
  code.push_back({spv::OpCompositeConstruct, std::move(operands)});
  return result;
}

bool Widener::Walk(bool rewrite) {
  // A copy, because access chains are added during the walk. m_variables must keep only the
  // variables themselves, as Run goes through it to retype them, and each walk finds the chains
  // afresh.
  std::unordered_map<uint32_t, Widened> widened = m_variables;
  std::vector<Instruction> rewritten;
  bool inFunction = false;
  for (Instruction& inst : m_module.Instructions()) {
    if (inst.op == spv::OpFunction) inFunction = true;
    if (!inFunction) {
      if (rewrite) rewritten.push_back(std::move(inst));
      continue;
    }
    std::vector<uint32_t>& o = inst.operands;
    if ((inst.op == spv::OpAccessChain || inst.op == spv::OpInBoundsAccessChain) && o.size() >= 3 &&
        widened.count(o[2])) {
      // Indices down to the plain value point at its wide form; one more
      // goes into its components, which keep their places.
      Widened from = widened[o[2]];
      uint32_t indices = static_cast<uint32_t>(o.size() - 3);
      // For an array variable of depth 1, one index reaches an element, which is tracked with
      // depth 0 and gets a wide pointer type. A second index reaches a single component, whose
      // pointer type is the same in both forms, so that chain stays as it is and its loads and
      // stores need no change.
      if (indices <= from.depth) {
        uint32_t type = from.type;
        for (uint32_t i = 0; i < indices; ++i) type = m_module.TypeOf(type).element;
        widened[o[1]] = {type, from.depth - indices};
        if (rewrite) {
          const SpirvModule::Type& pointer = m_module.TypeOf(o[0]);
          o[0] = m_module.PointerType(static_cast<spv::StorageClass>(pointer.storage), Wide(type));
        }
      }
      if (rewrite) rewritten.push_back(std::move(inst));
      continue;
    }
    if (inst.op == spv::OpLoad && o.size() >= 3 && widened.count(o[2])) {
      if (rewrite) {
        uint32_t type = widened[o[2]].type;
        uint32_t wide = m_module.NewId();
        rewritten.push_back({spv::OpLoad, {Wide(type), wide, o[2]}});
        Narrow(wide, type, rewritten, o[1]);  // keeps the id its users know
      }
      continue;
    }
    if (inst.op == spv::OpStore && o.size() >= 2 && widened.count(o[0])) {
      if (rewrite) {
        // Widen appends its instructions first, so the wide value is defined before the store that
        // uses it.
        uint32_t wide = Widen(o[1], widened[o[0]].type, rewritten);
        rewritten.push_back({spv::OpStore, {o[0], wide}});
      }
      continue;
    }
    size_t first = 0;
    // Loads, stores and chains on widened pointers have already left the loop, so a tracked
    // pointer found here goes to some other instruction, which would still expect the narrow type.
    if (SpirvModule::PointerOperands(inst.op, &first))
      for (size_t i = first; i < o.size(); ++i)
        if (widened.count(o[i])) {
          m_error = "a varying is used other than by loads and stores";
          return false;
        }
    if (inst.op == spv::OpFunctionEnd) inFunction = false;
    if (rewrite) rewritten.push_back(std::move(inst));
  }
  // The old instructions were moved from one by one, so the list is replaced as a whole once the
  // walk is done.
  if (rewrite) m_module.Instructions() = std::move(rewritten);
  return true;
}

bool Widener::Run(bool inputs, bool outputs, std::string* error) {
  for (const Instruction& inst : m_module.Instructions()) {
    // SPIR-V declares module-level variables ahead of the functions, so nothing of interest
    // follows.
    if (inst.op == spv::OpFunction) break;
    if (inst.op != spv::OpVariable || inst.operands.size() < 3) continue;
    uint32_t storage = inst.operands[2], variable = inst.operands[1];
    if (!((inputs && storage == spv::StorageClassInput) || (outputs && storage == spv::StorageClassOutput))) continue;
    // Built-ins have types set by the graphics API and are not paired with another stage's
    // variables.
    if (m_module.HasDecoration(variable, spv::DecorationBuiltIn)) continue;
    uint32_t pointee = m_module.TypeOf(inst.operands[0]).element;
    if (!Wide(pointee)) continue;
    m_variables[variable] = {pointee, m_module.TypeOf(pointee).kind == Kind::Array ? 1u : 0u};
  }
  if (m_variables.empty()) return true;
  if (!Walk(false)) {
    if (error) *error = m_error;
    return false;
  }
  // Retyping waits until the checking walk has succeeded. The storage class is read from the old
  // pointer type and carried into the new one, as it is part of the pointer's type.
  for (const auto& [variable, widened] : m_variables) {
    uint32_t storage = m_module.TypeOf(m_module.ResultType(variable)).storage;
    m_module.SetVariableType(variable,
                             m_module.PointerType(static_cast<spv::StorageClass>(storage), Wide(widened.type)));
  }
  return Walk(true);
}

}  // namespace

bool WidenVaryings(SpirvModule& module, bool inputs, bool outputs, std::string* error) {
  Widener widener(module);
  return widener.Run(inputs, outputs, error);
}

}  // namespace d3d11
