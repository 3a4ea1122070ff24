// Rewrites uniform blocks to Direct3D's register packing (see the header).
//
// Sections: module parsing; Direct3D sizes and offsets; the new declarations
// (register array, constants); access chains into blocks, followed as byte
// addresses; loads, rebuilt from register words; putting the module back.
#define SPV_ENABLE_UTILITY_CODE 1
#include <spirv_cross/spirv.hpp>

#include "compat/d3d11/ConstantBufferPacking.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

namespace d3d11 {
namespace {

constexpr uint32_t kRegister = 16;
// Direct3D 11 gives a constant buffer at most 4096 registers.
constexpr uint32_t kMaxBufferBytes = 4096 * kRegister;
constexpr uint32_t kHeaderWords = 5;

uint32_t RoundUpToRegister(uint32_t bytes) { return (bytes + kRegister - 1) / kRegister * kRegister; }

struct Instruction {
  spv::Op op;
  std::vector<uint32_t> operands;  // the words after the opcode word
};

enum class Kind { Other, Bool, Int, Float, Vector, Matrix, Array, RuntimeArray, Struct, Pointer };

struct Type {
  Kind kind = Kind::Other;
  uint32_t width = 0;         // Int, Float
  bool isSigned = false;      // Int
  uint32_t element = 0;       // Vector: component; Matrix: column; Array: element; Pointer: pointee
  uint32_t count = 0;         // Vector: components; Matrix: columns; Array: length
  std::vector<uint32_t> members;  // Struct
  uint32_t storage = 0;       // Pointer
};

// How a matrix member is stored, in SPIR-V's terms (glslang swaps HLSL's
// row_major and column_major when it transposes HLSL matrices to SPIR-V).
enum class Major { Column, Row };

// Where a value lies in a block: a constant byte offset plus, for dynamic
// indices, the id of a run-time byte offset; `stride` is the distance
// between the components of a vector (16 for a column of a row-major
// matrix, whose components sit in consecutive registers).
struct Address {
  uint32_t constant = 0;
  uint32_t dynamic = 0;
  uint32_t stride = 4;
};

// An access chain into a block, kept as a byte address instead of a
// pointer into the old block type.
struct BlockPointer {
  uint32_t variable = 0;
  uint32_t type = 0;
  Major major = Major::Column;
  Address at;
};

bool IsTypeDeclaration(spv::Op op) {
  switch (op) {
    case spv::OpTypeVoid: case spv::OpTypeBool: case spv::OpTypeInt: case spv::OpTypeFloat:
    case spv::OpTypeVector: case spv::OpTypeMatrix: case spv::OpTypeImage: case spv::OpTypeSampler:
    case spv::OpTypeSampledImage: case spv::OpTypeArray: case spv::OpTypeRuntimeArray: case spv::OpTypeStruct:
    case spv::OpTypeOpaque: case spv::OpTypePointer: case spv::OpTypeFunction: case spv::OpTypeForwardPointer:
    case spv::OpConstantTrue: case spv::OpConstantFalse: case spv::OpConstant: case spv::OpConstantComposite:
    case spv::OpConstantSampler: case spv::OpConstantNull: case spv::OpSpecConstantTrue:
    case spv::OpSpecConstantFalse: case spv::OpSpecConstant: case spv::OpSpecConstantComposite:
    case spv::OpSpecConstantOp: case spv::OpVariable: case spv::OpUndef:
      return true;
    default:
      return false;
  }
}

bool IsAnnotation(spv::Op op) {
  return op == spv::OpDecorate || op == spv::OpMemberDecorate || op == spv::OpDecorationGroup ||
         op == spv::OpGroupDecorate || op == spv::OpGroupMemberDecorate || op == spv::OpDecorateId ||
         op == spv::OpDecorateString || op == spv::OpMemberDecorateString;
}

bool IsDebugName(spv::Op op) {
  return op == spv::OpString || op == spv::OpSourceExtension || op == spv::OpSource ||
         op == spv::OpSourceContinued || op == spv::OpName || op == spv::OpMemberName || op == spv::OpModuleProcessed;
}

class Packer {
 public:
  bool Run(std::vector<uint32_t>& words, std::string* error);

 private:
  // ------------------------------------------------------------ parsing
  bool Parse(const std::vector<uint32_t>& words);
  static std::string TooLarge() { return "larger than " + std::to_string(kMaxBufferBytes) + " bytes"; }
  bool Fail(const std::string& why) {
    if (m_error.empty()) m_error = why;
    return false;
  }
  std::string NameOf(uint32_t id) const {
    auto it = m_names.find(id);
    return it == m_names.end() || it->second.empty() ? "%" + std::to_string(id) : it->second;
  }

  // ------------------------------------------- Direct3D sizes and offsets
  bool Size(uint32_t type, Major major, uint32_t* bytes);
  bool StructLayout(uint32_t type, const std::vector<uint32_t>** offsets, uint32_t* bytes);
  Major MemberMajor(uint32_t structType, uint32_t member) const;
  bool StartsRegister(uint32_t type) const {
    Kind k = TypeOf(type).kind;
    return k == Kind::Matrix || k == Kind::Array || k == Kind::Struct;
  }
  const Type& TypeOf(uint32_t id) const {
    static const Type kNone;
    auto it = m_types.find(id);
    return it == m_types.end() ? kNone : it->second;
  }

  // ----------------------------------------------------- new declarations
  uint32_t NewId() { return m_bound++; }
  uint32_t UintType();
  uint32_t Uvec4Type();
  uint32_t RegisterPointerType();
  uint32_t Uint(uint32_t value);

  // ------------------------------------------------------ function bodies
  bool RewriteFunctions();
  bool FollowAccessChain(const Instruction& chain, BlockPointer* out, std::vector<Instruction>& code);
  uint32_t AsUint(uint32_t id, std::vector<Instruction>& code);
  uint32_t Add(uint32_t dynamic, uint32_t id, std::vector<Instruction>& code);
  bool EmitLoad(const BlockPointer& from, uint32_t resultId, std::vector<Instruction>& code);
  bool EmitValue(uint32_t variable, uint32_t type, Major major, const Address& at, uint32_t resultId,
                 std::vector<Instruction>& code, uint32_t* value);
  uint32_t EmitWord(uint32_t variable, const Address& at, std::vector<Instruction>& code);

  // ----------------------------------------------------------- the module
  std::vector<uint32_t> m_header;
  std::vector<Instruction> m_instructions;
  uint32_t m_bound = 0;

  std::unordered_map<uint32_t, Type> m_types;
  std::unordered_map<uint32_t, uint32_t> m_constants;    // 32-bit integer constants
  std::unordered_map<uint32_t, uint32_t> m_resultTypes;  // id -> its type
  std::unordered_map<uint32_t, std::string> m_names;
  std::set<uint32_t> m_blocks;                           // struct types decorated Block
  std::map<std::pair<uint32_t, uint32_t>, Major> m_memberMajor;

  // One entry per uniform block variable: its new register count.
  std::map<uint32_t, uint32_t> m_blockVariables;
  std::unordered_map<uint32_t, BlockPointer> m_pointers;  // access chains followed so far

  std::map<uint32_t, std::vector<uint32_t>> m_structOffsets;
  std::map<uint32_t, uint32_t> m_structSizes;

  std::vector<Instruction> m_newNames, m_newAnnotations, m_newTypes;
  uint32_t m_uint = 0, m_uvec4 = 0, m_registerPointer = 0;
  std::map<uint32_t, uint32_t> m_uintConstants;
  std::string m_error;
};

// ------------------------------------------------------------------ parsing

bool Packer::Parse(const std::vector<uint32_t>& words) {
  if (words.size() < kHeaderWords || words[0] != spv::MagicNumber) return Fail("not SPIR-V code");
  m_header.assign(words.begin(), words.begin() + kHeaderWords);
  m_bound = words[3];
  for (size_t at = kHeaderWords; at < words.size();) {
    uint32_t count = words[at] >> 16;
    if (count == 0 || at + count > words.size()) return Fail("truncated SPIR-V code");
    Instruction inst{static_cast<spv::Op>(words[at] & 0xFFFFu),
                     std::vector<uint32_t>(words.begin() + static_cast<long>(at) + 1,
                                           words.begin() + static_cast<long>(at + count))};
    at += count;
    const std::vector<uint32_t>& o = inst.operands;
    bool hasResult = false, hasType = false;
    spv::HasResultAndType(inst.op, &hasResult, &hasType);
    if (hasResult && hasType && o.size() >= 2) m_resultTypes[o[1]] = o[0];
    Type t;
    switch (inst.op) {
      case spv::OpName:
        if (!o.empty()) {
          const char* text = reinterpret_cast<const char*>(o.data() + 1);
          m_names[o[0]] = std::string(text, strnlen(text, (o.size() - 1) * 4));
        }
        break;
      case spv::OpDecorate:
        if (o.size() >= 2 && o[1] == spv::DecorationBlock) m_blocks.insert(o[0]);
        break;
      case spv::OpMemberDecorate:
        if (o.size() >= 3 && (o[2] == spv::DecorationRowMajor || o[2] == spv::DecorationColMajor))
          m_memberMajor[{o[0], o[1]}] = o[2] == spv::DecorationRowMajor ? Major::Row : Major::Column;
        break;
      case spv::OpTypeBool: t.kind = Kind::Bool; m_types[o[0]] = t; break;
      case spv::OpTypeInt:
        t.kind = Kind::Int; t.width = o[1]; t.isSigned = o[2] != 0; m_types[o[0]] = t;
        break;
      case spv::OpTypeFloat: t.kind = Kind::Float; t.width = o[1]; m_types[o[0]] = t; break;
      case spv::OpTypeVector: t.kind = Kind::Vector; t.element = o[1]; t.count = o[2]; m_types[o[0]] = t; break;
      case spv::OpTypeMatrix: t.kind = Kind::Matrix; t.element = o[1]; t.count = o[2]; m_types[o[0]] = t; break;
      case spv::OpTypeArray: t.kind = Kind::Array; t.element = o[1]; t.count = o[2]; m_types[o[0]] = t; break;
      case spv::OpTypeRuntimeArray: t.kind = Kind::RuntimeArray; t.element = o[1]; m_types[o[0]] = t; break;
      case spv::OpTypeStruct:
        t.kind = Kind::Struct; t.members.assign(o.begin() + 1, o.end()); m_types[o[0]] = t;
        break;
      case spv::OpTypePointer:
        t.kind = Kind::Pointer; t.storage = o[1]; t.element = o[2]; m_types[o[0]] = t;
        break;
      case spv::OpConstant:
        if (o.size() == 3) m_constants[o[1]] = o[2];
        break;
      default:
        break;
    }
    m_instructions.push_back(std::move(inst));
  }
  // Array lengths are constants: replace the id by its value.
  for (auto& [id, type] : m_types)
    if (type.kind == Kind::Array) {
      auto it = m_constants.find(type.count);
      if (it == m_constants.end()) return Fail("an array in a constant buffer has no constant length");
      type.count = it->second;
    }
  return true;
}

// ----------------------------------------------- Direct3D sizes and offsets

Major Packer::MemberMajor(uint32_t structType, uint32_t member) const {
  auto it = m_memberMajor.find({structType, member});
  return it == m_memberMajor.end() ? Major::Column : it->second;
}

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
      if (t.count == 0) return Fail("a constant buffer holds an array of no elements");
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

// ------------------------------------------------------- new declarations

uint32_t Packer::UintType() {
  if (m_uint) return m_uint;
  for (const auto& [id, t] : m_types)
    if (t.kind == Kind::Int && t.width == 32 && !t.isSigned) return m_uint = id;
  m_uint = NewId();
  m_newTypes.push_back({spv::OpTypeInt, {m_uint, 32, 0}});
  return m_uint;
}

uint32_t Packer::Uvec4Type() {
  if (m_uvec4) return m_uvec4;
  uint32_t u = UintType();
  for (const auto& [id, t] : m_types)
    if (t.kind == Kind::Vector && t.element == u && t.count == 4) return m_uvec4 = id;
  m_uvec4 = NewId();
  m_newTypes.push_back({spv::OpTypeVector, {m_uvec4, u, 4}});
  return m_uvec4;
}

uint32_t Packer::RegisterPointerType() {
  if (m_registerPointer) return m_registerPointer;
  uint32_t v = Uvec4Type();
  m_registerPointer = NewId();
  m_newTypes.push_back({spv::OpTypePointer, {m_registerPointer, spv::StorageClassUniform, v}});
  return m_registerPointer;
}

uint32_t Packer::Uint(uint32_t value) {
  auto it = m_uintConstants.find(value);
  if (it != m_uintConstants.end()) return it->second;
  uint32_t type = UintType();
  uint32_t id = NewId();
  m_newTypes.push_back({spv::OpConstant, {type, id, value}});
  m_uintConstants[value] = id;
  return id;
}

// ------------------------------------------------------- function bodies

uint32_t Packer::AsUint(uint32_t id, std::vector<Instruction>& code) {
  auto type = m_resultTypes.find(id);
  const Type& t = TypeOf(type == m_resultTypes.end() ? 0 : type->second);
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
    auto constant = m_constants.find(o[i]);
    bool isConstant = constant != m_constants.end();
    uint32_t index = isConstant ? constant->second : 0;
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
    }
  }
  return true;
}

// One 32-bit word of the block, as uint.
uint32_t Packer::EmitWord(uint32_t variable, const Address& at, std::vector<Instruction>& code) {
  uint32_t u = UintType();
  uint32_t reg, component = 0;
  bool constantComponent = !at.dynamic;
  if (!at.dynamic) {
    reg = Uint(at.constant / kRegister);
    component = (at.constant % kRegister) / 4;
  } else {
    uint32_t byte = at.dynamic;
    if (at.constant) byte = Add(at.dynamic, Uint(at.constant), code);
    reg = NewId();
    code.push_back({spv::OpShiftRightLogical, {u, reg, byte, Uint(4)}});
    uint32_t word = NewId();
    code.push_back({spv::OpShiftRightLogical, {u, word, byte, Uint(2)}});
    component = NewId();
    code.push_back({spv::OpBitwiseAnd, {u, component, word, Uint(3)}});
  }
  uint32_t pointer = NewId();
  code.push_back({spv::OpAccessChain, {RegisterPointerType(), pointer, variable, Uint(0), reg}});
  uint32_t registerValue = NewId();
  code.push_back({spv::OpLoad, {Uvec4Type(), registerValue, pointer}});
  uint32_t value = NewId();
  if (constantComponent)
    code.push_back({spv::OpCompositeExtract, {u, value, registerValue, component}});
  else
    code.push_back({spv::OpVectorExtractDynamic, {u, value, registerValue, component}});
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
    case Kind::Vector:
      for (uint32_t c = 0; c < t.count; ++c) {
        Address a = at;
        a.constant += c * at.stride;
        if (!part(t.element, major, a)) return false;
      }
      break;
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
  uint32_t value = 0;
  return EmitValue(from.variable, from.type, from.major, from.at, resultId, code, &value);
}

// Instructions that may take a pointer: none of them may take a pointer
// into a block once the block's type is gone.
bool TakesPointer(spv::Op op, size_t* first) {
  switch (op) {
    case spv::OpStore: case spv::OpCopyMemory: case spv::OpCopyMemorySized: case spv::OpArrayLength:
      *first = 0;
      return true;
    case spv::OpPtrAccessChain: case spv::OpInBoundsPtrAccessChain: case spv::OpCopyObject: case spv::OpPhi:
    case spv::OpSelect: case spv::OpFunctionCall: case spv::OpImageTexelPointer: case spv::OpAtomicLoad:
    case spv::OpAtomicStore: case spv::OpAtomicExchange: case spv::OpAtomicCompareExchange:
    case spv::OpAtomicIIncrement: case spv::OpAtomicIDecrement: case spv::OpAtomicIAdd: case spv::OpAtomicISub:
    case spv::OpAtomicSMin: case spv::OpAtomicUMin: case spv::OpAtomicSMax: case spv::OpAtomicUMax:
    case spv::OpAtomicAnd: case spv::OpAtomicOr: case spv::OpAtomicXor:
      *first = 2;
      return true;
    default:
      return false;
  }
}

bool Packer::RewriteFunctions() {
  std::vector<Instruction> rewritten;
  bool inFunction = false;
  for (Instruction& inst : m_instructions) {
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
        pointer.type = TypeOf(m_resultTypes[o[2]]).element;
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
        whole.type = TypeOf(m_resultTypes[o[2]]).element;
        known = m_pointers.emplace(o[2], whole).first;
      }
      if (known != m_pointers.end()) {
        if (!EmitLoad(known->second, o[1], rewritten)) return false;
        continue;
      }
    }
    size_t first = 0;
    if (TakesPointer(inst.op, &first))
      for (size_t i = first; i < o.size(); ++i)
        if (m_pointers.count(o[i]) || m_blockVariables.count(o[i]))
          return Fail("a constant buffer is used other than by reading its members");
    if (inst.op == spv::OpFunctionEnd) inFunction = false;
    rewritten.push_back(std::move(inst));
  }
  m_instructions = std::move(rewritten);
  return true;
}

// ------------------------------------------------------------------ the run

bool Packer::Run(std::vector<uint32_t>& words, std::string* error) {
  auto done = [&](bool ok) {
    if (!ok && error) *error = m_error.empty() ? "constant buffer layout failed" : m_error;
    return ok;
  };
  if (!Parse(words)) return done(false);

  // Uniform block variables and their Direct3D sizes.
  for (const Instruction& inst : m_instructions) {
    if (inst.op != spv::OpVariable || inst.operands.size() < 3 || inst.operands[2] != spv::StorageClassUniform)
      continue;
    uint32_t block = TypeOf(inst.operands[0]).element;
    if (!m_blocks.count(block)) continue;
    const std::vector<uint32_t>* offsets = nullptr;
    uint32_t bytes = 0;
    if (!StructLayout(block, &offsets, &bytes)) {
      m_error = "constant buffer " + NameOf(block) + ": " + m_error;
      return done(false);
    }
    m_blockVariables[inst.operands[1]] = std::max(1u, RoundUpToRegister(bytes) / kRegister);
  }
  if (m_blockVariables.empty()) return done(true);

  // The register array type of every block: struct { uvec4 registers[n]; }.
  std::map<uint32_t, uint32_t> newPointerTypes;  // variable -> pointer to its new block type
  for (const auto& [variable, registers] : m_blockVariables) {
    uint32_t array = NewId(), block = NewId(), pointer = NewId();
    m_newTypes.push_back({spv::OpTypeArray, {array, Uvec4Type(), Uint(registers)}});
    m_newTypes.push_back({spv::OpTypeStruct, {block, array}});
    m_newTypes.push_back({spv::OpTypePointer, {pointer, spv::StorageClassUniform, block}});
    m_newAnnotations.push_back({spv::OpDecorate, {array, spv::DecorationArrayStride, kRegister}});
    m_newAnnotations.push_back({spv::OpDecorate, {block, spv::DecorationBlock}});
    m_newAnnotations.push_back({spv::OpMemberDecorate, {block, 0, spv::DecorationOffset, 0}});
    // The block keeps the buffer's name; its only member is the registers.
    std::string name = NameOf(TypeOf(m_resultTypes[variable]).element);
    if (name[0] != '%') {
      std::vector<uint32_t> text((name.size() + 4) / 4, 0);
      std::memcpy(text.data(), name.data(), name.size());
      std::vector<uint32_t> operands{block};
      operands.insert(operands.end(), text.begin(), text.end());
      m_newNames.push_back({spv::OpName, std::move(operands)});
    }
    newPointerTypes[variable] = pointer;
  }
  // Reads in function bodies (this may add constants).
  if (!RewriteFunctions()) return done(false);

  // Put the module back: new names after the old ones, new decorations
  // after the old ones, new types and the block variables (moved, with
  // their new types) after every old global declaration.
  std::vector<Instruction> moved;
  std::vector<Instruction> out;
  bool namesPlaced = false, annotationsPlaced = false, typesPlaced = false;
  for (Instruction& inst : m_instructions) {
    bool function = inst.op == spv::OpFunction;
    if (!namesPlaced && !IsDebugName(inst.op) &&
        (IsAnnotation(inst.op) || IsTypeDeclaration(inst.op) || function)) {
      for (Instruction& n : m_newNames) out.push_back(std::move(n));
      namesPlaced = true;
    }
    if (!annotationsPlaced && (IsTypeDeclaration(inst.op) || function)) {
      for (Instruction& a : m_newAnnotations) out.push_back(std::move(a));
      annotationsPlaced = true;
    }
    if (!typesPlaced && function) {
      for (Instruction& t : m_newTypes) out.push_back(std::move(t));
      for (Instruction& v : moved) out.push_back(std::move(v));
      typesPlaced = true;
    }
    if (inst.op == spv::OpVariable && inst.operands.size() >= 3 && m_blockVariables.count(inst.operands[1])) {
      inst.operands[0] = newPointerTypes[inst.operands[1]];
      moved.push_back(std::move(inst));
      continue;
    }
    out.push_back(std::move(inst));
  }
  if (!typesPlaced) return done(Fail("SPIR-V code without functions"));

  m_header[3] = m_bound;
  words = m_header;
  for (const Instruction& inst : out) {
    words.push_back(static_cast<uint32_t>(inst.operands.size() + 1) << 16 | static_cast<uint32_t>(inst.op));
    words.insert(words.end(), inst.operands.begin(), inst.operands.end());
  }
  return done(true);
}

}  // namespace

bool PackConstantBuffers(std::vector<uint32_t>& words, std::string* error) {
  Packer packer;
  return packer.Run(words, error);
}

}  // namespace d3d11
