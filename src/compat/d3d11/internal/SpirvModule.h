#pragma once
// A SPIR-V module opened for the layer's small rewrites (constant buffer
// packing, varying widening): its instructions, what each id is, and the
// declarations a rewrite adds. The one rule: new types, constants, names and
// decorations are only ever added through this class, which writes each
// into its own section of the module when the words are taken back, so a
// rewrite never has to know the module's layout (internal to the layer).
#include <spirv_cross/spirv.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace d3d11 {

struct SpirvInstruction {
  spv::Op op;
  std::vector<uint32_t> operands;  // the words after the opcode word
};

class SpirvModule {
 public:
  enum class Kind { Other, Bool, Int, Float, Vector, Matrix, Array, RuntimeArray, Struct, Pointer };
  struct Type {
    Kind kind = Kind::Other;
    uint32_t width = 0;             // Int, Float
    bool isSigned = false;          // Int
    uint32_t element = 0;           // Vector: component; Matrix: column; Array: element; Pointer: pointee
    uint32_t count = 0;             // Vector: components; Matrix: columns; Array: length (the value)
    std::vector<uint32_t> members;  // Struct
    uint32_t storage = 0;           // Pointer
  };

  // False, with the reason in *error, for words that are not a module.
  bool Parse(const std::vector<uint32_t>& words, std::string* error);
  // The module with every addition in place.
  std::vector<uint32_t> Words();

  // Every instruction in order; rewrites replace function bodies freely.
  std::vector<SpirvInstruction>& Instructions() { return m_instructions; }

  const Type& TypeOf(uint32_t id) const;
  // The type of the value an instruction produces (0 when unknown).
  uint32_t ResultType(uint32_t id) const;
  // The value of a 32-bit integer constant.
  bool ConstantValue(uint32_t id, uint32_t* value) const;
  std::string NameOf(uint32_t id) const;  // "%id" when it has none
  bool HasDecoration(uint32_t id, spv::Decoration decoration) const;
  // RowMajor / ColMajor on a struct member: true for RowMajor.
  bool MemberRowMajor(uint32_t structType, uint32_t member) const;

  uint32_t NewId() { return m_bound++; }
  // Types and constants, reused when the module has them already.
  uint32_t UintType();
  uint32_t VectorType(uint32_t component, uint32_t count);
  uint32_t PointerType(spv::StorageClass storage, uint32_t pointee);
  uint32_t ArrayType(uint32_t element, uint32_t length);  // always new
  uint32_t StructType(const std::vector<uint32_t>& members);  // always new
  uint32_t Uint(uint32_t value);
  uint32_t Null(uint32_t type);

  void AddName(uint32_t id, const std::string& name);
  void AddDecoration(const std::vector<uint32_t>& operands);        // OpDecorate
  void AddMemberDecoration(const std::vector<uint32_t>& operands);  // OpMemberDecorate

  // Instructions other than loads, stores and access chains that may take
  // a pointer, from operand *first on: a rewrite that retypes a variable
  // must not leave one of them pointing at it.
  static bool PointerOperands(spv::Op op, size_t* first);

  // Gives a global variable a new (pointer) type when the words are taken
  // back (ResultType keeps answering the old one meanwhile); the variable
  // moves after the new types so that its type is declared before it.
  void SetVariableType(uint32_t variable, uint32_t pointerType);

 private:
  uint32_t AddType(spv::Op op, std::vector<uint32_t> operands, bool isResultFirst = true);

  std::vector<uint32_t> m_header;
  std::vector<SpirvInstruction> m_instructions;
  uint32_t m_bound = 0;
  std::unordered_map<uint32_t, Type> m_types;
  std::unordered_map<uint32_t, uint32_t> m_constants;
  std::unordered_map<uint32_t, uint32_t> m_resultTypes;
  std::unordered_map<uint32_t, std::string> m_names;
  std::set<std::pair<uint32_t, uint32_t>> m_decorations;  // (id, decoration)
  std::map<std::pair<uint32_t, uint32_t>, bool> m_memberRowMajor;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_uintConstants, m_nulls;
  std::vector<SpirvInstruction> m_newNames, m_newAnnotations, m_newTypes;
  std::map<uint32_t, uint32_t> m_retyped;  // variable -> its new pointer type
};

}  // namespace d3d11
