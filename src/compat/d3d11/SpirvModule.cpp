// The utility part of the SPIR-V header (which opcodes have results).
#define SPV_ENABLE_UTILITY_CODE 1
#include "compat/d3d11/internal/SpirvModule.h"

#include <cstring>

namespace d3d11 {
namespace {

// The words before the first instruction: magic number, version, generator, id bound and schema.
// Parse keeps them whole and Words changes only the bound, at index 3.
constexpr size_t kHeaderWords = 5;

// Covers the section of types, constants and global variables that stands before the first
// function. Words takes the first such instruction as the sign that the names and annotations are
// over. OpVariable and OpUndef also occur inside functions, but by then that section has been
// passed.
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

// SPIR-V wants decorations after the debug names and before the types, so the first of these marks
// the last place where a new name may go.
bool IsAnnotation(spv::Op op) {
  return op == spv::OpDecorate || op == spv::OpMemberDecorate || op == spv::OpDecorationGroup ||
         op == spv::OpGroupDecorate || op == spv::OpGroupMemberDecorate || op == spv::OpDecorateId ||
         op == spv::OpDecorateString || op == spv::OpMemberDecorateString;
}

bool IsDebugName(spv::Op op) {
  return op == spv::OpString || op == spv::OpSourceExtension || op == spv::OpSource ||
         op == spv::OpSourceContinued || op == spv::OpName || op == spv::OpMemberName || op == spv::OpModuleProcessed;
}

}  // namespace

// Splits the word stream into instructions and, in the same pass, fills the lookup tables for
// names, decorations, types and constants. Every instruction is kept, including those no table
// records, so Words can write them back. A false return can leave the tables partly filled;
// `error` may be null.
bool SpirvModule::Parse(const std::vector<uint32_t>& words, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (words.size() < kHeaderWords || words[0] != spv::MagicNumber) return fail("not SPIR-V code");
  m_header.assign(words.begin(), words.begin() + kHeaderWords);
  // Ids in the module are all below the bound, so numbering new ones from here cannot collide with
  // old ones.
  m_bound = words[3];
  for (size_t at = kHeaderWords; at < words.size();) {
    uint32_t count = words[at] >> 16;
    // The word count includes the opcode word itself. A count of zero would keep the loop at the
    // same place for ever, and one past the end would make the copy below read beyond the vector.
    if (count == 0 || at + count > words.size()) return fail("truncated SPIR-V code");
    SpirvInstruction inst{static_cast<spv::Op>(words[at] & 0xFFFFu),
                          std::vector<uint32_t>(words.begin() + static_cast<long>(at) + 1,
                                                words.begin() + static_cast<long>(at + count))};
    at += count;
    const std::vector<uint32_t>& o = inst.operands;
    bool hasResult = false, hasType = false;
    spv::HasResultAndType(inst.op, &hasResult, &hasType);
    // Where an instruction has both, the type id comes first and the result id second.
    if (hasResult && hasType && o.size() >= 2) m_resultTypes[o[1]] = o[0];
    Type t;
    switch (inst.op) {
      case spv::OpName:
        if (!o.empty()) {
          const char* text = reinterpret_cast<const char*>(o.data() + 1);
          // The string is zero-terminated and padded to whole words, so the length is capped at
          // the operand bytes: with three operands the text has at most 8 bytes.
          m_names[o[0]] = std::string(text, strnlen(text, (o.size() - 1) * 4));
        }
        break;
      case spv::OpDecorate:
        // Only the presence of a decoration is recorded. Its values, such as a location number,
        // remain in the instruction.
        if (o.size() >= 2) m_decorations.insert({o[0], o[1]});
        break;
      case spv::OpMemberDecorate:
        // Of the member decorations only the matrix order is looked up later, so the others pass
        // through without an entry.
        if (o.size() >= 3 && (o[2] == spv::DecorationRowMajor || o[2] == spv::DecorationColMajor))
          m_memberRowMajor[{o[0], o[1]}] = o[2] == spv::DecorationRowMajor;
        break;
      case spv::OpTypeBool: t.kind = Kind::Bool; m_types[o[0]] = t; break;
      case spv::OpTypeInt:
        t.kind = Kind::Int; t.width = o[1]; t.isSigned = o[2] != 0; m_types[o[0]] = t;
        break;
      case spv::OpTypeFloat: t.kind = Kind::Float; t.width = o[1]; m_types[o[0]] = t; break;
      case spv::OpTypeVector: t.kind = Kind::Vector; t.element = o[1]; t.count = o[2]; m_types[o[0]] = t; break;
      // A matrix counts columns, and its element is the column's vector type.
      case spv::OpTypeMatrix: t.kind = Kind::Matrix; t.element = o[1]; t.count = o[2]; m_types[o[0]] = t; break;
      // The third operand is the id of a constant, not a length; the loop after the parse replaces
      // it. A length constant %12 with value 4 first gives count 12, then 4.
      case spv::OpTypeArray: t.kind = Kind::Array; t.element = o[1]; t.count = o[2]; m_types[o[0]] = t; break;
      case spv::OpTypeRuntimeArray: t.kind = Kind::RuntimeArray; t.element = o[1]; m_types[o[0]] = t; break;
      case spv::OpTypeStruct:
        t.kind = Kind::Struct; t.members.assign(o.begin() + 1, o.end()); m_types[o[0]] = t;
        break;
      case spv::OpTypePointer:
        t.kind = Kind::Pointer; t.storage = o[1]; t.element = o[2]; m_types[o[0]] = t;
        break;
      case spv::OpConstant:
        // Three operands mean a literal of one word. A 64-bit constant has four and is left out,
        // so ConstantValue does not find it.
        if (o.size() == 3) m_constants[o[1]] = o[2];
        break;
      default:
        break;
    }
    // Moved only now, because `o` refers to the operands inside `inst`.
    m_instructions.push_back(std::move(inst));
  }
  // Array lengths are kept as values (0 for a length that is no plain
  // constant).
  for (auto& [id, type] : m_types)
    if (type.kind == Kind::Array) {
      auto it = m_constants.find(type.count);
      type.count = it == m_constants.end() ? 0 : it->second;
    }
  return true;
}

// An unknown id gives a shared default Type rather than a failure, so callers can test the kind
// without checking first.
const SpirvModule::Type& SpirvModule::TypeOf(uint32_t id) const {
  static const Type kNone;
  auto it = m_types.find(id);
  return it == m_types.end() ? kNone : it->second;
}

// Returns 0 for an id without a recorded type; 0 is not a valid SPIR-V id, so it cannot be
// mistaken for one.
uint32_t SpirvModule::ResultType(uint32_t id) const {
  auto it = m_resultTypes.find(id);
  return it == m_resultTypes.end() ? 0 : it->second;
}

// Gives the raw 32-bit word, whatever the constant's type. Specialization constants are not found,
// and `value` is then left untouched.
bool SpirvModule::ConstantValue(uint32_t id, uint32_t* value) const {
  auto it = m_constants.find(id);
  if (it == m_constants.end()) return false;
  *value = it->second;
  return true;
}

// Falls back to the id when there is no name or an empty one, so id 17 reads as "%17" in messages.
std::string SpirvModule::NameOf(uint32_t id) const {
  auto it = m_names.find(id);
  return it == m_names.end() || it->second.empty() ? "%" + std::to_string(id) : it->second;
}

bool SpirvModule::HasDecoration(uint32_t id, spv::Decoration decoration) const {
  return m_decorations.count({id, static_cast<uint32_t>(decoration)}) != 0;
}

// False also stands for a member with no matrix order declared. Only decorations read by Parse
// count here, not those from AddMemberDecoration.
bool SpirvModule::MemberRowMajor(uint32_t structType, uint32_t member) const {
  auto it = m_memberRowMajor.find({structType, member});
  return it != m_memberRowMajor.end() && it->second;
}

// Queues a new global declaration for Words and records it at once, so that lookups and later
// calls see it. Types carry their result id first; constants carry their type first and the result
// id second, which is what `isResultFirst` tells apart. Queue order is output order, so whatever a
// declaration refers to must be added before it.
uint32_t SpirvModule::AddType(spv::Op op, std::vector<uint32_t> operands, bool isResultFirst) {
  uint32_t id = isResultFirst ? operands[0] : operands[1];
  Type t;
  switch (op) {
    case spv::OpTypeInt: t.kind = Kind::Int; t.width = operands[1]; t.isSigned = operands[2] != 0; break;
    case spv::OpTypeVector: t.kind = Kind::Vector; t.element = operands[1]; t.count = operands[2]; break;
    case spv::OpTypeArray:
      t.kind = Kind::Array;
      t.element = operands[1];
      // The length must already be known as a constant; ArrayType makes sure of that by calling
      // Uint first.
      ConstantValue(operands[2], &t.count);
      break;
    case spv::OpTypeStruct: t.kind = Kind::Struct; t.members.assign(operands.begin() + 1, operands.end()); break;
    case spv::OpTypePointer: t.kind = Kind::Pointer; t.storage = operands[1]; t.element = operands[2]; break;
    default: break;
  }
  // Constants match no case above, so they get no entry among the types.
  if (t.kind != Kind::Other) m_types[id] = t;
  if (!isResultFirst) m_resultTypes[id] = operands[0];
  m_newTypes.push_back({op, std::move(operands)});
  return id;
}

// Looks for an existing declaration first, since SPIR-V forbids declaring the same integer or
// vector type twice. A type added here is found by the next call.
uint32_t SpirvModule::UintType() {
  for (const auto& [id, t] : m_types)
    if (t.kind == Kind::Int && t.width == 32 && !t.isSigned) return id;
  return AddType(spv::OpTypeInt, {NewId(), 32, 0});
}

uint32_t SpirvModule::VectorType(uint32_t component, uint32_t count) {
  for (const auto& [id, t] : m_types)
    if (t.kind == Kind::Vector && t.element == component && t.count == count) return id;
  return AddType(spv::OpTypeVector, {NewId(), component, count});
}

uint32_t SpirvModule::PointerType(spv::StorageClass storage, uint32_t pointee) {
  for (const auto& [id, t] : m_types)
    if (t.kind == Kind::Pointer && t.storage == static_cast<uint32_t>(storage) && t.element == pointee) return id;
  return AddType(spv::OpTypePointer, {NewId(), static_cast<uint32_t>(storage), pointee});
}

// Makes a new type on each call, without searching. Layout decorations such as ArrayStride belong
// to the type id, so a separate id can be decorated without changing other arrays of the same
// shape.
uint32_t SpirvModule::ArrayType(uint32_t element, uint32_t length) {
  uint32_t lengthId = Uint(length);
  return AddType(spv::OpTypeArray, {NewId(), element, lengthId});
}

// As with arrays, each call gives a separate id, so its member offsets are its own.
uint32_t SpirvModule::StructType(const std::vector<uint32_t>& members) {
  std::vector<uint32_t> operands{NewId()};
  operands.insert(operands.end(), members.begin(), members.end());
  return AddType(spv::OpTypeStruct, std::move(operands));
}

// Reuses only constants that it made itself; equal ones from the parsed module are not searched.
// UintType runs first so that the type is queued ahead of the constant using it.
uint32_t SpirvModule::Uint(uint32_t value) {
  uint32_t type = UintType();
  auto it = m_uintConstants.find({type, value});
  if (it != m_uintConstants.end()) return it->second;
  uint32_t id = NewId();
  m_constants[id] = value;
  AddType(spv::OpConstant, {type, id, value}, false);
  return m_uintConstants[{type, value}] = id;
}

// One null constant per type, shared by later calls.
uint32_t SpirvModule::Null(uint32_t type) {
  auto it = m_nulls.find({type, 0});
  if (it != m_nulls.end()) return it->second;
  uint32_t id = NewId();
  AddType(spv::OpConstantNull, {type, id}, false);
  return m_nulls[{type, 0}] = id;
}

void SpirvModule::AddName(uint32_t id, const std::string& name) {
  std::vector<uint32_t> operands{id};
  // The extra word leaves room for the terminating zero: "abc" fits in one word, while "main"
  // needs two.
  std::vector<uint32_t> text(name.size() / 4 + 1, 0);
  std::memcpy(text.data(), name.data(), name.size());
  operands.insert(operands.end(), text.begin(), text.end());
  m_names[id] = name;
  m_newNames.push_back({spv::OpName, std::move(operands)});
}

// Takes the operands as OpDecorate has them: target, decoration, then any values. The pair is
// recorded too, so HasDecoration answers for it before the module is written.
void SpirvModule::AddDecoration(const std::vector<uint32_t>& operands) {
  if (operands.size() >= 2) m_decorations.insert({operands[0], operands[1]});
  m_newAnnotations.push_back({spv::OpDecorate, operands});
}

void SpirvModule::AddMemberDecoration(const std::vector<uint32_t>& operands) {
  m_newAnnotations.push_back({spv::OpMemberDecorate, operands});
}

// Sets `first` to the index, counted without the opcode word, from which operands may be pointers.
// Index 2 skips the result type and result id; OpExtInst also skips the instruction set and
// number. Operands from there on can include ids that are no pointers, such as the callee of
// OpFunctionCall. OpLoad and OpAccessChain return false.
bool SpirvModule::PointerOperands(spv::Op op, size_t* first) {
  switch (op) {
    case spv::OpStore: case spv::OpCopyMemory: case spv::OpCopyMemorySized: case spv::OpArrayLength:
    case spv::OpAtomicStore:
      *first = 0;
      return true;
    case spv::OpPtrAccessChain: case spv::OpInBoundsPtrAccessChain: case spv::OpCopyObject: case spv::OpPhi:
    case spv::OpSelect: case spv::OpFunctionCall: case spv::OpImageTexelPointer: case spv::OpAtomicLoad:
    case spv::OpAtomicExchange: case spv::OpAtomicCompareExchange: case spv::OpAtomicIIncrement:
    case spv::OpAtomicIDecrement: case spv::OpAtomicIAdd: case spv::OpAtomicISub: case spv::OpAtomicSMin:
    case spv::OpAtomicUMin: case spv::OpAtomicSMax: case spv::OpAtomicUMax: case spv::OpAtomicAnd:
    case spv::OpAtomicOr: case spv::OpAtomicXor:
      *first = 2;
      return true;
    case spv::OpExtInst:  // interpolation functions take an input's pointer
      *first = 4;
      return true;
    default:
      return false;
  }
}

// Takes effect only in Words; until then the instruction and ResultType still show the old pointer
// type.
void SpirvModule::SetVariableType(uint32_t variable, uint32_t pointerType) {
  m_retyped[variable] = pointerType;
}

// New names after the old ones, new decorations after the old ones, new
// types and the retyped variables after every old global declaration.
std::vector<uint32_t> SpirvModule::Words() {
  // Instructions are moved out rather than copied and the queues are emptied at the end, so this
  // is the last step on a module: a second call would have no instructions left to write.
  std::vector<SpirvInstruction> moved, out;
  bool namesPlaced = false, annotationsPlaced = false, typesPlaced = false;
  // New types go first, because the moved variables name them as their pointer types.
  auto placeTypes = [&] {
    for (SpirvInstruction& t : m_newTypes) out.push_back(std::move(t));
    for (SpirvInstruction& v : moved) out.push_back(std::move(v));
    typesPlaced = true;
  };
  for (SpirvInstruction& inst : m_instructions) {
    bool function = inst.op == spv::OpFunction;
    // Capabilities, entry points and the like match none of these tests, so the names are held
    // back until the first annotation, type or function, even in a module with no names of its
    // own.
    if (!namesPlaced && !IsDebugName(inst.op) && (IsAnnotation(inst.op) || IsTypeDeclaration(inst.op) || function)) {
      for (SpirvInstruction& n : m_newNames) out.push_back(std::move(n));
      namesPlaced = true;
    }
    if (!annotationsPlaced && (IsTypeDeclaration(inst.op) || function)) {
      for (SpirvInstruction& a : m_newAnnotations) out.push_back(std::move(a));
      annotationsPlaced = true;
    }
    if (!typesPlaced && function) placeTypes();
    // Only globals can be retyped: once the first function is reached the types are placed, and
    // variables inside functions pass unchanged.
    if (!typesPlaced && inst.op == spv::OpVariable && inst.operands.size() >= 3) {
      auto retyped = m_retyped.find(inst.operands[1]);
      if (retyped != m_retyped.end()) {
        inst.operands[0] = retyped->second;
        moved.push_back(std::move(inst));
        continue;
      }
    }
    out.push_back(std::move(inst));
  }
  // A module without functions never reached the trigger in the loop.
  if (!typesPlaced) placeTypes();
  m_instructions.clear();
  m_newNames.clear();
  m_newAnnotations.clear();
  m_newTypes.clear();

  std::vector<uint32_t> words = m_header;
  // The bound must be above every id in use, including those added since Parse.
  words[3] = m_bound;
  for (const SpirvInstruction& inst : out) {
    // The size goes in the high half and counts this word too: OpTypeInt, opcode 21 with three
    // operands, becomes 0x00040015.
    words.push_back(static_cast<uint32_t>(inst.operands.size() + 1) << 16 | static_cast<uint32_t>(inst.op));
    words.insert(words.end(), inst.operands.begin(), inst.operands.end());
  }
  return words;
}

}  // namespace d3d11
