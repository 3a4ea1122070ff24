#include "Base/serialization/Serializer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Base/util/debug/ReportAssert.h"
#include "Base/util/file/File.h"

namespace {

bool Open(const File* file) { return file != nullptr && file->m_file != nullptr; }

// White space as the C locale's isspace sees it.
inline bool IsBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char* At(const Variable& value, unsigned int offset) {
  return static_cast<char*>(value.GetData()) + offset;
}

const char* TypeName(const Variable& value) {
  return value.GetTypeInfo() ? value.GetTypeInfo()->GetName().c_str() : "";
}

}  // namespace

Serializer& Serializer::Instance() {
  static Serializer serializer;
  return serializer;
}

Serializer::Scope::Scope() {
  Serializer& s = Instance();
  if (s.m_calls++ == 0) s.m_depth = 0;
}

Serializer::Scope::~Scope() { --Instance().m_calls; }

// ---------------------------------------------------------------- tokens

bool Serializer::ReadToken(File* file, std::string& token) {
  token.clear();
  if (!Open(file)) return false;
  // Read without a lock per character: a space file is read a character at
  // a time, and only ever from the main thread.
  std::FILE* f = file->m_file;
  int c = getc_unlocked(f);
  while (c != EOF && IsBlank(c)) c = getc_unlocked(f);
  if (c == EOF) return false;
  while (c != EOF && !IsBlank(c)) {
    token.push_back(static_cast<char>(c));
    c = getc_unlocked(f);
  }
  // Leave the blank for the next read, as the scanf family does.
  if (c != EOF) std::ungetc(c, f);
  return true;
}

bool Serializer::NextToken(File* file, std::string& token) {
  if (!ReadToken(file, token)) return false;
  if (token[0] == '"' && (token.size() == 1 || token.back() != '"')) {
    int c = std::fgetc(file->m_file);
    while (c != EOF && c != '"') c = std::fgetc(file->m_file);
  }
  return true;
}

// glibc keeps any number of pushed-back characters, so a look-ahead costs
// no seek.
bool Serializer::PushBack(File* file, const std::string& token) {
  if (!Open(file)) return false;
  for (auto it = token.rbegin(); it != token.rend(); ++it)
    if (std::ungetc(static_cast<unsigned char>(*it), file->m_file) == EOF) {
      REPORT("The data file could not be read back after a look-ahead.");
      return false;
    }
  return true;
}

bool Serializer::PeekToken(File* file, std::string& token) {
  return ReadToken(file, token) && PushBack(file, token);
}

long Serializer::SkipBlanks(File* file) {
  if (!Open(file)) return -1;
  std::FILE* f = file->m_file;
  int c = getc_unlocked(f);
  while (c != EOF && IsBlank(c)) c = getc_unlocked(f);
  if (c != EOF) std::ungetc(c, f);
  return std::ftell(f);
}

int Serializer::SkipOpenBlock(File* file) {
  std::string token;
  int depth = 1;
  while (depth > 0 && NextToken(file, token)) {
    if (token == "{")
      ++depth;
    else if (token == "}")
      --depth;
  }
  return depth;
}

void Serializer::SkipBlockIfAny(File* file) {
  std::string token;
  if (PeekToken(file, token) && token == "{") {
    NextToken(file, token);
    SkipOpenBlock(file);
  }
}

bool Serializer::ReadQuoted(File* file, std::string& text, std::string::size_type maxLength) {
  if (!Open(file)) return false;
  std::FILE* f = file->m_file;
  int c = std::fgetc(f);
  while (c != EOF && c != '"') c = std::fgetc(f);
  if (c == EOF) return false;
  std::string read;
  bool tooLong = false;
  for (c = std::fgetc(f); c != EOF && c != '"'; c = std::fgetc(f)) {
    if (read.size() < maxLength)
      read.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (c == EOF || tooLong) return false;
  text.swap(read);
  return true;
}

// Reads on to the next token that is no brace, counting the braces passed;
// false at the end of the stream or when a "}" brings the depth back to
// start.
bool Serializer::ReadName(File* file, int start, std::string& token) {
  for (;;) {
    if (!ReadToken(file, token)) return false;
    if (token == "{") {
      ++m_depth;
      continue;
    }
    if (token == "}") {
      --m_depth;
      if (m_depth == start) return false;
      continue;
    }
    return true;
  }
}

const TypeInfo* Serializer::ReadType(File* file, int start) {
  std::string token;
  if (!ReadName(file, start, token) || !file->Validate()) return nullptr;
  return TypeRegistry::Instance().GetType(token.c_str());
}

const Member* Serializer::ReadMember(File* file, const std::vector<Member>& members, int start) {
  std::string token;
  if (!ReadName(file, start, token)) return nullptr;
  for (const Member& member : members)
    if (token == member.m_name) return &member;
  return nullptr;
}

void Serializer::Indent(File* file, int count) {
  if (!Open(file)) return;
  // Two blanks a level, written in runs: indentation is most of the calls
  // when a large space file is saved.
  static const char kBlanks[] = "                                                                ";
  const int run = static_cast<int>(sizeof(kBlanks) - 1);
  for (int left = 2 * count; left > 0; left -= run)
    std::fwrite(kBlanks, 1, static_cast<size_t>(left < run ? left : run), file->m_file);
}

// Passes over one braced block, so nothing of it is read into a value of
// the wrong type. Blocks the stream's end left open stay counted in the
// depth, as with any read that stops early.
void Serializer::SkipBlock(File* file) {
  std::string token;
  if (!ReadToken(file, token) || token != "{") return;
  m_depth += SkipOpenBlock(file);
}

// ---------------------------------------------------------------- objects

void Serializer::Serialize(File* file, Variable value) {
  const TypeInfo* info = value.GetTypeInfo();
  if (!Open(file) || !info) return;
  file->Write("%s\n", info->GetName().c_str());
  const int d = m_depth;
  m_depth = d + 1;
  Indent(file, d);
  file->Write("{\n");
  for (const Member& member : info->GetMembers()) {
    Indent(file, m_depth);
    file->Write("%s ", member.m_name);
    member.m_type->Serialize(file, Variable(member.m_type, At(value, member.m_offset)));
  }
  m_depth = d;
  Indent(file, d);
  file->Write("}\n");
}

void Serializer::Deserialize(File* file, Variable value) {
  const TypeInfo* target = value.GetTypeInfo();
  if (!Open(file) || !target) return;
  const TypeInfo* type = ReadType(file, 0);
  if (!type) return;
  if (type != target) {
    ReportAssert("type == value.GetTypeInfo()", __FILE__, __LINE__, "Invalid type found");
    SkipBlock(file);
    return;
  }
  const int start = m_depth;
  do {
    const Member* member = ReadMember(file, type->GetMembers(), start);
    if (member)
      member->m_type->Deserialize(file, Variable(member->m_type, At(value, member->m_offset)));
  } while (m_depth > start && file->Validate());
}

// ---------------------------------------------------------------- writer hooks

void SerializeInt(File* file, Variable value) {
  if (!Open(file)) return;
  file->Write("%s %d\n", TypeName(value), value.GetValue<int>());
}

void SerializeUnsigned(File* file, Variable value) {
  if (!Open(file)) return;
  file->Write("%s %u\n", TypeName(value), value.GetValue<unsigned int>());
}

void SerializeFloat(File* file, Variable value) {
  if (!Open(file)) return;
  file->Write("%s %f\n", TypeName(value), static_cast<double>(value.GetValue<float>()));
}

void SerializeBool(File* file, Variable value) {
  if (!Open(file)) return;
  // Any nonzero byte is true.
  bool set = *static_cast<const unsigned char*>(value.GetData()) != 0;
  file->Write("%s %s\n", TypeName(value), set ? "true" : "false");
}

namespace {

// Texts are written unescaped; one holding a double quote cannot be read
// back whole, which is worth a report.
void WriteQuoted(File* file, const char* type, const char* text, std::size_t length) {
  if (std::memchr(text, '"', length) != nullptr)
    ReportAssert("no double quote", __FILE__, __LINE__,
                 "Text holding a double quote will not read back whole");
  file->Write("%s \"", type);
  std::fwrite(text, 1, length, file->m_file);
  file->Write("\"\n");
}

}  // namespace

void SerializeCString(File* file, Variable value) {
  if (!Open(file)) return;
  const char* text = value.GetValue<const char*>();
  if (!text) text = "";
  WriteQuoted(file, TypeName(value), text, std::strlen(text));
}

void SerializeString(File* file, Variable value) {
  if (!Open(file)) return;
  const std::string& text = value.GetValue<std::string>();
  WriteQuoted(file, TypeName(value), text.data(), text.size());
}

void SerializeIntVector(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  const std::vector<int>& vec = value.GetValue<std::vector<int>>();
  file->Write("%s count = %d\n", TypeName(value), static_cast<int>(vec.size()));
  const int d = s.m_depth;
  s.Indent(file, d);
  file->Write("{\n");
  s.m_depth = d + 1;
  const TypeInfo* intType = GET_TYPE(int);
  for (int element : vec) {
    s.Indent(file, d + 1);
    intType->Serialize(file, Variable(intType, &element));
  }
  s.m_depth = d;
  s.Indent(file, d);
  file->Write("}\n");
}

// ---------------------------------------------------------------- reader hooks

void DeserializeInt(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.ReadType(file, s.m_depth);
  int read = 0;
  if (file->Read("%d", &read) == 1) value.GetValue<int>() = read;
}

void DeserializeUnsigned(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.ReadType(file, s.m_depth);
  unsigned int read = 0;
  if (file->Read("%u", &read) == 1) value.GetValue<unsigned int>() = read;
}

void DeserializeFloat(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.ReadType(file, s.m_depth);
  float read = 0.0f;
  if (file->Read("%f", &read) == 1) value.GetValue<float>() = read;
}

void DeserializeBool(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.ReadType(file, s.m_depth);
  std::string token;
  if (Serializer::ReadToken(file, token)) value.GetValue<bool>() = token == "true";
}

void DeserializeCString(File* file, Variable value) {
  // A const char* has no storage of its own for the text: it is consumed and
  // the pointer is left as it was.
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.ReadType(file, s.m_depth);
  std::string ignored;
  Serializer::ReadQuoted(file, ignored);
}

void DeserializeString(File* file, Variable value) {
  if (!Open(file)) return;
  std::string text;
  if (Serializer::ReadQuoted(file, text)) value.GetValue<std::string>().swap(text);
}

void DeserializeIntVector(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.ReadType(file, s.m_depth);
  int count = 0;
  if (file->Read("%*[^=]= %d", &count) != 1 || count < 0) count = 0;

  // Elements are appended only as they are read, and the block's "}" or the
  // end of the stream ends the read whatever the count said.
  std::vector<int>& vec = value.GetValue<std::vector<int>>();
  std::string token;
  for (int i = 0; i < count;) {
    if (!Serializer::ReadToken(file, token)) break;
    if (token == "{") {
      ++s.m_depth;
      continue;
    }
    if (token == "}") {
      --s.m_depth;
      break;
    }
    int element = 0;
    if (file->Read("%d", &element) != 1) break;
    if (static_cast<std::size_t>(i) == vec.size())
      vec.push_back(element);
    else
      vec[static_cast<std::size_t>(i)] = element;
    ++i;
  }
}
