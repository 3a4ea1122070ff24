#pragma once
// The indented text format every data file of the engine is written in.
//
//   Position
//   {
//     translation float4
//     {
//       x float 0.000000
//       ...
//     }
//     ...
//   }
//
// An object is its type name, "{", one line per member in registration order
// (name, then a nested block or the value's type name and value), "}"; two
// blanks of indent per level. Reading splits at white space and counts
// braces: members the type lacks are passed over, members missing from the
// file keep their values.
#include <string>
#include <vector>

#include "Base/reflection/Reflection.h"

class File;

class Serializer {
 public:
  static Serializer& Instance();

  // Writes the value as an object block at the current depth.
  void Serialize(File* file, Variable value);
  // Reads an object block into the value. A block of another type is
  // reported ("Invalid type found"), skipped whole and leaves the value as
  // it was.
  void Deserialize(File* file, Variable value);

  // Consumes brace tokens and the next other token and returns the type of
  // that name, or null (unknown name, end of stream, or the depth back at
  // start).
  const TypeInfo* ReadType(File* file, int start);
  // As ReadType, looking the token up in the member list.
  const Member* ReadMember(File* file, const std::vector<Member>& members, int start);
  // Writes two blanks count times.
  void Indent(File* file, int count);

  void SetUserData(void* data) { m_userData = data; }
  void* GetUserData() const { return m_userData; }

  // The token reader every hook builds on. A token is a run of non-blank
  // characters of any length; the blank after it is left in the stream.
  //   ReadToken       the next token (false at the end of the stream).
  //   NextToken       as ReadToken, and a token that opens a quoted text
  //                   without closing it is read on past the closing quote,
  //                   so braces inside texts are never counted.
  //   PeekToken       the next token, left in the stream.
  //   PushBack        puts a token that was read back into the stream (the
  //                   blanks before it are not); false after a report when
  //                   the stream refuses.
  //   SkipBlanks      passes over the blanks before the next token and
  //                   returns the stream position of that token.
  //   SkipOpenBlock   passes over the rest of a block whose "{" has been
  //                   read, by NextToken; returns how many blocks were still
  //                   open when the stream ended (0: the block closed).
  //   SkipBlockIfAny  passes over a block when the next token opens one.
  // ReadQuoted skips past the next double quote and reads up to the
  // following one, which it consumes; it fails (text unchanged) when either
  // quote is missing or the text is longer than maxLength.
  static bool ReadToken(File* file, std::string& token);
  static bool NextToken(File* file, std::string& token);
  static bool PeekToken(File* file, std::string& token);
  static bool PushBack(File* file, const std::string& token);
  static long SkipBlanks(File* file);
  static int SkipOpenBlock(File* file);
  static void SkipBlockIfAny(File* file);
  static bool ReadQuoted(File* file, std::string& text,
                         std::string::size_type maxLength = std::string::npos);

  // Marks the outermost serializer call of a file: the depth is reset to 0
  // on entry, so a truncated file read before cannot shift this one. The
  // type records' Serialize and Deserialize open one of these themselves.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  int m_depth = 0;
  void* m_userData = nullptr;

 private:
  Serializer() = default;
  bool ReadName(File* file, int start, std::string& token);
  void SkipBlock(File* file);
  int m_calls = 0;
};

// Hooks of the primitive types, registered with those types.
void SerializeInt(File* file, Variable value);
void SerializeUnsigned(File* file, Variable value);
void SerializeFloat(File* file, Variable value);
void SerializeBool(File* file, Variable value);
void SerializeCString(File* file, Variable value);
void SerializeString(File* file, Variable value);
void SerializeIntVector(File* file, Variable value);
void DeserializeInt(File* file, Variable value);
void DeserializeUnsigned(File* file, Variable value);
void DeserializeFloat(File* file, Variable value);
void DeserializeBool(File* file, Variable value);
void DeserializeCString(File* file, Variable value);
void DeserializeString(File* file, Variable value);
void DeserializeIntVector(File* file, Variable value);
