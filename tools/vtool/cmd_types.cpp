// vtool write-type / read-type: a registered type's value in the text format.
#include <cstdio>
#include <cstring>

#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/file/File.h"
#include "Command.h"

namespace {

// A value of the type made through its record; POD values start zeroed.
class Value {
 public:
  // A type record without New leaves m_data null, which Valid() reports, so callers test that
  // before using Get(). Only POD types are zeroed, since a memset over a constructed object would
  // wipe what its constructor set up.
  explicit Value(const TypeInfo* type) : m_type(type), m_data(type->New ? type->New() : nullptr) {
    if (m_data && type->IsPOD()) std::memset(m_data, 0, type->GetSize());
  }
  ~Value() {
    if (m_data) m_type->Delete(m_data);
  }
  // A copy would hold the same m_data, and both destructors would delete it.
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  // Each call builds a new Variable on the same m_data. ReadType depends on this: it deserializes
  // through one and serializes through the next.
  Variable Get() const { return Variable(m_type, m_data); }
  bool Valid() const { return m_data != nullptr; }

 private:
  const TypeInfo* m_type;
  void* m_data;
};

// Registration has to come first, or the lookup would have nothing to find. The error is printed
// here, so callers just return 1 on null.
const TypeInfo* FindType(const std::string& name) {
  RegisterAllTypes();
  const TypeInfo* type = TypeRegistry::Instance().GetType(name.c_str());
  if (!type) std::fprintf(stderr, "vtool: no registered type '%s'\n", name.c_str());
  return type;
}

void WriteToStdout(const Variable& value) {
  File out;
  out.m_file = stdout;
  value.Serialize(&out);
  std::fflush(stdout);
  out.m_file = nullptr;  // stdout is not ours to close
}

int WriteType(const vtool::Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: vtool write-type NAME\n");
    return 2;
  }
  const TypeInfo* type = FindType(args[0]);
  if (!type) return 1;
  Value value(type);
  if (!value.Valid()) return 1;
  WriteToStdout(value.Get());
  return 0;
}

int ReadType(const vtool::Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: vtool read-type NAME FILE\n");
    return 2;
  }
  const TypeInfo* type = FindType(args[0]);
  if (!type) return 1;
  Value value(type);
  if (!value.Valid()) return 1;
  File in;
  in.Open(args[1].c_str(), File::ReadMode);
  // A failed open shows as a null m_file, and nothing is written to stdout then.
  if (!in.m_file) return 1;
  value.Get().Deserialize(&in);
  in.Close();
  WriteToStdout(value.Get());
  return 0;
}

vtool::Register writeType{"write-type", "write-type NAME             write a default value of a registered type",
                          WriteType};
vtool::Register readType{"read-type", "read-type NAME FILE         read a value of a type from FILE and write it back",
                         ReadType};

}  // namespace
