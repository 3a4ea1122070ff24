// Rewrites uniform blocks to Direct3D's register packing (see the header).
//
// Sections: Direct3D sizes and offsets; access chains into blocks, followed
// as byte addresses; loads, rebuilt from register words; the run.
#include "compat/d3d11/internal/ConstantBufferPacking.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "compat/d3d11/internal/SpirvModule.h"

namespace d3d11 {
namespace {

using Kind = SpirvModule::Kind;
using Type = SpirvModule::Type;
using Instruction = SpirvInstruction;

constexpr uint32_t kRegister = 16;
// Direct3D 11 gives a constant buffer at most 4096 registers.
constexpr uint32_t kMaxBufferBytes = 4096 * kRegister;

uint32_t RoundUpToRegister(uint32_t bytes) { return (bytes + kRegister - 1) / kRegister * kRegister; }

// How a matrix member is stored, in SPIR-V's terms (glslang swaps HLSL's
// row_major and column_major when it transposes HLSL matrices to SPIR-V).
enum class Major { Column, Row };

// Where a value lies in a block: a constant byte offset plus, for dynamic
// indices, the id of a run-time byte offset (a multiple of `dynamicAlign`,
// a power of two up to 16); `stride` is the distance between the
// components of a vector (16 for a column of a row-major matrix, whose
// components sit in consecutive registers).
struct Address {
  uint32_t constant = 0;
  uint32_t dynamic = 0;
  uint32_t dynamicAlign = kRegister;
  uint32_t stride = 4;
  // True when the register, and the place in it, are known up to the
  // whole registers the run-time offset adds.
  bool WholeRegisters() const { return !dynamic || dynamicAlign >= kRegister; }
};

// An access chain into a block, kept as a byte address instead of a
// pointer into the old block type.
struct BlockPointer {
  uint32_t variable = 0;
  uint32_t type = 0;
  Major major = Major::Column;
  Address at;
};

class Packer {
 public:
  explicit Packer(SpirvModule& module) : m_module(module) {}
  bool Run(std::string* error);

 private:
  static std::string TooLarge() { return "larger than " + std::to_string(kMaxBufferBytes) + " bytes"; }
  bool Fail(const std::string& why) {
    if (m_error.empty()) m_error = why;
    return false;
  }
  const Type& TypeOf(uint32_t id) const { return m_module.TypeOf(id); }
  uint32_t NewId() { return m_module.NewId(); }
  uint32_t UintType() { return m_module.UintType(); }
  uint32_t Uint(uint32_t value) { return m_module.Uint(value); }
  uint32_t UvecType(uint32_t components) { return m_module.VectorType(UintType(), components); }
  uint32_t RegisterPointerType() { return m_module.PointerType(spv::StorageClassUniform, UvecType(4)); }

  // Direct3D sizes and offsets.
  bool Size(uint32_t type, Major major, uint32_t* bytes);
  bool StructLayout(uint32_t type, const std::vector<uint32_t>** offsets, uint32_t* bytes);
  Major MemberMajor(uint32_t structType, uint32_t member) const {
    return m_module.MemberRowMajor(structType, member) ? Major::Row : Major::Column;
  }
  bool StartsRegister(uint32_t type) const {
    Kind k = TypeOf(type).kind;
    return k == Kind::Matrix || k == Kind::Array || k == Kind::Struct;
  }

  // Function bodies.
  bool RewriteFunctions();
  bool FollowAccessChain(const Instruction& chain, BlockPointer* out, std::vector<Instruction>& code);
  uint32_t AsUint(uint32_t id, std::vector<Instruction>& code);
  uint32_t Add(uint32_t dynamic, uint32_t id, std::vector<Instruction>& code);
  bool EmitLoad(const BlockPointer& from, uint32_t resultId, std::vector<Instruction>& code);
  bool EmitValue(uint32_t variable, uint32_t type, Major major, const Address& at, uint32_t resultId,
                 std::vector<Instruction>& code, uint32_t* value);
  uint32_t EmitWord(uint32_t variable, const Address& at, std::vector<Instruction>& code);
  uint32_t EmitRegister(uint32_t variable, const Address& at, std::vector<Instruction>& code);
  uint32_t RegisterIndex(const Address& at, std::vector<Instruction>& code);

  SpirvModule& m_module;
  // Uniform block variables, each with its register count.
  std::map<uint32_t, uint32_t> m_blockVariables;
  std::unordered_map<uint32_t, BlockPointer> m_pointers;  // access chains followed so far
  std::map<uint32_t, std::vector<uint32_t>> m_structOffsets;
  std::map<uint32_t, uint32_t> m_structSizes;
  // Registers loaded for the read being rebuilt: (run-time offset id,
  // register) -> the loaded uvec4.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_registers;
  std::string m_error;
};

// ----------------------------------------------- Direct3D sizes and offsets

bool Packer::Size(uint32_t id, Major major, uint32_t* bytes) {
  const Type& t = TypeOf(id);
  switch (t.kind) {
    case Kind::Int:
    case Kind::Float:
      if (t.width != 32) return Fail("a constant buffer holds a " + std::to_string(t.width) + "-bit value");
      *bytes = 4;
      return true;
    case Kind::Vector: {
      uint32_t component = 0;
      if (!Size(t.element, major, &component)) return false;
      *bytes = component * t.count;
      return true;
    }
    case Kind::Matrix: {
      // Stored by column: one register per column holding its rows; by
      // row: one register per row holding one component of every column.
      uint32_t rows = TypeOf(t.element).count, columns = t.count, scalar = 0;
      if (!Size(TypeOf(t.element).element, major, &scalar)) return false;
      *bytes = major == Major::Column ? (columns - 1) * kRegister + rows * scalar
                                      : (rows - 1) * kRegister + columns * scalar;
      return true;
    }
    case Kind::Array: {
      uint32_t element = 0;
      if (t.count == 0) return Fail("a constant buffer holds an array without a constant length");
      if (!Size(t.element, major, &element)) return false;
      uint64_t total = uint64_t{t.count - 1} * RoundUpToRegister(element) + element;
      if (total > kMaxBufferBytes) return Fail(TooLarge());
      *bytes = static_cast<uint32_t>(total);
      return true;
    }
    case Kind::Struct: {
      const std::vector<uint32_t>* offsets = nullptr;
      return StructLayout(id, &offsets, bytes);
    }
    case Kind::RuntimeArray:
      return Fail("a constant buffer holds an array without a length");
    default:
      return Fail("a constant buffer holds a value of a kind it cannot hold");
  }
}

// Members in order: a member starts where the last one ended unless it is
// an array, matrix or struct (next register) or would straddle a register
// boundary (next register). The struct's size is where its last member
// ends, not rounded up: what follows may share its last register.
bool Packer::StructLayout(uint32_t id, const std::vector<uint32_t>** offsets, uint32_t* bytes) {
  auto cached = m_structOffsets.find(id);
  if (cached != m_structOffsets.end()) {
    *offsets = &cached->second;
    *bytes = m_structSizes[id];
    return true;
  }
  const Type& t = TypeOf(id);
  std::vector<uint32_t> placed;
  uint32_t end = 0;
  for (uint32_t m = 0; m < t.members.size(); ++m) {
    uint32_t size = 0;
    if (!Size(t.members[m], MemberMajor(id, m), &size)) return false;
    uint32_t at = end;
    if (StartsRegister(t.members[m]) || (at % kRegister) + size > kRegister) at = RoundUpToRegister(at);
    placed.push_back(at);
    end = at + size;
    if (end > kMaxBufferBytes) return Fail(TooLarge());
  }
  m_structSizes[id] = end;
  auto& stored = m_structOffsets[id] = std::move(placed);
  *offsets = &stored;
  *bytes = end;
  return true;
}

// ------------------------------------------------------- function bodies

uint32_t Packer::AsUint(uint32_t id, std::vector<Instruction>& code) {
  const Type& t = TypeOf(m_module.ResultType(id));
  if (t.kind == Kind::Int && !t.isSigned && t.width == 32) return id;
  uint32_t result = NewId();
  code.push_back({spv::OpBitcast, {UintType(), result, id}});
  return result;
}

uint32_t Packer::Add(uint32_t dynamic, uint32_t id, std::vector<Instruction>& code) {
  if (!dynamic) return id;
  uint32_t sum = NewId();
  code.push_back({spv::OpIAdd, {UintType(), sum, dynamic, id}});
  return sum;
}

bool Packer::FollowAccessChain(const Instruction& chain, BlockPointer* out, std::vector<Instruction>& code) {
  const std::vector<uint32_t>& o = chain.operands;  // type, result, base, indices...
  for (size_t i = 3; i < o.size(); ++i) {
    const Type& t = TypeOf(out->type);
    uint32_t index = 0;
    bool isConstant = m_module.ConstantValue(o[i], &index);
    uint32_t stride = 0;  // per index step
    switch (t.kind) {
      case Kind::Struct: {
        if (!isConstant || index >= t.members.size()) return Fail("a struct member chosen at run time");
        const std::vector<uint32_t>* offsets = nullptr;
        uint32_t size = 0;
        if (!StructLayout(out->type, &offsets, &size)) return false;
        out->at.constant += (*offsets)[index];
        out->at.stride = 4;
        out->major = MemberMajor(out->type, index);
        out->type = t.members[index];
        continue;
      }
      case Kind::Array: {
        uint32_t element = 0;
        if (!Size(t.element, out->major, &element)) return false;
        stride = RoundUpToRegister(element);
        out->at.stride = 4;
        out->type = t.element;
        break;
      }
      case Kind::Matrix:
        stride = out->major == Major::Column ? kRegister : 4;
        out->at.stride = out->major == Major::Column ? 4 : kRegister;
        out->type = t.element;
        break;
      case Kind::Vector:
        stride = out->at.stride;
        out->type = t.element;
        break;
      default:
        return Fail("an access into a value that has no parts");
    }
    if (isConstant) {
      out->at.constant += index * stride;
    } else {
      uint32_t scaled = NewId();
      code.push_back({spv::OpIMul, {UintType(), scaled, AsUint(o[i], code), Uint(stride)}});
      out->at.dynamic = Add(out->at.dynamic, scaled, code);
      out->at.dynamicAlign = std::min(out->at.dynamicAlign, stride & (~stride + 1));
    }
  }
  return true;
}

// The index of the register holding byte `at`.
uint32_t Packer::RegisterIndex(const Address& at, std::vector<Instruction>& code) {
  uint32_t u = UintType();
  if (!at.dynamic) return Uint(at.constant / kRegister);
  uint32_t index = NewId();
  if (at.WholeRegisters()) {
    code.push_back({spv::OpShiftRightLogical, {u, index, at.dynamic, Uint(4)}});
    if (at.constant >= kRegister) index = Add(index, Uint(at.constant / kRegister), code);
  } else {
    uint32_t byte = at.constant ? Add(at.dynamic, Uint(at.constant), code) : at.dynamic;
    code.push_back({spv::OpShiftRightLogical, {u, index, byte, Uint(4)}});
  }
  return index;
}

// The register holding byte `at`, loaded once per read of a value where
// its place is known.
uint32_t Packer::EmitRegister(uint32_t variable, const Address& at, std::vector<Instruction>& code) {
  const std::pair<uint32_t, uint32_t> key{at.dynamic, at.constant / kRegister};
  if (at.WholeRegisters()) {
    auto cached = m_registers.find(key);
    if (cached != m_registers.end()) return cached->second;
  }
  uint32_t pointer = NewId();
  code.push_back({spv::OpAccessChain, {RegisterPointerType(), pointer, variable, Uint(0), RegisterIndex(at, code)}});
  uint32_t value = NewId();
  code.push_back({spv::OpLoad, {UvecType(4), value, pointer}});
  if (at.WholeRegisters()) m_registers[key] = value;
  return value;
}

// One 32-bit word of the block, as uint.
uint32_t Packer::EmitWord(uint32_t variable, const Address& at, std::vector<Instruction>& code) {
  uint32_t u = UintType();
  uint32_t value = NewId();
  if (at.WholeRegisters()) {
    // Straight to the word: its register and place are known.
    uint32_t pointer = NewId();
    code.push_back({spv::OpAccessChain, {m_module.PointerType(spv::StorageClassUniform, u), pointer, variable, Uint(0),
                                         RegisterIndex(at, code), Uint((at.constant % kRegister) / 4)}});
    code.push_back({spv::OpLoad, {u, value, pointer}});
  } else {
    uint32_t reg = EmitRegister(variable, at, code);
    uint32_t byte = at.constant ? Add(at.dynamic, Uint(at.constant), code) : at.dynamic;
    uint32_t word = NewId();
    code.push_back({spv::OpShiftRightLogical, {u, word, byte, Uint(2)}});
    uint32_t component = NewId();
    code.push_back({spv::OpBitwiseAnd, {u, component, word, Uint(3)}});
    code.push_back({spv::OpVectorExtractDynamic, {u, value, reg, component}});
  }
  return value;
}

// Builds a value of `type` from the block's words; the last instruction
// gets `resultId` when it is not 0.
bool Packer::EmitValue(uint32_t variable, uint32_t type, Major major, const Address& at, uint32_t resultId,
                       std::vector<Instruction>& code, uint32_t* value) {
  const Type& t = TypeOf(type);
  uint32_t result = resultId ? resultId : NewId();
  std::vector<uint32_t> parts;
  auto part = [&](uint32_t partType, Major partMajor, Address partAt) {
    uint32_t id = 0;
    if (!EmitValue(variable, partType, partMajor, partAt, 0, code, &id)) return false;
    parts.push_back(id);
    return true;
  };
  switch (t.kind) {
    case Kind::Int:
    case Kind::Float: {
      if (t.width != 32) return Fail("a constant buffer holds a " + std::to_string(t.width) + "-bit value");
      uint32_t word = EmitWord(variable, at, code);
      if (t.kind == Kind::Int && !t.isSigned) {
        // Already a uint: name the word itself.
        Instruction& last = code.back();
        last.operands[1] = result;
        *value = result;
        return true;
      }
      code.push_back({spv::OpBitcast, {type, result, word}});
      *value = result;
      return true;
    }
    case Kind::Vector: {
      const Type& component = TypeOf(t.element);
      if (at.stride == 4 && at.WholeRegisters() && component.width == 32) {
        // A vector never straddles a register: one load, one shuffle.
        uint32_t reg = EmitRegister(variable, at, code);
        uint32_t first = (at.constant % kRegister) / 4;
        bool isUint = component.kind == Kind::Int && !component.isSigned;
        uint32_t words = isUint ? result : NewId();
        std::vector<uint32_t> operands{UvecType(t.count), words, reg, reg};
        for (uint32_t c = 0; c < t.count; ++c) operands.push_back(first + c);
        code.push_back({spv::OpVectorShuffle, std::move(operands)});
        if (!isUint) code.push_back({spv::OpBitcast, {type, result, words}});
        *value = result;
        return true;
      }
      for (uint32_t c = 0; c < t.count; ++c) {
        Address a = at;
        a.constant += c * at.stride;
        if (!part(t.element, major, a)) return false;
      }
      break;
    }
    case Kind::Matrix: {
      bool byColumn = major == Major::Column;
      for (uint32_t c = 0; c < t.count; ++c) {
        Address a = at;
        a.constant += c * (byColumn ? kRegister : 4);
        a.stride = byColumn ? 4 : kRegister;
        if (!part(t.element, major, a)) return false;
      }
      break;
    }
    case Kind::Array: {
      uint32_t element = 0;
      if (!Size(t.element, major, &element)) return false;
      for (uint32_t i = 0; i < t.count; ++i) {
        Address a = at;
        a.constant += i * RoundUpToRegister(element);
        a.stride = 4;
        if (!part(t.element, major, a)) return false;
      }
      break;
    }
    case Kind::Struct: {
      const std::vector<uint32_t>* offsets = nullptr;
      uint32_t size = 0;
      if (!StructLayout(type, &offsets, &size)) return false;
      for (uint32_t m = 0; m < t.members.size(); ++m) {
        Address a = at;
        a.constant += (*offsets)[m];
        a.stride = 4;
        if (!part(t.members[m], MemberMajor(type, m), a)) return false;
      }
      break;
    }
    default:
      return Fail("a constant buffer holds a value of a kind it cannot hold");
  }
  std::vector<uint32_t> operands{type, result};
  operands.insert(operands.end(), parts.begin(), parts.end());
  code.push_back({spv::OpCompositeConstruct, std::move(operands)});
  *value = result;
  return true;
}

bool Packer::EmitLoad(const BlockPointer& from, uint32_t resultId, std::vector<Instruction>& code) {
  m_registers.clear();
  uint32_t value = 0;
  return EmitValue(from.variable, from.type, from.major, from.at, resultId, code, &value);
}

bool Packer::RewriteFunctions() {
  std::vector<Instruction> rewritten;
  bool inFunction = false;
  for (Instruction& inst : m_module.Instructions()) {
    if (inst.op == spv::OpFunction) inFunction = true;
    if (!inFunction) {
      rewritten.push_back(std::move(inst));
      continue;
    }
    const std::vector<uint32_t>& o = inst.operands;
    if ((inst.op == spv::OpAccessChain || inst.op == spv::OpInBoundsAccessChain) && o.size() >= 3) {
      BlockPointer pointer;
      auto known = m_pointers.find(o[2]);
      if (known != m_pointers.end()) {
        pointer = known->second;
      } else if (m_blockVariables.count(o[2])) {
        pointer.variable = o[2];
        pointer.type = TypeOf(m_module.ResultType(o[2])).element;
      } else {
        rewritten.push_back(std::move(inst));
        continue;
      }
      if (!FollowAccessChain(inst, &pointer, rewritten)) return false;
      m_pointers[o[1]] = pointer;
      continue;
    }
    if (inst.op == spv::OpLoad && o.size() >= 3) {
      auto known = m_pointers.find(o[2]);
      BlockPointer whole;
      if (known == m_pointers.end() && m_blockVariables.count(o[2])) {
        whole.variable = o[2];
        whole.type = TypeOf(m_module.ResultType(o[2])).element;
        known = m_pointers.emplace(o[2], whole).first;
      }
      if (known != m_pointers.end()) {
        if (!EmitLoad(known->second, o[1], rewritten)) return false;
        continue;
      }
    }
    size_t first = 0;
    if (SpirvModule::PointerOperands(inst.op, &first))
      for (size_t i = first; i < o.size(); ++i)
        if (m_pointers.count(o[i]) || m_blockVariables.count(o[i]))
          return Fail("a constant buffer is used other than by reading its members");
    if (inst.op == spv::OpFunctionEnd) inFunction = false;
    rewritten.push_back(std::move(inst));
  }
  m_module.Instructions() = std::move(rewritten);
  return true;
}

// ------------------------------------------------------------------ the run

bool Packer::Run(std::string* error) {
  auto done = [&](bool ok) {
    if (!ok && error) *error = m_error.empty() ? "constant buffer layout failed" : m_error;
    return ok;
  };

  // Uniform block variables and their Direct3D sizes.
  for (const Instruction& inst : m_module.Instructions()) {
    if (inst.op != spv::OpVariable || inst.operands.size() < 3 || inst.operands[2] != spv::StorageClassUniform)
      continue;
    uint32_t block = TypeOf(inst.operands[0]).element;
    if (!m_module.HasDecoration(block, spv::DecorationBlock)) continue;
    const std::vector<uint32_t>* offsets = nullptr;
    uint32_t bytes = 0;
    if (!StructLayout(block, &offsets, &bytes)) {
      m_error = "constant buffer " + m_module.NameOf(block) + ": " + m_error;
      return done(false);
    }
    m_blockVariables[inst.operands[1]] = std::max(1u, RoundUpToRegister(bytes) / kRegister);
  }
  if (m_blockVariables.empty()) return done(true);

  // Each block becomes struct { uvec4 registers[n]; }, keeping its name.
  for (const auto& [variable, registers] : m_blockVariables) {
    uint32_t oldBlock = TypeOf(m_module.ResultType(variable)).element;
    uint32_t array = m_module.ArrayType(UvecType(4), registers);
    uint32_t block = m_module.StructType({array});
    m_module.AddDecoration({array, spv::DecorationArrayStride, kRegister});
    m_module.AddDecoration({block, spv::DecorationBlock});
    m_module.AddMemberDecoration({block, 0, spv::DecorationOffset, 0});
    std::string name = m_module.NameOf(oldBlock);
    if (name[0] != '%') m_module.AddName(block, name);
    m_module.SetVariableType(variable, m_module.PointerType(spv::StorageClassUniform, block));
  }
  return done(RewriteFunctions());
}

}  // namespace

bool PackConstantBuffers(SpirvModule& module, std::string* error) {
  Packer packer(module);
  return packer.Run(error);
}

}  // namespace d3d11
